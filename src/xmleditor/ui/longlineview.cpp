/*
 * Takes over painting and input for a QsciScintilla when its text holds a line of at least
 * kLongLine bytes, so that the editor never has to lay out such a line. While active, every style
 * is made invisible, the viewport's paint, mouse and wheel events and the editor's keys pass
 * through this object's event filter, and m_columns replaces the editor's horizontal scroll bar as
 * the first column shown. Columns come from walking the line's bytes (UTF-8 aware, tabs to tab
 * stops), starting from marks cached per line every kMarkBytes bytes in m_lines. Keys and the
 * mouse move the editor's own caret and selection; every edit is refused. fit() must run once
 * before edits trigger the queued re-check that switches the view on or off.
 */
#include "xmleditor/ui/longlineview.h"

#include <Qsci/qsciscintilla.h>

#include "shell/editorsearch.h"

#include <Qsci/qscilexer.h>

#include <QApplication>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>

namespace {

using Sci = QsciScintillaBase;

// A mark every this many bytes of a long line, so that a column is found from the nearest.
constexpr long kMarkBytes = 4096;
// The editor's margins (line numbers, symbols, folding).
constexpr int kMargins = 5;

// Scintilla packs colours with red in the lowest byte, green in the next and blue in the third:
// 0x0000FF gives red 255.
QColor sciColor(long bgr)
{
    return QColor(int(bgr & 0xff), int((bgr >> 8) & 0xff), int((bgr >> 16) & 0xff));
}

bool isContinuation(unsigned char c)
{
    // UTF-8 continuation bytes have the form 10xxxxxx, that is 0x80 to 0xBF.
    return (c & 0xC0) == 0x80;
}

// One character of the text at `p` (before `end`): its length in bytes and its code point,
// -1 for a byte that starts no valid UTF-8 sequence (it stands alone, as one column).
struct Step {
    int bytes;
    char32_t code;
};

Step stepAt(const unsigned char *p, const unsigned char *end, bool utf8)
{
    const unsigned char c = *p;
    // In a document that is not UTF-8, each byte is one character whose code is the byte itself.
    if (c < 0x80 || !utf8)
        return {1, c};
    int n = 0;
    char32_t code = 0;
    // Lead bytes C2 to DF start two-byte sequences, E0 to EF three-byte ones and F0 to F4
    // four-byte ones. For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        code = c & 0x07;
    } else {
        // C0, C1, F5 to FF and a continuation byte with no lead byte before it all stand alone.
        return {1, char32_t(-1)};
    }
    // A sequence cut off by `end` also counts as one invalid byte.
    if (end - p < n)
        return {1, char32_t(-1)};
    for (int i = 1; i < n; ++i) {
        if (!isContinuation(p[i]))
            return {1, char32_t(-1)};
        code = (code << 6) | (p[i] & 0x3F);
    }
    return {n, code};
}

// Eight bytes that are all ASCII and none a tab.
bool isPlain8(const unsigned char *p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    // XOR with ones * '\t' turns each tab byte into zero. A non-ASCII byte already sets its own
    // high bit in `word`, so the test fails on either kind of byte.
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    const std::uint64_t tabs = word ^ (ones * '\t');
    // A zero byte in `tabs` is a tab.
    return ((word | ((tabs - ones) & ~tabs)) & highs) == 0;
}

// The column after a character that starts at `column`.
long nextColumn(char32_t code, long column, int tabWidth)
{
    // A tab moves to the next multiple of the tab width: from column 5 with width 4, it moves to
    // (5 / 4 + 1) * 4 = 8, and from column 8 it moves to 12.
    return code == U'\t' ? (column / tabWidth + 1) * tabWidth : column + 1;
}

// What a character shows as: control characters as their pictures, invalid bytes as the
// replacement character.
QString glyph(char32_t code)
{
    if (code == char32_t(-1))
        return QString(QChar(0xFFFD));
    // Bytes 0x00 to 0x1F map onto the control pictures block: 0x0A shows as U+240A.
    if (code < 0x20)
        return QString(QChar(char16_t(0x2400 + code)));
    if (code == 0x7F)
        return QString(QChar(0x2421));
    return QString::fromUcs4(&code, 1);
}

} // namespace

TLongLineView::TLongLineView(QsciScintilla &editor, QScrollBar &columns, QLabel &note,
                             QObject *parent)
    : QObject(parent), m_editor(editor), m_viewport(editor.viewport()), m_columns(columns),
      m_note(note)
{
    // The scroll bar and the note stay hidden until setActive turns the view on.
    m_columns.setOrientation(Qt::Horizontal);
    m_columns.hide();
    m_note.hide();
    connect(&m_columns, &QScrollBar::valueChanged, this, [this] {
        if (m_active)
            m_viewport->update();
    });
    // Find and the other commands move the selection in the editor: the view follows.
    connect(&m_editor, &QsciScintilla::selectionChanged, this, [this] {
        if (!m_active)
            return;
        showCaret();
        emit caretMoved();
    });
    // The marks cached for each line are dropped on any change; marks() also checks each line's
    // start and length on its own.
    connect(&m_editor, &QsciScintilla::textChanged, this, [this] { m_lines.clear(); });
    // An edit through a menu (typing is refused meanwhile) may leave no long line, or make
    // one: the view is switched once the edit is done, in a pane whose owner uses the view.
    connect(&m_editor, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char *, int length, int, int, int, int, int, int) {
                // Only after the first fit(), only for inserts and deletes, and only while no
                // check is already queued.
                if (!m_fitted || !(type & (Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT))
                    || m_refitPending)
                    return;
                // An active view may have lost its last long line, and an insert of kLongLine
                // bytes may create one on its own; otherwise only the lines at the edit's start
                // and end are measured. Inserting 10 bytes at position 100 checks the lines
                // holding positions 100 and 110.
                bool mayChange = m_active || length >= kLongLine;
                if (!mayChange) {
                    const long last = (type & Sci::SC_MOD_INSERTTEXT) ? long(position) + length
                                                                     : long(position);
                    const int from = int(m_editor.SendScintilla(Sci::SCI_LINEFROMPOSITION,
                                                                static_cast<unsigned long>(position)));
                    const int to = int(m_editor.SendScintilla(Sci::SCI_LINEFROMPOSITION,
                                                              static_cast<unsigned long>(last)));
                    for (int line : {from, to})
                        mayChange = mayChange
                                    || m_editor.SendScintilla(Sci::SCI_LINELENGTH, line) >= kLongLine;
                }
                if (!mayChange)
                    return;
                m_refitPending = true;
                // Queued, so the scan runs once the editor has finished the edit, and a burst of
                // changes costs a single scan.
                QMetaObject::invokeMethod(this, [this] {
                    m_refitPending = false;
                    const bool found = hasLongLine();
                    if (found == m_active)
                        return;
                    setActive(found);
                    if (found)
                        showCaret();
                }, Qt::QueuedConnection);
            });
}

int TLongLineView::firstColumn() const
{
    return m_columns.value();
}

void TLongLineView::fit()
{
    // From here on, SCN_MODIFIED notices may switch the view.
    m_fitted = true;
    m_lines.clear();
    const bool found = hasLongLine();
    setActive(found);
    if (found) {
        // A new text starts from its first column, or from the caret's.
        m_columns.setValue(0);
        showCaret();
    }
}

bool TLongLineView::hasLongLine() const
{
    const long length = long(m_editor.SendScintilla(Sci::SCI_GETLENGTH));
    bool found = false;
    // A text shorter than kLongLine bytes cannot hold such a line.
    if (length >= kLongLine) {
        // Line ends are LF, CR LF or CR. Window by window of a long line's size: the next
        // window starts after the last line end of this one, and a window without any is
        // a long line. The windows are searched from their end, so that the whole text is
        // hardly read.
        const auto *text = reinterpret_cast<const char *>(
            m_editor.SendScintilla(Sci::SCI_GETCHARACTERPOINTER));
        const char *const end = text + length;
        for (const char *at = text; !found && end - at >= kLongLine;) {
            const char *lf = static_cast<const char *>(memrchr(at, '\n', size_t(kLongLine)));
            const char *from = lf ? lf + 1 : at;
            // A CR is searched only after the window's last LF, so the later of the two is the
            // window's last line end, and a CR LF pair counts once.
            const char *cr = static_cast<const char *>(
                memrchr(from, '\r', size_t(at + kLongLine - from)));
            const char *lineEnd = cr ? cr : lf;
            // Each window starts right after a line end, so a window of kLongLine bytes without
            // one is a line that long. The loop stops once fewer than kLongLine bytes remain,
            // because the line starting there is shorter.
            found = !lineEnd;
            at = lineEnd ? lineEnd + 1 : at;
        }
    }
    return found;
}

void TLongLineView::setActive(bool on)
{
    // Repeated calls with the same state do nothing.
    if (on == m_active)
        return;
    m_active = on;
    // Any drag and any remembered vertical column are dropped at each switch.
    m_dragging = false;
    m_wantedColumn = -1;
    // Text the editor cannot see takes no time to lay out: its own look-ups of the caret's
    // place (when a command brings it into view) stay quick.
    for (unsigned long style = 0; style < 256; ++style)
        m_editor.SendScintilla(Sci::SCI_STYLESETVISIBLE, style, long(!on));
    // The editor's own horizontal scroll bar and x offset are cleared while active, because
    // m_columns decides what is shown.
    m_editor.SendScintilla(Sci::SCI_SETHSCROLLBAR, static_cast<unsigned long>(!on));
    m_editor.setProperty(kViewFollowsSelection, on);
    m_editor.SendScintilla(Sci::SCI_SETXOFFSET, 0UL);
    if (on) {
        // The viewport filter takes painting, the mouse, drops and the wheel; the editor filter
        // takes keys, input method text and focus changes.
        m_viewport->installEventFilter(this);
        m_editor.installEventFilter(this);
        m_columns.setValue(0);
    } else {
        m_viewport->removeEventFilter(this);
        m_editor.removeEventFilter(this);
    }
    m_columns.setVisible(on);
    m_note.setVisible(on);
    m_viewport->update();
}

std::pair<long, long> TLongLineView::walk(long position, long column, long end, long target)
{
    // `target` is a column when non-negative, else the position -target - 1.
    const long bytes = end - position;
    // Returns where the walk stopped, as a position and its column: at `end`, or at the last
    // character boundary not past the target.
    if (bytes <= 0)
        return {position, column};
    const auto *base = reinterpret_cast<const unsigned char *>(
        m_editor.SendScintilla(Sci::SCI_GETRANGEPOINTER, static_cast<unsigned long>(position),
                               bytes));
    const unsigned char *p = base;
    const unsigned char *const stop = base + bytes;
    const bool utf8 = m_editor.isUtf8();
    const int tabWidth = std::max(1, m_editor.tabWidth());
    // Exactly one of the two limits is in force; the other stays at LONG_MAX.
    const long stopPosition = target < 0 ? -target - 1 : LONG_MAX;
    const long stopColumn = target < 0 ? LONG_MAX : target;
    while (p < stop) {
        // Plain ASCII without tabs takes a column a byte: skipped eight bytes at a time.
        const long room = std::min({long(stop - p), stopPosition - (position + long(p - base)),
                                    stopColumn - column});
        const unsigned char *const plainEnd = p + std::max(0L, room);
        const unsigned char *q = p;
        while (plainEnd - q >= 8 && isPlain8(q))
            q += 8;
        while (q < plainEnd && *q < 0x80 && *q != '\t')
            ++q;
        column += long(q - p);
        p = q;
        if (p >= stop)
            break;
        const Step step = stepAt(p, stop, utf8);
        const long next = nextColumn(step.code, column, tabWidth);
        // A character that would go past the target is not taken. A tab from column 6 with width 4
        // reaches 8, so a target of 7 stops at 6, the start of the character that holds column 7.
        if (position + (p - base) + step.bytes > stopPosition || next > stopColumn)
            break;
        p += step.bytes;
        column = next;
    }
    return {position + long(p - base), column};
}

QFont TLongLineView::textFont() const
{
    // The highlighter's font is the one the editor shows its text in; a font without a fixed
    // pitch gives way to the system's fixed-pitch one, so that columns line up.
    QFont font = m_editor.lexer() ? m_editor.lexer()->defaultFont() : m_editor.font();
    if (!QFontInfo(font).fixedPitch()) {
        const qreal size = font.pointSizeF();
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        if (size > 0)
            font.setPointSizeF(size);
    }
    return font;
}

TLongLineView::Geometry TLongLineView::geometry() const
{
    Geometry g;
    // One cell is the advance of '0' in the view's font, and at least one pixel.
    g.cell = std::max(1.0, QFontMetricsF(textFont()).horizontalAdvance(u'0'));
    g.lineHeight = std::max(1, int(m_editor.SendScintilla(Sci::SCI_TEXTHEIGHT, 0UL)));
    // The widths of margins 0 to 4 are summed, which gives where the text starts.
    for (int margin = 0; margin < kMargins; ++margin)
        g.margins += int(m_editor.SendScintilla(Sci::SCI_GETMARGINWIDTHN, margin));
    g.left = g.margins + double(m_editor.SendScintilla(Sci::SCI_GETMARGINLEFT));
    g.columns = std::max(1L, long((m_viewport->width() - g.left) / g.cell));
    // The first visible display line is converted into a document line.
    g.first = int(m_editor.SendScintilla(Sci::SCI_DOCLINEFROMVISIBLE,
                                         m_editor.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE)));
    return g;
}

const TLongLineView::LineMarks &TLongLineView::marks(int line)
{
    const long start = long(m_editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, line));
    const long end = long(m_editor.SendScintilla(Sci::SCI_GETLINEENDPOSITION, line));
    // Created empty on a line's first use. Cached marks are reused only while the line's start and
    // length are unchanged, so an edit on an earlier line that shifts this one also rebuilds them.
    LineMarks &marks = m_lines[line];
    if (marks.start == start && marks.length == end - start)
        return marks;
    marks = LineMarks();
    marks.start = start;
    marks.length = end - start;
    // The marks are (position, column) pairs: the first is at the line's start and column 0, and
    // each walk goes up to kMarkBytes bytes further, stopping on a character boundary. The last
    // mark is the line end, whose column is the line's width.
    std::pair<long, long> at{start, 0};
    marks.marks.push_back(at);
    while (at.first < end) {
        // The target -x - 1 asks walk to stop at position x rather than at a column.
        at = walk(at.first, at.second, end, -std::min(end, at.first + kMarkBytes) - 1);
        marks.marks.push_back(at);
    }
    marks.columns = marks.marks.back().second;
    return marks;
}

long TLongLineView::columnOf(long position)
{
    const int line = int(m_editor.SendScintilla(Sci::SCI_LINEFROMPOSITION, position));
    const LineMarks &lineMarks = marks(line);
    const auto &m = lineMarks.marks;
    // The last mark at or before the position is found, so the walk covers at most kMarkBytes
    // bytes.
    auto it = std::upper_bound(m.begin(), m.end(), position,
                               [](long p, const std::pair<long, long> &mark) { return p < mark.first; });
    const std::pair<long, long> from = it == m.begin() ? m.front() : *std::prev(it);
    return walk(from.first, from.second, lineMarks.start + lineMarks.length, -position - 1).second;
}

long TLongLineView::positionAt(int line, long column)
{
    const LineMarks &lineMarks = marks(line);
    const auto &m = lineMarks.marks;
    // The same search by column: the last mark whose column does not exceed the one wanted.
    auto it = std::upper_bound(m.begin(), m.end(), column,
                               [](long c, const std::pair<long, long> &mark) { return c < mark.second; });
    const std::pair<long, long> from = it == m.begin() ? m.front() : *std::prev(it);
    return walk(from.first, from.second, lineMarks.start + lineMarks.length, column).first;
}

long TLongLineView::lineColumns(int line)
{
    return marks(line).columns;
}

void TLongLineView::paint()
{
    QWidget *viewport = m_viewport;
    QPainter painter(viewport);
    const QRect area = viewport->rect();
    const QFont font = textFont();
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const Geometry g = geometry();
    const double cell = g.cell, left = g.left;
    const int lineHeight = g.lineHeight, margins = g.margins, first = g.first;
    const long visibleColumns = g.columns;
    const int lines = int(m_editor.SendScintilla(Sci::SCI_GETLINECOUNT));
    const long caret = long(m_editor.SendScintilla(Sci::SCI_GETCURRENTPOS));
    const long selectionStart = long(m_editor.SendScintilla(Sci::SCI_GETSELECTIONSTART));
    const long selectionEnd = long(m_editor.SendScintilla(Sci::SCI_GETSELECTIONEND));
    const int caretLine = int(m_editor.SendScintilla(Sci::SCI_LINEFROMPOSITION, caret));
    const QColor back = sciColor(m_editor.SendScintilla(Sci::SCI_STYLEGETBACK, Sci::STYLE_DEFAULT));
    const QColor fore = sciColor(m_editor.SendScintilla(Sci::SCI_STYLEGETFORE, Sci::STYLE_DEFAULT));
    const QColor selectedBack = m_editor.palette().color(QPalette::Highlight);
    const QColor selectedFore = m_editor.palette().color(QPalette::HighlightedText);
    const bool caretLineShown = m_editor.SendScintilla(Sci::SCI_GETCARETLINEVISIBLE) != 0;
    const QColor caretLineBack = sciColor(m_editor.SendScintilla(Sci::SCI_GETCARETLINEBACK));
    const bool utf8 = m_editor.isUtf8();
    const int tabWidth = std::max(1, m_editor.tabWidth());
    const long firstColumn = m_columns.value();
    // The baseline centres the font's height inside the editor's line height.
    const double ascent = metrics.ascent() + (lineHeight - metrics.height()) / 2;
    // Runs of plain characters are drawn at once where the font puts them column by column.
    const bool runsFit = std::abs(metrics.horizontalAdvance(QString(64, u'W')) - 64 * cell) < 0.5;

    painter.fillRect(area, back);
    long widest = 0;
    for (int row = 0; row * lineHeight < area.height(); ++row) {
        const int line = first + row;
        if (line >= lines)
            break;
        const int top = row * lineHeight;
        if (caretLineShown && line == caretLine)
            painter.fillRect(QRectF(left, top, area.width() - left, lineHeight), caretLineBack);
        // The widest line among those shown sets the scroll bar's range below.
        widest = std::max(widest, lineColumns(line));
        const long end = long(m_editor.SendScintilla(Sci::SCI_GETLINEENDPOSITION, line));
        // From the character that holds the first column shown to past the last one.
        const long from = positionAt(line, firstColumn);
        // The character holding the first column may start to its left (a tab, for example), so
        // drawing can begin under the margins, which are painted over afterwards.
        long column = columnOf(from);
        long position = from;
        const long bytes = end - position;
        const auto *p = bytes > 0 ? reinterpret_cast<const unsigned char *>(m_editor.SendScintilla(
                                        Sci::SCI_GETRANGEPOINTER,
                                        static_cast<unsigned long>(position), bytes))
                                  : nullptr;
        const unsigned char *const stop = p ? p + bytes : nullptr;
        QString run;
        long runColumn = column;
        bool runSelected = false;
        // Fills the selection background from runColumn to upTo, draws the text collected so far
        // at runColumn, then starts a new run at upTo.
        const auto flush = [&](long upTo) {
            if (upTo > runColumn && runSelected)
                painter.fillRect(QRectF(left + (runColumn - firstColumn) * cell, top,
                                        (upTo - runColumn) * cell, lineHeight),
                                 selectedBack);
            if (!run.isEmpty()) {
                painter.setPen(runSelected ? selectedFore : fore);
                painter.drawText(QPointF(left + (runColumn - firstColumn) * cell, top + ascent), run);
            }
            run.clear();
            runColumn = upTo;
        };
        // Stops one column past the last visible one, so a partly visible character is still
        // drawn.
        while (p && p < stop && column < firstColumn + visibleColumns + 1) {
            const Step step = stepAt(p, stop, utf8);
            const long next = nextColumn(step.code, column, tabWidth);
            const bool selected = position >= selectionStart && position < selectionEnd;
            // A character that may not take exactly one column's width in a run stands alone,
            // in its own column.
            const bool alone = step.code == U'\t' || step.code < 0x20 || step.code >= 0x7F
                               || !runsFit;
            // A run breaks at each edge of the selection and around every character that stands
            // alone.
            if (selected != runSelected || alone) {
                flush(column);
                runSelected = selected;
            }
            // A tab draws nothing; through flush(next) it still shows as selection background
            // across its columns.
            if (step.code != U'\t')
                run += glyph(step.code);
            if (alone)
                flush(next);
            column = next;
            position += step.bytes;
            p += step.bytes;
        }
        flush(column);
        // A selection that goes on past the line's end marks its end.
        if (selectionStart <= end && selectionEnd > end && position == end)
            painter.fillRect(QRectF(left + (column - firstColumn) * cell, top, cell, lineHeight),
                             selectedBack);
        // The caret shows only while the editor has focus, which is why focus changes repaint the
        // viewport.
        if (line == caretLine && m_editor.hasFocus()) {
            const double x = left + (columnOf(caret) - firstColumn) * cell;
            const int width = std::max(1, int(m_editor.SendScintilla(Sci::SCI_GETCARETWIDTH)));
            painter.fillRect(QRectF(x, top, width, lineHeight),
                             sciColor(m_editor.SendScintilla(Sci::SCI_GETCARETFORE)));
        }
    }
    // The margins over whatever text reached under them, with the line numbers.
    painter.fillRect(QRectF(0, 0, left, area.height()), back);
    if (margins > 0) {
        const int numbersWidth = int(m_editor.SendScintilla(Sci::SCI_GETMARGINWIDTHN, 0UL));
        painter.fillRect(QRect(0, 0, margins, area.height()),
                         sciColor(m_editor.SendScintilla(Sci::SCI_STYLEGETBACK,
                                                         Sci::STYLE_LINENUMBER)));
        if (m_editor.SendScintilla(Sci::SCI_GETMARGINTYPEN, 0UL) == Sci::SC_MARGIN_NUMBER) {
            painter.setPen(sciColor(m_editor.SendScintilla(Sci::SCI_STYLEGETFORE,
                                                           Sci::STYLE_LINENUMBER)));
            // Numbers are right-aligned, half a cell inside margin 0.
            for (int row = 0; row * lineHeight < area.height() && first + row < lines; ++row)
                painter.drawText(QRectF(0, row * lineHeight, numbersWidth - cell / 2, lineHeight),
                                 Qt::AlignRight | Qt::AlignVCenter,
                                 QString::number(first + row + 1));
        }
    }
    // The scroll bar reaches the end of the widest line shown and of the caret's.
    widest = std::max(widest, columnOf(caret));
    m_columns.setPageStep(int(std::min<long>(INT_MAX, visibleColumns)));
    m_columns.setSingleStep(1);
    // The maximum is widest - visible + 1, but never below the current value, so that setting it
    // does not move the view. A widest line of 500 columns with 80 visible gives 421.
    m_columns.setMaximum(int(std::clamp<long>(widest - visibleColumns + 1,
                                              std::max(0, m_columns.value()), INT_MAX)));
}

void TLongLineView::moveCaret(long position, bool extend)
{
    // Extending moves only the caret and keeps the anchor; otherwise the selection collapses onto
    // the position.
    if (extend)
        m_editor.SendScintilla(Sci::SCI_SETCURRENTPOS, static_cast<unsigned long>(position));
    else
        m_editor.SendScintilla(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(position));
    // The editor tells of the move itself (selectionChanged), which the view passes on.
    showCaret();
}

void TLongLineView::showCaret()
{
    const long caret = long(m_editor.SendScintilla(Sci::SCI_GETCURRENTPOS));
    const int line = int(m_editor.SendScintilla(Sci::SCI_LINEFROMPOSITION, caret));
    const int first = int(m_editor.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE));
    const int onScreen = std::max(1, int(m_editor.SendScintilla(Sci::SCI_LINESONSCREEN)));
    // Lines scroll just far enough to put the caret's line on screen.
    if (line < first)
        m_editor.SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, line);
    else if (line >= first + onScreen)
        m_editor.SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, line - onScreen + 1);
    // A column to spare at the right, where a caret at the line's end stands.
    const long visible = std::max(1L, geometry().columns - 1);
    const long column = columnOf(caret);
    long firstColumn = m_columns.value();
    // A jump leaves context: with 80 columns visible, 79 usable, a caret at column 1000 past the
    // right edge puts the first column at 1000 - 59 = 941. To the left it leaves about a quarter
    // of the view, never going below 0.
    if (column < firstColumn)
        firstColumn = std::max(0L, column - visible / 4);
    else if (column >= firstColumn + visible)
        firstColumn = column - visible * 3 / 4;
    if (firstColumn != m_columns.value()) {
        // The maximum is raised first, because setValue clamps to it.
        if (firstColumn > m_columns.maximum())
            m_columns.setMaximum(int(std::min<long>(INT_MAX, firstColumn)));
        m_columns.setValue(int(std::min<long>(INT_MAX, firstColumn)));
    }
    m_viewport->update();
}

long TLongLineView::positionAtPoint(QPointF point)
{
    const Geometry g = geometry();
    const int lines = int(m_editor.SendScintilla(Sci::SCI_GETLINECOUNT));
    // The row comes from y and is clamped into the document's lines, so a click below the last
    // line lands on that line.
    const int line = std::clamp(g.first + int(std::max(0.0, point.y()) / g.lineHeight), 0, lines - 1);
    // Rounding to the nearest cell edge puts a click on the right half of a character after that
    // character.
    const long column = m_columns.value() + std::max(0L, long(std::lround((point.x() - g.left) / g.cell)));
    return positionAt(line, column);
}

bool TLongLineView::mouse(QMouseEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Every press takes the focus and is consumed; only the left button moves the caret, and
        // Shift extends the selection.
        m_editor.setFocus(Qt::MouseFocusReason);
        if (event->button() == Qt::LeftButton) {
            m_wantedColumn = -1;
            m_dragging = true;
            moveCaret(positionAtPoint(event->position()),
                      event->modifiers() & Qt::ShiftModifier);
        }
        return true;
    case QEvent::MouseButtonDblClick:
        if (event->button() == Qt::LeftButton) {
            // The word under the pointer.
            const long at = positionAtPoint(event->position());
            // The bounds use word characters only, so a double click on punctuation selects
            // nothing wider.
            const long start = long(m_editor.SendScintilla(
                Sci::SCI_WORDSTARTPOSITION, static_cast<unsigned long>(at), 1L));
            const long end = long(m_editor.SendScintilla(
                Sci::SCI_WORDENDPOSITION, static_cast<unsigned long>(at), 1L));
            m_editor.SendScintilla(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(start));
            // The anchor is set at the word's start, then the caret extends to its end.
            moveCaret(end, true);
        }
        return true;
    case QEvent::MouseMove:
        if (m_dragging && (event->buttons() & Qt::LeftButton))
            moveCaret(positionAtPoint(event->position()), true);
        return true;
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        return true;
    default:
        return false;
    }
}

void TLongLineView::refuseEdit()
{
    // The note above the text says why; the beep tells that the key did nothing.
    m_note.show();
    QApplication::beep();
    emit editRefused();
}

bool TLongLineView::key(QKeyEvent *event)
{
    // The keypad flag is dropped so that number-pad arrows act like the others.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;
    // Select all and copy are the editor's own: they need no layout.
    if (event->matches(QKeySequence::SelectAll) || event->matches(QKeySequence::Copy))
        return false;
    const long caret = long(m_editor.SendScintilla(Sci::SCI_GETCURRENTPOS));
    const long anchor = long(m_editor.SendScintilla(Sci::SCI_GETANCHOR));
    const int line = int(m_editor.SendScintilla(Sci::SCI_LINEFROMPOSITION, caret));
    const int lines = int(m_editor.SendScintilla(Sci::SCI_GETLINECOUNT));
    // The column that Up and Down aim for is kept across moves: going from column 120 through a
    // 10-column line and on to a long line returns to column 120. It is set again after the move
    // so the next vertical key still finds it.
    const auto vertical = [&](int to) {
        if (m_wantedColumn < 0)
            m_wantedColumn = columnOf(caret);
        const long wanted = m_wantedColumn;
        moveCaret(positionAt(std::clamp(to, 0, lines - 1), wanted), shift);
        m_wantedColumn = wanted;
    };
    const auto horizontal = [&](long to) {
        m_wantedColumn = -1;
        moveCaret(to, shift);
    };
    // A page is one line less than the screen holds, and at least one.
    const int page = std::max(1, int(m_editor.SendScintilla(Sci::SCI_LINESONSCREEN)) - 1);
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const bool back = event->key() == Qt::Key_Left;
        // Without Shift or Ctrl, a selection collapses onto its left or right side instead of
        // moving.
        if (!shift && !ctrl && caret != anchor) {
            // A selection collapses onto its side.
            horizontal(back ? std::min(caret, anchor) : std::max(caret, anchor));
            return true;
        }
        const long next = long(m_editor.SendScintilla(
            back ? Sci::SCI_POSITIONBEFORE : Sci::SCI_POSITIONAFTER, static_cast<unsigned long>(caret)));
        // With Ctrl, the caret goes from the next position to a word edge, counting any character
        // class as a word.
        horizontal(!ctrl ? next
                         : long(m_editor.SendScintilla(back ? Sci::SCI_WORDSTARTPOSITION
                                                            : Sci::SCI_WORDENDPOSITION,
                                                       static_cast<unsigned long>(next), 0L)));
        return true;
    }
    case Qt::Key_Home:
        horizontal(ctrl ? 0L : long(m_editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, line)));
        return true;
    case Qt::Key_End:
        horizontal(ctrl ? long(m_editor.SendScintilla(Sci::SCI_GETLENGTH))
                        : long(m_editor.SendScintilla(Sci::SCI_GETLINEENDPOSITION, line)));
        return true;
    case Qt::Key_Up:
        // Ctrl+Up and Ctrl+Down scroll by one line and leave the caret where it is.
        if (ctrl)
            m_editor.SendScintilla(Sci::SCI_LINESCROLL, 0UL, -1L);
        else
            vertical(line - 1);
        return true;
    case Qt::Key_Down:
        if (ctrl)
            m_editor.SendScintilla(Sci::SCI_LINESCROLL, 0UL, 1L);
        else
            vertical(line + 1);
        return true;
    case Qt::Key_PageUp:
        // A page key scrolls the view and moves the caret by the same number of lines.
        m_editor.SendScintilla(Sci::SCI_LINESCROLL, 0UL, long(-page));
        vertical(line - page);
        return true;
    case Qt::Key_PageDown:
        m_editor.SendScintilla(Sci::SCI_LINESCROLL, 0UL, long(page));
        vertical(line + page);
        return true;
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    // Modifier keys and Escape are consumed and do nothing.
    case Qt::Key_Escape:
        return true;
    default:
        break;
    }
    // Whatever else would change the text; other keys do nothing here.
    const bool typing = !event->text().isEmpty() && !(ctrl && !alt) && event->text().at(0).isPrint();
    if (typing || event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut)
        || event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)
        || event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete
        || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
        || event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
        refuseEdit();
    // Every key is consumed, so the editor never edits or lays out text on its own while the view
    // is active.
    return true;
}

bool TLongLineView::eventFilter(QObject *watched, QEvent *event)
{
    // While inactive, every event passes to its target unchanged.
    if (!m_active || !m_viewport)
        return false;
    if (watched == m_viewport) {
        switch (event->type()) {
        case QEvent::Paint:
            paint();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            return mouse(static_cast<QMouseEvent *>(event));
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            // A drop would have the editor place it by its own layout of the line.
            event->ignore();
            return true;
        case QEvent::Wheel: {
            auto *wheel = static_cast<QWheelEvent *>(event);
            const QPoint delta = wheel->angleDelta();
            // The editor's zoom would leave the view's font as it is.
            if (wheel->modifiers() & Qt::ControlModifier)
                return true;
            // The sideways amount comes from the x delta, or from the y delta with Shift; a plain
            // vertical wheel returns false so the editor scrolls lines itself.
            const int sideways = delta.x() != 0 ? delta.x()
                                 : (wheel->modifiers() & Qt::ShiftModifier) ? delta.y()
                                                                            : 0;
            if (sideways == 0)
                return false;
            // One notch of 120 units moves three single steps: a delta of -240 moves six columns
            // to the right. Deltas under 120 move nothing.
            m_columns.setValue(m_columns.value() - sideways / 120 * 3 * m_columns.singleStep());
            return true;
        }
        default:
            return false;
        }
    }
    if (watched == &m_editor) {
        switch (event->type()) {
        case QEvent::KeyPress:
            return key(static_cast<QKeyEvent *>(event));
        case QEvent::InputMethod:
            // Text that an input method commits is refused; preedit updates are consumed without
            // effect.
            if (!static_cast<QInputMethodEvent *>(event)->commitString().isEmpty())
                refuseEdit();
            return true;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // Repaints to show or hide the caret; the event still goes on to the editor.
            m_viewport->update();
            return false;
        default:
            return false;
        }
    }
    return false;
}
