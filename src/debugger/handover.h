#pragma once
// Hands calls from a worker thread to the thread that owns this object (the GUI
// thread) and makes the worker wait until each call has been carried out there, in
// the order of the calls. A queued call, never a blocking queued connection: Cancel
// releases a waiting worker at any moment, and calls handed over after Cancel are
// not carried out.
//
// While calls keep coming the owning thread serves them in a short loop instead of
// going back to its event loop for each one, and the worker spins briefly before it
// sleeps. The worker's request and the owning thread's answer are sequence numbers
// on cache lines of their own, so one hand-over moves each line once. The loop gives
// up after a short idle time and after a time budget, so the event loop keeps
// running often enough for the program to stay responsive.
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <type_traits>

class THandOver : public QObject {
public:
    explicit THandOver(QObject *parent = nullptr);
    ~THandOver() override;

    // Worker side. Returns false when the hand-over was cancelled (before or while
    // waiting); the call has then not been carried out, or its effect is void.
    // A small call that can be copied byte by byte travels inside the request
    // itself, so the owning thread reads it with the request instead of fetching it
    // from the worker's stack afterwards; any other travels as a pointer.
    template <class F>
    bool Invoke(F &&call)
    {
        using Fn = std::remove_cvref_t<F>;
        if constexpr (sizeof(Fn) <= InlineSize && alignof(Fn) <= alignof(std::max_align_t)
                      && std::is_trivially_copyable_v<Fn>) {
            return InvokeRaw([](void *f) { (*static_cast<Fn *>(f))(); }, &call, sizeof(Fn));
        } else {
            auto *pointer = &call;
            return InvokeRaw([](void *f) { (**static_cast<decltype(pointer) *>(f))(); }, &pointer,
                             sizeof(pointer));
        }
    }
    // Copies size bytes at call into the request; function gets the copy.
    bool InvokeRaw(void (*function)(void *), const void *call, std::size_t size);

    // On the owning thread, or on the worker between its calls. Releases a waiting
    // worker; no later call is carried out.
    void Cancel();
    bool IsCancelled() const { return m_cancel.load(std::memory_order_acquire) != NotCancelled; }

protected:
    bool event(QEvent *e) override;

private:
    void Serve();
    void Complete(std::uint64_t sequence);
    void PostServe();

    // NotCancelled; Cancelled: the waiting call (if any) is never carried out;
    // CancelledWhileRunning: the owning thread was carrying out the worker's call
    // when it cancelled, so the worker waits for that call to end (it refers to
    // the worker's frame).
    enum : int { NotCancelled = 0, Cancelled = 1, CancelledWhileRunning = 2 };

    static constexpr std::size_t InlineSize = 96;
    // Written by the worker only (the call's bytes before its sequence number).
    struct alignas(128) TRequest {
        std::atomic<std::uint64_t> sequence{0};
        void (*function)(void *) = nullptr;
        std::atomic<bool> sleeping{false};
        alignas(std::max_align_t) unsigned char call[InlineSize];
    } m_request;
    // Written by the owning thread only.
    struct alignas(64) TAnswer {
        std::atomic<std::uint64_t> done{0};
        std::atomic<int> serving{0}; // serving loops on the stack (a call may open a nested loop)
    } m_answer;
    alignas(64) std::atomic<int> m_cancel{NotCancelled};
    // Owning thread only: the last call taken and the one being carried out (0: none).
    std::uint64_t m_taken = 0;
    std::atomic<std::uint64_t> m_running{0};
    std::mutex m_mutex;
    std::condition_variable m_cond;
};
