#include "debugger/handover.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <thread>

namespace {

const QEvent::Type ServeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// How long a waiting worker spins before it sleeps (longer than a usual turn of the
// event loop between two serving loops: waking a sleeping thread and then the event
// loop again costs more), and how long the serving loop waits for a further call
// before it returns to the event loop.
constexpr qint64 WorkerSpinNs = 5'000'000;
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

THandOver::THandOver(QObject *parent) : QObject(parent), m_ring(new TSlot[RingSize]) {}

THandOver::~THandOver()
{
    Cancel();
    // The calls made and never carried out.
    for (std::uint64_t i = m_taken; i < m_handed; ++i) {
        TSlot &slot = m_ring[i & (RingSize - 1)];
        if (slot.release)
            slot.release(slot.call);
    }
}

void THandOver::PostServe()
{
    QCoreApplication::postEvent(this, new QEvent(ServeEvent));
}

THandOver::TSlot *THandOver::TakeSlot()
{
    if (IsCancelled())
        return nullptr;
    const std::uint64_t index = m_handed;
    // The ring is full: the calls kept so far are handed over and waited for, as if
    // a waited call had come. The count of calls carried out is read again only
    // when the one known says the ring is full.
    if (index - m_knownDone >= RingSize) {
        m_knownDone = m_done.count.load(std::memory_order_acquire);
        if (index - m_knownDone >= RingSize) {
            if (!HandOverAll())
                return nullptr;
            m_knownDone = index;
        }
    }
    return &m_ring[index & (RingSize - 1)];
}

bool THandOver::HandOverAll()
{
    for (; m_published < m_handed; ++m_published)
        m_ring[m_published & (RingSize - 1)].number.store(m_published + 1,
                                                          std::memory_order_release);
    RequestServing();
    return WaitDone(m_handed);
}

void THandOver::RequestServing()
{
    // The stores of the ready numbers before this and the look at the serving loops
    // must not pass each other (the loop looks at the next slot after it has stopped
    // serving).
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_serving.load(std::memory_order_seq_cst) == 0
        && !m_servePosted.exchange(true, std::memory_order_seq_cst))
        PostServe();
}

bool THandOver::WaitDone(std::uint64_t count)
{
    // Spin first (the clock is read only now and then), then sleep.
    QElapsedTimer spin;
    int rounds = 0;
    for (;;) {
        if (m_done.count.load(std::memory_order_acquire) >= count)
            return true;
        const int cancel = m_cancel.load(std::memory_order_acquire);
        // Calls not taken when the cancel came are never carried out; the one that
        // was being carried out may refer to this frame and is waited for.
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
        m_sleeping.store(true, std::memory_order_seq_cst);
        m_cond.wait(lock, [&] {
            return m_done.count.load(std::memory_order_seq_cst) >= count
                   || m_cancel.load(std::memory_order_seq_cst) == Cancelled;
        });
        m_sleeping.store(false, std::memory_order_relaxed);
    }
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

void THandOver::Complete(std::uint64_t count)
{
    m_done.value = m_pendingAnswer;
    m_pendingAnswer = 0;
    m_done.count.store(count, std::memory_order_seq_cst);
    // The call that was running when the cancel came has ended: no call is carried
    // out any more, so a worker waiting for a later one is released.
    if (m_cancel.load(std::memory_order_seq_cst) == CancelledWhileRunning) {
        {
            std::lock_guard lock(m_mutex);
            m_cancel.store(Cancelled, std::memory_order_seq_cst);
        }
        m_cond.notify_all();
        return;
    }
    if (m_sleeping.load(std::memory_order_seq_cst)) {
        std::lock_guard lock(m_mutex);
        m_cond.notify_all();
    }
}

void THandOver::Serve()
{
    m_servePosted.store(false, std::memory_order_seq_cst);
    // A call that opened a nested event loop is still being carried out further
    // down the stack: the calls after it wait until it has ended.
    if (m_running.load(std::memory_order_relaxed) != 0)
        return;
    QElapsedTimer budget;
    budget.start();
    m_serving.fetch_add(1, std::memory_order_seq_cst);
    m_servePosted.store(false, std::memory_order_seq_cst);
    // The clock is read every few hundred idle rounds and every few hundred calls.
    qint64 idleSince = -1;
    int idleRounds = 0;
    int calls = 0;
    bool outOfTime = false;
    for (;;) {
        TSlot &slot = m_ring[m_taken & (RingSize - 1)];
        if (slot.number.load(std::memory_order_acquire) == m_taken + 1) {
            if (IsCancelled())
                break;
            const std::uint64_t count = ++m_taken;
            m_running.store(count, std::memory_order_relaxed);
            slot.run(slot.call);
            if (slot.release)
                slot.release(slot.call);
            m_running.store(0, std::memory_order_relaxed);
            Complete(count);
            idleRounds = 0;
            idleSince = -1;
            if ((++calls & 255) == 0 && budget.nsecsElapsed() > ServeBudgetNs) {
                outOfTime = true;
                break;
            }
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
    // Calls keep coming: the loop goes on after the events that wait now, without
    // waiting for the worker to ask for it. A call handed over after the last look
    // but before the loop ended posted no event either: it is served the same way.
    if (!IsCancelled()
        && (outOfTime
            || m_ring[m_taken & (RingSize - 1)].number.load(std::memory_order_seq_cst)
                   == m_taken + 1)
        && !m_servePosted.exchange(true, std::memory_order_seq_cst))
        PostServe();
}
