// The wait window: one window per run, its layout, the bar's ticks and Count.
#include "shell/waitprogress.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

TEST(WaitProgress, StartsOnceStopsOnceAndCountsTicks)
{
    TWaitProgress wait;
    wait.Caption = QStringLiteral("Executing...");
    wait.WindowText = QStringLiteral("Please Wait");
    // A long pause keeps the timer from firing, so only the test's own ticks move the bar.
    wait.UpdatePause = 100000;  // the test ticks by itself
    // Stopping a run that never started creates no window.
    wait.SetActive(false);
    EXPECT_FALSE(wait.Active());
    EXPECT_EQ(wait.window(), nullptr);
    wait.SetActive(true);
    QWidget *window = wait.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Executing..."));
    EXPECT_EQ(wait.label()->text(), QStringLiteral("Please Wait"));
    // Starting again while active keeps the same window, so each run has only one.
    wait.SetActive(true);
    EXPECT_EQ(wait.window(), window);
    for (int i = 0; i < 53; ++i)
        wait.tick();
    // The bar's maximum is 50, so 53 ticks wrap it around to 3.
    EXPECT_EQ(wait.bar()->value(), 3);
    QPointer<QProgressBar> bar = wait.bar();
    wait.SetActive(false);
    EXPECT_FALSE(wait.Active());
    EXPECT_EQ(wait.Count(), 53);
    // Stopping fills the bar to its maximum of 50, while Count keeps the full 53 ticks.
    EXPECT_EQ(bar->value(), 50);
    QPointer<QWidget> closing = window;
    // The window may go away after SetActive returns, so the test waits until it is hidden or
    // deleted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !closing || !closing->isVisible(); }));
    // A second run starts from zero.
    wait.SetActive(true);
    wait.tick();
    wait.SetActive(false);
    EXPECT_EQ(wait.Count(), 1);
}

TEST(WaitProgress, LaysOutLabelAndBarFromTheGaps)
{
    TWaitProgress wait;
    wait.SetActive(true);
    // In the default layout the label starts at the gaps (16, 8) and spans 300 - 2 * 16 = 268. The
    // bar is two narrower, and it sits 2 below the label's 18-pixel height.
    EXPECT_EQ(wait.window()->size(), QSize(300, 80));
    EXPECT_EQ(wait.label()->geometry(), QRect(16, 8, 268, 18));
    EXPECT_EQ(wait.bar()->geometry(), QRect(16, 28, 266, 14));
    EXPECT_EQ(wait.bar()->maximum(), 50);
    wait.SetActive(false);
    wait.Width = 340;
    wait.HorizontalGap = 10;
    wait.VerticalGap = 4;
    wait.SetActive(true);
    // With a width of 340 and gaps of 10 and 4: the label is 340 - 20 = 320 wide at (10, 4), and
    // the bar is 318 wide at y 4 + 18 + 2 = 24.
    EXPECT_EQ(wait.label()->geometry(), QRect(10, 4, 320, 18));
    EXPECT_EQ(wait.bar()->geometry(), QRect(10, 24, 318, 14));
}

TEST(WaitProgress, TheTimerMovesTheBar)
{
    TWaitProgress wait;
    // A 5 ms pause lets the timer tick on its own; qWaitFor runs the event loop until the bar
    // reaches 3.
    wait.UpdatePause = 5;
    wait.SetActive(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wait.bar()->value() >= 3; }));
    wait.SetActive(false);
    // Timer ticks also count, so Count is at least the bar's value seen.
    EXPECT_GE(wait.Count(), 3);
}
