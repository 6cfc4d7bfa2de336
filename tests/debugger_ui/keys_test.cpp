// The workspace's keys beside the main window's: its own actions take their keys while the
// focus is in the window, a disabled one or one without a handler leaves the key to the main
// window's command of the same key.
#include "workspacefixture.h"

#include "shell/keyrouter.h"

namespace {

TEST_F(WorkspaceTest, TheWindowsKeysComeBeforeTheMainWindowsAndGiveWayWhenOff)
{
    TKeyRouter router;
    QStringList fired;
    // The main window's commands, one scope further out.
    for (const char *key : {"Ctrl+S", "Ctrl+O", "Alt+O", "Ctrl+A", "Ctrl+E", "Ctrl+D", "F5",
                            "F7", "F8", "Shift+F7", "F9", "Ctrl+F9", "Ctrl+F2"}) {
        auto *command = new QAction(QString::fromLatin1(key), &area);
        command->setShortcut(QKeySequence(QString::fromLatin1(key)));
        command->setProperty(kActionHandledProperty, true);
        command->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(command, &QAction::triggered, &area,
                         [&fired, key] { fired << "main " + QString::fromLatin1(key); });
        area.addAction(command);
    }
    const QString sheet = file("s.xsl", "<xsl:stylesheet version=\"1.0\" "
                                        "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
                                        "<xsl:template match=\"/\"><r/></xsl:template>\n"
                                        "</xsl:stylesheet>\n");
    TWorkSpace *ws = open(sheet);
    ASSERT_NE(ws, nullptr);
    for (QAction *a : ws->actions())
        QObject::connect(a, &QAction::triggered, ws, [&fired, a] { fired << a->objectName(); });
    area.show();
    area.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    ws->SynMemo->setFocus();
    ws->TabWatches->setCurrentIndex(0);
    const QString text = ws->EditorText();

    const struct {
        const char *key;
        const char *fires;
    } cases[] = {
        {"Ctrl+S", "main Ctrl+S"}, // aSave has no handler
        {"Ctrl+O", "main Ctrl+O"}, // nor has aOpenXMLSource
        {"Alt+O", "main Alt+O"},
        {"F5", "aToggle"},
        {"F9", "aTest"},
        {"F7", "main F7"},          // the steps are off while no session runs
        {"F8", "main F8"},
        {"Shift+F7", "main Shift+F7"},
        {"Ctrl+F9", "aRun"},         // Start Debugging is on once the analysis has reported
        {"Ctrl+F2", "main Ctrl+F2"}, // and Stop without a session
        {"Ctrl+E", "aEditWatch"},
        {"Ctrl+D", "aDropWatch"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        fired.clear();
        ws->SynMemo->setFocus();
        const QKeySequence key(QString::fromLatin1(c.key));
        QTest::keyClick(ws->SynMemo, Qt::Key(key[0].key()), key[0].keyboardModifiers());
        EXPECT_EQ(fired.join(u',').toStdString(), c.fires);
    }
    EXPECT_EQ(ws->EditorText(), text) << "the editor's own bindings did not run";

    // With the watch actions off (All variables page), Ctrl+A is the main window's again.
    ws->TabWatches->setCurrentIndex(2);
    fired.clear();
    ws->SynMemo->setFocus();
    QTest::keyClick(ws->SynMemo, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(fired.join(u',').toStdString(), "main Ctrl+A");
    ws->TabWatches->setCurrentIndex(0);
    fired.clear();
    ws->SynMemo->setFocus();
    QTest::keyClick(ws->SynMemo, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(fired.join(u',').toStdString(), "aAddWatch");
}

} // namespace
