// The output pane's "Export data" of a grid of ROWS rows x 5 columns (an integer, a text, a
// decimal, a date and a date with time, as a query's result holds them), first as .xlsx, then
// as CSV, each in full through the pane: the rows copied from the grid, written on the
// worker, the progress box polled. Meanwhile a 1 ms timer on the GUI thread measures the
// longest time the event loop went without serving it.
// Prints "XLSX <s> CSV <s> BLOCKMS <longest gap> ROWS <rows>"; the files stay in <folder>.
#include "database/queryresultmodel.h"
#include "shell/boxes.h"
#include "shell/htmlview.h"
#include "shell/ui/frameoutput.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTableView>
#include <QTimer>

#include <cstdio>

namespace {

class ReportingBoxes : public IMessageBoxes {
public:
    void ShowError(const QString &t) override { report(t); }
    void ShowWarning(const QString &t) override { report(t); }
    void ShowInformation(const QString &t) override { report(t); }
    void report(const QString &t)
    {
        std::fprintf(stderr, "bench_export: %s\n", qPrintable(t));
        failed = true;
    }
    bool failed = false;
};

void fill(TQueryResultModel &model, int rows)
{
    model.setColumns({"id", "name", "amount", "born", "updated"},
                     {QMetaType::fromType<int>(), QMetaType::fromType<QString>(),
                      QMetaType::fromType<double>(), QMetaType::fromType<QDate>(),
                      QMetaType::fromType<QDateTime>()});
    const QDate first(1950, 1, 1);
    QList<QStringList> batch;
    for (int r = 0; r < rows; ++r) {
        const QDate day = first.addDays(r % 20000);
        batch << QStringList{QString::number(r + 1),
                             QStringLiteral("Caf\u00e9 n\u00ba %1").arg(r),
                             QString::number(r % 100000) + QStringLiteral(".25"),
                             day.toString(QStringLiteral("yyyy-MM-dd")),
                             day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 12:34:56")};
    }
    model.appendRows(batch);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_export <folder> <rows>\n");
        return 2;
    }
    const QString folder = args.at(1);
    const int rows = args.at(2).toInt();

    ReportingBoxes boxes;
    // The HTML page plays no part: a stand-in instead of the browser engine.
    TfraOutput pane(boxes, new THtmlViewFake);
    pane.fileOutput = folder + QStringLiteral("/output.xml");
    TQueryResultModel model;
    fill(model, rows);
    pane.showModel(&model);
    pane.resize(1000, 400);
    pane.show();
    QCoreApplication::processEvents();

    QString target;
    pane.setExportFileChooser(
        [&](QWidget *, const QString &, const QString &, const QString &) { return target; });

    qint64 longestGap = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.elapsed());
        sinceTick.restart();
    });
    const auto exportAs = [&](const char *name) {
        target = folder + u'/' + QString::fromLatin1(name);
        QEventLoop loop;
        QObject::connect(&pane, &TfraOutput::exportFinished, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        sinceTick.start();
        ticker.start();
        pane.TBItemExportData->trigger();
        if (pane.isExporting())
            loop.exec();
        const double seconds = clock.nsecsElapsed() / 1e9;
        ticker.stop();
        return seconds;
    };
    const double xlsx = exportAs("export.xlsx");
    const double csv = exportAs("export.csv");
    std::printf("XLSX %.6f CSV %.6f BLOCKMS %lld ROWS %d\n", xlsx, csv,
                static_cast<long long>(longestGap), model.rowCount());
    return boxes.failed ? 1 : 0;
}
