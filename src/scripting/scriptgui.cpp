/*
 * Carries a script's calls to the GUI thread and the GUI's events back to the script's thread.
 * m_cancelled and the event queue are guarded by m_mutex, and m_changed is woken on each change.
 * call posts fn through Qt's event queue and blocks until fn has finished or cancel() is called.
 * runEvents drains the queue on the script's thread, and a cancel holds until reset().
 */
#include "scripting/scriptgui.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>

bool TScriptGui::onGuiThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application every thread counts as the GUI thread, so call then runs fn directly
    // and never reaches post.
    return !app || QThread::currentThread() == app->thread();
}

void TScriptGui::post(std::function<void()> fn)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

bool TScriptGui::cancelled()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cancelled;
}

void TScriptGui::call(const std::function<void()> &fn)
{
    if (onGuiThread()) {
        fn();
        return;
    }
    struct State {
        bool done = false;
        std::exception_ptr error;
    };
    // The state is shared with the posted call so that the call can still write to it after a
    // cancel has released the caller and call has returned.
    auto state = std::make_shared<State>();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_cancelled)
            throw pascal::Aborted{};
    }
    // A queued call that the worker waits for on its own condition, so that a stop
    // releases it even while the GUI thread does not serve its events.
    post([this, state, fn] {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A call cancelled while still queued is skipped; cancel's notify releases its waiter.
            if (m_cancelled)
                return;
        }
        try {
            fn();
        } catch (...) {
            state->error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        state->done = true;
        m_changed.notify_all();
    });
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return state->done || m_cancelled; });
    // A call that finished wins over a cancel that came after it, so its result or exception is
    // kept.
    if (!state->done)
        throw pascal::Aborted{};
    lock.unlock();
    if (state->error)
        std::rethrow_exception(state->error);
}

void TScriptGui::postEvent(std::function<void(pascal::Ctx &)> event)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(std::move(event));
    m_changed.notify_all();
}

void TScriptGui::runEvents(pascal::Ctx &c, int timeoutMs)
{
    if (timeoutMs > 0) {
        if (onGuiThread()) {
            // The GUI's own events run here; those that post an event end the wait.
            QEventLoop loop;
            QTimer timer;
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
            QTimer poll;
            // m_changed cannot wake a Qt event loop, so a 5 ms poll ends the wait once an event is
            // posted or the run is cancelled.
            QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_events.empty() || m_cancelled)
                    loop.quit();
            });
            poll.start(5);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // With an event already queued, the timer fires at once instead of after the
                // timeout.
                if (m_events.empty())
                    timer.start(timeoutMs);
                else
                    timer.start(0);
            }
            loop.exec();
        } else {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return !m_events.empty() || m_cancelled; });
        }
    } else if (onGuiThread()) {
        QCoreApplication::processEvents();
    }
    for (;;) {
        pascal::checkAbortOf(c);
        std::function<void(pascal::Ctx &)> event;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_cancelled)
                throw pascal::Aborted{};
            if (m_events.empty())
                return;
            event = std::move(m_events.front());
            m_events.pop_front();
        }
        // The event runs outside the lock, so it may post further events, which this same loop
        // also runs.
        event(c);
    }
}

void TScriptGui::cancel()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelled = true;
    m_changed.notify_all();
}

void TScriptGui::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelled = false;
    // Events left from the previous run are dropped, so their handlers never run in the next one.
    m_events.clear();
}
