/*
 * Prints a QScintilla editor's text on a high-resolution printer through Scintilla's range
 * formatting, applying margins, a gutter, mirrored pages and framed headers and footers from the
 * settings. The text prints from the editor itself, or from a plain copy in the body font.
 * TEditorPrintState puts back the margin and colour mode that applyPrintState changes. printRange
 * first counts the pages, so header and footer macros can show the page count, and then draws the
 * requested pages and copies. For each page, formatPage measures or draws the header and footer
 * and shrinks the page rectangle to the text area. TPrintLayout lays the text out on a caller's
 * paint device a few pages per call, and its Scope points the engine's measurements at that device
 * while it works.
 */
#include "printengine.h"

#include <Qsci/qsciscintilla.h>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <memory>

namespace {
// Restores an editor's print-related settings after a print.
struct TEditorPrintState {
    // Captures margin 0's type and width and the print colour mode, so the destructor can put them
    // back when the print or layout ends, early returns included.
    explicit TEditorPrintState(QsciScintilla *editor)
        : editor(editor),
          marginType(editor->marginType(0)),
          marginWidth(editor->marginWidth(0)),
          colourMode(editor->SendScintilla(QsciScintillaBase::SCI_GETPRINTCOLOURMODE))
    {
    }
    ~TEditorPrintState()
    {
        editor->setMarginType(0, marginType);
        editor->setMarginWidth(0, marginWidth);
        editor->SendScintilla(QsciScintillaBase::SCI_SETPRINTCOLOURMODE, colourMode);
    }
    QsciScintilla *editor;
    QsciScintilla::MarginType marginType;
    int marginWidth;
    long colourMode;
};

// Counts the decimal digits of a non-negative number: 0 to 9 give 1, and 1234 gives 4.
int digits(int n)
{
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}
} // namespace

TPrintEngine::TPrintEngine() : QsciPrinter(QPrinter::HighResolution)
{
    // Margins are measured from the paper's edges.
    setFullPage(true);
    setCopyCount(1);
}

bool TPrintEngine::print(QsciScintilla *editor)
{
    // Set before anything runs, so a null editor returns false with this reason. printRange sets
    // its own reason again.
    m_failure = QStringLiteral("There is nothing to print.");
    return editor && run(editor);
}

QsciScintilla *TPrintEngine::printedEditor(QsciScintilla *editor,
                                           std::unique_ptr<QsciScintilla> &plain)
{
    // Without syntax print the text prints from a plain copy in the body font.
    if (settings.syntaxPrint)
        return editor;
    // The copy is kept in plain, which the caller owns, so it lives as long as the caller's print
    // or layout. It has no lexer, so it prints in the one body font without syntax colouring.
    plain = std::make_unique<QsciScintilla>();
    plain->setUtf8(editor->isUtf8());
    plain->setFont(deviceFont(settings.bodyFont));
    plain->setTabWidth(settings.tabWidth);
    plain->setText(editor->text());
    return plain.get();
}

void TPrintEngine::applyPrintState(QsciScintilla *printed)
{
    // Scintilla prints the line-number margin only, when it has a width.
    if (settings.lineNumbers) {
        printed->setMarginType(0, QsciScintilla::NumberMargin);
        // The margin is sized to a string of nines one digit longer than the line count. Example:
        // 250 lines have 3 digits, so the margin fits "9999".
        printed->setMarginWidth(0, QString(digits(printed->lines()) + 1, QLatin1Char('9')));
    } else {
        printed->setMarginWidth(0, 0);
    }
    printed->SendScintilla(QsciScintillaBase::SCI_SETPRINTCOLOURMODE,
                           settings.useColors ? QsciScintillaBase::SC_PRINT_COLOURONWHITE
                                              : QsciScintillaBase::SC_PRINT_BLACKONWHITE);
    // The wrap mode is kept on the printer and also sent to Scintilla, together with the
    // magnification. The page code below calls SCI_FORMATRANGE directly, so Scintilla itself must
    // hold these settings.
    setWrapMode(settings.wrapLines ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
    printed->SendScintilla(QsciScintillaBase::SCI_SETPRINTMAGNIFICATION, magnification());
    printed->SendScintilla(QsciScintillaBase::SCI_SETPRINTWRAPMODE, wrapMode());
}

bool TPrintEngine::run(QsciScintilla *editor)
{
    std::unique_ptr<QsciScintilla> plain;
    QsciScintilla *printed = printedEditor(editor, plain);
    // The editor's settings are captured after the copy is made and before applyPrintState changes
    // them. Because restore is declared after plain, it is destroyed first, while the copy still
    // exists.
    TEditorPrintState restore(printed);
    applyPrintState(printed);
    return printRange(printed) != 0;
}

int TPrintEngine::printRange(QsciScintillaBase *qsb, int from, int to)
{
    if (!qsb)
        return false;
    long end = qsb->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const long start =
        from > 0 ? qsb->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, from) : 0;
    if (to >= 0)
        end = std::min(end, qsb->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, to + 1));
    m_failure = QStringLiteral("There is nothing to print.");
    // An empty document, or a from that lies past to, fails with the nothing-to-print reason.
    if (start >= end)
        return false;
    // A PDF printer without a file name (what a system without printers gives) has nowhere
    // to print; beginning a job on it would fail and leave it refusing every later setting,
    // a file name included, until the program ends.
    if (outputFormat() == QPrinter::PdfFormat && outputFileName().isEmpty()) {
        m_failure = QStringLiteral("No printer is available: choose a printer or a file to "
                                   "print to.");
        return false;
    }
    QPainter painter;
    if (!painter.begin(this)) {
        m_failure = outputFormat() == QPrinter::PdfFormat
            ? QStringLiteral("The file \"%1\" could not be written.").arg(outputFileName())
            : QStringLiteral("The printer \"%1\" could not be started.").arg(printerName());
        return false;
    }
    // A valid clock fixes the time that the header and footer macros show.
    m_printTime = clock.isValid() ? clock : QDateTime::currentDateTime();
    // First the page count, for "$PAGECOUNT$"; then the pages asked for are drawn.
    m_pageCount = countPages(qsb, painter, start, end);
    // When the printer makes copies itself, one pass is drawn. Otherwise every copy is drawn in
    // full, and at least one is drawn even if copyCount is below 1.
    const int copies = supportsMultipleCopies() ? 1 : std::max(1, copyCount());
    // The first rendered page uses the page that QPainter::begin opened. Every later rendered
    // page, across copies too, asks the printer for a new page first.
    bool needNewPage = false;
    for (int copy = 0; copy < copies; ++copy) {
        long pos = start;
        // Pages before fromPage are still formatted, without drawing, to find where the first
        // wanted page starts, and the loop stops after toPage. Zero in either means no bound.
        // Example: fromPage 3 and toPage 4 measure pages 1 and 2, draw pages 3 and 4, then stop.
        for (int page = 1; pos < end; ++page) {
            if (toPage() > 0 && page > toPage())
                break;
            const bool render = fromPage() == 0 || page >= fromPage();
            if (render) {
                if (needNewPage && !newPage()) {
                    m_failure = QStringLiteral("The printer stopped before the last page.");
                    return false;
                }
                needNewPage = true;
            }
            // formatPage shrinks area to this page's text rectangle. It draws the header and
            // footer only when render is set.
            QRect area(0, 0, width(), height());
            formatPage(painter, render, area, page);
            const long next =
                qsb->SendScintilla(QsciScintillaBase::SCI_FORMATRANGE, render, &painter, area,
                                   pos, end);
            // Scintilla returns the first position it did not print. A return with no progress
            // means nothing more fits, so the loop stops instead of producing empty pages forever.
            if (next <= pos)
                break;
            pos = next;
        }
    }
    return true;
}

int TPrintEngine::countPages(QsciScintillaBase *qsb, QPainter &painter, long start, long end)
{
    // Wrapped lines take different printed heights, so those pages are counted one by one without
    // drawing.
    if (wrapMode() != QsciScintilla::WrapNone)
        return layoutPages(qsb, painter, start, end, false);
    // Unwrapped, every text line takes one printed line of the same height, and every page
    // has the same text height: the first page tells how many lines each page holds.
    qsb->SendScintilla(QsciScintillaBase::SCI_SETPRINTMAGNIFICATION, magnification());
    qsb->SendScintilla(QsciScintillaBase::SCI_SETPRINTWRAPMODE, wrapMode());
    QRect area(0, 0, width(), height());
    formatPage(painter, false, area, 1);
    const long next = qsb->SendScintilla(QsciScintillaBase::SCI_FORMATRANGE, false, &painter,
                                         area, start, end);
    if (next >= end)
        return 1;
    const long first = qsb->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, start);
    const long perPage = qsb->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, next) - first;
    // A first page that holds no whole line falls back to page-by-page counting.
    if (perPage <= 0)
        return layoutPages(qsb, painter, start, end, false);
    const long lines = qsb->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, end - 1) - first + 1;
    return int((lines + perPage - 1) / perPage);
}

int TPrintEngine::layoutPages(QsciScintillaBase *qsb, QPainter &painter, long start, long end,
                              bool drawing)
{
    // Each page is formatted from the previous page's end position, until the range is used up or
    // Scintilla makes no progress. The loop counts pages one by one as it goes.
    qsb->SendScintilla(QsciScintillaBase::SCI_SETPRINTMAGNIFICATION, magnification());
    qsb->SendScintilla(QsciScintillaBase::SCI_SETPRINTWRAPMODE, wrapMode());
    int pages = 0;
    for (long pos = start; pos < end;) {
        ++pages;
        QRect area(0, 0, width(), height());
        formatPage(painter, drawing, area, pages);
        const long next = qsb->SendScintilla(QsciScintillaBase::SCI_FORMATRANGE, drawing,
                                             &painter, area, pos, end);
        if (next <= pos)
            break;
        pos = next;
    }
    return pages;
}

QPaintDevice *TPrintEngine::device() const
{
    // While a TPrintLayout::Scope is active, measurements go to the layout's device. Otherwise
    // they go to the printer itself.
    return m_device ? m_device : const_cast<TPrintEngine *>(this);
}

int TPrintEngine::toDevice(double mm) const
{
    // Converts millimetres to device pixels at the device's vertical resolution. Example: 10 mm at
    // 600 dpi gives round(236.2) = 236.
    return qRound(mm / 25.4 * (m_device ? m_device->logicalDpiY() : resolution()));
}

QFont TPrintEngine::deviceFont(const QFont &font) const
{
    // A size in screen pixels becomes the same size in points on the printer.
    QFont result(font);
    // Example: a 16-pixel font becomes a 12-point font. Fonts already sized in points are kept as
    // they are.
    if (font.pixelSize() > 0)
        result.setPointSizeF(font.pixelSize() * 72.0 / 96.0);
    return result;
}

QList<int> TPrintEngine::lineHeights(const THeaderFooter &part) const
{
    // Items number their lines from 1, and the part has as many lines as its highest number. A
    // line with no items still takes the default font's height, and items numbered 0 or below are
    // ignored.
    int lines = 0;
    for (const THeaderFooterItem &item : part.items)
        lines = std::max(lines, item.lineNumber);
    QList<int> heights(lines, 0);
    for (int line = 1; line <= lines; ++line) {
        int height = 0;
        for (const THeaderFooterItem &item : part.items)
            if (item.lineNumber == line)
                height = std::max(
                    height, QFontMetrics(deviceFont(item.font), device())
                                .height());
        if (height == 0)
            height = QFontMetrics(deviceFont(part.defaultFont), device())
                         .height();
        heights[line - 1] = height;
    }
    return heights;
}

void TPrintEngine::formatPage(QPainter &painter, bool drawing, QRect &area, int pageNumber)
{
    const TPrintMargins &m = settings.margins;
    // Example: with left 20, gutter 5 and right 15 mm, a mirrored even page gets 15 mm on the left
    // and 25 mm on the right.
    const bool swap = m.mirrorMargins && pageNumber % 2 == 0;
    // The gutter is on the binding side: left, or right on a mirrored even page.
    double left = m.millimetres(TPrintMargins::Left) + m.millimetres(TPrintMargins::Gutter);
    double right = m.millimetres(TPrintMargins::Right);
    if (swap) {
        left = m.millimetres(TPrintMargins::Right);
        right = m.millimetres(TPrintMargins::Left) + m.millimetres(TPrintMargins::Gutter);
    }
    const int x0 = area.left() + toDevice(left);
    const int x1 = area.right() - toDevice(right);
    int top = area.top() + toDevice(m.millimetres(TPrintMargins::Top));
    int bottom = area.bottom() - toDevice(m.millimetres(TPrintMargins::Bottom));

    // The header band is anchored at its own distance from the paper's top. The text then starts
    // at the top margin or one pixel below the header, whichever is lower.
    const int headerTop = area.top() + toDevice(m.millimetres(TPrintMargins::Header));
    const int headerBottom =
        drawPart(painter, settings.header, QRect(QPoint(x0, headerTop), QPoint(x1, headerTop)),
                 true, pageNumber, drawing);
    top = std::max(top, headerBottom + 1);
    // The footer works like the header, mirrored: the text ends at the bottom margin or one pixel
    // above the footer's top, whichever is higher.
    const int footerBottom = area.bottom() - toDevice(m.millimetres(TPrintMargins::Footer));
    const int footerTop = drawPart(
        painter, settings.footer, QRect(QPoint(x0, footerBottom), QPoint(x1, footerBottom)),
        false, pageNumber, drawing);
    bottom = std::min(bottom, footerTop - 1);

    int textLeft = x0;
    if (settings.lineNumbers && settings.lineNumbersInMargin) {
        // The numbers stand in the left margin, the text keeps its place.
        QFontMetrics metrics(deviceFont(settings.bodyFont), device());
        // The numbers take up to the width of "99999" to the left of x0, but never reach past the
        // page's left edge.
        textLeft = std::max(area.left(), x0 - metrics.horizontalAdvance(QStringLiteral("99999")));
    }
    // bottom is kept at least at top, so a header and footer that overlap give an empty text area
    // rather than an inverted one.
    area = QRect(QPoint(textLeft, top), QPoint(x1, std::max(top, bottom)));
}

int TPrintEngine::drawPart(QPainter &painter, const THeaderFooter &part, const QRect &band,
                           bool top, int pageNumber, bool drawing)
{
    // Returns the band's far edge from the text: a header's bottom, a footer's top.
    const int anchor = band.top();
    // A part with no items takes no room: the band's edge itself comes back, and the text begins
    // one pixel beyond it.
    if (part.items.isEmpty())
        return anchor;
    const QList<int> heights = lineHeights(part);
    const int inner = toDevice(settings.margins.millimetres(TPrintMargins::HFInternalMargin));
    // The frame's height is the sum of the line heights plus the internal margin above and below.
    // A header's frame grows down from its anchor, a footer's grows up from it.
    int total = 2 * inner;
    for (int h : heights)
        total += h;
    const QRect frame = top ? QRect(band.left(), anchor, band.width(), total)
                            : QRect(band.left(), anchor - total, band.width(), total);
    // When only measuring, nothing is drawn but the same frame edge is returned, so measured and
    // drawn pages get the same text area.
    if (drawing) {
        painter.save();
        if (part.frameShadow) {
            // The shadow is the frame shifted by about 0.7 mm. The frame is then filled white over
            // it, so the shadow shows only at the bottom and right.
            const int offset = std::max(1, toDevice(0.7));
            painter.fillRect(frame.translated(offset, offset), part.shadowColor);
            painter.fillRect(frame, Qt::white);
        }
        QPen pen(part.lineColor);
        pen.setWidth(std::max(1, toDevice(0.2)));
        painter.setPen(pen);
        if (part.frameBox)
            painter.drawRect(frame);
        else if (part.frameLine)
            painter.drawLine(top ? frame.bottomLeft() : frame.topLeft(),
                             top ? frame.bottomRight() : frame.topRight());
        painter.restore();

        const bool mirror = part.mirrorPosition && pageNumber % 2 == 0;
        const int textLeft =
            frame.left() + toDevice(settings.margins.millimetres(TPrintMargins::LeftHFTextIndent));
        const int textRight =
            frame.right() - toDevice(settings.margins.millimetres(TPrintMargins::RightHFTextIndent));
        int y = frame.top() + inner;
        for (int line = 1; line <= heights.size(); ++line) {
            const QRect lineRect(QPoint(textLeft, y), QPoint(textRight, y + heights[line - 1] - 1));
            for (const THeaderFooterItem &item : part.items) {
                if (item.lineNumber != line)
                    continue;
                int alignment = item.alignment;
                // Alignment 0 is left, 1 is right, and any other value centres the text. On a
                // mirrored even page, 0 and 1 swap.
                if (mirror && alignment != 2)
                    alignment = 1 - alignment;
                const int flags = Qt::AlignBottom | Qt::TextSingleLine
                                  | (alignment == 0   ? Qt::AlignLeft
                                     : alignment == 1 ? Qt::AlignRight
                                                      : Qt::AlignHCenter);
                painter.save();
                painter.setFont(deviceFont(item.font));
                painter.setPen(Qt::black);
                drawHeaderFooterText(
                    painter, lineRect, flags,
                    ExpandPrintMacros(item.text, pageNumber, m_pageCount, title, m_printTime));
                painter.restore();
            }
            y += heights[line - 1];
        }
    }
    return top ? frame.bottom() : frame.top();
}

void TPrintEngine::drawHeaderFooterText(QPainter &painter, const QRect &rect, int flags,
                                        const QString &text)
{
    painter.drawText(rect, flags, text);
}

// Applies the engine's print settings to the printed editor and lays out on the layout's
// device while it lives; restores both afterwards.
class TPrintLayout::Scope {
public:
    // Captures the printed editor's settings and the engine's current device, then applies the
    // print settings and points the engine at the layout's device. The destructor gives back the
    // old device, and after that m_restore puts back the editor's settings.
    explicit Scope(TPrintLayout &layout)
        : m_layout(layout), m_restore(layout.m_printed), m_device(layout.m_engine.m_device)
    {
        layout.m_engine.applyPrintState(layout.m_printed);
        layout.m_engine.m_device = &layout.m_device;
    }
    ~Scope() { m_layout.m_engine.m_device = m_device; }

private:
    TPrintLayout &m_layout;
    TEditorPrintState m_restore;
    QPaintDevice *m_device;
};

// The print time is fixed once here, so every page drawn later shows the same time. An empty text
// counts as fully laid out from the start.
TPrintLayout::TPrintLayout(TPrintEngine &engine, QsciScintilla *editor, QPaintDevice &device)
    : m_engine(engine), m_editor(editor), m_printed(engine.printedEditor(editor, m_plain)),
      m_device(device),
      m_time(engine.clock.isValid() ? engine.clock : QDateTime::currentDateTime())
{
    m_end = m_printed->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    if (m_end <= 0)
        m_complete = true;
}

TPrintLayout::~TPrintLayout() = default;

// Returns true once the page count is known. Unwrapped text is counted in one call from the number
// of lines on the first page. Wrapped text records each page's start position and advances at most
// pages pages per call, so the caller can spread the work over several calls. An unwrapped first
// page that holds no whole line falls through to the wrapped path.
bool TPrintLayout::layoutSome(int pages)
{
    if (m_complete)
        return true;
    Scope scope(*this);
    QPainter painter(&m_device);
    const QRect whole(0, 0, m_device.width(), m_device.height());
    if (m_engine.wrapMode() == QsciScintilla::WrapNone && m_starts.isEmpty()) {
        // Unwrapped: every page holds as many lines as the first.
        QRect area = whole;
        m_engine.formatPage(painter, false, area, 1);
        const long next = m_printed->SendScintilla(QsciScintillaBase::SCI_FORMATRANGE, false,
                                                   &painter, area, 0L, m_end);
        m_firstLine = 0;
        // Layout starts at position 0, so m_firstLine is 0 and the line at next is the number of
        // lines on the first page.
        m_linesPerPage = m_printed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, next);
        if (next >= m_end) {
            m_count = 1;
            m_linesPerPage = std::max(1L, m_linesPerPage);
            m_complete = true;
            return true;
        }
        if (m_linesPerPage > 0) {
            const long lines =
                m_printed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, m_end - 1) + 1;
            m_count = int((lines + m_linesPerPage - 1) / m_linesPerPage);
            m_complete = true;
            return true;
        }
    }
    // Wrapped: page after page.
    if (m_starts.isEmpty())
        m_starts << 0;
    for (int i = 0; i < pages; ++i) {
        QRect area = whole;
        // The size of m_starts is the number of the page being measured, so mirrored margins
        // alternate just as they do when printing.
        m_engine.formatPage(painter, false, area, int(m_starts.size()));
        const long next = m_printed->SendScintilla(QsciScintillaBase::SCI_FORMATRANGE, false,
                                                   &painter, area, m_starts.last(), m_end);
        // The page that reaches the end, or that makes no progress, is the last one. Its start is
        // already in m_starts, so their count is the page count.
        if (next >= m_end || next <= m_starts.last()) {
            m_count = int(m_starts.size());
            m_linesPerPage = 0;
            m_complete = true;
            return true;
        }
        m_starts << next;
    }
    return false;
}

long TPrintLayout::pageStart(int page) const
{
    if (m_linesPerPage > 0)
        return m_printed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE,
                                        m_firstLine + long(page - 1) * m_linesPerPage);
    // A page past the recorded starts maps to the end of the text.
    return m_starts.value(page - 1, m_end);
}

void TPrintLayout::drawPage(int page, QPainter &painter)
{
    // Nothing is drawn until layoutSome has finished, or for a page outside 1 to m_count.
    if (!m_complete || page < 1 || page > m_count)
        return;
    Scope scope(*this);
    // The engine's page count and time are set to this layout's values, for the header and footer
    // macros.
    m_engine.m_pageCount = m_count;
    m_engine.m_printTime = m_time;
    QRect area(0, 0, m_device.width(), m_device.height());
    m_engine.formatPage(painter, true, area, page);
    const long end = page < m_count ? pageStart(page + 1) : m_end;
    m_printed->SendScintilla(QsciScintillaBase::SCI_FORMATRANGE, true, &painter, area,
                             pageStart(page), end);
}
