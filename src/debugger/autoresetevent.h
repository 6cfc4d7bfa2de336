#pragma once
// An auto-reset event: Set lets one Wait through (repeated sets coalesce), and
// Cancel releases every waiter for good, so a stopped engine never stays blocked.
#include <condition_variable>
#include <mutex>

class TAutoResetEvent {
public:
    void Set()
    {
        { std::lock_guard lock(m_mutex); m_set = true; }
        m_cond.notify_one();
    }
    // Returns false when the event was cancelled.
    bool Wait()
    {
        std::unique_lock lock(m_mutex);
        m_cond.wait(lock, [this] { return m_set || m_cancelled; });
        if (m_cancelled)
            return false;
        m_set = false;
        return true;
    }
    void Cancel()
    {
        { std::lock_guard lock(m_mutex); m_cancelled = true; }
        m_cond.notify_all();
    }
    bool IsCancelled() const
    {
        std::lock_guard lock(m_mutex);
        return m_cancelled;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_set = false;
    bool m_cancelled = false;
};
