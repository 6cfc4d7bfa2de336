#include "xmleditor/ui/longlineview.h"

#include "shell/editorsearch.h"
#include "shell/editortext.h"
#include "shell/fakehost.h"
#include "xmleditor/ui/frameeditor.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Sci = QsciScintillaBase;

// Keeps the last status text of panel 1 (the caret's place).
class Host : public FakeHost {
public:
    void msgStatusBarText(const TMesgStatusBar &msg) override
    {
        if (msg.Panel == 1 && msg.Text.startsWith(QStringLiteral("  Ln ")))
            caret = msg.Text;
    }
    QString caret;
};

// A frame as the XML editor holds it, writable and shown, with a text put in by its owner.
struct Frame {
    explicit Frame(const QByteArray &utf8) : frame(host.services())
    {
        frame.SynMemo->setReadOnly(false);
        frame.resize(600, 300);
        frame.show();
        setText(utf8);
        frame.SynMemo->setFocus();
    }
    void setText(const QByteArray &bytes)
    {
        memo()->SendScintilla(Sci::SCI_SETTEXT, bytes.constData());
        memo()->setModified(false);
        frame.fitLongLines();
    }
    QsciScintilla *memo() const { return frame.SynMemo; }
    TLongLineView &view() const { return *frame.longLines(); }
    QByteArray text() const { return EditorText(*memo()).toUtf8(); }
    long caret() const { return long(memo()->SendScintilla(Sci::SCI_GETCURRENTPOS)); }
    long length() const { return long(memo()->SendScintilla(Sci::SCI_GETLENGTH)); }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(memo(), Qt::Key(key), modifiers);
        QApplication::processEvents();
    }
    int margins() const
    {
        int width = 0;
        for (int margin = 0; margin < 5; ++margin)
            width += int(memo()->SendScintilla(Sci::SCI_GETMARGINWIDTHN, margin));
        return width;
    }
    QLabel *note() const { return frame.findChild<QLabel *>(QStringLiteral("longLineNote")); }

    Host host;
    TfraEditor frame;
};

// One line of `count` times "é€xy": 7 bytes and 4 columns each.
QByteArray longLine(int count)
{
    QByteArray line;
    line.reserve(count * 7);
    for (int i = 0; i < count; ++i)
        line += "\xC3\xA9\xE2\x82\xAC" "xy";
    return line;
}

constexpr int kSegments = TLongLineView::kLongLine / 7 + 100;

} // namespace

// Columns count characters, not bytes, and a tab reaches the next stop (two columns apart);
// a byte that starts no character counts as one.
TEST(LongLineView, ColumnsAndPositionsOfALineMapBothWays)
{
    // Line 2: plain ASCII with a tab every 17 bytes, at every alignment: 18 columns each.
    const QByteArray tabbed = QByteArray("abcdefghijklmnop\t").repeated(1000);
    Frame f("a\tb\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E\xFFx\n" + longLine(kSegments) + "\n" + tabbed);
    ASSERT_TRUE(f.view().active());
    const struct {
        long position;
        long column;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {5, 4}, {8, 5}, {12, 6}, {13, 7}, {14, 8}};
    for (const auto &c : cases) {
        EXPECT_EQ(f.view().columnOf(c.position), c.column) << c.position;
        EXPECT_EQ(f.view().positionAt(0, c.column), c.position) << c.column;
    }
    // Past the line's end: its end.
    EXPECT_EQ(f.view().positionAt(0, 500), 14);
    // The status bar counts the caret's column in UTF-16 units, as the line's string has
    // them: two for the character beyond 16 bits, one for the byte that is no character.
    for (const auto &[position, text] : {std::pair{12L, "  Ln 1 Col 8"}, std::pair{14L, "  Ln 1 Col 10"}}) {
        f.memo()->SendScintilla(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(position));
        EXPECT_EQ(f.host.caret, QString::fromLatin1(text)) << position;
    }

    // On the long line, around the marks kept every few kilobytes and at its end.
    const long start = long(f.memo()->SendScintilla(Sci::SCI_POSITIONFROMLINE, 1));
    for (long segment : {0L, 585L, 586L, 1170L, 60000L, long(kSegments) - 1, long(kSegments)}) {
        EXPECT_EQ(f.view().columnOf(start + 7 * segment), 4 * segment) << segment;
        EXPECT_EQ(f.view().positionAt(1, 4 * segment), start + 7 * segment) << segment;
        if (segment < kSegments) {
            EXPECT_EQ(f.view().columnOf(start + 7 * segment + 2), 4 * segment + 1);
            EXPECT_EQ(f.view().positionAt(1, 4 * segment + 2), start + 7 * segment + 5);
        }
    }
    const long third = long(f.memo()->SendScintilla(Sci::SCI_POSITIONFROMLINE, 2));
    for (long segment : {0L, 1L, 7L, 8L, 500L, 999L}) {
        EXPECT_EQ(f.view().columnOf(third + 17 * segment + 9), 18 * segment + 9) << segment;
        EXPECT_EQ(f.view().columnOf(third + 17 * segment + 16), 18 * segment + 16) << segment;
        EXPECT_EQ(f.view().positionAt(2, 18 * segment + 17), third + 17 * segment + 16) << segment;
        EXPECT_EQ(f.view().positionAt(2, 18 * segment + 18), third + 17 * segment + 17) << segment;
    }
    EXPECT_EQ(f.view().columnOf(third + tabbed.size()), 18 * 1000);
}

// The view takes over for a text with a line of the limit's length, whatever ends the other
// lines, and gives way to the next text without one, putting the editor as it was.
TEST(LongLineView, ShowsOnlyTextsWithALongLine)
{
    const QByteArray shortLines = QByteArray("<a>").repeated(100) + '\n';
    const struct {
        const char *name;
        QByteArray text;
        bool active;
    } cases[] = {
        {"one line", longLine(kSegments), true},
        {"LF lines", shortLines.repeated(TLongLineView::kLongLine / 300 + 10), false},
        {"CR lines", QByteArray(shortLines).replace('\n', '\r').repeated(TLongLineView::kLongLine / 300 + 10),
         false},
        {"CR LF lines", QByteArray(shortLines).replace("\n", "\r\n").repeated(TLongLineView::kLongLine / 300 + 10),
         false},
        {"a long line after short ones", shortLines.repeated(3000) + longLine(kSegments), true},
        {"a line just short of the limit", longLine(TLongLineView::kLongLine / 7) + "\n<a/>", false},
        {"a long line between CRs", "<a/>\r" + longLine(kSegments) + "\r<a/>", true},
    };
    Frame f("");
    for (const auto &c : cases) {
        f.setText(c.text);
        EXPECT_EQ(f.view().active(), c.active) << c.name;
        EXPECT_EQ(f.note()->isVisible(), c.active) << c.name;
        EXPECT_EQ(f.memo()->SendScintilla(Sci::SCI_STYLEGETVISIBLE, Sci::STYLE_DEFAULT) != 0,
                  !c.active)
            << c.name;
        EXPECT_EQ(f.memo()->property(kViewFollowsSelection).toBool(), c.active) << c.name;
        EXPECT_EQ(f.text(), c.text) << c.name;
    }
}

// A pane whose owner does not use the view (the debugger's sheet) keeps the editor's own
// showing, whatever text goes in.
TEST(LongLineView, StaysOffInAPaneItsOwnerNeverFitted)
{
    Host host;
    TfraEditor frame(host.services());
    frame.SynMemo->setReadOnly(false);
    frame.show();
    frame.SynMemo->SendScintilla(Sci::SCI_SETTEXT, longLine(kSegments).constData());
    QApplication::processEvents();
    EXPECT_FALSE(frame.longLines()->active());
}

// The keys move the caret by characters and lines through the editor's own selection, the
// view scrolling to it; the selection copies exactly.
TEST(LongLineView, KeysMoveAndSelectAndTheSelectionCopiesExactly)
{
    const QByteArray line = longLine(kSegments);
    Frame f(line + "\nabcdef\n");
    ASSERT_TRUE(f.view().active());
    const long secondLine = line.size() + 1;

    f.key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(f.caret(), f.length());
    f.key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(f.caret(), 0);
    EXPECT_EQ(f.view().firstColumn(), 0);
    f.key(Qt::Key_Right);
    EXPECT_EQ(f.caret(), 2);
    f.key(Qt::Key_Right);
    EXPECT_EQ(f.caret(), 5);
    f.key(Qt::Key_Down);
    EXPECT_EQ(f.caret(), secondLine + 2);
    f.key(Qt::Key_Up);
    EXPECT_EQ(f.caret(), 5);
    f.key(Qt::Key_Left);
    EXPECT_EQ(f.caret(), 2);

    // To the long line's end: the view shows its last columns, the status bar the caret's.
    f.key(Qt::Key_End);
    EXPECT_EQ(f.caret(), line.size());
    EXPECT_EQ(f.host.caret, QStringLiteral("  Ln 1 Col %1").arg(4 * kSegments + 1));
    const long lastColumn = 4L * kSegments;
    EXPECT_GT(f.view().firstColumn(), lastColumn - 200);
    EXPECT_LE(f.view().firstColumn(), lastColumn);
    // The text is painted there, right of the gutter.
    const QImage shown = f.memo()->viewport()->grab().toImage();
    const QRgb paper = shown.pixel(shown.width() - 1, shown.height() - 1);
    const QRgb caretLine = shown.pixel(shown.width() - 1, 2);
    bool inked = false;
    for (int x = f.margins() + 2; x < shown.width() / 2 && !inked; ++x)
        for (int y = 0; y < 12 && !inked; ++y)
            inked = shown.pixel(x, y) != paper && shown.pixel(x, y) != caretLine;
    EXPECT_TRUE(inked);

    // Shift extends from the anchor; Ctrl+C copies the selection as it stands in the text.
    f.key(Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(f.caret(), 0);
    EXPECT_EQ(f.memo()->SendScintilla(Sci::SCI_GETANCHOR), line.size());
    QApplication::clipboard()->clear();
    f.key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toUtf8(), line);
    f.key(Qt::Key_Home, Qt::ControlModifier);
    f.key(Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier);
    f.key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toUtf8(), line + "\nabcdef\n");
    EXPECT_EQ(f.caret(), f.length());

    // The next text shows from its start.
    f.key(Qt::Key_Home, Qt::ControlModifier);
    f.key(Qt::Key_End);
    ASSERT_GT(f.view().firstColumn(), 0);
    f.setText(line);
    EXPECT_EQ(f.view().firstColumn(), 0);
}

// Typing, deleting, Enter and Paste change nothing and say why; the text stays as it was.
TEST(LongLineView, EditsAreRefusedWithTheNoteShown)
{
    const QByteArray text = longLine(kSegments);
    Frame f(text);
    QSignalSpy refused(&f.view(), &TLongLineView::editRefused);
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    f.key(Qt::Key_End);
    QTest::keyClicks(f.memo(), QStringLiteral("x<"));
    for (int key : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return, Qt::Key_Tab})
        f.key(key);
    f.key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(refused.count(), 7);
    EXPECT_EQ(f.text(), text);
    EXPECT_FALSE(f.memo()->isModified());
    EXPECT_TRUE(f.note()->isVisible());
    EXPECT_TRUE(f.note()->text().contains(QStringLiteral("Format XML")));
}

// A click puts the caret on the line under the pointer; Shift+click and a drag select.
TEST(LongLineView, TheMouseSetsTheCaretAndSelects)
{
    const QByteArray line = longLine(kSegments);
    Frame f(line + "\nabcdef\nghi");
    const int lineHeight = int(f.memo()->SendScintilla(Sci::SCI_TEXTHEIGHT, 0UL));
    const int left = f.margins();
    QWidget *viewport = f.memo()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(left + 300, lineHeight * 3 / 2));
    EXPECT_EQ(f.memo()->SendScintilla(Sci::SCI_LINEFROMPOSITION, f.caret()), 1);
    // Beyond the short line's end: its end.
    EXPECT_EQ(f.caret(), line.size() + 1 + 6);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, QPoint(left + 1, lineHeight / 2));
    EXPECT_EQ(f.caret(), 0);
    EXPECT_EQ(f.memo()->selectedText().toUtf8(), line + "\nabcdef");

    const QPoint from(left + 1, lineHeight * 3 / 2), to(left + 300, lineHeight * 5 / 2);
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QMouseEvent drag(QEvent::MouseMove, QPointF(to), viewport->mapToGlobal(QPointF(to)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drag);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    EXPECT_EQ(f.memo()->selectedText(), QStringLiteral("abcdef\nghi"));
}

// Find and Go to select in the editor as ever (backwards with the caret at the match's start);
// the view scrolls to the caret.
TEST(LongLineView, FindAndGoToSelectInTheEditorAndTheViewFollows)
{
    QByteArray text = longLine(kSegments);
    text.insert(text.size() - 7 * 10, "<needle/>");
    Frame f(text + "\nabc\ndef");
    ASSERT_EQ(SearchReplace(*f.memo(), QStringLiteral("<needle/>"), {}, TSearchOptions()), 1);
    EXPECT_EQ(f.memo()->selectedText(), QStringLiteral("<needle/>"));
    const long column = f.view().columnOf(f.caret());
    EXPECT_GT(column, f.view().firstColumn());
    EXPECT_LT(column, f.view().firstColumn() + 200);

    GotoLine(*f.memo(), 3);
    EXPECT_EQ(f.caret(), text.size() + 5);
    EXPECT_EQ(f.view().firstColumn(), 0);
    ASSERT_EQ(SearchReplace(*f.memo(), QStringLiteral("<needle/>"), {},
                            TSearchOptions(TSearchOption::Backwards)),
              1);
    EXPECT_EQ(f.memo()->selectedText(), QStringLiteral("<needle/>"));
    EXPECT_EQ(f.caret(), text.indexOf("<needle/>"));
    EXPECT_GT(f.view().firstColumn(), 0);
}
