// The main window's caption: its own text (the connection) followed by the maximised
// active document's name, whichever windows come and go.
#include "mainwindow_fixture.h"

#include "shell/maincaption.h"

TEST_F(MainWindowTest, TheConnectionStaysInTheCaptionWhileDocumentsAreActive)
{
    Tfrmppal &w = create(true);
    w.OpenFile(file("a.txt"));
    windows().last()->showMaximized();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Orlenta XML IDE - [a.txt]"));

    // Connecting while a maximised window is active, then opening and switching windows.
    SetMainCaption(&w, QStringLiteral(" Orlenta connected to mysql"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral(" Orlenta connected to mysql - [a.txt]"));
    w.OpenFile(file("b.txt"));
    windows().last()->showMaximized();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.windowTitle(), QStringLiteral(" Orlenta connected to mysql - [b.txt]"));
    w.mdiArea()->setActiveSubWindow(windows().first());
    QCoreApplication::processEvents();
    EXPECT_EQ(w.windowTitle(), QStringLiteral(" Orlenta connected to mysql - [a.txt]"));

    // Restored windows add no name; closing them all leaves the connection.
    windows().first()->showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.windowTitle(), QStringLiteral(" Orlenta connected to mysql"));
    for (QMdiSubWindow *sub : windows())
        sub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.windowTitle(), QStringLiteral(" Orlenta connected to mysql"));

    SetMainCaption(&w, QStringLiteral(" Orlenta disconnected "));
    EXPECT_EQ(w.windowTitle(), QStringLiteral(" Orlenta disconnected "));
}
