#pragma once
// What a script running on a worker thread hands to the GUI thread: a call that the
// worker waits for and that a stop releases, and a query factory whose queries run
// there and come back as rows held in memory (a session serves only its own thread).
#include "database/dataseprovider.h"

#include <QObject>
#include <condition_variable>
#include <functional>
#include <mutex>

class TGuiCalls {
public:
    // context: an object of the GUI thread; the calls go with it when it is destroyed.
    explicit TGuiCalls(QObject *context) : m_context(context) {}

    // From the worker: runs fn on the GUI thread and waits for it. Returns false, without
    // running it, once cancel() was called.
    bool call(const std::function<void()> &fn);
    // Releases the waiting call and refuses further ones until reset().
    void cancel();
    void reset();

private:
    QObject *m_context;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_cancelled = false;
};

class TGuiThreadProvider : public TDataseProvider {
public:
    TGuiThreadProvider(TGuiCalls &calls, TDataseProvider *provider)
        : m_calls(calls), m_provider(provider)
    {
    }

    Dialect dialect() const override;
    // The provider's result read whole on the GUI thread; nullptr when it gives none or
    // the run is being stopped. Its errors raise here.
    std::unique_ptr<TDataSet> OpenQuery(const QString &statement,
                                        const QString &placeholder = QString(),
                                        const QString &value = QString()) const override;

private:
    TGuiCalls &m_calls;
    TDataseProvider *m_provider;
};
