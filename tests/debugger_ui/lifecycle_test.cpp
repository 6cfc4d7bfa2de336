// The workspace's life: a new sheet, Save, Save As, the close question with "Yes to all",
// a failed write, closing during a paused session, Check well-formed and Indent.
#include "workspacefixture.h"

#include "debugger/ui/errorlist.h"
#include "shell/document.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

const QByteArray kSheet =
    "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\r\n"
    "<xsl:template match=\"/\"><r>caf\xe9</r></xsl:template>\r\n"
    "</xsl:stylesheet>\r\n";

TWorkSpace *workspaceOf(QMdiSubWindow *sub)
{
    return sub ? qobject_cast<TWorkSpace *>(sub->widget()) : nullptr;
}

TEST_F(WorkspaceTest, ANewSheetIsUntitledAndAsksEvenAfterSaveAs)
{
    TWorkSpace *ws = workspaceOf(manager.openNew(TDocumentKind::DebuggerWorkspace, {}));
    ASSERT_NE(ws, nullptr);
    ASSERT_TRUE(waitAnalysed(ws));
    EXPECT_EQ(ws->windowTitle(), "untitled");
    EXPECT_EQ(ws->TabSet->tabText(0), "untitled");
    EXPECT_TRUE(ws->EditorText().startsWith("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>"));
    const QString tmp = ws->Controller()->StyleSheetPath;
    EXPECT_EQ(QFileInfo(tmp).suffix(), "tmp");

    // Save As to a name without extension writes foo.xsl and opens it in a new workspace;
    // the old one still holds its temporary sheet, so it asks as it closes.
    const QString foo = dir.filePath("foo");
    modals.push(ModalScript::chooseFile(foo));
    modals.push(ModalScript::click("btnNo"));
    EXPECT_TRUE(ws->msgSaveAs());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(modals.records.size(), 2u);
    EXPECT_EQ(modals.records[0].title, "Save as document");
    EXPECT_EQ(modals.records[1].className, "TformQuestion");
    EXPECT_EQ(modals.records[1].text, "Save changes to foo.xsl"); // the caption Save As gave
    EXPECT_EQ(bytesOf(foo + ".xsl"), QFile(tmp).exists() ? bytesOf(tmp) : QByteArray());
    ASSERT_EQ(area.subWindowList().size(), 1);
    TWorkSpace *saved = workspaceOf(area.subWindowList().constFirst());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->PathFileName(), foo + ".xsl");
    EXPECT_EQ(saved->windowTitle(), "foo.xsl");
}

TEST_F(WorkspaceTest, SavingANewSheetNamesItAndTheWindow)
{
    TWorkSpace *ws = workspaceOf(manager.openNew(TDocumentKind::DebuggerWorkspace, {}));
    ASSERT_TRUE(waitAnalysed(ws));
    const QString named = dir.filePath("named.xsl");
    modals.push(ModalScript::chooseFile(named));
    EXPECT_TRUE(ws->msgSaveAll());
    EXPECT_EQ(ws->windowTitle(), "named.xsl");
    EXPECT_EQ(ws->TabSet->tabText(0), "named.xsl");
    EXPECT_EQ(ws->PathFileName(), named);
    EXPECT_TRUE(QFile::exists(named));

    // A cancelled name keeps the sheet new and the save reported as not done.
    TWorkSpace *other = workspaceOf(manager.openNew(TDocumentKind::DebuggerWorkspace, {}));
    ASSERT_TRUE(waitAnalysed(other));
    EXPECT_FALSE(other->msgSaveAll());
    EXPECT_EQ(other->windowTitle(), "untitled");
}

// The workspace's document carries the sheet's state: a new sheet counts as modified while
// it sits in its temporary file; a test run that names it leaves nothing to ask on close,
// though the document keeps the path the workspace was opened with.
TEST_F(WorkspaceTest, TheDocumentHoldsTheSheetsFileState)
{
    TWorkSpace *ws = workspaceOf(manager.openNew(TDocumentKind::DebuggerWorkspace, {}));
    ASSERT_TRUE(waitAnalysed(ws));
    TDocument &doc = ws->document();
    EXPECT_EQ(doc.parent(), ws);
    EXPECT_TRUE(doc.isUntitled());
    EXPECT_TRUE(doc.isModified()) << "a new sheet in its temporary file";

    ws->SetCaret(3, 1);
    ws->SynMemo->insert(QStringLiteral("<!--x-->"));
    settle();
    const QString named = dir.filePath("run.xsl");
    modals.push(ModalScript::chooseFile(named));
    ws->aTest->trigger();
    settle();
    ASSERT_EQ(ws->Controller()->StyleSheetPath, named);
    EXPECT_FALSE(doc.isModified());
    EXPECT_TRUE(doc.path().isEmpty());
    area.subWindowList().constFirst()->close();
    EXPECT_EQ(modals.count("TformQuestion"), 0);
    EXPECT_TRUE(area.subWindowList().isEmpty());
}

TEST_F(WorkspaceTest, YesToAllSavesEveryWorkspaceWithOneQuestion)
{
    const QString a = file("a.xsl", kSheet);
    const QString b = file("b.xsl", kSheet);
    TWorkSpace *wa = open(a);
    TWorkSpace *wb = open(b);
    for (TWorkSpace *ws : {wa, wb}) {
        ws->SetCaret(3, 1);
        ws->SynMemo->insert(QStringLiteral("<!--x-->"));
        settle();
        EXPECT_TRUE(ws->isModified());
    }
    modals.push(ModalScript::click("btnYesToAll"));
    EXPECT_TRUE(manager.closeAll());
    EXPECT_TRUE(area.subWindowList().isEmpty());
    ASSERT_EQ(modals.records.size(), 1u);
    EXPECT_EQ(modals.records[0].text, "Save changes to b.xsl");
    QByteArray edited = kSheet;
    edited.insert(edited.indexOf("<xsl:template"), "<!--x-->");
    EXPECT_EQ(bytesOf(a), edited) << "Latin-1 and CR LF kept";
    EXPECT_EQ(bytesOf(b), edited);
}

TEST_F(WorkspaceTest, AFailedWriteKeepsTheWindowModified)
{
    const QString path = file("ro.xsl", kSheet);
    TWorkSpace *ws = open(path);
    ws->SetCaret(3, 1);
    ws->SynMemo->insert(QStringLiteral("<!--x-->"));
    settle();
    // The file's place taken by a folder: no write can succeed.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir(dir.path()).mkdir("ro.xsl"));
    EXPECT_FALSE(ws->msgSaveAll());
    settle();
    EXPECT_TRUE(ws->isModified());
    ASSERT_EQ(ws->lErrors->count(), 1);
    EXPECT_TRUE(ws->lErrors->item(0)->text().startsWith("Unable to save file - " + path));
    // So closing still asks.
    modals.push(ModalScript::click("btnNo"));
    area.subWindowList().constFirst()->close();
    EXPECT_EQ(modals.count("TformQuestion"), 1);
}

TEST_F(WorkspaceTest, ClosingDuringAPausedSessionEndsTheEngine)
{
    const QString input = file("in.xml", "<a><b/><b/></a>");
    TWorkSpace *ws = open(file("s.xsl", kSheet));
    ws->setScenarioText(xmlFileScenario(input));
    ws->aTest->trigger();
    ws->Controller()->SetRunMode(RunModeStepIn);
    ws->RunWithMode(RunModeStepIn);
    ASSERT_TRUE(QTest::qWaitFor([ws] { return ws->Controller()->State & Paused; }, 10000));
    ASSERT_TRUE(ws->aStop->isEnabled());
    QPointer<QMdiSubWindow> sub = area.subWindowList().constFirst();
    sub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sub.isNull());
    settle();
}

TEST_F(WorkspaceTest, AClickInTheEditorNamesItsDocumentInTheStatusBar)
{
    const QString path = file("s.xsl", kSheet);
    TWorkSpace *ws = open(path);
    QTest::mouseClick(ws->SynMemo->viewport(), Qt::LeftButton);
    EXPECT_EQ(host.status.filter(path), QStringList{path});
    TWorkSpace *fresh = workspaceOf(manager.openNew(TDocumentKind::DebuggerWorkspace, {}));
    ASSERT_TRUE(waitAnalysed(fresh));
    host.status.clear();
    QTest::mouseClick(fresh->SynMemo->viewport(), Qt::LeftButton);
    EXPECT_TRUE(host.status.filter(".tmp").isEmpty()) << "a new sheet's temporary file is not named";
}

TEST_F(WorkspaceTest, ARunExpandsThePlaceholderInTheEditorAndPutsTheCaretBack)
{
    const QString input = file("in.xml", "<a/>");
    TWorkSpace *ws = open(file("s.xsl", kSheet));
    ws->setScenarioText(xmlFileScenario(input));
    output.edit.setText("old output");
    ws->SetCaret(3, 1);
    ws->SynMemo->insert(QStringLiteral("<!-- [QS:APP_PATH]/x -->"));
    settle();
    ws->SetCaret(3, 5);
    host.runOutput = QStringLiteral("new");
    ws->aTest->trigger();
    EXPECT_TRUE(ws->EditorText().contains("<!-- " + app.path() + "/x -->"))
        << ws->EditorText().toStdString();
    EXPECT_EQ(ws->CaretLine(), 3);
    EXPECT_EQ(ws->CaretColumn(), 5);
    EXPECT_EQ(output.edit.text(), "new");
    // The sheet was saved before the run as the editor shows it; closing folds it back.
    const QString sheet = ws->Controller()->StyleSheetPath;
    EXPECT_TRUE(bytesOf(sheet).contains("<!-- " + app.path().toUtf8() + "/x -->"));
    modals.push(ModalScript::click("btnNo"));
    area.subWindowList().constFirst()->close();
    EXPECT_TRUE(bytesOf(sheet).contains("<!-- [QS:APP_PATH]/x -->"));
}

// Run (F9) saves the sheet first: the edit stays undoable, and the window, holding what its
// file holds, counts as saved until the next change (an undo is one).
TEST_F(WorkspaceTest, RunSavesTheSheetAndKeepsItsUndoHistory)
{
    const QString input = file("in.xml", "<a/>");
    const QString path = file("s.xsl", kSheet);
    TWorkSpace *ws = open(path);
    ws->setScenarioText(xmlFileScenario(input));
    ws->SetCaret(3, 1);
    ws->SynMemo->insert(QStringLiteral("<!--x-->"));
    settle();
    ASSERT_TRUE(ws->isModified());
    ws->aTest->trigger();
    settle();
    QByteArray edited = kSheet;
    edited.insert(edited.indexOf("<xsl:template"), "<!--x-->");
    EXPECT_EQ(bytesOf(path), edited);
    EXPECT_FALSE(ws->isModified());
    ASSERT_TRUE(ws->SynMemo->isUndoAvailable());
    ws->SynMemo->undo();
    settle();
    EXPECT_EQ(ws->EditorText(), QString::fromLatin1(kSheet));
    EXPECT_TRUE(ws->isModified());
    ws->aTest->trigger();
    settle();
    EXPECT_EQ(bytesOf(path), kSheet);
    EXPECT_TRUE(ws->SynMemo->isRedoAvailable());
    EXPECT_FALSE(ws->isModified());
}

TEST_F(WorkspaceTest, CheckWellFormedAndIndent)
{
    TWorkSpace *ws = open(file("s.xsl", kSheet));
    ws->aCheckXml->trigger();
    EXPECT_EQ(host.infos, QStringList{"The document is well-formed"});
    EXPECT_TRUE(host.errors.isEmpty());

    ws->SetEditorText("<a>\n  <b></c>\n</a>\n");
    ws->aCheckXml->trigger();
    ASSERT_EQ(host.errors.size(), 1);
    EXPECT_TRUE(host.errors[0].contains("\r  <b></c>(Column:"))
        << host.errors[0].toStdString();
    EXPECT_TRUE(host.errors[0].endsWith(", Line: 2)")) << host.errors[0].toStdString();
    EXPECT_EQ(ws->CaretLine(), 2);

    ws->SetEditorText("<a><b>x</b></a>");
    ws->aIndent->trigger();
    settle();
    EXPECT_EQ(ws->EditorText().toStdString(),
              "<?xml version='1.0' encoding='iso-8859-1'?>\r<a>\r\n\t<b>x</b>\r\n</a>");
    EXPECT_TRUE(ws->isModified()) << "indenting is an edit";
}

} // namespace
