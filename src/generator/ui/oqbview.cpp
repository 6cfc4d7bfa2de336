#include "generator/ui/oqbview.h"

#include "generator/oqbformcore.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Where a newly added table window goes: below the last one, as the area cascades them.
constexpr int kWindowStep = 24;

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
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectColumns);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (QMenu *menu = menuFor(columnAt(pos.x())))
            menu->popup(viewport()->mapToGlobal(pos));
    });
    connect(&m_core.model(), &TQueryModel::changed, this, &TOQBColumnGrid::refresh);
    refresh();
}

void TOQBColumnGrid::refresh()
{
    const QList<TQBColumn> &columns = m_core.model().columns();
    clearContents();
    if (columns.isEmpty()) {
        setColumnCount(1);
        setHorizontalHeaderLabels({QStringLiteral("empty")});
        return;
    }
    setColumnCount(int(columns.size()));
    QStringList numbers;
    for (int c = 0; c < columns.size(); ++c) {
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
    delete m_menu;
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("QBGridMenu"));
    TQueryModel &model = m_core.model();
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
    connect(remove, &QAction::triggered, this, [&model, column] { model.removeColumn(column); });
    return m_menu;
}

// ---------------------------------------------------------------- builder view

TOQBView::TOQBView(TOQBFormCore &core, QWidget *parent) : QWidget(parent), m_core(core)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(splitter);

    auto *paneLeft = new QWidget(splitter);
    paneLeft->setObjectName(QStringLiteral("paneLeft"));
    auto *left = new QVBoxLayout(paneLeft);
    left->setContentsMargins(0, 0, 0, 0);
    QBTables = new QListWidget(paneLeft);
    QBTables->setObjectName(QStringLiteral("QBTables"));
    left->addWidget(QBTables);
    btnAddTable = new QPushButton(QStringLiteral("Add table"), paneLeft);
    btnAddTable->setObjectName(QStringLiteral("btnAddTable"));
    left->addWidget(btnAddTable);

    auto *area = new QWidget(splitter);
    area->setObjectName(QStringLiteral("QBArea"));
    area->setAutoFillBackground(true);
    QPalette grey = area->palette();
    grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    area->setPalette(grey);
    auto *middle = new QVBoxLayout(area);
    QBArea = new QTreeWidget(area);
    QBArea->setObjectName(QStringLiteral("QBAreaTables"));
    QBArea->setHeaderLabels({QStringLiteral("Tables")});
    middle->addWidget(QBArea, 2);
    btnRemoveTable = new QPushButton(QStringLiteral("Remove table"), area);
    btnRemoveTable->setObjectName(QStringLiteral("btnRemoveTable"));
    middle->addWidget(btnRemoveTable);

    QBLinks = new QTableWidget(0, 6, area);
    QBLinks->setObjectName(QStringLiteral("QBLinks"));
    QBLinks->setHorizontalHeaderLabels({QStringLiteral("Table"), QStringLiteral("Field"),
                                        QStringLiteral("Operator"), QStringLiteral("Table"),
                                        QStringLiteral("Field"), QStringLiteral("Join")});
    QBLinks->setSelectionBehavior(QAbstractItemView::SelectRows);
    QBLinks->setSelectionMode(QAbstractItemView::SingleSelection);
    QBLinks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QBLinks->horizontalHeader()->setStretchLastSection(true);
    middle->addWidget(QBLinks, 1);

    auto *linkRow = new QGridLayout;
    const auto combo = [area](const char *name) {
        auto *c = new QComboBox(area);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    cbTable1 = combo("cbTable1");
    cbField1 = combo("cbField1");
    cbOperator = combo("cbOperator");
    cbTable2 = combo("cbTable2");
    cbField2 = combo("cbField2");
    cbJoin = combo("cbJoin");
    cbOperator->addItems(TQueryModel::Operators());
    cbJoin->addItems({QStringLiteral("WHERE"), QStringLiteral("LEFT OUTER JOIN"),
                      QStringLiteral("RIGHT OUTER JOIN"), QStringLiteral("FULL OUTER JOIN")});
    int col = 0;
    for (QComboBox *c : {cbTable1, cbField1, cbOperator, cbTable2, cbField2, cbJoin})
        linkRow->addWidget(c, 0, col++);
    btnAddLink = new QPushButton(QStringLiteral("Add link"), area);
    btnAddLink->setObjectName(QStringLiteral("btnAddLink"));
    btnRemoveLink = new QPushButton(QStringLiteral("Remove link"), area);
    btnRemoveLink->setObjectName(QStringLiteral("btnRemoveLink"));
    linkRow->addWidget(btnAddLink, 1, 4);
    linkRow->addWidget(btnRemoveLink, 1, 5);
    middle->addLayout(linkRow);
    splitter->setStretchFactor(1, 1);

    connect(QBTables, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { addTable(item->text()); });
    connect(btnAddTable, &QPushButton::clicked, this, [this] {
        if (QListWidgetItem *item = QBTables->currentItem())
            addTable(item->text());
    });
    connect(btnRemoveTable, &QPushButton::clicked, this, &TOQBView::removeSelectedTable);
    connect(QBArea, &QTreeWidget::itemChanged, this, &TOQBView::areaItemChanged);
    connect(cbTable1, &QComboBox::currentIndexChanged, this,
            [this] { fillFields(cbTable1, cbField1); });
    connect(cbTable2, &QComboBox::currentIndexChanged, this,
            [this] { fillFields(cbTable2, cbField2); });
    connect(btnAddLink, &QPushButton::clicked, this, &TOQBView::addLink);
    connect(btnRemoveLink, &QPushButton::clicked, this, [this] {
        m_core.model().removeLink(QBLinks->currentRow());
    });
    connect(&m_core.model(), &TQueryModel::changed, this, &TOQBView::refresh);
    refreshTables();
    refresh();
}

void TOQBView::refreshTables()
{
    QBTables->clear();
    QBTables->addItems(m_core.engine().tableList);
}

bool TOQBView::addTable(const QString &table)
{
    const QList<TQBTableWindow> &tables = m_core.model().tables();
    const int offset = tables.isEmpty() ? 0 : tables.last().top + kWindowStep;
    return m_core.AddTable(table, offset, offset);
}

void TOQBView::removeSelectedTable()
{
    QTreeWidgetItem *item = QBArea->currentItem();
    if (!item)
        return;
    if (item->parent())
        item = item->parent();
    m_core.model().removeTable(item->text(0));
}

void TOQBView::areaItemChanged(QTreeWidgetItem *item, int)
{
    if (m_refreshing || !item->parent())
        return;
    const QString table = item->parent()->text(0);
    const int field = item->parent()->indexOfChild(item);
    // The tree already shows the new check: it is not rebuilt under the item's own signal.
    m_refreshing = true;
    m_core.model().setChecked(table, field, item->checkState(0) == Qt::Checked);
    m_refreshing = false;
}

void TOQBView::fillFields(QComboBox *tables, QComboBox *fields)
{
    fields->clear();
    if (const TQBTableWindow *window = m_core.model().table(tables->currentText()))
        fields->addItems(window->fields);
}

void TOQBView::addLink()
{
    m_core.model().addLink(cbTable1->currentText(), cbField1->currentIndex(),
                           cbTable2->currentText(), cbField2->currentIndex(),
                           cbOperator->currentIndex(), cbJoin->currentIndex());
}

void TOQBView::refresh()
{
    if (m_refreshing)
        return;
    m_refreshing = true;
    const TQueryModel &model = m_core.model();
    QStringList expanded;
    for (int i = 0; i < QBArea->topLevelItemCount(); ++i)
        if (QBArea->topLevelItem(i)->isExpanded())
            expanded << QBArea->topLevelItem(i)->text(0);
    const QStringList known = [this] {
        QStringList names;
        for (int i = 0; i < QBArea->topLevelItemCount(); ++i)
            names << QBArea->topLevelItem(i)->text(0);
        return names;
    }();
    QBArea->clear();
    QStringList names;
    for (const TQBTableWindow &window : model.tables()) {
        names << window.name;
        auto *top = new QTreeWidgetItem(QBArea, {window.name});
        for (int f = 0; f < window.fields.size(); ++f) {
            auto *field = new QTreeWidgetItem(top, {window.fields[f]});
            field->setFlags(field->flags() | Qt::ItemIsUserCheckable);
            field->setCheckState(0, window.checked.value(f) ? Qt::Checked : Qt::Unchecked);
        }
        top->setExpanded(expanded.contains(window.name) || !known.contains(window.name));
    }

    QBLinks->setRowCount(int(model.links().size()));
    const TQBLinks links = model.linkList();
    for (int i = 0; i < model.links().size(); ++i) {
        const TQBLinkItem &link = model.links()[i];
        const QStringList cells{link.table1, links[i].field1,
                                TQueryModel::Operators().value(link.op), link.table2,
                                links[i].field2, cbJoin->itemText(link.join)};
        for (int c = 0; c < cells.size(); ++c)
            QBLinks->setItem(i, c, new QTableWidgetItem(cells[c]));
    }

    for (QComboBox *tables : {cbTable1, cbTable2}) {
        const QString current = tables->currentText();
        tables->blockSignals(true);
        tables->clear();
        tables->addItems(names);
        tables->setCurrentIndex(std::max(0, int(names.indexOf(current))));
        tables->blockSignals(false);
    }
    fillFields(cbTable1, cbField1);
    fillFields(cbTable2, cbField2);
    if (cbTable2->count() > 1 && cbTable2->currentIndex() == cbTable1->currentIndex()) {
        cbTable2->setCurrentIndex(cbTable1->currentIndex() == 0 ? 1 : 0);
    }
    m_refreshing = false;
}
