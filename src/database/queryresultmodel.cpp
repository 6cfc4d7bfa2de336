#include "database/queryresultmodel.h"

#include "common/gridroles.h"
#include "database/queryrunner.h"

void TQueryResultModel::follow(TQueryRunner &runner)
{
    connect(&runner, &TQueryRunner::columnsReady, this, &TQueryResultModel::setColumns);
    connect(&runner, &TQueryRunner::rowsReady, this, &TQueryResultModel::appendRows);
}

void TQueryResultModel::clear()
{
    setColumns(QStringList());
}

void TQueryResultModel::setColumns(const QStringList &columns, const QList<QMetaType> &types)
{
    beginResetModel();
    m_columns = columns;
    m_types = types;
    m_rows.clear();
    endResetModel();
}

void TQueryResultModel::appendRows(const QList<QStringList> &rows)
{
    if (rows.isEmpty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    m_rows.append(rows);
    endInsertRows();
}

int TQueryResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TQueryResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TQueryResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const QString value = m_rows.at(index.row()).value(index.column());
    if (role == kNullValueRole)
        return value.isNull();
    if (value.isNull())
        // A NULL shows as "NULL" (the grid draws it apart from a text that says so) and has
        // no edit value, so copies, exports and generated XML keep it apart from empty text.
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("NULL")) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    // A cell shows the start of a long text: laying out megabytes of it again on every
    // paint would hold up the window for seconds. The whole value stays the edit value.
    if (role == Qt::DisplayRole && value.size() > kDisplayLength)
        return QString(value.left(kDisplayLength) + QChar(0x2026));
    return value;
}

QVariant TQueryResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == kFieldTypeRole && orientation == Qt::Horizontal) {
        const QMetaType type = m_types.value(section);
        return type.isValid() ? QVariant(type.id()) : QVariant();
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return m_columns.value(section);
    return section + 1;
}
