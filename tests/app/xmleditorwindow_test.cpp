// The XML editor in the main window: the New XML document command and opening a file make
// it, maximised and loaded; parse errors go to the output pane, and to error boxes as well
// while the pane is closed.
#include "mainwindow_fixture.h"

#include "shell/commandtable.h"
#include "shell/outputpane.h"
#include "xmleditor/ui/frameeditor.h"
#include "xmleditor/ui/xmleditor.h"

#include <QAction>
#include <QMessageBox>
#include <QTest>
#include <QTreeView>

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

// The file named on the command line opens as File > Open opens it: in the window its
// extension selects, loaded, and on the recent list; a missing one gives the error box.
TEST_F(MainWindowTest, TheFileNamedOnTheCommandLineOpensInItsWindow)
{
    Tfrmppal &main = create(true);
    RegisterXMLEditor(services->window);
    const QString doc = file(QStringLiteral("doc.xml"), "<?xml version=\"1.0\"?>\n<a><b/><c/></a>\n");
    main.OpenCommandLineFile(doc);
    ASSERT_EQ(windows().size(), 1);
    auto *editor = qobject_cast<TformXMLEditor *>(windows().at(0)->widget());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->model().elementCount() == 3; }));
    EXPECT_EQ(editor->PathFileName(), doc);
    EXPECT_EQ(main.recentFiles(), QStringList{doc});

    modal.records.clear();
    main.OpenCommandLineFile(dir.filePath(QStringLiteral("missing.xml")));
    QCoreApplication::processEvents();
    ASSERT_EQ(modal.records.size(), 1u);
    EXPECT_TRUE(modal.records[0].text.contains(QStringLiteral("missing.xml")))
        << modal.records[0].text.toStdString();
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
    // The Window menu and the Editors bar name the file the empty window could not load.
    EXPECT_EQ(windows().at(0)->windowTitle(), QStringLiteral("XML editor - bad.xml"));

    // The Output command closes the pane: the next report is boxed too, two lines per attempt.
    services->window.commands->action("actOutput")->trigger();
    ASSERT_TRUE(main.paneOuputCollapsed());
    windows().at(0)->close();
    QCoreApplication::processEvents();
    main.OpenFile(bad);
    EXPECT_EQ(modal.records.size(), 4u);
}

// The keys the XML editor shares with the main window's commands: in the source pane and
// in the tree, the window's own actions first, the tree's only in the tree, and a key whose
// action has no handler (Ctrl+O) left to the command.
TEST_F(MainWindowTest, TheXmlEditorsKeysAndTheMainWindowsShareAsTheKeyRuleSays)
{
    const struct {
        const char *key;
        bool inTree;
        const char *fired;  // the window's action or the main window's command that ran
    } cases[] = {
        {"Ctrl+N", false, "FileNew"},          {"Ctrl+S", false, "FileSave"},
        {"Ctrl+O", false, "actOpen"},          {"Ctrl+Q", false, "FileExit"},
        {"Ctrl+A", false, "actSelectAll"},     {"Ctrl+X", false, "actCut"},
        {"Ctrl+C", false, "actCopy"},          {"Ctrl+V", false, "actPasteSpecial"},
        {"Ctrl+N", true, "FileNew"},           {"Ctrl+S", true, "FileSave"},
        {"Ctrl+O", true, "actOpen"},           {"Ctrl+A", true, "actSelectAll"},
        {"Ctrl+X", true, "TreeXMLCut"},        {"Ctrl+C", true, "TreeXMLCopy"},
        {"Ctrl+V", true, "actPasteSpecial"},   {"Ctrl+D", true, "DelElement"},
        {"Ctrl+E", true, "actInsNewElement"},  {"Ctrl+R", true, "actInsAttribute"},
        {"Ctrl+T", true, "actInsText"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.inTree ? " in the tree" : " in the source pane"));
        Tfrmppal &main = create(true);
        RegisterXMLEditor(services->window);
        QStringList fired;
        TCommandTable &commands = *services->window.commands;
        for (QAction *act : commands.actions()) {
            if (act->shortcut().isEmpty())
                continue;
            // A command without a handler yet gets one that does nothing.
            if (!commands.isBound(act->objectName()))
                commands.bind(act->objectName(), [] {});
            act->setEnabled(true);
            QObject::connect(act, &QAction::triggered, &main,
                             [&fired, act] { fired << act->objectName(); });
        }
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
        main.OpenFile(file(QStringLiteral("k.xml"), "<r><a>t</a><b/></r>"));
        auto *editor = qobject_cast<TformXMLEditor *>(windows().at(0)->widget());
        ASSERT_NE(editor, nullptr);
        for (QAction *act : editor->findChildren<QAction *>())
            if (!act->shortcut().isEmpty())
                QObject::connect(act, &QAction::triggered, &main,
                                 [&fired, act] { fired << act->objectName(); });
        ASSERT_TRUE(editor->selectByUser(3));
        QWidget *target = c.inTree ? static_cast<QWidget *>(editor->TreeViewXML)
                                   : editor->fraEditor->SynMemo;
        target->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return target->hasFocus(); }));
        const QKeyCombination key = QKeySequence(QString::fromLatin1(c.key))[0];
        QTest::keyClick(target, key.key(), key.keyboardModifiers());
        EXPECT_EQ(fired.join(u',').toStdString(), c.fired);
    }
}
