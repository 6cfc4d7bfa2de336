#pragma once
// TSynPlugin: the workspace's hold on its style-sheet editor. It draws the two gutter
// columns (breakable lines and breakpoints on the left, the current and the error line on
// the right) and the white-on-red lines of breakpoints from the line states it is asked
// for, and reports the lines the user inserts and deletes.
#include <QObject>

#include <functional>

class QsciScintilla;

class TSynPlugin : public QObject {
    Q_OBJECT
public:
    // The line state of a 1-based line, in the breakpoint or the execution column.
    using LineStateFn = std::function<int(int line, bool executionColumn)>;

    TSynPlugin(QsciScintilla &editor, LineStateFn lineState);

    // The gutter marks and line colours drawn again from the line states, as soon as the
    // editor has finished what it is doing.
    void Repaint();
    void RepaintNow();
    // While suppressed (text set from code), inserted and deleted lines are not reported.
    void setSuppressed(bool suppressed) { m_suppressed = suppressed; }

    // The gutter columns, as margins of the editor.
    static constexpr int BreakpointMargin = 1;
    static constexpr int ExecutionMargin = 2;
    // The picture a line shows in a column (-1 for none), as the last Repaint drew it.
    int MarkOf(int line, bool executionColumn) const;
    bool IsRedLine(int line) const;

signals:
    void linesInserted(int firstLine, int count);
    void linesDeleted(int firstLine, int count);
    void gutterClicked(int line);

private:
    void modified(int position, int modificationType, int linesAdded);
    void updateCaretLine();

    QsciScintilla &m_editor;
    LineStateFn m_lineState;
    bool m_suppressed = false;
    bool m_repaintPending = false;
    bool m_caretLineHidden = false; // hidden here, on a red line
};
