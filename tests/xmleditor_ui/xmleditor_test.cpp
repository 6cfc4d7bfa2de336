// The XML editor window driven as a user drives it: opened through the document manager,
// its tree, lists and panes, label editing, the source pane's re-parse on leaving it, the
// text pane, the commands' keys and the close question.
#include "shell/fakehost.h"
#include "shell/modalscript.h"
#include "shell/samebytes.h"

#include "shell/document.h"
#include "shell/documentmanager.h"
#include "shell/editortext.h"
#include "shell/htmlview.h"
#include "shell/outputpane.h"
#include "xmleditor/ui/frameeditor.h"
#include "xmleditor/ui/longlineview.h"
#include "xmleditor/ui/namevaluedialogs.h"
#include "xmleditor/ui/xmleditor.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QDir>
#include <QThreadPool>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <future>
#include <memory>

void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

class FakeOutput : public IOutputPane {
public:
    void setText(const QString &text) override { memo.setText(text); }
    void showHtml(const QString &) override {}
    void showModel(QAbstractItemModel *) override {}
    int activePage() const override { return page; }
    void setActivePage(int p) override { page = p; }
    QsciScintilla *synEdit() override { return &memo; }
    THtmlView *web() override { return &browser; }
    QTableView *resDBGrid() override { return nullptr; }
    QStandardItemModel *viTable() override { return nullptr; }
    void SetOutputHighlighter(int) override {}

    QsciScintilla memo;
    THtmlViewFake browser;
    int page = tabXml;
};

class CollapsibleHost : public FakeHost {
public:
    bool paneOuputCollapsed() const override { return collapsed; }
    void msgStatusBarText(const TMesgStatusBar &msg) override
    {
        if (msg.Panel == 0)
            status = msg.Text;
        else if (msg.Panel == 1 && msg.Text.endsWith(QStringLiteral("odified")))
            modifiedText = msg.Text;
    }
    bool collapsed = false;
    QString status;
    QString modifiedText;  // panel 1's last "Modified" or "Not modified"
};

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class XMLEditorWindowTest : public ::testing::Test {
protected:
    XMLEditorWindowTest()
    {
        services.output = &output;
        services.documents = &docs;
        RegisterXMLEditor(services);
        area.resize(900, 700);
        area.show();
    }
    QString file(const char *name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    TformXMLEditor *open(const QString &path)
    {
        docs.OpenFile(path);
        auto *editor = qobject_cast<TformXMLEditor *>(docs.windows().last()->widget());
        if (editor)
            editor->activateWindow();
        return editor;
    }
    static QString source(TformXMLEditor *e) { return e->fraEditor->SynMemo->text(); }

    QTemporaryDir dir;
    CollapsibleHost host;
    FakeOutput output;
    QMdiArea area;
    TWindowServices services = host.services();
    TDocumentManager docs{services, area};
    ModalScript modal;
};

} // namespace

TEST_F(XMLEditorWindowTest, OpensThroughTheDocumentManagerAndSavesAnUneditedFileAsItWas)
{
    const QByteArray bytes =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a x=\"1\">\r\n  <b>t</b>\r\n</a>\r\n";
    const QString path = file("a.xml", bytes);
    TformXMLEditor *editor = open(path);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("a.xml"));
    EXPECT_EQ(host.status, QStringLiteral("Load Succeed."));
    EXPECT_TRUE(docs.openFiles().contains(path));
    EXPECT_EQ(output.browser.navigations.last(), path);
    EXPECT_TRUE(docs.windows().last()->isMaximized());
    // Node 0 selected and expanded: the whole document in the source pane.
    EXPECT_EQ(editor->selectedIndex(), 0);
    EXPECT_EQ(source(editor), QString::fromUtf8(bytes));
    EXPECT_EQ(editor->ListViewXMLEle->topLevelItemCount(), 2);
    EXPECT_EQ(editor->ListViewXMLEle->topLevelItem(1)->foreground(0).color(), QColor(192, 192, 192));

    editor->model().setModified(true);
    ASSERT_TRUE(editor->msgSaveAll());
    EXPECT_EQ(readBytes(path), bytes);

    // .xctl files open here too.
    TformXMLEditor *control = open(file("c.xctl", "<c/>"));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->model().elementCount(), 1);
}

TEST_F(XMLEditorWindowTest, ListsAndPanesFollowTheSelectedNode)
{
    TformXMLEditor *editor = open(file("l.xml", "<r><e/><t k=\"v\">text</t><m>x<!--c--></m></r>"));
    ASSERT_NE(editor, nullptr);
    const QColor silver(192, 192, 192);
    ASSERT_TRUE(editor->selectByUser(2));  // <e/>: both lists empty and silver
    EXPECT_EQ(editor->ListViewXMLAttr->palette().color(QPalette::Base), silver);
    EXPECT_EQ(editor->ListViewXMLEle->palette().color(QPalette::Base), silver);
    EXPECT_EQ(editor->PanelMiddleTop->currentWidget(), editor->ListViewXMLEle);
    EXPECT_EQ(source(editor), QStringLiteral("<e/>"));

    ASSERT_TRUE(editor->selectByUser(3));  // a single text child: the text pane
    EXPECT_EQ(editor->PanelMiddleTop->currentWidget(), editor->RichEditXML);
    EXPECT_EQ(editor->RichEditXML->toPlainText(), QStringLiteral("text"));
    EXPECT_NE(editor->ListViewXMLAttr->palette().color(QPalette::Base), silver);
    EXPECT_EQ(editor->ListViewXMLAttr->topLevelItem(0)->text(1), QStringLiteral("v"));
    EXPECT_FALSE(editor->model().modified());  // filling the panes is not an edit
    EXPECT_FALSE(editor->model().sourceChanged);

    ASSERT_TRUE(editor->selectByUser(4));
    EXPECT_EQ(editor->PanelMiddleTop->currentWidget(), editor->ListViewXMLEle);
    EXPECT_EQ(editor->ListViewXMLEle->topLevelItem(0)->text(0), QStringLiteral("TEXT"));
    EXPECT_EQ(editor->ListViewXMLEle->topLevelItem(1)->text(0), QStringLiteral("Comment"));
}

TEST_F(XMLEditorWindowTest, InvalidSourceKeepsTheFocusAndTheSelection)
{
    TformXMLEditor *editor = open(file("s.xml", "<r><a/><b/></r>"));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->selectByUser(2));
    QsciScintilla *memo = editor->fraEditor->SynMemo;
    memo->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo->hasFocus(); }));
    memo->selectAll();
    QTest::keyClicks(memo, QStringLiteral("<a><b/>"));
    EXPECT_TRUE(editor->model().sourceChanged);

    // Choosing another node is refused; the report names the element.
    EXPECT_FALSE(editor->selectByUser(3));
    EXPECT_EQ(editor->selectedIndex(), 2);
    EXPECT_TRUE(output.memo.text().contains(QStringLiteral("Element: a")));

    // Leaving the pane gives the focus back to it.
    editor->TreeViewXML->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo->hasFocus(); }));
    EXPECT_EQ(editor->selectedIndex(), 2);

    // Corrected source goes in on leaving the pane.
    memo->selectAll();
    QTest::keyClicks(memo, QStringLiteral("<z/>"));
    editor->TreeViewXML->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->model().sourceChanged; }));
    EXPECT_EQ(editor->model().document().xml(), QStringLiteral("<r><z/><b/></r>"));
    EXPECT_EQ(host.status, QStringLiteral("Valid."));
}

// Save takes the source pane's edit in and keeps the pane's undo history: an undo is a
// source edit again.
TEST_F(XMLEditorWindowTest, SavingKeepsTheSourcePanesUndoHistory)
{
    const QString path = file("u.xml", "<r><a/></r>");
    TformXMLEditor *editor = open(path);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->selectByUser(2));
    QsciScintilla *memo = editor->fraEditor->SynMemo;
    memo->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo->hasFocus(); }));
    memo->setCursorPosition(0, 2);
    QTest::keyClicks(memo, QStringLiteral(" k=\"v\""));
    ASSERT_EQ(source(editor), QStringLiteral("<a k=\"v\"/>"));
    QTest::keyClick(memo, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(readBytes(path), QByteArray("<r><a k=\"v\"/></r>"));
    EXPECT_FALSE(editor->model().modified());
    EXPECT_FALSE(editor->model().sourceChanged);
    EXPECT_EQ(source(editor), QStringLiteral("<a k=\"v\"/>"));
    ASSERT_TRUE(memo->isUndoAvailable());
    memo->undo();
    EXPECT_EQ(source(editor), QStringLiteral("<a/>"));
    EXPECT_TRUE(editor->model().sourceChanged);
    editor->FileSave->trigger();
    EXPECT_EQ(readBytes(path), QByteArray("<r><a/></r>"));
}

// The document node's text edited and taken in stays in the pane, not the text as read.
TEST_F(XMLEditorWindowTest, AnEditOfTheWholeDocumentStaysInTheSourcePaneOnceTakenIn)
{
    TformXMLEditor *editor = open(file("w.xml", "<r><a/></r>"));
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->selectedIndex(), 0);
    SetEditorText(*editor->fraEditor->SynMemo, QStringLiteral("<r><b/><c/></r>"));
    ASSERT_TRUE(editor->model().sourceChanged);
    editor->VlidateXML->trigger();
    EXPECT_FALSE(editor->model().sourceChanged);
    EXPECT_TRUE(editor->model().modified());
    EXPECT_EQ(editor->model().elementCount(), 3);
    EXPECT_EQ(editor->model().document().xml(), QStringLiteral("<r><b/><c/></r>"));
    EXPECT_EQ(source(editor), QStringLiteral("<r><b/><c/></r>"));
}

TEST_F(XMLEditorWindowTest, TheTextPaneSilversTheSourcePaneAndWritesItsTextOnLeaving)
{
    TformXMLEditor *editor = open(file("t.xml", "<r><a>old</a></r>"));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->selectByUser(2));
    editor->RichEditXML->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->RichEditXML->hasFocus(); }));
    EXPECT_FALSE(editor->fraEditor->SynMemo->isEnabled());
    EXPECT_EQ(editor->fraEditor->SynMemo->lexer()->paper(0), QColor(192, 192, 192));
    // Entering and leaving without typing writes nothing.
    editor->TreeViewXML->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->fraEditor->SynMemo->isEnabled(); }));
    EXPECT_NE(editor->fraEditor->SynMemo->lexer()->paper(0), QColor(192, 192, 192));
    EXPECT_FALSE(editor->model().modified());

    editor->RichEditXML->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->RichEditXML->hasFocus(); }));
    editor->RichEditXML->selectAll();
    QTest::keyClicks(editor->RichEditXML, QStringLiteral("new"));
    editor->TreeViewXML->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->model().modified(); }));
    EXPECT_EQ(editor->model().document().xml(), QStringLiteral("<r><a>new</a></r>"));
    EXPECT_EQ(source(editor), QStringLiteral("<a>new</a>"));
}

TEST_F(XMLEditorWindowTest, AFailedLabelEditReopensTheEditor)
{
    TformXMLEditor *editor = open(file("r.xml", "<r><a/></r>"));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->selectByUser(2));
    editor->TreeViewXML->setFocus();
    editor->RenameElement->trigger();
    auto *line = editor->TreeViewXML->findChild<QLineEdit *>();
    ASSERT_NE(line, nullptr);
    line->setText(QStringLiteral("bad name"));
    QTest::keyClick(line, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.errors.isEmpty(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto *again = editor->TreeViewXML->findChild<QLineEdit *>();
        return again && again->isVisible();
    }));
    EXPECT_EQ(editor->model().document().xml(), QStringLiteral("<r><a/></r>"));

    auto *again = editor->TreeViewXML->findChild<QLineEdit *>();
    again->setText(QStringLiteral("good"));
    QTest::keyClick(again, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->model().modified(); }));
    EXPECT_EQ(editor->model().document().xml(), QStringLiteral("<r><good/></r>"));
    EXPECT_EQ(editor->selectedIndex(), 2);

    // Node 0 takes no label edit.
    ASSERT_TRUE(editor->selectByUser(0));
    EXPECT_FALSE(editor->TreeViewXML->model()->flags(editor->TreeViewXML->currentIndex())
                 & Qt::ItemIsEditable);
}

// A command keyed while the label editor is open acts on the element as the label names it:
// the pending rename goes in first. One the rename refuses runs not at all.
TEST_F(XMLEditorWindowTest, InsertAttributeWhileALabelIsEditedRenamesFirst)
{
    TformXMLEditor *editor = open(file("la.xml", "<r><a/></r>"));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->selectByUser(2));
    editor->TreeViewXML->setFocus();
    const auto startEditing = [&](const QString &label) {
        editor->RenameElement->trigger();
        auto *line = editor->TreeViewXML->findChild<QLineEdit *>();
        EXPECT_NE(line, nullptr);
        if (!line)
            return static_cast<QLineEdit *>(nullptr);
        line->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return line->hasFocus(); }));
        line->setText(label);
        return line;
    };
    const auto answer = [&](const char *name) {
        modal.push([name](QDialog &dialog) {
            auto &ask = static_cast<TFormDlgInsAttribute &>(dialog);
            ask.ComboBoxAttributeName->setCurrentText(QString::fromLatin1(name));
            ask.ComboBoxAttributeValue->setCurrentText(QStringLiteral("v"));
            ask.ButtonOK->click();
            return dialog.result();
        });
    };

    answer("k");
    QLineEdit *line = startEditing(QStringLiteral("b"));
    ASSERT_NE(line, nullptr);
    QTest::keyClick(line, Qt::Key_R, Qt::ControlModifier);
    ASSERT_EQ(modal.records.size(), 1u);
    QTest::qWait(50);
    EXPECT_EQ(editor->model().document().xml(), QStringLiteral("<r><b k=\"v\"/></r>"));
    EXPECT_EQ(editor->selectedIndex(), 2);
    ASSERT_EQ(editor->ListViewXMLAttr->topLevelItemCount(), 1);
    EXPECT_EQ(editor->ListViewXMLAttr->topLevelItem(0)->text(0), QStringLiteral("k"));
    EXPECT_TRUE(host.errors.isEmpty());

    answer("m");
    line = startEditing(QStringLiteral("bad name"));
    ASSERT_NE(line, nullptr);
    QTest::keyClick(line, Qt::Key_R, Qt::ControlModifier);
    QTest::qWait(50);
    EXPECT_EQ(host.errors.size(), 1);
    EXPECT_EQ(modal.records.size(), 1u) << "the dialog was not asked for";
    EXPECT_EQ(editor->model().document().xml(), QStringLiteral("<r><b k=\"v\"/></r>"));
}

TEST_F(XMLEditorWindowTest, TreeKeysActOnTheTreeOnly)
{
    TformXMLEditor *editor = open(file("k.xml", "<r><a/></r>"));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->selectByUser(2));
    editor->TreeViewXML->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->TreeViewXML->hasFocus(); }));
    QTest::keyClick(editor->TreeViewXML, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(editor->model().clipboardSet());
    QTest::keyClick(editor->TreeViewXML, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(editor->model().document().xml(), QStringLiteral("<r/>"));
    EXPECT_EQ(editor->selectedIndex(), 1);
    // Ctrl+V pastes the copied node into the selected one.
    QTest::keyClick(editor->TreeViewXML, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(editor->model().document().xml(), QStringLiteral("<r><a/></r>"));
    EXPECT_EQ(editor->selectedIndex(), 1);
    EXPECT_TRUE(editor->model().modified());

    // In the label editor Ctrl+V pastes text.
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    editor->RenameElement->trigger();
    auto *line = editor->TreeViewXML->findChild<QLineEdit *>();
    ASSERT_NE(line, nullptr);
    line->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return line->hasFocus(); }));
    line->selectAll();
    QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(line->text(), QStringLiteral("pasted"));
    QTest::keyClick(line, Qt::Key_Escape);
    EXPECT_EQ(editor->model().document().xml(), QStringLiteral("<r><a/></r>"));

    // Ctrl+D and Ctrl+V in the source pane delete and paste no element.
    editor->fraEditor->SynMemo->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->fraEditor->SynMemo->hasFocus(); }));
    QTest::keyClick(editor->fraEditor->SynMemo, Qt::Key_D, Qt::ControlModifier);
    QTest::keyClick(editor->fraEditor->SynMemo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(editor->model().document().xml(), QStringLiteral("<r><a/></r>"));
}

TEST_F(XMLEditorWindowTest, CancelOnTheCloseQuestionKeepsTheWindowAndStopsTheShutDown)
{
    const QString path = file("c.xml", "<r/>");
    TformXMLEditor *editor = open(path);
    ASSERT_NE(editor, nullptr);
    editor->model().setModified(true);
    QString asked;
    modal.push([&](QDialog &d) {
        auto &box = static_cast<QMessageBox &>(d);
        asked = box.text();
        box.button(QMessageBox::Cancel)->click();
        return 0;
    });
    EXPECT_FALSE(docs.closeAll());
    EXPECT_EQ(asked, QStringLiteral("Do you want to save the document and exit"));
    EXPECT_EQ(docs.windows().size(), 1);
    EXPECT_TRUE(docs.openFiles().contains(path));

    modal.push([](QDialog &d) {
        static_cast<QMessageBox &>(d).button(QMessageBox::No)->click();
        return 0;
    });
    EXPECT_TRUE(docs.closeAll());
    EXPECT_FALSE(docs.openFiles().contains(path));
}

// The window's document answers from the model: its path stays the one opened when Save As
// writes another file, and the close question's Yes saves to the model's file.
TEST_F(XMLEditorWindowTest, TheDocumentAnswersFromTheModel)
{
    const QString path = file("c.xml", "<r/>");
    TformXMLEditor *editor = open(path);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->loading(); }));
    TDocument &doc = editor->document();
    EXPECT_EQ(doc.parent(), editor);
    EXPECT_EQ(doc.path(), path);
    EXPECT_FALSE(doc.isModified());
    editor->model().setModified(true);
    EXPECT_TRUE(doc.isModified());

    const QString copy = dir.filePath(QStringLiteral("copy.xml"));
    modal.push(ModalScript::chooseFile(copy));
    editor->FileSaveAs->trigger();
    EXPECT_EQ(editor->model().currentFile(), copy);
    EXPECT_EQ(doc.path(), path);
    EXPECT_FALSE(doc.isModified());

    editor->model().setModified(true);
    ASSERT_TRUE(QFile::remove(copy));
    QString asked;
    modal.push([&](QDialog &d) {
        auto &box = static_cast<QMessageBox &>(d);
        asked = box.text();
        box.button(QMessageBox::Yes)->click();
        return 0;
    });
    EXPECT_TRUE(docs.windows().constFirst()->close());
    EXPECT_EQ(asked, QStringLiteral("Do you want to save the document and exit"));
    EXPECT_EQ(readBytes(copy), readBytes(path));
    EXPECT_FALSE(docs.openFiles().contains(path));
}

TEST_F(XMLEditorWindowTest, DroppingAnElementOnAnotherMovesItUnderIt)
{
    TformXMLEditor *editor = open(file("d.xml", "<r><a><x/></a><b/></r>"));
    ASSERT_NE(editor, nullptr);
    QAbstractItemModel *m = editor->TreeViewXML->model();
    const QModelIndex r = m->index(0, 0, m->index(0, 0));
    const QModelIndex a = m->index(0, 0, r);
    const QModelIndex x = m->index(0, 0, a);
    const QModelIndex b = m->index(1, 0, r);
    ASSERT_TRUE(m->flags(a) & Qt::ItemIsDragEnabled);
    std::unique_ptr<QMimeData> data(m->mimeData({a}));
    m->dropMimeData(data.get(), Qt::MoveAction, -1, -1, x);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.errors.isEmpty(); }));
    EXPECT_EQ(host.errors, QStringList{QStringLiteral("Error CE")});
    EXPECT_FALSE(editor->model().modified());

    data.reset(m->mimeData({a}));
    m->dropMimeData(data.get(), Qt::MoveAction, -1, -1, b);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->model().modified(); }));
    EXPECT_EQ(editor->model().document().xml(), QStringLiteral("<r><b><a><x/></a></b></r>"));
    EXPECT_EQ(editor->selectedIndex(), 2);
    EXPECT_TRUE(editor->TreeViewXML->isExpanded(editor->TreeViewXML->currentIndex()));
}

// One-line generated XML, as database output is written: an unedited document saves the
// bytes it was read from, under its name and another; an edited one saves the document, and
// so does one whose file another program changed since it was read.
TEST_F(XMLEditorWindowTest, AnUneditedDocumentSavesTheBytesItWasReadFrom)
{
    const QByteArray bytes = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><ROWS>"
                             "<ROW a='1'><X></X><N>caf\xe9</N></ROW></ROWS>";
    const QString path = file("rows.xml", bytes);
    TformXMLEditor *editor = open(path);
    ASSERT_NE(editor, nullptr);
    editor->FileSave->trigger();
    EXPECT_TRUE(SameBytes(readBytes(path), bytes));
    EXPECT_TRUE(host.errors.isEmpty());

    const QString copy = dir.filePath(QStringLiteral("copy.xml"));
    modal.push(ModalScript::chooseFile(copy));
    editor->FileSaveAs->trigger();
    ASSERT_EQ(modal.records.size(), 1u);
    EXPECT_TRUE(SameBytes(readBytes(copy), bytes));
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("copy.xml"));
    editor->FileSave->trigger();
    EXPECT_TRUE(SameBytes(readBytes(copy), bytes));

    // Changed by another program since: the document as the editor holds it is written.
    const QByteArray other = "<?xml version=\"1.0\"?><other/>";
    file("copy.xml", other);
    editor->FileSave->trigger();
    xmlx::Document written;
    ASSERT_TRUE(written.load(copy));
    EXPECT_EQ(written.documentElement().nodeName(), QStringLiteral("ROWS"));

    // An edit (Ctrl+D on <X>) saves the document.
    ASSERT_TRUE(editor->selectByUser(3));
    editor->TreeViewXML->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->TreeViewXML->hasFocus(); }));
    QTest::keyClick(editor->TreeViewXML, Qt::Key_D, Qt::ControlModifier);
    editor->FileSave->trigger();
    EXPECT_FALSE(editor->model().modified());
    const QByteArray edited = readBytes(copy);
    EXPECT_FALSE(edited.contains("<X")) << edited.toStdString();
    EXPECT_TRUE(edited.contains("<N>caf\xe9</N>")) << edited.toStdString();
    EXPECT_TRUE(SameBytes(readBytes(path), bytes));
}

namespace {

// A document large enough to load in the background and to fill the source pane in pieces:
// rows of "Malmö" lined up so that the first piece ends inside the "ö".
QByteArray largeDocument(int *rows)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r>\r\n";
    const QByteArray row = "  <c>Malm\xC3\xB6</c>\r\n";  // the "ö"'s second byte at 10
    const qsizetype pieceEnd = 1 << 20;
    const qsizetype pad = (pieceEnd - 10 - head.size() - 11) % row.size() + row.size();
    QByteArray bytes = head + "  <c>" + QByteArray(pad, 'x') + "</c>\r\n";
    *rows = 1;
    while (bytes.size() < 5 * (1 << 20)) {
        bytes += row;
        ++*rows;
    }
    return bytes + "</r>\r\n";
}

} // namespace

TEST_F(XMLEditorWindowTest, ALargeFileLoadsInTheBackgroundAndRefusesCommandsUntilItIsIn)
{
    int rows = 0;
    const QByteArray bytes = largeDocument(&rows);
    ASSERT_EQ(bytes.mid((1 << 20) - 1, 2), QByteArray("\xC3\xB6"));
    const QString path = file("large.xml", bytes);
    TformXMLEditor *editor = open(path);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->loading());
    EXPECT_FALSE(editor->dfsSplitter->isEnabled());
    // Commands issued meanwhile do nothing: the file's document comes in untouched.
    editor->FileNew->trigger();
    editor->FormatXML->trigger();
    EXPECT_FALSE(editor->msgSaveAll());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->loading(); }, 60000));

    EXPECT_TRUE(editor->dfsSplitter->isEnabled());
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("large.xml"));
    EXPECT_EQ(host.status, QStringLiteral("Load Succeed."));
    EXPECT_EQ(output.browser.navigations.last(), path);
    EXPECT_FALSE(editor->model().modified());
    EXPECT_EQ(editor->model().elementCount(), rows + 1);
    EXPECT_EQ(editor->selectedIndex(), 0);
    EXPECT_TRUE(editor->TreeViewXML->isExpanded(editor->TreeViewXML->currentIndex()));
    // The pieces joined whole, with nothing to undo.
    QsciScintilla *memo = editor->fraEditor->SynMemo;
    EXPECT_EQ(source(editor), QString::fromUtf8(bytes));
    EXPECT_FALSE(memo->isUndoAvailable());
    EXPECT_FALSE(editor->model().sourceChanged);

    // Commands act again.
    ASSERT_TRUE(editor->selectByUser(3));
    EXPECT_EQ(source(editor), QStringLiteral("<c>Malm\u00f6</c>"));
    editor->FileNew->trigger();
    EXPECT_EQ(editor->model().elementCount(), 0);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("XML editor - Untitled"));
}

TEST_F(XMLEditorWindowTest, ALargeFileThatDoesNotParseReportsBothAttemptsAfterTheLoad)
{
    int rows = 0;
    QByteArray bytes = largeDocument(&rows);
    bytes.chop(6);  // no end tag for the root
    TformXMLEditor *editor = open(file("bad.xml", bytes));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->loading(); }, 60000));
    EXPECT_EQ(host.status, QStringLiteral("Load Error."));
    EXPECT_EQ(editor->model().elementCount(), 0);
    // The file's bytes shown while it loaded are gone.
    EXPECT_EQ(source(editor), QString());
    EXPECT_TRUE(output.memo.text().startsWith(QStringLiteral("Error: ")));
    EXPECT_TRUE(output.memo.text().contains(QStringLiteral("File: ")));
}

TEST_F(XMLEditorWindowTest, ClosingAWindowWhileItLoadsDropsTheLoad)
{
    int rows = 0;
    const QString path = file("large.xml", largeDocument(&rows));
    TformXMLEditor *editor = open(path);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->loading());
    ASSERT_TRUE(docs.closeAll());
    EXPECT_TRUE(docs.windows().isEmpty());
    EXPECT_FALSE(docs.openFiles().contains(path));
    // The parse ends with no window to take it.
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();

    editor = open(path);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->loading(); }, 60000));
    EXPECT_EQ(editor->model().elementCount(), rows + 1);
}

TEST_F(XMLEditorWindowTest, ALargeFileShownWhileItLoadsGivesWayToItsDocumentsText)
{
    int rows = 0;
    QByteArray bytes = largeDocument(&rows);
    // Written back with double quotes: the file's bytes differ from node 0's text.
    const qsizetype at = bytes.indexOf("<c>");
    bytes.replace(at, 3, "<c a='1'>");
    TformXMLEditor *editor = open(file("quoted.xml", bytes));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->loading(); }, 60000));
    QByteArray expected = bytes;
    expected.replace(at, 9, "<c a=\"1\">");
    EXPECT_EQ(source(editor), QString::fromUtf8(expected));
    EXPECT_FALSE(editor->fraEditor->SynMemo->isUndoAvailable());
}

// Format XML on a large document runs away from the window, refusing commands as the load
// does; the source pane then shows the formatted document, not the text as it was read.
TEST_F(XMLEditorWindowTest, FormatXmlOfALargeDocumentRunsInTheBackgroundAndShowsItsResult)
{
    int rows = 0;
    const QByteArray bytes = largeDocument(&rows);
    TformXMLEditor *editor = open(file("format.xml", bytes));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->loading(); }, 60000));
    editor->FormatXML->trigger();
    EXPECT_TRUE(editor->loading());
    EXPECT_FALSE(editor->msgSaveAll());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->loading(); }, 60000));
    EXPECT_TRUE(editor->model().modified());
    EXPECT_EQ(editor->selectedIndex(), 0);
    EXPECT_EQ(editor->model().elementCount(), rows + 1);
    const QString formatted = editor->model().document().xml();
    EXPECT_NE(formatted, QString::fromUtf8(bytes));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->loading(); }, 60000));
    EXPECT_EQ(source(editor), formatted);

    // The save is written away from the window, which serves events meanwhile, refusing
    // commands and its close until the file is written.
    bool busy = false, closed = true;
    QTimer::singleShot(0, editor, [&] {
        busy = editor->loading();
        closed = editor->close();
    });
    ASSERT_TRUE(editor->msgSaveAll());
    EXPECT_TRUE(busy);
    EXPECT_FALSE(closed);
    EXPECT_FALSE(editor->loading());
    EXPECT_FALSE(editor->model().modified());
    QFile saved(editor->model().currentFile());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll() == formatted.toUtf8());
}

// Format XML and Save show their progress with a Cancel while their worker runs (held here
// until the Cancel is pressed). A cancelled Format XML leaves the document as it was and
// unmodified; a cancelled Save leaves the file as it was, with no stray file beside it, and
// the document modified; a cancelled Save As writes nothing and keeps the document's name.
TEST_F(XMLEditorWindowTest, FormatXmlAndSaveShowProgressAndACancelChangesNothing)
{
    struct Release {
        ~Release() { TXMLEditorModel::workerCheckpoint = nullptr; }
    } release;
    // Holds the next worker at its checkpoint until the returned function is called.
    const auto hold = [] {
        auto gate = std::make_shared<std::promise<void>>();
        TXMLEditorModel::workerCheckpoint = [waited = gate->get_future().share()] { waited.wait(); };
        return [gate] { gate->set_value(); };
    };
    // Presses the progress window's Cancel once it shows; true when it did.
    const auto pressCancel = [](TformXMLEditor *editor) {
        QDialog *progress = editor->progressWindow();
        if (!progress)
            return false;
        auto *cancel = progress->findChild<QPushButton *>(QStringLiteral("cancelButton"));
        if (!cancel || !cancel->isEnabled())
            return false;
        QTest::mouseClick(cancel, Qt::LeftButton);
        return true;
    };

    const QByteArray bytes = "<?xml version=\"1.0\"?>\r\n<r><a k=\"v\">1</a><b/><c>text</c></r>";
    const QString path = file("doc.xml", bytes);
    TformXMLEditor *editor = open(path);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->loading(); }));
    const QString before = editor->model().document().xml();

    std::function<void()> go = hold();
    editor->FormatXML->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pressCancel(editor); }));
    go();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->loading(); }));
    EXPECT_EQ(editor->progressWindow(), nullptr);
    EXPECT_EQ(editor->model().document().xml(), before);
    EXPECT_FALSE(editor->model().modified());
    EXPECT_TRUE(host.errors.isEmpty());

    // Formatted for real, the document is modified; its saves are cancelled.
    TXMLEditorModel::workerCheckpoint = nullptr;
    editor->FormatXML->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->loading(); }));
    ASSERT_TRUE(editor->model().modified());
    ASSERT_NE(editor->model().document().xml(), before);

    const QString copy = dir.filePath(QStringLiteral("copy.xml"));
    for (const bool saveAs : {false, true}) {
        SCOPED_TRACE(saveAs ? "Save As" : "Save");
        bool pressed = false;
        QTimer watcher;
        go = hold();
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (!pressed && pressCancel(editor)) {
                pressed = true;
                go();
            }
        });
        watcher.start(5);
        if (saveAs) {
            modal.push(ModalScript::chooseFile(copy));
            editor->FileSaveAs->trigger();
        } else {
            editor->FileSave->trigger();
        }
        watcher.stop();
        EXPECT_TRUE(pressed);
        EXPECT_FALSE(editor->loading());
        EXPECT_EQ(editor->progressWindow(), nullptr);
        EXPECT_TRUE(editor->model().modified());
        EXPECT_EQ(readBytes(path), bytes);
        EXPECT_FALSE(QFile::exists(copy));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("doc.xml")});
        EXPECT_EQ(editor->PathFileName(), path);
        EXPECT_EQ(editor->windowTitle(), QStringLiteral("doc.xml"));
        EXPECT_TRUE(host.errors.isEmpty());
    }

    // Uncancelled, the save writes the formatted document.
    TXMLEditorModel::workerCheckpoint = nullptr;
    editor->FileSave->trigger();
    EXPECT_FALSE(editor->model().modified());
    EXPECT_NE(readBytes(path), bytes);
}

// Each edit would write a prefix no declaration binds, or a declaration as an element: it
// is refused with a message and leaves the document, its lists and its flag as they were.
TEST_F(XMLEditorWindowTest, EditsThatWouldWriteADocumentItCannotReadBackAreRefused)
{
    TformXMLEditor *editor = open(file("ns.xml", "<r xmlns:p=\"urn:p\"><p:a/></r>"));
    ASSERT_NE(editor, nullptr);
    const QString before = editor->model().document().xml();
    const auto unchanged = [&](const char *edit, const QString &message) {
        SCOPED_TRACE(edit);
        EXPECT_EQ(host.errors, QStringList(message));
        host.errors.clear();
        EXPECT_EQ(editor->model().document().xml(), before);
        EXPECT_FALSE(editor->model().modified());
        EXPECT_EQ(editor->model().elementCount(), 2);
        ASSERT_TRUE(editor->selectByUser(1));
        ASSERT_EQ(editor->ListViewXMLAttr->topLevelItemCount(), 1);
        EXPECT_EQ(editor->ListViewXMLAttr->topLevelItem(0)->text(0), QStringLiteral("xmlns:p"));
        EXPECT_EQ(editor->ListViewXMLEle->topLevelItemCount(), 1);
    };

    // Change Node Type > Element on the declaration in use.
    ASSERT_TRUE(editor->selectByUser(1));
    editor->ListViewXMLAttr->setCurrentItem(editor->ListViewXMLAttr->topLevelItem(0));
    editor->AttrChangeToEle->trigger();
    unchanged("declaration to element",
              QStringLiteral("\"xmlns:p\" cannot name an element: the prefix \"xmlns\" is "
                             "reserved for namespace declarations"));

    // A label edit to an unbound prefix; the label editor opens again and is cancelled.
    editor->TreeViewXML->setFocus();
    editor->RenameElement->trigger();
    auto *line = editor->TreeViewXML->findChild<QLineEdit *>();
    ASSERT_NE(line, nullptr);
    line->setText(QStringLiteral("q:x"));
    QTest::keyClick(line, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.errors.isEmpty(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto *again = editor->TreeViewXML->findChild<QLineEdit *>();
        return again && again->isVisible();
    }));
    QTest::keyClick(editor->TreeViewXML->findChild<QLineEdit *>(), Qt::Key_Escape);
    unchanged("rename", QStringLiteral("\"q:x\" cannot be used here: no namespace declaration "
                                       "binds the prefix \"q\""));

    // Insert Attribute (Ctrl+R) with an unbound prefix.
    modal.push([](QDialog &dialog) {
        auto &ask = static_cast<TFormDlgInsAttribute &>(dialog);
        ask.ComboBoxAttributeName->setCurrentText(QStringLiteral("q:k"));
        ask.ComboBoxAttributeValue->setCurrentText(QStringLiteral("v"));
        ask.ButtonOK->click();
        return dialog.result();
    });
    editor->TreeViewXML->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->TreeViewXML->hasFocus(); }));
    QTest::keyClick(editor->TreeViewXML, Qt::Key_R, Qt::ControlModifier);
    ASSERT_EQ(modal.records.size(), 1u);
    unchanged("insert attribute",
              QStringLiteral("\"q:k\" cannot be used here: no namespace declaration binds the "
                             "prefix \"q\""));

    // A bound prefix goes in its namespace.
    modal.push([](QDialog &dialog) {
        auto &ask = static_cast<TFormDlgInsAttribute &>(dialog);
        ask.ComboBoxAttributeName->setCurrentText(QStringLiteral("p:k"));
        ask.ComboBoxAttributeValue->setCurrentText(QStringLiteral("v"));
        ask.ButtonOK->click();
        return dialog.result();
    });
    QTest::keyClick(editor->TreeViewXML, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(editor->model().document().xml(),
              QStringLiteral("<r xmlns:p=\"urn:p\" p:k=\"v\"><p:a/></r>"));
    EXPECT_TRUE(host.errors.isEmpty());
}

TEST_F(XMLEditorWindowTest, NamespaceNamesAreEscapedInTheSourceAndTheSavedFile)
{
    const QString path = file("esc.xml", "<a xmlns:p='x&lt;y&amp;\"z'><p:b/></a>");
    TformXMLEditor *editor = open(path);
    ASSERT_NE(editor, nullptr);
    const QString escaped = QStringLiteral("xmlns:p=\"x&lt;y&amp;&quot;z\"");
    EXPECT_TRUE(source(editor).contains(escaped)) << source(editor).toStdString();
    ASSERT_TRUE(editor->selectByUser(2));
    EXPECT_EQ(source(editor), QStringLiteral("<p:b ") + escaped + QStringLiteral("/>"));
    editor->model().setModified(true);
    ASSERT_TRUE(editor->msgSaveAll());
    xmlx::Document again;
    ASSERT_TRUE(again.load(path)) << readBytes(path).toStdString();
    EXPECT_EQ(again.documentElement().firstChild().namespaceURI(), QStringLiteral("x<y&\"z"));
}

namespace {

// A book list laid out as people write it, indented with two blanks a level, with a title
// outside ASCII in an attribute and in text.
const QByteArray kBooks = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<livres>\n"
                          "  <livre id=\"b1\" titre=\"Les Mis\xC3\xA9rables\">\n"
                          "    <auteur>Hugo</auteur>\n"
                          "  </livre>\n"
                          "  <livre id=\"b2\">\n"
                          "    <titre>\xC3\x89l\xC3\xA9ments</titre>\n"
                          "  </livre>\n"
                          "</livres>\n";
const QByteArray kFirstBook = "<livre id=\"b1\" titre=\"Les Mis\xC3\xA9rables\">\n"
                              "    <auteur>Hugo</auteur>\n"
                              "  </livre>";

} // namespace

// The source of an element shows its characters as they are, in attributes as in text.
TEST_F(XMLEditorWindowTest, TheSourcePaneShowsCharactersOutsideAsciiAsTheyAre)
{
    TformXMLEditor *editor = open(file("books.xml", kBooks));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(source(editor).toUtf8(), kBooks);
    ASSERT_TRUE(editor->selectByUser(2));
    EXPECT_EQ(source(editor).toUtf8(), kFirstBook);
    ASSERT_TRUE(editor->selectByUser(4));
    EXPECT_EQ(source(editor).toUtf8(),
              QByteArray("<livre id=\"b2\">\n    <titre>\xC3\x89l\xC3\xA9ments</titre>\n  </livre>"));
}

// A renamed element keeps the line breaks and indentation around it and inside it.
TEST_F(XMLEditorWindowTest, RenamingAnElementKeepsTheLayoutAroundIt)
{
    const QString path = file("books.xml", kBooks);
    TformXMLEditor *editor = open(path);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->selectByUser(2));
    editor->TreeViewXML->setFocus();
    editor->RenameElement->trigger();
    auto *line = editor->TreeViewXML->findChild<QLineEdit *>();
    ASSERT_NE(line, nullptr);
    line->setText(QStringLiteral("book"));
    QTest::keyClick(line, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->model().modified(); }));
    editor->FileSave->trigger();
    QByteArray expected = kBooks;
    expected.replace(expected.indexOf("<livre "), 6, "<book");
    expected.replace(expected.indexOf("</livre>"), 8, "</book>");
    EXPECT_TRUE(SameBytes(readBytes(path), expected));
}

// Enter indents the new line as the line above, with the file's own characters: blanks in
// a file indented with blanks, tabs in one indented with tabs.
TEST_F(XMLEditorWindowTest, EnterIndentsWithTheFilesOwnIndentation)
{
    const struct {
        const char *name;
        QByteArray indent;
    } cases[] = {{"blanks.xml", "    "}, {"tabs.xml", "\t\t"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = kBooks;
        if (c.indent != "    ")
            bytes.replace("\n    ", "\n" + c.indent).replace("\n  ", "\n" + c.indent.left(1));
        const QString path = file(c.name, bytes);
        TformXMLEditor *editor = open(path);
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->selectByUser(2));
        QsciScintilla *memo = editor->fraEditor->SynMemo;
        memo->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return memo->hasFocus(); }));
        memo->setCursorPosition(1, memo->text(1).trimmed().size() + c.indent.size());
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, QStringLiteral("<note/>"));
        EXPECT_EQ(memo->text(2).toUtf8(), c.indent + "<note/>\n");
        editor->FileSave->trigger();
        QByteArray expected = bytes;
        const QByteArray after = c.indent + "<auteur>Hugo</auteur>\n";
        expected.insert(bytes.indexOf(after) + after.size(), c.indent + "<note/>\n");
        EXPECT_TRUE(SameBytes(readBytes(path), expected));
        docs.closeAll();
    }
}

// Selecting nodes fills the source pane, which is no edit: panel 1 says "Not modified" until
// the user changes something, and again once the change is undone or saved. An edit undone
// to the pane's first text applies nothing: the document and its file stay as they were.
TEST_F(XMLEditorWindowTest, TheModifiedFlagFollowsRealEditsAndAnUndoneEditAppliesNothing)
{
    const QString path = file("books.xml", kBooks);
    TformXMLEditor *editor = open(path);
    ASSERT_NE(editor, nullptr);
    QsciScintilla *memo = editor->fraEditor->SynMemo;
    ASSERT_TRUE(editor->selectByUser(2));
    EXPECT_EQ(host.modifiedText, QStringLiteral("Not modified"));
    memo->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo->hasFocus(); }));
    memo->setCursorPosition(0, 6);
    QTest::keyClicks(memo, QStringLiteral(" lu=\"oui\""));
    EXPECT_EQ(host.modifiedText, QStringLiteral("Modified"));
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(source(editor).toUtf8(), kFirstBook);
    EXPECT_EQ(host.modifiedText, QStringLiteral("Not modified"));
    ASSERT_TRUE(editor->selectByUser(4));
    EXPECT_FALSE(editor->model().modified());
    EXPECT_EQ(host.modifiedText, QStringLiteral("Not modified"));
    editor->FileSave->trigger();
    EXPECT_TRUE(SameBytes(readBytes(path), kBooks));

    // An applied edit leaves the document modified whatever node is shown; until saved.
    ASSERT_TRUE(editor->selectByUser(2));
    memo->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo->hasFocus(); }));
    memo->setCursorPosition(0, 6);
    QTest::keyClicks(memo, QStringLiteral(" lu=\"oui\""));
    ASSERT_TRUE(editor->selectByUser(4));
    EXPECT_TRUE(editor->model().modified());
    EXPECT_EQ(host.modifiedText, QStringLiteral("Modified"));
    editor->FileSave->trigger();
    EXPECT_EQ(host.modifiedText, QStringLiteral("Not modified"));
    // The layout around the changed element stays as it was.
    QByteArray expected = kBooks;
    expected.insert(kBooks.indexOf("<livre ") + 6, " lu=\"oui\"");
    EXPECT_TRUE(SameBytes(readBytes(path), expected));
}

// A document on one line shows through the source pane's long-line view, typing refused: the
// keys that would type change nothing, a save writes the text it shows, and Format XML puts
// the document on lines the pane edits again.
TEST_F(XMLEditorWindowTest, ADocumentOnOneLineShowsReadOnlyAndSavesAsItWas)
{
    QByteArray bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>";
    while (bytes.size() < (1 << 20) + 4096)
        bytes += "<c a=\"1\">Malm\xC3\xB6</c>";
    bytes += "</r>";
    const QString path = file("oneline.xml", bytes);
    TformXMLEditor *editor = open(path);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->loading(); }, 60000));
    QsciScintilla *memo = editor->fraEditor->SynMemo;
    // The document's text: its declaration on a line of its own, the rest on one line.
    QByteArray shown = bytes;
    shown.insert(shown.indexOf("?>") + 2, "\r\n");
    EXPECT_TRUE(editor->fraEditor->longLines()->active());
    EXPECT_EQ(source(editor), QString::fromUtf8(shown));

    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(memo, QStringLiteral("<x/>"));
    QTest::keyClick(memo, Qt::Key_Backspace);
    EXPECT_EQ(source(editor), QString::fromUtf8(shown));
    EXPECT_FALSE(editor->model().sourceChanged);
    EXPECT_FALSE(editor->model().modified());
    editor->model().setModified(true);
    ASSERT_TRUE(editor->msgSaveAll());
    EXPECT_TRUE(readBytes(path) == shown);

    editor->FormatXML->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->loading(); }, 60000));
    EXPECT_FALSE(editor->fraEditor->longLines()->active());
    EXPECT_GT(memo->lines(), 1000);
}
