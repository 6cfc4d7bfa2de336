// Dragging a table window across the mapper's query area, in a fresh process: a table list
// of 2,000 tables, a query of 20 table windows with two checked fields each and links
// between them, and one window dragged by its caption across the area in 240 mouse moves,
// one every 4 ms, with the area painting as it goes. A 1 ms timer measures how long the GUI
// thread goes without handling its events meanwhile.
// Prints "DRAGBLOCKMAXMS <longest gap between timer ticks in ms> MOVES <n> SECONDS <s>".
#include "generator/oqbengine.h"
#include "generator/ui/oqbarea.h"
#include "generator/ui/oqbdialog.h"
#include "generator/ui/oqbform.h"
#include "generator/ui/oqbview.h"
#include "shell/boxes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kTables = 2000;
constexpr int kWindows = 20;
constexpr int kFields = 15;
constexpr int kMoves = 240;

class Engine : public TOQBEngineGBL {
public:
    void LoadTableList() override
    {
        tableList.clear();
        for (int t = 0; t < kTables; ++t)
            tableList << QStringLiteral("TABLE_%1").arg(t, 4, 10, QLatin1Char('0'));
    }
    void LoadFieldList(const QString &table) override
    {
        fieldList = QStringList{QStringLiteral("*")};
        for (int f = 0; f < kFields; ++f)
            fieldList << table.toLower() + QStringLiteral("_field_%1").arg(f);
    }
};

class Boxes : public IMessageBoxes {
public:
    void ShowError(const QString &text) override { errors << text; }
    void ShowWarning(const QString &text) override { errors << text; }
    void ShowInformation(const QString &text) override { errors << text; }
    QStringList errors;
};

void send(QWidget *viewport, QEvent::Type type, QPoint at, Qt::MouseButton button,
          Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Boxes boxes;
    Engine engine;
    TOQBuilderDialog dialog(boxes, {});
    dialog.setOQBEngine(&engine);
    QElapsedTimer opening;
    opening.start();
    dialog.Execute();
    TOQBForm *form = dialog.form();
    form->resize(1600, 1000);
    form->show();
    const qint64 openMs = opening.elapsed();

    // Five rows of four windows, each linked to the next and to the one below it.
    TQueryModel &model = form->core().model();
    QStringList names;
    for (int w = 0; w < kWindows; ++w) {
        const QString name = engine.tableList.value(w * (kTables / kWindows));
        names << name;
        form->core().AddTable(name, 10 + (w / 4) * 190, 10 + (w % 4) * 260);
        model.setChecked(name, 1, true);
        model.setChecked(name, 2, true);
    }
    for (int w = 0; w + 1 < kWindows; ++w)
        model.addLink(names[w], 1 + w % kFields, names[w + 1], 1 + (w + 3) % kFields);
    for (int w = 0; w + 4 < kWindows; ++w)
        model.addLink(names[w], 2, names[w + 4], 3);
    for (int i = 0; i < 20; ++i)
        app.processEvents();

    TOQBArea &area = *form->QBPanel->QBArea;
    QWidget *viewport = area.viewport();
    TOQBTableItem *dragged = area.tableItem(names[5]);
    const QPoint start = area.mapFromScene(dragged->mapToScene(QPointF(30, 8)));
    const QPoint travel(900, 600);

    qint64 blockMax = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { blockMax = std::max(blockMax, sinceTick.restart()); });
    int move = 0;
    QTimer mover;
    mover.setInterval(4);
    QObject::connect(&mover, &QTimer::timeout, [&] {
        if (move == kMoves) {
            send(viewport, QEvent::MouseButtonRelease, start + travel, Qt::LeftButton,
                 Qt::NoButton);
            mover.stop();
            QTimer::singleShot(50, &app, [&app] { app.exit(0); });
            return;
        }
        ++move;
        send(viewport, QEvent::MouseMove, start + travel * move / kMoves, Qt::NoButton,
             Qt::LeftButton);
    });
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    ticker.start();
    send(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    mover.start();
    app.exec();
    blockMax = std::max(blockMax, sinceTick.elapsed());
    const double seconds = clock.nsecsElapsed() / 1e9;

    int status = 0;
    const TQBTableWindow *moved = model.table(names[5]);
    const int expectedLeft = 10 + 260 + travel.x();
    if (!boxes.errors.isEmpty() || !moved || moved->left != expectedLeft
        || area.linkLines().size() != 2 * kWindows - 5) {
        std::fprintf(stderr, "bench_mapper_drag: the window did not follow the drag (%s)\n",
                     qPrintable(boxes.errors.join(u'\n')));
        status = 1;
    }
    std::printf("DRAGBLOCKMAXMS %lld MOVES %d SECONDS %.6f\n", blockMax, move, seconds);
    if (!qEnvironmentVariableIsEmpty("ORLENTA_BENCH_DETAIL"))
        std::fprintf(stderr, "form with %d tables listed shown after %lld ms\n", kTables, openMs);
    form->close();
    return status;
}
