#include "debugger/handover.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <thread>

namespace {

const QEvent::Type ServeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// How long the worker spins before it sleeps, and how long the serving loop waits
// for a further call before it returns to the event loop.
constexpr qint64 WorkerSpinNs = 200'000;
constexpr qint64 ServeIdleNs = 300'000;
// The serving loop returns to the event loop at least this often.
constexpr qint64 ServeBudgetNs = 15'000'000;

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

} // namespace

THandOver::THandOver(QObject *parent) : QObject(parent) {}

THandOver::~THandOver()
{
    Cancel();
}

void THandOver::PostServe()
{
    QCoreApplication::postEvent(this, new QEvent(ServeEvent));
}

bool THandOver::InvokeRaw(void (*function)(void *), const void *call, std::size_t size)
{
    if (IsCancelled())
        return false;
    const std::uint64_t sequence = m_request.sequence.load(std::memory_order_relaxed) + 1;
    m_request.function = function;
    std::memcpy(m_request.call, call, size < InlineSize ? size : InlineSize);
    m_request.sequence.store(sequence, std::memory_order_seq_cst);
    // A serving loop that is running sees the call; otherwise one is started.
    if (m_answer.serving.load(std::memory_order_seq_cst) == 0)
        PostServe();

    // Spin first (the clock is read only now and then), then sleep.
    QElapsedTimer spin;
    int rounds = 0;
    for (;;) {
        if (m_answer.done.load(std::memory_order_acquire) == sequence)
            break;
        const int cancel = m_cancel.load(std::memory_order_acquire);
        // A call cancelled before it was taken is never carried out; one that was
        // being carried out refers to this frame and is waited for.
        if (cancel == Cancelled)
            return false;
        bool sleep = cancel == CancelledWhileRunning;
        if (!sleep && (++rounds & 255) == 0) {
            if (!spin.isValid())
                spin.start();
            else
                sleep = spin.nsecsElapsed() > WorkerSpinNs;
        }
        if (!sleep) {
            cpuRelax();
            continue;
        }
        std::unique_lock lock(m_mutex);
        m_request.sleeping.store(true, std::memory_order_seq_cst);
        m_cond.wait(lock, [&] {
            return m_answer.done.load(std::memory_order_seq_cst) == sequence
                   || m_cancel.load(std::memory_order_seq_cst) == Cancelled;
        });
        m_request.sleeping.store(false, std::memory_order_relaxed);
    }
    return !IsCancelled();
}

void THandOver::Cancel()
{
    {
        std::lock_guard lock(m_mutex);
        int expected = NotCancelled;
        m_cancel.compare_exchange_strong(expected,
                                         m_running.load(std::memory_order_relaxed) != 0
                                             ? CancelledWhileRunning
                                             : Cancelled,
                                         std::memory_order_seq_cst);
    }
    m_cond.notify_all();
}

bool THandOver::event(QEvent *e)
{
    if (e->type() != ServeEvent)
        return QObject::event(e);
    Serve();
    return true;
}

void THandOver::Complete(std::uint64_t sequence)
{
    m_answer.done.store(sequence, std::memory_order_seq_cst);
    if (m_request.sleeping.load(std::memory_order_seq_cst)) {
        std::lock_guard lock(m_mutex);
        m_cond.notify_all();
    }
}

void THandOver::Serve()
{
    QElapsedTimer budget;
    budget.start();
    m_answer.serving.fetch_add(1, std::memory_order_seq_cst);
    // The clock is read every few hundred idle rounds and every few hundred calls.
    qint64 idleSince = -1;
    int idleRounds = 0;
    int calls = 0;
    for (;;) {
        const std::uint64_t sequence = m_request.sequence.load(std::memory_order_acquire);
        // A call taken by a loop further down the stack (one that opened a nested
        // event loop) is not taken again.
        if (sequence != m_taken) {
            if (IsCancelled())
                break;
            m_taken = sequence;
            m_running.store(sequence, std::memory_order_relaxed);
            m_request.function(m_request.call);
            m_running.store(0, std::memory_order_relaxed);
            Complete(sequence);
            idleRounds = 0;
            idleSince = -1;
            if ((++calls & 255) == 0 && budget.nsecsElapsed() > ServeBudgetNs)
                break;
            continue;
        }
        if (IsCancelled())
            break;
        if ((++idleRounds & 255) == 0) {
            const qint64 now = budget.nsecsElapsed();
            if (idleSince < 0)
                idleSince = now;
            else if (now - idleSince > ServeIdleNs || now > ServeBudgetNs)
                break;
        }
        cpuRelax();
    }
    m_answer.serving.fetch_sub(1, std::memory_order_seq_cst);
    // A call handed over after the last look but before the loop ended posted no
    // event: serve it through a new one.
    if (m_request.sequence.load(std::memory_order_seq_cst) != m_taken && !IsCancelled())
        PostServe();
}
