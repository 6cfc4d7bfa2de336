// The output pane's title strip and the Output command as a user works them: the key and
// the View menu open and close the pane, the mouse over the pane's tool strip shows the
// strip, the timer hides it again.
#include "mainwindow_fixture.h"

#include "shell/ui/frameoutput.h"

#include <QMenuBar>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {
struct Strip {
    bool paneVisible;
    int titleWidth;
    bool timerActive;
    int interval;
    bool operator==(const Strip &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Strip &s)
{
    return os << "{pane " << s.paneVisible << ", width " << s.titleWidth << ", timer "
              << s.timerActive << ", " << s.interval << " ms}";
}

Strip strip(Tfrmppal &frm)
{
    return {frm.fraOutput->isVisible(), frm.paneTitle->width(), frm.timer->isActive(),
            frm.timer->interval()};
}
} // namespace

TEST_F(MainWindowTest, TheOutputCommandClosesAndReopensTheOutputPaneWithItsTitleStrip)
{
    Tfrmppal &w = create(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(strip(w), (Strip{true, 0, true, 10000}));
    auto *splitter = w.findChild<QSplitter *>(QStringLiteral("splitterBottom"));

    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(strip(w), (Strip{false, 0, true, 10000}));
    EXPECT_EQ(splitter->sizes().value(1), 0);

    w.timer->stop();
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(strip(w), (Strip{true, 26, true, 10000}));
    EXPECT_GT(splitter->sizes().value(1), 0);

    // A pane dragged shut counts as closed: the command reopens it at a visible height.
    splitter->setSizes({splitter->sizes().value(0) + splitter->sizes().value(1), 0});
    w.action(QStringLiteral("actOutput"))->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.fraOutput->isVisible());
    EXPECT_GT(splitter->sizes().value(1), 0);

    // The View menu's item does the same as the key.
    QMenu *view = nullptr;
    for (QAction *item : w.menuBar()->actions())
        if (item->text() == QLatin1String("&View"))
            view = item->menu();
    ASSERT_NE(view, nullptr);
    for (QAction *item : view->actions())
        if (item->objectName() == QLatin1String("actOutput"))
            item->trigger();
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.fraOutput->isVisible());
}

TEST_F(MainWindowTest, TheMouseOverTheOutputToolStripShowsTheTitleStripUntilTheTimerTicks)
{
    Tfrmppal &w = create(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto *pane = static_cast<TfraOutput *>(w.fraOutput);
    w.timer->stop();

    // The strip appears beside the pane's buttons without moving them.
    const QPoint buttonsAt = pane->TBToolbar->mapTo(&w, QPoint(0, 0));
    QTest::mouseMove(pane->TBToolbar, QPoint(5, 5));
    QTest::mouseMove(pane->TBToolbar, QPoint(6, 8));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.paneTitle->width() == 26; }, 10000));
    EXPECT_EQ(strip(w), (Strip{true, 26, true, 18000}));
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->TBToolbar->mapTo(&w, QPoint(0, 0)), buttonsAt);

    // A tick hides the strip and sets the interval back; the timer keeps running.
    w.timer->setInterval(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.paneTitle->width() == 0; }, 10000));
    EXPECT_EQ(strip(w), (Strip{true, 0, true, 10000}));

    // The pointer leaves the strip: a window shown later in this process under the same
    // spot would otherwise get its Enter and show the title strip from the start.
    QTest::mouseMove(w.mdiArea(), QPoint(5, 5));
}
