// The text editor window: new and opened documents, the highlighter choice, the status
// bar, saving byte for byte and the close question.
#include "shell/fakehost.h"
#include "shell/filebytes.h"
#include "shell/modalscript.h"

#include "shell/document.h"
#include "shell/editorfileloader.h"
#include "shell/editorsearch.h"
#include "shell/windowfactory.h"
#include "shell/ui/texteditor.h"

#include <Qsci/qscilexerjava.h>
#include <Qsci/qscilexerpython.h>
#include <Qsci/qscilexerxml.h>
#include <Qsci/qsciscintilla.h>
#include <QFileDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {
class StatusHost : public FakeHost {
public:
    void msgStatusBarText(const TMesgStatusBar &msg) override
    {
        status << QString::number(msg.Panel) + QLatin1Char(':') + msg.Text;
    }
    QStringList status;
};

class TextEditorTest : public ::testing::Test {
protected:
    std::unique_ptr<TformEditor> make(const QString &path)
    {
        TWindowRequest request;
        request.path = path;
        if (path.isEmpty())
            request.modified = true;
        return std::make_unique<TformEditor>(services, request);
    }
    static ModalScript::Answer saveAs(const QString &path)
    {
        return [path](QDialog &d) {
            static_cast<QFileDialog &>(d).selectFile(path);
            d.accept();
            return int(QDialog::Accepted);
        };
    }

    QTemporaryDir dir;
    StatusHost host;
    TWindowServices services = host.services();
    ModalScript modal;
};
} // namespace

TEST_F(TextEditorTest, ANewWindowIsUntitledXmlAndModifiedAndAsksOnClose)
{
    auto editor = make(QString());
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("untitled"));
    EXPECT_EQ(editor->pageEditor->tabText(0), QStringLiteral("Editor"));
    EXPECT_NE(qobject_cast<QsciLexerXML *>(editor->synEdit->lexer()), nullptr);
    EXPECT_TRUE(editor->document().isModified());

    // Yes, then a cancelled Save As: the window stays.
    modal.push(ModalScript::click(QStringLiteral("btnYes")));
    EXPECT_FALSE(editor->close());
    ASSERT_EQ(modal.records.size(), 2u);
    EXPECT_EQ(modal.records[0].text, QStringLiteral("Save changes to untitled"));
    EXPECT_EQ(modal.records[1].className, QStringLiteral("QFileDialog"));
    EXPECT_EQ(modal.records[1].title, QStringLiteral("Save as document"));

    // Save As keeps the name as typed, with no extension added.
    editor->synEdit->setText(QStringLiteral("text"));
    const QString noext = dir.filePath(QStringLiteral("noext"));
    modal.push(saveAs(noext));
    ASSERT_TRUE(editor->msgSaveAs());
    EXPECT_EQ(readAll(noext), QByteArray("text"));
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("noext"));
    EXPECT_EQ(host.status.constLast(), QStringLiteral("1:Not modified"));
    EXPECT_TRUE(editor->close());
    EXPECT_EQ(modal.records.size(), 3u);
}

TEST_F(TextEditorTest, ANewTextDeclaringIso88591IsSavedInIt)
{
    auto editor = make(QString());
    editor->synEdit->setText(
        QStringLiteral("<?xml version='1.0' encoding='ISO-8859-1'?>\r\n<a>caf\u00e9</a>"));
    const QString path = dir.filePath(QStringLiteral("new.xml"));
    modal.push(saveAs(path));
    ASSERT_TRUE(editor->msgSaveAs());
    EXPECT_EQ(readAll(path), QByteArray("<?xml version='1.0' encoding='ISO-8859-1'?>\r\n"
                                        "<a>caf\xE9</a>"));
}

TEST_F(TextEditorTest, AnOpenedFileShowsAsJavaAndSavesBackByteForByte)
{
    // Latin-1, LF, tabs, trailing blanks and no closing line end.
    const QByteArray bytes("caf\xe9\tx  \n\tsecond line   \nlast");
    const QString path = writeAll(dir.filePath(QStringLiteral("a.cfg")), bytes);
    auto editor = make(path);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("a.cfg"));
    EXPECT_NE(qobject_cast<QsciLexerJava *>(editor->synEdit->lexer()), nullptr);
    EXPECT_FALSE(editor->document().isModified());
    writeAll(path, "changed on disk");
    ASSERT_TRUE(editor->msgSaveAll());
    EXPECT_EQ(readAll(path), bytes);

    // An edit marks it; the saved file takes the edit and nothing else.
    editor->synEdit->setCursorPosition(2, 4);
    editor->synEdit->insert(QStringLiteral("\xe9"));
    EXPECT_TRUE(editor->document().isModified());
    ASSERT_TRUE(editor->msgSaveAll());
    EXPECT_EQ(readAll(path), QByteArray("caf\xe9\tx  \n\tsecond line   \nlast\xe9"));
    EXPECT_FALSE(editor->document().isModified());
    EXPECT_FALSE(editor->synEdit->isModified());
    // The save keeps the undo history: undoing is an edit again.
    ASSERT_TRUE(editor->synEdit->isUndoAvailable());
    editor->synEdit->undo();
    EXPECT_TRUE(editor->document().isModified());
    ASSERT_TRUE(editor->msgSaveAll());
    EXPECT_EQ(readAll(path), bytes);
    EXPECT_TRUE(editor->close());
    EXPECT_TRUE(modal.records.empty());
}

TEST_F(TextEditorTest, TheHighlighterDialogAppliesItsChoiceOnOkOnly)
{
    auto editor = make(QString());
    const auto choose = [](int row, const char *button) {
        return [=](QDialog &d) {
            auto *list = d.findChild<QListWidget *>(QStringLiteral("ListBoxHighlighter"));
            if (row >= 0)
                list->setCurrentRow(row);
            d.findChild<QPushButton *>(QString::fromLatin1(button))->click();
            return d.result();
        };
    };
    modal.push([&](QDialog &d) {
        auto *list = d.findChild<QListWidget *>(QStringLiteral("ListBoxHighlighter"));
        EXPECT_EQ(list->count(), 13);
        EXPECT_EQ(list->item(4)->text(), QStringLiteral("Java Script"));
        EXPECT_EQ(list->item(6)->text(), QStringLiteral("Vbs"));
        return choose(10, "btnOK")(d);
    });
    editor->TBHighlighterClick();
    EXPECT_NE(qobject_cast<QsciLexerPython *>(editor->synEdit->lexer()), nullptr);
    modal.push(choose(0, "btnCancel"));
    editor->TBHighlighterClick();
    EXPECT_NE(qobject_cast<QsciLexerPython *>(editor->synEdit->lexer()), nullptr);
    // OK with nothing selected gives XML.
    modal.push(choose(-1, "btnOK"));
    editor->TBHighlighterClick();
    EXPECT_NE(qobject_cast<QsciLexerXML *>(editor->synEdit->lexer()), nullptr);
    EXPECT_EQ(modal.records.back().title, QStringLiteral("Highlighter"));

    // Vbs, AWK and ML chosen in the dialog have lexers of their own.
    const std::pair<int, const char *> own[] = {{6, "Visual Basic Script"}, {8, "AWK"},
                                                {12, "ML"}};
    for (const auto &[index, language] : own) {
        modal.push(choose(index, "btnOK"));
        editor->TBHighlighterClick();
        ASSERT_NE(editor->synEdit->lexer(), nullptr) << index;
        EXPECT_STREQ(editor->synEdit->lexer()->language(), language);
    }
    for (int index : {-1, 13, 99}) {
        editor->ApplyHighlighter(index);
        EXPECT_NE(qobject_cast<QsciLexerXML *>(editor->synEdit->lexer()), nullptr) << index;
    }
}

TEST_F(TextEditorTest, TheStatusBarShowsTheCaretInsertModeAndModifiedState)
{
    const QString path = writeAll(dir.filePath(QStringLiteral("s.txt")), "ab\ncd");
    auto editor = make(path);
    editor->show();
    editor->synEdit->setFocus();
    // The editor reports a caret move once it has updated its view.
    const auto reported = [&](const char *text) {
        QCoreApplication::processEvents();
        const bool seen = host.status.contains(QString::fromLatin1(text));
        host.status.clear();
        return seen;
    };
    editor->synEdit->setCursorPosition(1, 1);
    EXPECT_TRUE(reported("1:  Ln 2 Col 2"));
    QTest::keyClick(editor->synEdit, Qt::Key_X);
    EXPECT_TRUE(reported("1:Modified"));
    QTest::keyClick(editor->synEdit, Qt::Key_Insert);
    EXPECT_TRUE(reported("1:Overwrite"));
    QTest::keyClick(editor->synEdit, Qt::Key_Insert);
    EXPECT_TRUE(reported("1:Insert"));
    ASSERT_TRUE(editor->msgSaveAll());
    EXPECT_EQ(host.status.constLast(), QStringLiteral("1:Not modified"));
    EXPECT_EQ(readAll(path), QByteArray("ab\ncxd"));
}

namespace {
constexpr char kJavaLine[] = "public class A { // note\r\n";

// A file larger than what is read at once, a line of Java and then numbered lines, with
// extra bytes at the end.
QByteArray largeText(const QByteArray &tail)
{
    QByteArray bytes = kJavaLine;
    for (int i = 0; bytes.size() <= TEditorFileLoader::kSyncBytes + 3 * TEditorFileLoader::kChunkBytes; ++i)
        bytes += "line " + QByteArray::number(i) + " caf\xc3\xa9\r\n";
    return bytes + tail;
}

// What the highlighter makes of the first line, and the lexer properties it sets.
QByteArray firstLineStyles(QsciScintilla &editor)
{
    using B = QsciScintillaBase;
    const long end = editor.SendScintilla(B::SCI_GETLINEENDPOSITION, 0UL);
    editor.SendScintilla(B::SCI_COLOURISE, 0UL, end);
    QByteArray styles;
    for (long pos = 0; pos < end; ++pos)
        styles += char('a' + editor.SendScintilla(B::SCI_GETSTYLEAT, static_cast<unsigned long>(pos)));
    for (const char *name : {"fold", "fold.comment", "lexer.cpp.allow.dollars"})
        styles += ' ' + QByteArray::number(editor.SendScintilla(
                      B::SCI_GETPROPERTYINT, reinterpret_cast<unsigned long>(name), -1L));
    return styles;
}
} // namespace

// A large file fills the editor from the event loop: read-only and unmodified until it is
// in, and saved whole, byte for byte, when saved before; a close on the way is safe.
TEST_F(TextEditorTest, ALargeFileLoadsInChunksAndSavesByteForByte)
{
    auto small = make(writeAll(dir.filePath(QStringLiteral("small.txt")), kJavaLine));
    const QByteArray smallStyles = firstLineStyles(*small->synEdit);
    const QString utf16 = QString::fromUtf8(largeText("end \xf0\x9f\x98\x80"));
    const struct {
        const char *name;
        QByteArray bytes;
        TTextDocument::Encoding encoding;
    } cases[] = {
        {"UTF-8", largeText("end"), TTextDocument::Encoding::Utf8},
        // Invalid UTF-8 past the first chunks: every byte read again as ISO-8859-1.
        {"not UTF-8 at the end", largeText("caf\xe9"), TTextDocument::Encoding::Latin1},
        // Cut off inside a character.
        {"a cut character", largeText("\xc3"), TTextDocument::Encoding::Latin1},
        {"UTF-16", QByteArray("\xff\xfe")
                       + QByteArray(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2),
         TTextDocument::Encoding::Utf16LE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray &bytes = c.bytes;
        const QString path = writeAll(dir.filePath(QStringLiteral("big.txt")), bytes);
        auto editor = make(path);
        EXPECT_TRUE(editor->isLoading());
        EXPECT_TRUE(editor->synEdit->isReadOnly());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->isLoading(); }, 20000));
        EXPECT_FALSE(editor->synEdit->isReadOnly());
        EXPECT_FALSE(editor->document().isModified());
        EXPECT_FALSE(editor->synEdit->isModified());
        EXPECT_EQ(editor->document().encoding(), c.encoding);
        EXPECT_EQ(editor->document().lineEnd(), TTextDocument::LineEnd::CrLf);
        EXPECT_FALSE(editor->synEdit->isUndoAvailable());
        // The editor's settings and highlighter hold for the text read in.
        EXPECT_TRUE(editor->synEdit->isUtf8());
        EXPECT_EQ(editor->synEdit->tabWidth(), 2);
        EXPECT_FALSE(editor->synEdit->indentationsUseTabs());
        EXPECT_EQ(editor->synEdit->eolMode(), QsciScintilla::EolWindows);
        EXPECT_NE(qobject_cast<QsciLexerJava *>(editor->synEdit->lexer()), nullptr);
        EXPECT_EQ(firstLineStyles(*editor->synEdit), smallStyles);
        writeAll(path, "changed on disk");
        ASSERT_TRUE(editor->msgSaveAll());
        EXPECT_TRUE(readAll(path) == bytes);
        // An edit counts once the file is in.
        editor->synEdit->insert(QStringLiteral("x"));
        EXPECT_TRUE(editor->document().isModified());
    }

    // Saved while loading: the rest is read first.
    const QByteArray bytes = largeText("end");
    const QString path = writeAll(dir.filePath(QStringLiteral("big.txt")), bytes);
    auto saved = make(path);
    ASSERT_TRUE(saved->isLoading());
    ASSERT_TRUE(saved->msgSaveAll());
    EXPECT_FALSE(saved->isLoading());
    EXPECT_TRUE(readAll(path) == bytes);

    // Closed while loading: nothing asked, nothing written.
    auto closed = make(path);
    ASSERT_TRUE(closed->isLoading());
    EXPECT_TRUE(closed->close());
    closed.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(readAll(path) == bytes);
    EXPECT_TRUE(modal.records.empty());
}

TEST(TextDocumentUtf8, ChecksStrictUtf8AcrossParts)
{
    const struct {
        QByteArray bytes;
        bool valid;
        int need;  // continuation bytes still due at the end
    } cases[] = {
        {"plain", true, 0},
        {"caf\xc3\xa9", true, 0},
        {"\xef\xbf\xbe\xf4\x8f\xbf\xbf", true, 0},  // U+FFFE, U+10FFFF
        {"\xe2\x82", true, 1},                       // cut: one more due
        {"\xc0\xaf", false, 0},                      // overlong
        {"\xe0\x80\xaf", false, 0},                  // overlong
        {"\xed\xa0\x80", false, 0},                  // surrogate
        {"\xf4\x90\x80\x80", false, 0},              // beyond U+10FFFF
        {"\x80", false, 0},
        {"caf\xe9", true, 2},                        // cut: two more due
        {"caf\xe9!", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        int need = 0;
        unsigned char low = 0x80, high = 0xBF;
        EXPECT_EQ(TTextDocument::continueUtf8(c.bytes, need, low, high), c.valid);
        if (c.valid) {
            EXPECT_EQ(need, c.need);
        }
        // The same bytes split anywhere give the same answer.
        for (int at = 1; at < c.bytes.size(); ++at) {
            int n = 0;
            unsigned char lo = 0x80, hi = 0xBF;
            const bool valid = TTextDocument::continueUtf8(c.bytes.left(at), n, lo, hi)
                               && TTextDocument::continueUtf8(c.bytes.mid(at), n, lo, hi);
            EXPECT_EQ(valid, c.valid);
        }
        // Where Qt's decoder keeps the bytes, so does the check.
        EXPECT_EQ(QString::fromUtf8(c.bytes).toUtf8() == c.bytes, c.valid && c.need == 0);
    }
}

// A replace of every match is one edit with one change notice: the window still hears of it.
TEST_F(TextEditorTest, ReplacingEveryMatchMarksTheDocumentModified)
{
    const QString path = writeAll(dir.filePath(QStringLiteral("r.txt")), "a word, a word\n");
    auto editor = make(path);
    ASSERT_FALSE(editor->document().isModified());
    const int count = SearchReplace(
        *editor->synEdit, QStringLiteral("word"), QStringLiteral("other"),
        TSearchOption::Replace | TSearchOption::ReplaceAll | TSearchOption::EntireScope,
        [](const TReplaceMatch &) { return TReplaceAction::ReplaceAll; });
    EXPECT_EQ(count, 2);
    EXPECT_EQ(editor->synEdit->text(), QStringLiteral("a other, a other\n"));
    EXPECT_TRUE(editor->document().isModified());
    EXPECT_TRUE(editor->synEdit->isModified());
    editor->synEdit->undo();
    EXPECT_EQ(editor->synEdit->text(), QStringLiteral("a word, a word\n"));
}
