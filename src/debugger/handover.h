#pragma once
// Hands calls from a worker thread to the thread that owns this object (the GUI
// thread), where they are carried out one after the other in the order they were
// made, while the worker waits. Invoke hands a call over and waits until it has been
// carried out. Queue keeps a call whose answer the worker does not need (it must own
// everything it uses) until the next Invoke, which hands it over with its own call:
// the owning thread carries out both, in order, while the worker waits for the
// last. A queued call, never a blocking queued connection: Cancel releases a waiting
// worker at any moment, and calls not yet carried out when it comes never are.
//
// The calls wait in a ring of slots, each marked ready by its number. While calls
// keep coming the owning thread serves them in a short loop instead of going back
// to its event loop for each one, and a waiting worker spins before it sleeps. The
// loop gives up after a short idle time and after a time budget, so the event loop
// keeps running often enough for the program to stay responsive.
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

class THandOver : public QObject {
public:
    explicit THandOver(QObject *parent = nullptr);
    // Cancels; calls never carried out are released. The worker must have ended.
    ~THandOver() override;

    // Worker side. Returns false when the hand-over was cancelled (before or while
    // waiting); the call has then not been carried out, or its effect is void.
    // A small call that can be copied byte by byte travels inside its slot, so the
    // owning thread reads it with the slot instead of fetching it from the worker's
    // stack afterwards; any other travels as a pointer (the worker waits).
    template <class F>
    bool Invoke(F &&call)
    {
        using Fn = std::remove_cvref_t<F>;
        TSlot *slot = TakeSlot();
        if (!slot)
            return false;
        if constexpr (fitsInSlot<Fn>() && std::is_trivially_copyable_v<Fn>) {
            new (slot->call) Fn(call);
            slot->run = [](void *f) { (*static_cast<Fn *>(f))(); };
        } else {
            *reinterpret_cast<Fn **>(slot->call) = &call;
            slot->run = [](void *f) { (**static_cast<Fn **>(f))(); };
        }
        slot->release = nullptr;
        ++m_handed;
        return HandOverAll() && !IsCancelled();
    }
    // Worker side: keeps the call for the next Invoke (when the ring is full, the
    // calls kept so far are handed over and waited for at once). The call is moved
    // into its slot (or onto the heap when it does not fit). Returns false when the
    // hand-over was cancelled: the call is then never carried out.
    template <class F>
    bool Queue(F &&call)
    {
        using Fn = std::decay_t<F>;
        TSlot *slot = TakeSlot();
        if (!slot)
            return false;
        if constexpr (fitsInSlot<Fn>() && std::is_nothrow_move_constructible_v<Fn>) {
            new (slot->call) Fn(std::forward<F>(call));
            slot->run = [](void *f) { (*static_cast<Fn *>(f))(); };
            if constexpr (std::is_trivially_destructible_v<Fn>)
                slot->release = nullptr;
            else
                slot->release = [](void *f) { static_cast<Fn *>(f)->~Fn(); };
        } else {
            *reinterpret_cast<Fn **>(slot->call) = new Fn(std::forward<F>(call));
            slot->run = [](void *f) { (**static_cast<Fn **>(f))(); };
            slot->release = [](void *f) { delete *static_cast<Fn **>(f); };
        }
        ++m_handed;
        return !IsCancelled();
    }

    // On the owning thread, inside a call: a small answer that reaches the worker
    // with the call's completion, on the same cache line.
    void SetAnswer(int value) { m_pendingAnswer = value; }
    // Worker side, after Invoke returned true: the answer of that call (0: none).
    int Answer() const { return m_done.value; }

    // On the owning thread, or on the worker between its calls. Releases a waiting
    // worker; no later call is carried out.
    void Cancel();
    bool IsCancelled() const { return m_cancel.load(std::memory_order_acquire) != NotCancelled; }

protected:
    bool event(QEvent *e) override;

private:
    static constexpr std::size_t CallSize = 96;
    // A slot is ready when its number is the count of calls handed over with it, so
    // the owning thread finds the call and its readiness on the same line.
    struct alignas(64) TSlot {
        std::atomic<std::uint64_t> number{0};
        void (*run)(void *) = nullptr;
        void (*release)(void *) = nullptr; // ends the call's object (null: nothing to end)
        alignas(std::max_align_t) unsigned char call[CallSize];
    };
    template <class Fn>
    static constexpr bool fitsInSlot()
    {
        return sizeof(Fn) <= CallSize && alignof(Fn) <= alignof(std::max_align_t);
    }
    // A power of two. A run that stops nowhere hands its reports over only when the ring
    // is full: each batch costs the worker a wait for the owning thread to come round.
    static constexpr std::uint64_t RingSize = 16384;

    // The next free slot, after waiting for one; null when cancelled.
    TSlot *TakeSlot();
    // Marks every call made so far ready for the owning thread and waits until they
    // have been carried out; false when cancelled first.
    bool HandOverAll();
    // Worker side: makes sure a serving loop runs or is on its way.
    void RequestServing();
    // Waits until count calls have been carried out; false when cancelled first
    // (or when a call of the worker's was being carried out, once it has ended).
    bool WaitDone(std::uint64_t count);
    void Serve();
    void Complete(std::uint64_t count);
    void PostServe();

    // NotCancelled; Cancelled: no waiting call is carried out any more;
    // CancelledWhileRunning: the owning thread was carrying out a call when it
    // cancelled, so a waiting worker waits for that call to end (it may refer to the
    // worker's frame).
    enum : int { NotCancelled = 0, Cancelled = 1, CancelledWhileRunning = 2 };

    std::unique_ptr<TSlot[]> m_ring;
    // Written by the worker only: whether it sleeps.
    alignas(64) std::atomic<bool> m_sleeping{false};
    // Worker only: the calls made, those marked ready, and the count of those
    // carried out as last read.
    std::uint64_t m_handed = 0;
    std::uint64_t m_published = 0;
    std::uint64_t m_knownDone = 0;
    // Written by the owning thread only, once per call: the calls carried out and
    // the answer of the last one, on the one line the worker waits on.
    struct alignas(64) TDone {
        std::atomic<std::uint64_t> count{0};
        int value = 0;
    } m_done;
    // Serving loops on the stack, and whether a serving event waits in the event
    // queue; written now and then, so on a line of their own.
    alignas(64) std::atomic<int> m_serving{0};
    std::atomic<bool> m_servePosted{false};
    alignas(64) std::atomic<int> m_cancel{NotCancelled};
    // Owning thread only, away from the lines the worker reads while it waits: the
    // calls taken, the one being carried out (its count; 0: none), the answer being made.
    alignas(64) std::uint64_t m_taken = 0;
    std::atomic<std::uint64_t> m_running{0};
    int m_pendingAnswer = 0;
    alignas(64) std::mutex m_mutex;
    std::condition_variable m_cond;
};
