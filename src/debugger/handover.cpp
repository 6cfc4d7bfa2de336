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

bool THandOver::InvokeRaw(void (*function)(void *), void *argument)
{
    if (IsCancelled())
        return false;
    m_function = function;
    m_argument = argument;
    m_state.store(Pending, std::memory_order_seq_cst);
    if (m_serving.load(std::memory_order_seq_cst) == 0)
        QCoreApplication::postEvent(this, new QEvent(ServeEvent));

    // Spin first (the clock is read only now and then), then sleep.
    QElapsedTimer spin;
    int rounds = 0;
    bool sleeping = false;
    while (m_state.load(std::memory_order_acquire) != Done) {
        if (IsCancelled()) {
            // Withdraw the call unless the owning thread has already taken it; a
            // taken call is waited for, since it refers to this frame.
            int expected = Pending;
            if (m_state.compare_exchange_strong(expected, Idle))
                return false;
            sleeping = true;
        }
        if (!sleeping && (++rounds & 255) == 0) {
            if (!spin.isValid())
                spin.start();
            else if (spin.nsecsElapsed() > WorkerSpinNs)
                sleeping = true;
        }
        if (sleeping) {
            std::unique_lock lock(m_mutex);
            m_workerSleeping.store(true, std::memory_order_seq_cst);
            m_cond.wait(lock, [this] {
                const int state = m_state.load(std::memory_order_acquire);
                return state == Done || (state == Pending && IsCancelled());
            });
            m_workerSleeping.store(false, std::memory_order_relaxed);
            continue;
        }
        cpuRelax();
    }
    m_state.store(Idle, std::memory_order_release);
    return !IsCancelled();
}

void THandOver::Cancel()
{
    {
        std::lock_guard lock(m_mutex);
        m_cancelled.store(true, std::memory_order_release);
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

void THandOver::Complete()
{
    m_state.store(Done, std::memory_order_seq_cst);
    if (m_workerSleeping.load(std::memory_order_seq_cst)) {
        std::lock_guard lock(m_mutex);
        m_cond.notify_all();
    }
}

void THandOver::Serve()
{
    QElapsedTimer budget;
    budget.start();
    m_serving.fetch_add(1, std::memory_order_seq_cst);
    // The clock is read every few hundred idle rounds and every few hundred calls.
    qint64 idleSince = -1;
    int idleRounds = 0;
    int calls = 0;
    for (;;) {
        int expected = Pending;
        if (m_state.load(std::memory_order_acquire) == Pending
            && m_state.compare_exchange_strong(expected, Running)) {
            if (!IsCancelled())
                m_function(m_argument);
            Complete();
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
    m_serving.fetch_sub(1, std::memory_order_seq_cst);
    // A call handed over after the last look but before the loop ended posted no
    // event: serve it through a new one.
    if (m_state.load(std::memory_order_seq_cst) == Pending && !IsCancelled())
        QCoreApplication::postEvent(this, new QEvent(ServeEvent));
}
