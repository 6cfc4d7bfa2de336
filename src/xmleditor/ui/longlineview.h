#pragma once
// TLongLineView: shows a source editor's text while it holds a very long line (a document
// saved on one line). The editor lays out a whole line each time it paints it or brings its
// caret into view, which takes seconds for a line of some megabytes; this view paints the
// editor's viewport itself instead, only the part of each line that shows, in the editor's
// fixed-pitch font, and scrolls horizontally by columns with a scroll bar of its own. The
// editor keeps the text, the caret and the selection: copy, select all, find and go to work
// on it as ever. Typing is refused while the view is on: a note above the text says why.
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <map>
#include <vector>

class QLabel;
class QScrollBar;
class QsciScintilla;

class TLongLineView : public QObject {
    Q_OBJECT
public:
    // Lines at least this many bytes long are shown through the view.
    static constexpr long kLongLine = 512 * 1024;

    // The scroll bar and the note are the owner's widgets, placed below and above the
    // editor; the view shows and hides them.
    TLongLineView(QsciScintilla &editor, QScrollBar &columns, QLabel &note, QObject *parent);

    // Looks for a long line in the editor's text and switches the view on or off: the owner
    // calls it after it has filled the editor. From then on an edit that leaves no long line
    // or makes one switches the view too.
    void fit();
    bool active() const { return m_active; }
    // The first column shown.
    int firstColumn() const;

    // The column a document position stands in on its line, tabs counted to their stops.
    long columnOf(long position);
    // The document position at a column of a line (the line's end beyond its last column).
    long positionAt(int line, long column);

signals:
    // The view moved the caret or followed a command that did.
    void caretMoved();
    // A key that would change the text was refused.
    void editRefused();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct LineMarks {
        long start = -1;
        long length = -1;
        long columns = 0;
        // (position, column) pairs every few kilobytes, from the line's start.
        std::vector<std::pair<long, long>> marks;
    };

    // Where the view draws: the width of a column, the height of a line, the margins'
    // width and where the text starts, the columns that fit, the first line shown.
    struct Geometry {
        double cell = 1;
        int lineHeight = 1;
        int margins = 0;
        double left = 0;
        long columns = 1;
        int first = 0;
    };

    // Whether the editor's text holds a line of kLongLine bytes or more.
    bool hasLongLine() const;
    QFont textFont() const;
    Geometry geometry() const;
    void setActive(bool on);
    const LineMarks &marks(int line);
    // From a position and its column to the character that holds `column` (or the line's
    // end): the position and its column.
    std::pair<long, long> walk(long position, long column, long end, long target);
    long lineColumns(int line);
    void paint();
    bool key(class QKeyEvent *event);
    bool mouse(class QMouseEvent *event);
    long positionAtPoint(QPointF point);
    void moveCaret(long position, bool extend);
    void showCaret();
    void refuseEdit();

    QsciScintilla &m_editor;
    // The editor's viewport, kept from the start: events reach the filter while the editor is
    // being destroyed, when it can no longer be asked for it.
    const QPointer<QWidget> m_viewport;
    QScrollBar &m_columns;
    QLabel &m_note;
    bool m_active = false;
    bool m_dragging = false;
    // The owner has fitted the view to its text: edits switch it from then on.
    bool m_fitted = false;
    // A check whether the text still (or now) has a long line waits for the edit to end.
    bool m_refitPending = false;
    // The column the caret keeps when it moves up and down, -1 when it follows the caret.
    long m_wantedColumn = -1;
    std::map<int, LineMarks> m_lines;
};
