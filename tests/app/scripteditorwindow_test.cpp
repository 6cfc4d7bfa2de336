// The script editor in the main window: the Pascal Script command opens it maximised, and
// F9 writes the run into the output pane's text page.
#include "mainwindow_fixture.h"

#include "scripting/ui/scripteditor.h"
#include "shell/commandtable.h"
#include "shell/outputpane.h"

#include <QAction>
#include <QTest>

TEST_F(MainWindowTest, PascalScriptOpensTheScriptEditorAndF9WritesToTheOutputPane)
{
    Tfrmppal &main = create(true);
    RegisterScriptEditor(services->window);
    // The command is enabled while a database is connected.
    QAction *psEditor = services->window.commands->action("actPsEditor");
    psEditor->setEnabled(true);
    psEditor->trigger();
    ASSERT_EQ(windows().size(), 1);
    auto *editor = qobject_cast<TformPSEditor *>(windows().at(0)->widget());
    ASSERT_NE(editor, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(windows().at(0)->isMaximized());
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("untitled"));

    IOutputPane *output = services->window.output;
    ASSERT_NE(output, nullptr);
    output->setActivePage(IOutputPane::tabXml);
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    editor->framePsEdit->synEdit->setText(QStringLiteral("begin Writeln('hi'); end."));
    editor->framePsEdit->synEdit->setFocus();
    QTest::keyClick(editor->framePsEdit->synEdit, Qt::Key_F9);
    EXPECT_EQ(output->activePage(), int(IOutputPane::tabText));
    EXPECT_EQ(output->synEdit()->text().toStdString(),
              "Compiling\r\nCompiled succesfully\r\n\r\nhi\r\nSuccesfully executed");
}
