// The about box: its label, and what closes it.
#include "shell/aboutbox.h"

#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

TEST(AboutBox, ClosesOnItsTimerOrAClickAndWaitsOtherwise)
{
    TfrmAboutBox box(nullptr);
    EXPECT_EQ(box.labAppName->text(), QStringLiteral("Orlenta XML IDE, 3.0"));
    EXPECT_EQ(box.size(), QSize(518, 346));
    EXPECT_FALSE(box.timer->isActive());
    EXPECT_EQ(box.timer->interval(), 1000);
    box.show();
    QTest::qWait(50);
    EXPECT_TRUE(box.isVisible());
    // The splash: the timer's tick closes it.
    box.timer->setInterval(1);
    box.timer->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !box.isVisible(); }));
    EXPECT_EQ(box.result(), int(QDialog::Accepted));
    box.show();
    QTest::mouseClick(box.ProgramIcon, Qt::LeftButton);
    EXPECT_FALSE(box.isVisible());
}
