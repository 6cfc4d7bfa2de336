// The XML editor in the main window: the New XML document command and opening a file make
// it, maximised and loaded; parse errors go to the output pane, and to error boxes as well
// while the pane is closed.
#include "mainwindow_fixture.h"

#include "shell/commandtable.h"
#include "shell/outputpane.h"
#include "xmleditor/ui/xmleditor.h"

#include <QAction>
#include <QMessageBox>

TEST_F(MainWindowTest, NewXmlDocumentOpensAnXmlEditorOnTheStoredText)
{
    Tfrmppal &main = create(true);
    RegisterXMLEditor(services->window);
    services->window.commands->action("actXMLDoc")->trigger();
    ASSERT_EQ(windows().size(), 1);
    auto *editor = qobject_cast<TformXMLEditor *>(windows().at(0)->widget());
    ASSERT_NE(editor, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(windows().at(0)->isMaximized());
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Untitled.xml"));
    EXPECT_EQ(main.statusText(0), QStringLiteral("Load Succeed."));
    EXPECT_EQ(editor->model().elementCount(), 1);
    EXPECT_TRUE(editor->PathFileName().isEmpty());
}

TEST_F(MainWindowTest, AnIllFormedFileReportsInBoxesOnlyWhileTheOutputPaneIsClosed)
{
    Tfrmppal &main = create(true);
    RegisterXMLEditor(services->window);
    const QString bad = file(QStringLiteral("bad.xml"), "<a>\n<b></a>\n");
    ASSERT_FALSE(main.paneOuputCollapsed());
    modal.records.clear();
    main.OpenFile(bad);
    QCoreApplication::processEvents();
    EXPECT_EQ(modal.records.size(), 0u);
    EXPECT_EQ(main.statusText(0), QStringLiteral("Load Error."));
    EXPECT_TRUE(services->window.output->synEdit()->text().contains(QStringLiteral("File: ")));

    // The Output command closes the pane: the next report is boxed too, two lines per attempt.
    services->window.commands->action("actOutput")->trigger();
    ASSERT_TRUE(main.paneOuputCollapsed());
    windows().at(0)->close();
    QCoreApplication::processEvents();
    main.OpenFile(bad);
    EXPECT_EQ(modal.records.size(), 4u);
}
