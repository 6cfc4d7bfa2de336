/*
 * Two widgets over the shared TOQBFormCore. The column grid shows the query model's columns, six
 * rows each, and rebuilds itself whenever the model emits changed. Its per-column context menu
 * only edits the model, so the grid updates through that same signal. The builder view puts the
 * table list beside the query area. Activating a table adds it through the guard and the core, one
 * step below the last table window.
 */
#include "generator/ui/oqbview.h"

#include "generator/oqbformcore.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Where a newly added table window goes: below the last one, as the area cascades them.
constexpr int kWindowStep = 24;

// The order here must match the row order built in refresh (field, table, show, sort, function,
// group); change both together.
QStringList rowTitles()
{
    return {QStringLiteral("Field"), QStringLiteral("Table"), QStringLiteral("Show"),
            QStringLiteral("Sort"), QStringLiteral("Function"), QStringLiteral("Group")};
}

} // namespace

// ---------------------------------------------------------------- column grid

TOQBColumnGrid::TOQBColumnGrid(TOQBFormCore &core, QWidget *parent)
    : QTableWidget(parent), m_core(core)
{
    setObjectName(QStringLiteral("QBGrid"));
    setRowCount(6);
    setVerticalHeaderLabels(rowTitles());
    // Cells are read-only; every change goes through the context menu and the model.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectColumns);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // columnAt gives -1 past the last column, and menuFor then returns null, so no menu
        // appears there.
        if (QMenu *menu = menuFor(columnAt(pos.x())))
            menu->popup(viewport()->mapToGlobal(pos));
    });
    connect(&m_core.model(), &TQueryModel::changed, this, &TOQBColumnGrid::refresh);
    // Fills the grid now; the connection above only covers later changes.
    refresh();
}

void TOQBColumnGrid::refresh()
{
    const QList<TQBColumn> &columns = m_core.model().columns();
    clearContents();
    // An empty model still shows one column headed "empty" rather than a grid with no columns.
    if (columns.isEmpty()) {
        setColumnCount(1);
        setHorizontalHeaderLabels({QStringLiteral("empty")});
        return;
    }
    setColumnCount(int(columns.size()));
    QStringList numbers;
    for (int c = 0; c < columns.size(); ++c) {
        // Headers count from 1: three columns are headed 1, 2 and 3.
        numbers << QString::number(c + 1);
        const TQBColumn &col = columns[c];
        const QStringList rows{col.field, col.table, col.show, col.sort, col.function, col.group};
        for (int r = 0; r < rows.size(); ++r)
            setItem(r, c, new QTableWidgetItem(rows[r]));
    }
    setHorizontalHeaderLabels(numbers);
}

QMenu *TOQBColumnGrid::menuFor(int column)
{
    if (column < 0 || column >= m_core.model().columns().size())
        return nullptr;
    // The previous menu is deleted before a new one is built, so at most one grid menu exists at a
    // time.
    delete m_menu;
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("QBGridMenu"));
    TQueryModel &model = m_core.model();
    // The check marks come from this copy, taken when the menu opens; the actions capture only the
    // index and call the model when triggered.
    const TQBColumn col = model.columns()[column];

    QMenu *function = m_menu->addMenu(QStringLiteral("Function"));
    for (const TQueryModel::MenuItem &item : TQueryModel::FunctionMenu()) {
        QAction *a = function->addAction(item.caption);
        a->setCheckable(true);
        a->setChecked(col.function == item.value);
        const QString value = item.value;
        connect(a, &QAction::triggered, this,
                [&model, column, value] { model.setFunction(column, value); });
    }
    QAction *group = m_menu->addAction(TQueryModel::GroupCaption);
    group->setCheckable(true);
    // Group and Show count as on whenever their text is non-empty.
    group->setChecked(!col.group.isEmpty());
    connect(group, &QAction::triggered, this, [&model, column] { model.toggleGroup(column); });
    QAction *show = m_menu->addAction(TQueryModel::ShowCaption);
    show->setCheckable(true);
    show->setChecked(!col.show.isEmpty());
    connect(show, &QAction::triggered, this, [&model, column] { model.toggleShow(column); });
    QMenu *sort = m_menu->addMenu(QStringLiteral("Sort"));
    for (const TQueryModel::MenuItem &item : TQueryModel::SortMenu()) {
        QAction *a = sort->addAction(item.caption);
        a->setCheckable(true);
        a->setChecked(col.sort == item.value);
        const QString value = item.value;
        connect(a, &QAction::triggered, this, [&model, column, value] { model.setSort(column, value); });
    }
    m_menu->addSeparator();
    QAction *remove = m_menu->addAction(TQueryModel::RemoveCaption);
    // Removal is by index, the same index the menu was opened on.
    connect(remove, &QAction::triggered, this, [&model, column] { model.removeColumn(column); });
    return m_menu;
}

// ---------------------------------------------------------------- builder view

TOQBView::TOQBView(TOQBFormCore &core, TOQBArea::TGuard guard, QWidget *parent)
    : QWidget(parent), m_core(core), m_guard(std::move(guard))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(splitter);

    auto *paneLeft = new QWidget(splitter);
    paneLeft->setObjectName(QStringLiteral("paneLeft"));
    auto *left = new QVBoxLayout(paneLeft);
    left->setContentsMargins(0, 0, 0, 0);
    QBTables = new TOQBTableList(paneLeft);
    left->addWidget(QBTables);

    QBArea = new TOQBArea(m_core, m_guard, splitter);
    // The query area takes all extra width on resize; the list starts at 150 and the area at 600.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({150, 600});

    // Double click or Enter on a table adds its window below the last one.
    connect(QBTables, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { m_guard([this, item] { addTable(item->text()); }); });
    refreshTables();
}

void TOQBView::refreshTables()
{
    QBTables->clear();
    // The list shows the engine's tableList as it is now; it changes only when this is called
    // again.
    QBTables->addItems(m_core.engine().tableList);
}

bool TOQBView::addTable(const QString &table)
{
    const QList<TQBTableWindow> &tables = m_core.model().tables();
    // Example: if the last window's top is 100, the new table gets 124 for both position
    // arguments; the first table goes to 0, 0.
    const int offset = tables.isEmpty() ? 0 : tables.last().top + kWindowStep;
    return m_core.AddTable(table, offset, offset);
}
