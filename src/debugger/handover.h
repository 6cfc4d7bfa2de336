#pragma once
// Hands calls from a worker thread to the thread that owns this object (the GUI
// thread) and makes the worker wait until each call has been carried out there, in
// the order of the calls. A queued call, never a blocking queued connection: Cancel
// releases a waiting worker at any moment, and calls handed over after Cancel are
// not carried out.
//
// While calls keep coming the owning thread serves them in a short loop instead of
// going back to its event loop for each one, and the worker spins briefly before it
// sleeps, so one hand-over costs well under a microsecond when both threads are busy.
// The loop gives up after a short idle time and after a time budget, so the event
// loop keeps running often enough for the program to stay responsive.
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <type_traits>
#include <mutex>

class THandOver : public QObject {
public:
    explicit THandOver(QObject *parent = nullptr);
    ~THandOver() override;

    // Worker side. Returns false when the hand-over was cancelled (before or while
    // waiting); the call has then not been carried out, or its effect is void.
    template <class F>
    bool Invoke(F &&call)
    {
        using Fn = std::remove_reference_t<F>;
        return InvokeRaw([](void *f) { (*static_cast<Fn *>(f))(); }, &call);
    }
    bool InvokeRaw(void (*function)(void *), void *argument);

    // Either side. Releases a waiting worker; no later call is carried out.
    void Cancel();
    bool IsCancelled() const { return m_cancelled.load(std::memory_order_acquire); }

protected:
    bool event(QEvent *e) override;

private:
    void Serve();
    void Complete();

    // A call is Pending until the owning thread takes it (Running), then Done. A
    // cancelled worker withdraws a call that has not been taken yet.
    enum : int { Idle = 0, Pending = 1, Running = 2, Done = 3 };
    std::atomic<int> m_state{Idle};
    std::atomic<bool> m_cancelled{false};
    std::atomic<int> m_serving{0}; // serving loops on the stack (a call may open a nested loop)
    std::atomic<bool> m_workerSleeping{false};
    void (*m_function)(void *) = nullptr;
    void *m_argument = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_cond;
};
