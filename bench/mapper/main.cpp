// One Run SQL of the mapper form over gen_big with every column shown, in a fresh process.
// The rows go to a shown table view as the output pane's grid. A 1 ms timer measures how
// long the GUI thread goes without handling its events meanwhile.
// Prints "SECONDS <s> ROWS <rows> BLOCKMAXMS <longest gap between timer ticks in ms>".
#include "generator/oqbengine.h"
#include "generator/ui/oqbdialog.h"
#include "generator/ui/oqbform.h"
#include "shell/boxes.h"
#include "shell/outputpane.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QSqlDatabase>
#include <QTableView>
#include <QTimer>
#include <Qsci/qsciscintilla.h>

#include <cstdio>

namespace {

class Output : public IOutputPane {
public:
    void setText(const QString &text) override { edit.setText(text); }
    void showHtml(const QString &) override {}
    void showModel(QAbstractItemModel *model) override { grid.setModel(model); }
    int activePage() const override { return tabData; }
    void setActivePage(int) override {}
    QsciScintilla *synEdit() override { return &edit; }
    THtmlView *web() override { return nullptr; }
    QTableView *resDBGrid() override { return &grid; }
    QStandardItemModel *viTable() override { return nullptr; }
    void SetOutputHighlighter(int) override {}
    QsciScintilla edit;
    QTableView grid;
};

class Boxes : public IMessageBoxes {
public:
    void ShowError(const QString &text) override { errors << text; }
    void ShowWarning(const QString &text) override { errors << text; }
    void ShowInformation(const QString &text) override { errors << text; }
    QStringList errors;
};

} // namespace

int main(int argc, char **argv)
{
    // QT_QPA_PLATFORM is set to offscreen only when it is empty, so the bench needs no display; a
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("bench"));
    db.setHostName(qEnvironmentVariable("ORLENTA_TEST_DB_HOST", QStringLiteral("127.0.0.1")));
    // The port is 0 when ORLENTA_TEST_DB_PORT is unset or is not a number.
    db.setPort(qEnvironmentVariableIntValue("ORLENTA_TEST_DB_PORT"));
    db.setUserName(qEnvironmentVariable("ORLENTA_TEST_DB_USER", QStringLiteral("orlenta")));
    db.setPassword(qEnvironmentVariable("ORLENTA_TEST_DB_PASSWORD", QStringLiteral("orlenta")));
    db.setDatabaseName(qEnvironmentVariable("ORLENTA_TEST_DB_NAME", QStringLiteral("orlenta_test")));
    if (!db.open()) {
        std::fprintf(stderr, "bench_mapper: cannot connect to the test server\n");
        return 1;
    }
    int status = 0;
    {
        Boxes boxes;
        Output output;
        output.grid.resize(1000, 700);
        // Setting NOSHOW to any non-empty value keeps the grid hidden.
        if (qEnvironmentVariableIsEmpty("NOSHOW")) output.grid.show();
        TOQBEngineGBL engine;
        engine.setDBActive(1);
        engine.setSessionName(db);
        TOQBuilderDialog dialog(boxes, {});
        dialog.Output = &output;
        dialog.setOQBEngine(&engine);
        dialog.Execute();
        TOQBForm *form = dialog.form();
        form->core().AddTable(QStringLiteral("gen_big"));
        // Fields are checked from index 1 up, so index 0 keeps its state. For example, 5 fields
        // check 1 to 4.
        const int fields = int(form->core().model().tables().first().fields.size());
        for (int f = 1; f < fields; ++f)
            form->core().model().setChecked(QStringLiteral("gen_big"), f, true);

        qint64 blockMax = 0;
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setInterval(1);
        // Each tick stores the time since the previous tick and restarts the count. A busy GUI
        // thread delays ticks, so blockMax ends up as the longest stretch without event handling.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            blockMax = std::max(blockMax, sinceTick.restart());
        });
        QElapsedTimer clock;
        clock.start();
        sinceTick.start();
        ticker.start();
        qint64 columnsAt = -1;
        // Only the first reset that leaves the result with columns records its time, because later
        // ones find columnsAt already set. If no such reset happens, the value stays -1.
        QObject::connect(&form->result(), &QAbstractItemModel::modelReset, [&] {
            if (form->result().columnCount() > 0 && columnsAt < 0)
                columnsAt = clock.elapsed();
        });
        form->btnResults->trigger();
        double seconds = 0;
        int rows = 0;
        QTimer done;
        // This timer polls every 1 ms. While form->running() holds, each tick does nothing; the
        // first idle tick records the time and the grid's row count (0 if the grid has no model)
        // and leaves the event loop.
        QObject::connect(&done, &QTimer::timeout, [&] {
            if (form->running())
                return;
            seconds = clock.nsecsElapsed() / 1e9;
            rows = output.grid.model() ? output.grid.model()->rowCount() : 0;
            app.exit(0);
        });
        done.start(1);
        app.exec();
        // A block that lasts until the loop exits is not followed by a tick, so the time since the
        // last tick is added here.
        blockMax = std::max(blockMax, sinceTick.elapsed());
        // Zero rows fails the run even with no messages, in which case the stderr line is empty.
        // The figures are still printed.
        if (!boxes.errors.isEmpty() || rows == 0) {
            std::fprintf(stderr, "bench_mapper: %s\n", qPrintable(boxes.errors.join(u'\n')));
            status = 1;
        }
        std::printf("SECONDS %.6f ROWS %d BLOCKMAXMS %lld\n", seconds, rows, blockMax);
        if (!qEnvironmentVariableIsEmpty("ORLENTA_BENCH_DETAIL"))
            std::fprintf(stderr, "columns after %lld ms\n", columnsAt);
        // Newlines in the SQL become spaces, so the statement fits on one output line.
        std::printf("SQL %s\n", qPrintable(form->memoSQL->toPlainText().replace(u'\n', u' ')));
        form->close();
    }
    db.close();
    // Dropping the last handle before removeDatabase lets the connection be removed while nothing
    // refers to it.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return status;
}
