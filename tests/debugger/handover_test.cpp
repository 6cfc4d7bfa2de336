// Handing calls from a worker thread to the GUI thread.
#include "debugger/autoresetevent.h"
#include "debugger/handover.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

TEST(HandOver, CallsRunOnTheOwningThreadInOrder)
{
    THandOver h;
    std::vector<int> seen;
    std::atomic<bool> done{false};
    const auto gui = std::this_thread::get_id();
    bool onGui = true;
    std::thread worker([&] {
        for (int i = 0; i < 1000; ++i)
            EXPECT_TRUE(h.Invoke([&, i] {
                onGui = onGui && std::this_thread::get_id() == gui;
                seen.push_back(i);
            }));
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents();
    worker.join();
    ASSERT_EQ(seen.size(), 1000u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_TRUE(onGui);
}

TEST(HandOver, CancelReleasesAWaitingWorkerAndVoidsLaterCalls)
{
    THandOver h;
    bool ran = false;
    std::atomic<int> result{-1};
    // The GUI thread does not serve: only the cancel can release the worker.
    std::thread worker([&] { result = h.Invoke([&] { ran = true; }) ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    h.Cancel();
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(h.Invoke([&] { ran = true; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

TEST(HandOver, CancelInsideATakenCallWaitsForItAndRunsItOnce)
{
    // A stop from within a handed-over call: the call opens a nested event loop and
    // cancels there. The worker must not leave before the call ends (the call writes
    // to the worker's frame afterwards), and the nested loop must not run it again.
    THandOver h;
    int runs = 0;
    std::atomic<int> result{-1};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        int written = 0;
        const bool ok = h.Invoke([&] {
            ++runs;
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            h.Cancel();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            written = 42;
        });
        result = ok ? 1 : 0;
        EXPECT_EQ(written, 42);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    worker.join();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(result, 0);
}

TEST(AutoResetEvent, SetsCoalesceAndCancelReleasesForGood)
{
    TAutoResetEvent e;
    e.Set();
    e.Set();
    EXPECT_TRUE(e.Wait());
    std::atomic<bool> released{false};
    std::thread waiter([&] { released = !e.Wait(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(released); // the second Set did not count twice
    e.Cancel();
    waiter.join();
    EXPECT_TRUE(released);
    EXPECT_FALSE(e.Wait());
}
