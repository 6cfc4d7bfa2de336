#pragma once
// The print engine: prints a source editor's text with the page settings' margins, header
// and footer. Every page's header and footer know the page count, so a print first sizes
// all pages and then draws the ones asked for, on the same painter.
#include "printsettings.h"

#include <Qsci/qsciprinter.h>
#include <QDateTime>

#include <memory>

class QsciScintilla;
class QPaintDevice;

class TPrintEngine : public QsciPrinter {
public:
    TPrintEngine();

    TPrintSettings settings;
    // What "$TITLE$" prints.
    QString title;
    // The clock of "$DATE$" and "$TIME$"; invalid: the time the print starts.
    QDateTime clock;

    // Prints the editor's whole text on this printer; false when there is nothing to print
    // or the printer refuses (failureText says why). With syntax print off the text prints
    // plain in the body font. A failed print leaves the printer ready for the next one.
    bool print(QsciScintilla *editor);
    // Why the last print failed.
    QString failureText() const { return m_failure; }
    // The pages of the last print.
    int pageCount() const { return m_pageCount; }

    int printRange(QsciScintillaBase *qsb, int from = -1, int to = -1) override;
    void formatPage(QPainter &painter, bool drawing, QRect &area, int pageNumber) override;

protected:
    // Draws one header or footer text; tests record what is drawn.
    virtual void drawHeaderFooterText(QPainter &painter, const QRect &rect, int flags,
                                      const QString &text);

private:
    friend class TPrintLayout;
    // The editor that prints: the editor itself, or with syntax print off a plain copy made
    // in `plain`.
    QsciScintilla *printedEditor(QsciScintilla *editor, std::unique_ptr<QsciScintilla> &plain);
    void applyPrintState(QsciScintilla *printed);
    bool run(QsciScintilla *editor);
    int countPages(QsciScintillaBase *qsb, QPainter &painter, long start, long end);
    int layoutPages(QsciScintillaBase *qsb, QPainter &painter, long start, long end,
                    bool drawing);
    // The height of a header or footer's text block on this device, its lines' heights.
    QList<int> lineHeights(const THeaderFooter &part) const;
    int drawPart(QPainter &painter, const THeaderFooter &part, const QRect &band, bool top,
                 int pageNumber, bool drawing);
    int toDevice(double mm) const;
    QFont deviceFont(const QFont &font) const;
    // Where pages are laid out: this printer, or a preview's picture.
    QPaintDevice *device() const;

    QPaintDevice *m_device = nullptr;
    int m_pageCount = 0;
    QDateTime m_printTime;
    QString m_failure;
};

// The pages of an editor's text laid out on a picture instead of the printer, a few pages
// at a time, and drawn one at a time: what a preview needs to show a page soon and keep
// serving events meanwhile. The editor's print settings are applied only while it works.
class TPrintLayout {
public:
    TPrintLayout(TPrintEngine &engine, QsciScintilla *editor, QPaintDevice &device);
    ~TPrintLayout();

    // Lays out up to `pages` more pages; true once every page is known.
    bool layoutSome(int pages);
    bool complete() const { return m_complete; }
    // The page count once complete, else 0.
    int pageCount() const { return m_complete ? m_count : 0; }
    // Draws the page (1 to pageCount) with a painter on the layout's device.
    void drawPage(int page, QPainter &painter);

private:
    class Scope;
    long pageStart(int page) const;

    TPrintEngine &m_engine;
    QsciScintilla *m_editor;
    std::unique_ptr<QsciScintilla> m_plain;
    QsciScintilla *m_printed;
    QPaintDevice &m_device;
    long m_end = 0;
    QList<long> m_starts;     // wrapped text: the start of every page laid out so far
    long m_firstLine = 0;
    long m_linesPerPage = 0;  // unwrapped text: the lines every page holds
    int m_count = 0;
    bool m_complete = false;
    QDateTime m_time;
};
