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

TEST(HandOver, QueuedCallsKeepTheirPlaceAmongWaitedOnesAndFillTheRing)
{
    // Far more calls than the ring holds are queued while the GUI thread is busy
    // elsewhere: the worker hands them over and waits for room instead of
    // overwriting calls not carried out, and every call runs once, in the order the
    // calls were made, with what it owns.
    THandOver h;
    std::vector<int> seen;
    std::atomic<bool> done{false};
    std::atomic<bool> serve{false};
    std::thread worker([&] {
        for (int i = 0; i < 10000; ++i) {
            if (i % 3000 == 2999 || i == 9999) {
                EXPECT_TRUE(h.Invoke([&, i] { seen.push_back(i); }));
            } else {
                const auto owned = std::make_shared<int>(i);
                EXPECT_TRUE(h.Queue([&seen, owned] { seen.push_back(*owned); }));
            }
            if (i == 100)
                serve = true;
        }
        done = true;
    });
    while (!serve)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    while (!done)
        QCoreApplication::processEvents();
    worker.join();
    QCoreApplication::processEvents();
    ASSERT_EQ(seen.size(), 10000u);
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(seen[size_t(i)], i);
}

TEST(HandOver, AQueuedCallRunsWithTheNextWaitedOneWhileTheWorkerWaits)
{
    THandOver h;
    std::vector<int> seen;
    std::atomic<int> stage{0};
    std::atomic<bool> workerWaiting{false};
    bool queuedRanWhileWaiting = false;
    std::thread worker([&] {
        EXPECT_TRUE(h.Queue([&] {
            seen.push_back(1);
            queuedRanWhileWaiting = workerWaiting;
        }));
        stage = 1;
        while (stage != 2)
            std::this_thread::yield();
        workerWaiting = true;
        EXPECT_TRUE(h.Invoke([&] { seen.push_back(2); }));
        workerWaiting = false;
        stage = 3;
    });
    while (stage != 1)
        std::this_thread::yield();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    EXPECT_TRUE(seen.empty()); // kept until a call is waited for
    stage = 2;
    while (stage != 3)
        QCoreApplication::processEvents();
    worker.join();
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_TRUE(queuedRanWhileWaiting);
}

TEST(HandOver, CallsQueuedAndNotCarriedOutBeforeTheCancelNeverRun)
{
    THandOver h;
    int ran = 0;
    const auto owned = std::make_shared<int>(7);
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            EXPECT_TRUE(h.Queue([&ran, owned] { ran += *owned; }));
    });
    worker.join();
    h.Cancel();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(h.Queue([&ran, owned] { ran += *owned; }));
    EXPECT_FALSE(h.Invoke([&] { ++ran; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0);
    EXPECT_GT(owned.use_count(), 1); // the calls not carried out are still held
}

TEST(HandOver, AWorkerWaitingBehindARunningQueuedCallIsReleasedByTheCancel)
{
    // A queued call that cancels (a stop from a report) runs while the worker waits
    // for the call it came with: the worker must be released, and that call never
    // runs.
    THandOver h;
    bool laterRan = false;
    std::atomic<int> result{-1};
    std::thread worker([&] {
        h.Queue([&h] { h.Cancel(); });
        result = h.Invoke([&] { laterRan = true; }) ? 1 : 0;
    });
    while (result < 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(laterRan);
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
