#pragma once
// The print engine: prints a source editor's text with the page settings' margins, header
// and footer. Every page's header and footer know the page count, so a print first sizes
// all pages and then draws the ones asked for, on the same painter.
#include "printsettings.h"

#include <Qsci/qsciprinter.h>
#include <QDateTime>

class QsciScintilla;

class TPrintEngine : public QsciPrinter {
public:
    TPrintEngine();

    TPrintSettings settings;
    // What "$TITLE$" prints.
    QString title;
    // The clock of "$DATE$" and "$TIME$"; invalid: the time the print starts.
    QDateTime clock;

    // Prints the editor's whole text on this printer; false when there is nothing to print
    // or the printer refuses. With syntax print off the text prints plain in the body font.
    bool print(QsciScintilla *editor);
    // The pages of the last print.
    int pageCount() const { return m_pageCount; }

    int printRange(QsciScintillaBase *qsb, int from = -1, int to = -1) override;
    void formatPage(QPainter &painter, bool drawing, QRect &area, int pageNumber) override;

protected:
    // Draws one header or footer text; tests record what is drawn.
    virtual void drawHeaderFooterText(QPainter &painter, const QRect &rect, int flags,
                                      const QString &text);

private:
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

    int m_pageCount = 0;
    QDateTime m_printTime;
};
