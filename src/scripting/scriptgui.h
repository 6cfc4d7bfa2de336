#pragma once
// How the libraries of a running script reach the GUI thread, where its forms and
// controls live, and how the GUI's events come back to the script's thread, where
// their handlers run. A script may run on the GUI thread itself or on a worker;
// both go through here.
#include "scripting/pascal/engine.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class TScriptGui {
public:
    // Runs fn on the GUI thread and waits for it (directly when called there). A
    // stopped run is released from the wait and ends (pascal::Aborted); fn's own
    // exceptions reach the caller.
    void call(const std::function<void()> &fn);
    // From any thread: runs fn on the GUI thread without waiting.
    static void post(std::function<void()> fn);
    static bool onGuiThread();

    // From the GUI thread: hands an event to the script's thread, which runs it the
    // next time it waits for events (in a modal form's loop or ProcessMessages).
    void postEvent(std::function<void(pascal::Ctx &)> event);
    // On the script's thread: runs the events posted so far; with a timeout, first
    // waits up to that long for one (serving the GUI's events meanwhile when this is
    // the GUI thread). Raises Aborted when the run is being stopped.
    void runEvents(pascal::Ctx &c, int timeoutMs = 0);

    // Releases the waits and refuses further calls, until reset() at the next run.
    void cancel();
    void reset();
    bool cancelled();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_cancelled = false;
    std::deque<std::function<void(pascal::Ctx &)>> m_events;
};
