/*
 * Binds a QScintilla editor to the debugger's line states. It defines one marker per gutter
 * picture, plus a red background marker and a white text indicator. Markers 0 to 3 go to the
 * breakpoint margin and markers 4 and 5 to the execution margin, and every line is redrawn from
 * the lineState callback when asked. Repaint merges requests into one queued RepaintNow, while
 * MarkOf and IsRedLine read back what was drawn. Line-count changes become 1-based linesInserted
 * and linesDeleted unless suppressed.
 */
#include "debugger/ui/synplugin.h"

#include "debugger/ui/commonworkspacedata.h"

#include <Qsci/qsciscintilla.h>

namespace {
using Sci = QsciScintillaBase;

// Markers: one per picture of each column, and the red line background.
constexpr int kBreakpointPictures[] = {PicBreakable, PicBreakpoint, PicBreakpointNotBreakable,
                                       PicBreakpointStale};
constexpr int kExecutionPictures[] = {PicCurrentLine, PicErrorLine};
// The execution markers follow the four breakpoint markers, so marker 4 shows PicCurrentLine and
// marker 5 shows PicErrorLine.
constexpr int kExecutionFirstMarker = 4;
constexpr int kRedLineMarker = 6;
constexpr int kWhiteTextIndicator = 8;

// Maps a picture to its marker number by its place in the column's table, or to -1. Example:
// PicBreakpoint in the breakpoint column is marker 1; PicErrorLine in the execution column is
// marker 5.
int markerOf(int picture, bool executionColumn)
{
    if (executionColumn) {
        for (int i = 0; i < 2; ++i)
            if (kExecutionPictures[i] == picture)
                return kExecutionFirstMarker + i;
        return -1;
    }
    for (int i = 0; i < 4; ++i)
        if (kBreakpointPictures[i] == picture)
            return i;
    return -1;
}
} // namespace

TSynPlugin::TSynPlugin(QsciScintilla &editor, LineStateFn lineState)
    : QObject(&editor), m_editor(editor), m_lineState(std::move(lineState))
{
    const auto &pics = TCommonWorkSpaceData::instance().EditorPics;
    for (int i = 0; i < 4; ++i)
        m_editor.markerDefine(pics[kBreakpointPictures[i]], i);
    for (int i = 0; i < 2; ++i)
        m_editor.markerDefine(pics[kExecutionPictures[i]], kExecutionFirstMarker + i);
    m_editor.markerDefine(QsciScintilla::Background, kRedLineMarker);
    m_editor.setMarkerBackgroundColor(QColor(0xff, 0, 0), kRedLineMarker);
    m_editor.indicatorDefine(QsciScintilla::TextColorIndicator, kWhiteTextIndicator);
    m_editor.setIndicatorForegroundColor(Qt::white, kWhiteTextIndicator);

    m_editor.setMarginMarkerMask(0, 0);
    for (int margin : {BreakpointMargin, ExecutionMargin}) {
        m_editor.setMarginType(margin, QsciScintilla::SymbolMargin);
        m_editor.setMarginWidth(margin, 14);
        m_editor.setMarginSensitivity(margin, true);
    }
    // 0x0f lets margin 1 show markers 0 to 3 and 0x30 lets margin 2 show markers 4 and 5, so each
    // column shows only its own pictures. Marker 6 is in neither mask.
    m_editor.setMarginMarkerMask(BreakpointMargin, 0x0f);
    m_editor.setMarginMarkerMask(ExecutionMargin, 0x30);
    connect(&m_editor, &QsciScintilla::marginClicked, this,
            [this](int, int line, Qt::KeyboardModifiers) { emit gutterClicked(line + 1); });
    connect(&m_editor, &QsciScintilla::cursorPositionChanged, this,
            [this] { updateCaretLine(); });
    connect(&m_editor, &Sci::SCN_MODIFIED, this,
            [this](int position, int type, const char *, int, int linesAdded, int, int, int,
                   int, int) { modified(position, type, linesAdded); });
}

void TSynPlugin::modified(int position, int type, int linesAdded)
{
    if (m_suppressed || linesAdded == 0
        || !(type & (Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT)))
        return;
    const int line = int(m_editor.SendScintilla(Sci::SCI_LINEFROMPOSITION, position));
    const int lineStart = int(m_editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, line));
    // Text that starts inside a line leaves that line in place: the lines after it move.
    const int first = line + (position > lineStart ? 2 : 1);
    if (linesAdded > 0)
        emit linesInserted(first, linesAdded);
    else
        emit linesDeleted(first, -linesAdded);
}

void TSynPlugin::Repaint()
{
    // Drawn once the editor is done with the change at hand (marks are part of the
    // document, which must not change inside its own notifications), once for all the
    // requests made meanwhile.
    {
        // Requests made before the queued call runs only find the flag already set. It is cleared
        // before RepaintNow, so a request made during the repaint queues another one.
        if (!m_repaintPending) {
            m_repaintPending = true;
            QMetaObject::invokeMethod(this, [this] {
                m_repaintPending = false;
                RepaintNow();
            }, Qt::QueuedConnection);
        }
    }
}

void TSynPlugin::RepaintNow()
{
    // Every marker and the whole white-text range are cleared first, so lines whose state went
    // back to nothing lose their marks.
    m_editor.markerDeleteAll();
    const int lines = m_editor.lines();
    m_editor.SendScintilla(Sci::SCI_SETINDICATORCURRENT, kWhiteTextIndicator);
    m_editor.SendScintilla(Sci::SCI_INDICATORCLEARRANGE, 0,
                           m_editor.SendScintilla(Sci::SCI_GETLENGTH));
    for (int l = 1; l <= lines; ++l) {
        const int state = m_lineState(l, false);
        if (const int m = markerOf(LineStatePicture(state), false); m >= 0)
            m_editor.markerAdd(l - 1, m);
        if (const int m = markerOf(LineStatePicture(m_lineState(l, true)), true); m >= 0)
            m_editor.markerAdd(l - 1, m);
        // Breakpoint-column states 3, 4 and 6 get the red background marker, and white text from
        // the line start to its end, not counting the line break.
        if (state == 3 || state == 4 || state == 6) {
            m_editor.markerAdd(l - 1, kRedLineMarker);
            const long start = m_editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, l - 1);
            const long end = m_editor.SendScintilla(Sci::SCI_GETLINEENDPOSITION, l - 1);
            m_editor.SendScintilla(Sci::SCI_SETINDICATORCURRENT, kWhiteTextIndicator);
            m_editor.SendScintilla(Sci::SCI_INDICATORFILLRANGE, start, end - start);
        }
    }
    // A red line may now lie under the caret, or may no longer.
    updateCaretLine();
}

// The caret line's colour is drawn over line backgrounds: on a red line it would leave
// the white text unreadable, so the caret line is hidden while the caret is on one.
void TSynPlugin::updateCaretLine()
{
    int line = 0;
    int index = 0;
    m_editor.getCursorPosition(&line, &index);
    const bool red = IsRedLine(line + 1);
    // The caret line is hidden only if it was showing, and m_caretLineHidden remembers that.
    // Leaving a red line therefore restores visibility only when this code took it away.
    if (red && !m_caretLineHidden && m_editor.SendScintilla(Sci::SCI_GETCARETLINEVISIBLE)) {
        m_editor.setCaretLineVisible(false);
        m_caretLineHidden = true;
    } else if (!red && m_caretLineHidden) {
        m_editor.setCaretLineVisible(true);
        m_caretLineHidden = false;
    }
}

int TSynPlugin::MarkOf(int line, bool executionColumn) const
{
    // Reads the markers RepaintNow left, lowest number first, and maps the first one in the asked
    // column back to its picture.
    const unsigned mask = m_editor.markersAtLine(line - 1);
    for (int m = 0; m < 6; ++m)
        if (mask & (1u << m)) {
            const bool exec = m >= kExecutionFirstMarker;
            if (exec == executionColumn)
                return exec ? kExecutionPictures[m - kExecutionFirstMarker] : kBreakpointPictures[m];
        }
    return -1;
}

bool TSynPlugin::IsRedLine(int line) const
{
    return m_editor.markersAtLine(line - 1) & (1u << kRedLineMarker);
}
