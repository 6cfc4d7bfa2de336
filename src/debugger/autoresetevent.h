#pragma once
// An auto-reset event: Set lets one Wait through (repeated sets coalesce), and
// Cancel releases every waiter for good, so a stopped engine never stays blocked.
// A Set that finds nobody asleep and a Wait that finds the event set take no lock.
#include <atomic>
#include <condition_variable>
#include <mutex>

class TAutoResetEvent {
public:
    void Set()
    {
        m_set.store(true, std::memory_order_seq_cst);
        if (m_sleepers.load(std::memory_order_seq_cst) != 0) {
            std::lock_guard lock(m_mutex);
            m_cond.notify_one();
        }
    }
    // Returns false when the event was cancelled.
    bool Wait()
    {
        for (;;) {
            if (IsCancelled())
                return false;
            if (m_set.exchange(false, std::memory_order_acq_rel)) {
                if (!IsCancelled())
                    return true;
                return false;
            }
            std::unique_lock lock(m_mutex);
            m_sleepers.fetch_add(1, std::memory_order_seq_cst);
            m_cond.wait(lock, [this] {
                return m_set.load(std::memory_order_seq_cst)
                       || m_cancelled.load(std::memory_order_seq_cst);
            });
            m_sleepers.fetch_sub(1, std::memory_order_relaxed);
        }
    }
    void Cancel()
    {
        {
            std::lock_guard lock(m_mutex);
            m_cancelled.store(true, std::memory_order_seq_cst);
        }
        m_cond.notify_all();
    }
    bool IsCancelled() const { return m_cancelled.load(std::memory_order_acquire); }
    // Lets the Wait that was to come through now, for whoever waits: true when the
    // event was set (it is reset now).
    bool TryTake()
    {
        return m_set.load(std::memory_order_acquire)
               && m_set.exchange(false, std::memory_order_acq_rel);
    }

private:
    alignas(64) std::atomic<bool> m_set{false};
    std::atomic<int> m_sleepers{0};
    alignas(64) std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    std::condition_variable m_cond;
};
