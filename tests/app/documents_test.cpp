// Opening documents by extension, the open-file list and the New commands.
#include "mainwindow_fixture.h"

#include "../shell/samebytes.h"

#include "database/ui/formquery.h"
#include "shell/document.h"
#include "shell/storage.h"
#include "xmleditor/ui/frameeditor.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QRandomGenerator>
#include <QTest>
#include <Qsci/qsciscintilla.h>

namespace {
// A registered window kind: counts what it was asked to make.
class FakeXmlEditor : public QWidget, public IDocumentWindowMessages {
public:
    // Keeps the requested path and gives a TDocument the same path on the main window; the test
    // below opens that path twice and expects the factory to be asked only once.
    FakeXmlEditor(const TWindowServices &services, const TWindowRequest &request)
        : path(request.path)
    {
        setWindowTitle(request.caption);
        (new TDocument(*services.mainWindow, this))->setPath(path);
    }
    // Reports success without writing anything.
    bool msgSaveAll() override { return true; }
    // Records the path in the shared list, so the test can see which windows were told of a
    // connection change and in what order.
    void msgConnectionChanged() override { notified << path; }
    bool msgSaveAs() override { return true; }
    QString path;
    // Shared by every FakeXmlEditor; the test clears it right before NotifyConnectionChanged so
    // only that call's notices count.
    static QStringList notified;
};
QStringList FakeXmlEditor::notified;
} // namespace

// Extensions match whatever their case ("B.XSL", "c.PsXsl"). In "k.tar.gz" only the last suffix,
// gz, counts, and it maps to nothing. A leading dot does not hide the extension of ".hidden.xml".
TEST_F(MainWindowTest, EachExtensionOpensItsWindowKind)
{
    Tfrmppal &w = create();
    const struct {
        const char *name;
        TDocumentKind kind;
    } cases[] = {
        {"a.xsl", TDocumentKind::DebuggerWorkspace},
        {"B.XSL", TDocumentKind::DebuggerWorkspace},
        {"c.PsXsl", TDocumentKind::DebuggerWorkspace},
        {"d.jsxsl", TDocumentKind::DebuggerWorkspace},
        {"e.vbxsl", TDocumentKind::DebuggerWorkspace},
        {"f.xml", TDocumentKind::XmlEditor},
        {"g.xctl", TDocumentKind::XmlEditor},
        {"i.psc", TDocumentKind::ScriptEditor},
        {"j.xsd", TDocumentKind::TextEditor},
        {"k.tar.gz", TDocumentKind::TextEditor},
        {"noextension", TDocumentKind::TextEditor},
        {".hidden.xml", TDocumentKind::XmlEditor},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // file() writes the default "text\r\n", so each case opens a file that exists.
        const QString path = file(QString::fromLatin1(c.name));
        w.OpenFile(path);
        // An ASSERT inside the loop ends the whole test, not just this case.
        ASSERT_NE(activeEditor(), nullptr);
        EXPECT_EQ(activeEditor()->kind(), c.kind);
        EXPECT_EQ(activeEditor()->PathFileName(), path);
        EXPECT_TRUE(w.openFiles().contains(path));
        // Each open puts its path at the head of the recent list.
        EXPECT_EQ(w.recentFiles().constFirst(), path);
    }
    // Database resources open in the SQL-to-XML editor.
    const QString resource = file(QStringLiteral("h.XDB"));
    w.OpenFile(resource);
    QMdiSubWindow *sub = w.mdiArea()->activeSubWindow();
    ASSERT_NE(sub, nullptr);
    auto *query = qobject_cast<TformQuery *>(sub->widget());
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->PathFileName(), resource);
    EXPECT_TRUE(w.openFiles().contains(resource));
    EXPECT_TRUE(w.action(QStringLiteral("actUndo"))->isEnabled());
    EXPECT_TRUE(w.action(QStringLiteral("actCloseAll"))->isEnabled());
    // Thirteen distinct paths were opened (twelve cases plus h.XDB). The list holding exactly
    // kRecentFilesMax entries shows it is trimmed to that size, which must be 13 or fewer.
    EXPECT_EQ(w.recentFiles().size(), Tfrmppal::kRecentFilesMax);
}

TEST_F(MainWindowTest, ARegisteredWindowKindTakesOverFromTheStandIn)
{
    Tfrmppal &w = create();
    QStringList asked;
    w.windowFactories().registerFactory(
        TDocumentKind::XmlEditor, [&](const TWindowServices &s, const TWindowRequest &request) {
            asked << request.path;
            return new FakeXmlEditor(s, request);
        });
    const QString path = file(QStringLiteral("a.xml"));
    w.OpenFile(path);
    // The second open of the same path finds the existing window, so asked still holds one entry.
    w.OpenFile(path);
    EXPECT_EQ(asked, QStringList{path});
    // windows() is in creation order, so index 0 is the first XML window.
    EXPECT_NE(dynamic_cast<FakeXmlEditor *>(windows().at(0)->widget()), nullptr);

    // A connection change reaches every document window, the last opened first.
    const QString b = file(QStringLiteral("b.xml"));
    w.OpenFile(b);
    // c.txt is not an XML kind, so its window is not a FakeXmlEditor and adds nothing to notified.
    w.OpenFile(file(QStringLiteral("c.txt")));
    FakeXmlEditor::notified.clear();
    w.NotifyConnectionChanged();
    // Expected order b, then path: the window opened last is told first.
    EXPECT_EQ(FakeXmlEditor::notified, (QStringList{b, path}));
}

TEST_F(MainWindowTest, OpeningAnOpenFileBringsItsWindowToTheFront)
{
    Tfrmppal &w = create(true);
    const QString a = file(QStringLiteral("a.txt")), b = file(QStringLiteral("b.txt"));
    w.OpenFile(a);
    w.OpenFile(b);
    EXPECT_EQ(activeEditor()->PathFileName(), b);
    // "/./" spells the same file differently; it must match a's window, not open a third.
    w.OpenFile(dir.path() + QStringLiteral("/./a.txt"));
    EXPECT_EQ(windows().size(), 2);
    EXPECT_EQ(activeEditor()->PathFileName(), a);
    // Linux file names differ by case: another file, another window.
    w.OpenFile(file(QStringLiteral("A.TXT")));
    EXPECT_EQ(windows().size(), 3);
}

// Once Save As moves the window to b.txt, a.txt is no longer open, so opening it makes a second
// window.
TEST_F(MainWindowTest, AFileWhoseWindowSavedUnderAnotherNameOpensAgain)
{
    Tfrmppal &w = create(true);
    const QString a = file(QStringLiteral("a.txt"));
    w.OpenFile(a);
    // Queues the answer for the next dialog: pick b.txt and accept.
    modal.push([&](QDialog &d) {
        static_cast<QFileDialog &>(d).selectFile(dir.filePath(QStringLiteral("b.txt")));
        d.accept();
        return int(QDialog::Accepted);
    });
    // Opens the file dialog that the queued answer handles.
    ASSERT_TRUE(activeEditor()->msgSaveAs());
    w.OpenFile(a);
    EXPECT_EQ(windows().size(), 2);
    EXPECT_EQ(activeEditor()->PathFileName(), a);
}

TEST_F(MainWindowTest, AWindowThatCannotBeMadeEntersNoList)
{
    Tfrmppal &w = create();
    // missing.xml was never written, so making its window throws; the checks below show nothing
    // was listed before the throw.
    EXPECT_THROW(w.OpenFile(dir.filePath(QStringLiteral("missing.xml"))), std::runtime_error);
    EXPECT_TRUE(w.openFiles().isEmpty());
    EXPECT_TRUE(w.recentFiles().isEmpty());
    EXPECT_TRUE(windows().isEmpty());
    // Through the Open command (starting in the application folder) the error reaches the
    // error box.
    QStringList filters;
    QString startFolder;
    modal.push([&](QDialog &d) {
        filters = static_cast<QFileDialog &>(d).nameFilters();
        startFolder = static_cast<QFileDialog &>(d).directory().absolutePath();
        // AnyFile lets the dialog accept a name that does not exist.
        static_cast<QFileDialog &>(d).setFileMode(QFileDialog::AnyFile);
        static_cast<QFileDialog &>(d).selectFile(dir.filePath(QStringLiteral("missing.xml")));
        d.accept();
        return int(QDialog::Accepted);
    });
    w.action(QStringLiteral("actOpen"))->trigger();
    // Through the command, the error is shown once in the error box instead of leaving trigger().
    EXPECT_EQ(modal.count(QStringLiteral("TformError")), 1);
    EXPECT_EQ(filters, (QStringList{"XML Files (*.xml *xsl)", "HTML Files (*.html)",
                                    "All files (*)"}));
    // With no window active, the dialog starts in the application folder, which SetUp points at
    // dir through ORLENTA_APP_DIR.
    EXPECT_EQ(startFolder, QDir(dir.path()).absolutePath());
}

// File > Open starts in the folder of the active window's file, whichever kind of window
// holds it.
TEST_F(MainWindowTest, OpenStartsInTheActiveWindowsFolder)
{
    Tfrmppal &w = create(true);
    for (const char *name : {"t/a.txt", "x/b.xml"}) {
        SCOPED_TRACE(name);
        // Creates the subfolder (t or x) that holds the file.
        ASSERT_TRUE(QDir(dir.path()).mkpath(QFileInfo(dir.filePath(name)).path()));
        const QString path = file(QString::fromLatin1(name), "<r/>");
        w.OpenFile(path);
        QString startFolder;
        modal.push([&](QDialog &d) {
            startFolder = static_cast<QFileDialog &>(d).directory().absolutePath();
            // Rejecting opens nothing; only the dialog's start folder is read.
            d.reject();
            return int(QDialog::Rejected);
        });
        w.action(QStringLiteral("actOpen"))->trigger();
        EXPECT_EQ(startFolder, QFileInfo(path).absolutePath());
    }
}

TEST_F(MainWindowTest, ClosingAWindowForgetsItsPath)
{
    Tfrmppal &w = create(true);
    const QString a = file(QStringLiteral("a.txt"));
    w.OpenFile(a);
    // Forgetting a path that is not listed leaves the list unchanged.
    w.ForgetOpenFile(QStringLiteral("/not/listed"));
    EXPECT_EQ(w.openFiles(), QStringList{a});
    // close() returning true means the unmodified window closed without asking.
    ASSERT_TRUE(windows().at(0)->close());
    EXPECT_TRUE(w.openFiles().isEmpty());
    EXPECT_TRUE(modal.records.size() == 1u); // the splash only: nothing to save
}

TEST_F(MainWindowTest, NewCommandsStartUntitledDocumentsFromTheStoredTexts)
{
    Tfrmppal &w = create();
    // Each trigger makes its own window; both have the same title.
    w.action(QStringLiteral("actXMLDoc"))->trigger();
    w.action(QStringLiteral("actXMLDoc"))->trigger();
    ASSERT_EQ(windows().size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(editor(i)->windowTitle(), QStringLiteral("Untitled.xml"));
        EXPECT_EQ(editor(i)->kind(), TDocumentKind::XmlEditor);
        // The new document's text is the stored template, not text from any file.
        EXPECT_EQ(editor(i)->text(), mxStorageText(siDocXml));
        EXPECT_TRUE(editor(i)->PathFileName().isEmpty());
    }
    // Untitled documents have no path, so the open-file list stays empty.
    EXPECT_TRUE(w.openFiles().isEmpty());
    EXPECT_TRUE(w.action(QStringLiteral("actCut"))->isEnabled());
    // Only opening a file switches the Window commands on.
    EXPECT_FALSE(w.action(QStringLiteral("actCloseAll"))->isEnabled());

    w.action(QStringLiteral("actXMLSchema"))->trigger();
    EXPECT_EQ(activeEditor()->windowTitle(), QStringLiteral("Untitled.xsd"));
    w.action(QStringLiteral("actXMLToHTMLStyle"))->trigger();
    EXPECT_EQ(activeEditor()->text(), mxStorageText(siDocXslToHtml));

    // The database-resource window starts out modified, because its template text has never been
    // saved.
    w.action(QStringLiteral("actXMLDBRes"))->trigger();
    auto *query = qobject_cast<TformQuery *>(w.mdiArea()->activeSubWindow()->widget());
    ASSERT_NE(query, nullptr);
    EXPECT_TRUE(query->document().isModified());
    EXPECT_EQ(query->fraEditor->SynMemo->text(), mxStorageText(siSqlToXml));

    // The empty document is plain text, titled in lower case.
    w.action(QStringLiteral("ActEmpty"))->trigger();
    EXPECT_EQ(activeEditor()->kind(), TDocumentKind::TextEditor);
    EXPECT_EQ(activeEditor()->windowTitle(), QStringLiteral("untitled"));
    EXPECT_TRUE(activeEditor()->text().isEmpty());

    w.action(QStringLiteral("actXSLTStyle"))->trigger();
    EXPECT_EQ(activeEditor()->kind(), TDocumentKind::DebuggerWorkspace);
    // Two XML documents, then schema, XSL-to-HTML, database resource, empty and XSLT: seven
    // windows.
    EXPECT_EQ(windows().size(), 7);
}

TEST_F(MainWindowTest, SaveKeepsTheDocumentsEncodingAndLineEnds)
{
    Tfrmppal &w = create(true);
    // The declaration names iso-8859-1, so \xE9 is a single Latin-1 byte, and lines end in CRLF.
    const QString a = file(QStringLiteral("a.xml"),
                           "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<a>\xE9</a>\r\n");
    w.OpenFile(a);
    // append() adds no line break, so the comment ends the saved file without a CRLF; è must be
    // written back as the one byte \xE8.
    activeEditor()->synEdit->append(QStringLiteral("<!--\u00e8-->"));
    w.action(QStringLiteral("actSave"))->trigger();
    EXPECT_EQ(read(a), QByteArray("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"
                                  "<a>\xE9</a>\r\n<!--\xE8-->"));
    // Saving clears the modified flag.
    EXPECT_FALSE(activeEditor()->isModified());
}

TEST_F(MainWindowTest, ALineBreakTypedIntoADocumentTakesTheDocumentsLineEnd)
{
    Tfrmppal &w = create(true);
    const struct {
        const char *name;
        QByteArray bytes, saved;
    } cases[] = {
        {"crlf.xml", "<a>\r\n</a>\r\n", "<a>\r\nnew\r\n</a>\r\n"},
        {"lf.xml", "<a>\n</a>\n", "<a>\nnew\n</a>\n"},
        {"cr.txt", "<a>\r</a>\r", "<a>\rnew\r</a>\r"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QString::fromLatin1(c.name), c.bytes);
        w.OpenFile(path);
        QsciScintilla *edit = activeEditor()->synEdit;
        edit->setCursorPosition(0, 3);
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, QStringLiteral("new"));
        w.action(QStringLiteral("actSave"))->trigger();
        EXPECT_TRUE(SameBytes(read(path), c.saved));
    }
}

TEST_F(MainWindowTest, FilesWithNulOrBinaryBytesOpenAndSaveWhole)
{
    Tfrmppal &w = create(true);
    QByteArray binary(4096, '\0');
    // A fixed seed of 7 gives the same 4096 bytes on every run.
    QRandomGenerator random(7);
    for (char &c : binary)
        c = char(random.bounded(256));
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"nul.xml", QByteArray("<a>\0</a>\r\n\0<b/>\r\n", 17)},
        {"binary.dat", binary},
        {"marked.txt", QByteArray("\xFF\xFE", 2) + binary.left(101)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QString::fromLatin1(c.name), c.bytes);
        w.OpenFile(path);
        // Saving without an edit must write back exactly the bytes that were read.
        w.action(QStringLiteral("actSave"))->trigger();
        EXPECT_TRUE(SameBytes(read(path), c.bytes));

        // An edit keeps every byte after it.
        QsciScintilla *edit = activeEditor()->synEdit;
        edit->setCursorPosition(0, 0);
        // Types a lowercase x at the very start, so the file should become "x" followed by the
        // original bytes.
        QTest::keyClick(edit, Qt::Key_X);
        w.action(QStringLiteral("actSave"))->trigger();
        EXPECT_TRUE(SameBytes(read(path), "x" + c.bytes));
    }
    // No case, binary or not, may bring up the error box.
    EXPECT_EQ(modal.count(QStringLiteral("TformError")), 0);
}
