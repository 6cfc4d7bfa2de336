// Print Preview and PDF printing of a 2 MB file whose footer reads "Page $PAGENUM$ of
// $PAGECOUNT$", in a real window (run it on a display, Xvfb will do).
//
//   bench_preview [--size-mb N] [--runs N] [--wrap on]
//
// preview-ready-ms: from the Print Preview dialog being shown until its first page shows
// with the page count known. gui-block-max-ms: the longest time the event loop did not turn
// meanwhile. pdf-print-ms: printing the whole file to PDF. Medians over the runs. No outside
// program prints the same pages, so the figures are absolute.
#include "shell/printengine.h"
#include "shell/ui/printpreview.h"

#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
QString text(qint64 sizeMb)
{
    const QString line = QStringLiteral(
        "<row id=\"%1\"><name>Lorem ipsum dolor sit amet</name><value>consectetur</value></row>\n");
    QString result;
    for (int i = 0; result.size() < sizeMb * 1000 * 1000; ++i)
        result += line.arg(i);
    return result;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    qint64 sizeMb = 2;
    int runs = 3;
    bool wrap = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray option = argv[i];
        if (option == "--size-mb")
            sizeMb = QByteArray(argv[i + 1]).toLongLong();
        else if (option == "--runs")
            runs = QByteArray(argv[i + 1]).toInt();
        else if (option == "--wrap")
            wrap = QByteArray(argv[i + 1]) == "on";
    }
    QsciScintilla editor;
    editor.setUtf8(true);
    editor.setText(text(sizeMb));
    QTemporaryDir dir;
    std::vector<double> ready, block, pdf;
    for (int run = 0; run < runs; ++run) {
        TPrintEngine engine;
        engine.settings.footer.items = {
            {QStringLiteral("Page $PAGENUM$ of $PAGECOUNT$"), QFont(), 2, 1}};
        engine.settings.wrapLines = wrap;
        engine.setOutputFormat(QPrinter::PdfFormat);
        engine.setOutputFileName(dir.filePath(QStringLiteral("out.pdf")));
        int previewPages = 0;
        {
            TformPrintPreviewDlg dialog(engine, &editor);
            QElapsedTimer clock, gap;
            qint64 longest = 0;
            QTimer beat;
            beat.setInterval(0);
            QObject::connect(&beat, &QTimer::timeout, [&] {
                longest = std::max(longest, gap.restart());
            });
            clock.start();
            gap.start();
            beat.start();
            dialog.show();
            while (!dialog.ready())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            ready.push_back(clock.elapsed());
            previewPages = dialog.pageCount();
            longest = std::max(longest, gap.restart());
            block.push_back(longest);
            beat.stop();
        }
        QElapsedTimer printing;
        printing.start();
        engine.print(&editor);
        pdf.push_back(printing.elapsed());
        std::printf("run %d: pages %d (preview %d), ready %.0f ms, block %.0f ms, pdf %.0f ms\n",
                    run + 1, engine.pageCount(), previewPages, ready.back(), block.back(),
                    pdf.back());
        std::fflush(stdout);
    }
    const char *suffix = wrap ? "-wrapped" : "";
    std::printf("RATIO preview-ready%s-ms %.0f\n", suffix, median(ready));
    std::printf("RATIO gui-block-max%s-ms %.0f\n", suffix, median(block));
    std::printf("RATIO pdf-print%s-ms %.0f\n", suffix, median(pdf));
    return 0;
}
