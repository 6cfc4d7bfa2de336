#pragma once
// The mapper's mapping of a query model to a database resource: the mapping grid (one row
// per mapped column with its visibility) and the document that describes the mapped object
// (its SQL, its tables with their selected columns and links, and per table the schema
// statements of the connection's default database resource).
#include "generator/querymodel.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

// The mapping grid: "Table" and "Field" read-only, "Visibility" one of "Public", "Private"
// and "Protected". At most one row per (table, field).
class TOQBMapGrid : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { colTable = 0, colField = 1, colVisibility = 2 };
    static const QStringList &Visibilities();

    using QAbstractTableModel::QAbstractTableModel;

    // Appends (table, field, "Public") unless the pair has a row (compared exactly).
    void AddMapRow(const QString &field, const QString &table);
    // Deletes the first row of the pair.
    void RemoveMapRow(const QString &field, const QString &table);
    void RemoveTableRows(const QString &table);
    bool FindMapRow(const QString &field, const QString &table) const;
    // The pair's visibility, empty when it has no row.
    QString GetVisibility(const QString &field, const QString &table) const;
    // Sets a row's visibility; values other than the three are refused.
    bool setVisibility(int row, const QString &visibility);
    void clear();

    // Keeps the grid in step with the model: a new grid column adds its row, an unchecked
    // field removes its row, a table that goes removes its rows.
    void follow(const TQueryModel &model);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Row {
        QString table, field, visibility;
    };
    int find(const QString &field, const QString &table) const;
    QList<Row> m_rows;
};

namespace OQBMap {

inline constexpr char NamePrompt[] = "Write object's name here";
inline constexpr char NoNameText[] = "Write object's name in the text edit";
inline constexpr char Declaration[] = "<?xml version='1.0' encoding='iso-8859-1'?>";

// True when the name, trimmed, is neither empty nor the prompt.
bool HasObjectName(const QString &name);
// The first table of the model no link names at either end (table names trimmed and
// compared exactly); empty when every table is linked. A model of one table needs no link.
QString UnlinkedTable(const TQueryModel &model);
// "All tables are not related" + LF CR + "Table " + name + " doesn't have relationship".
QString UnlinkedText(const QString &table);
// The statement on one line: each of its lines preceded by one blank.
QString OneLineSql(const QString &sql);
// The object name as a file name for a test run: refused (EGeneratorError) when it is
// blank, holds a path separator or "..", or a character a file name cannot hold.
void CheckFileName(const QString &name);

// The mapping document, re-indented. Tables in the model's order (none when aliases are
// not used), each with its grid columns and the links that start at it; per table, the
// SCHEMA children of the resource with "[QS:NAME]" (any case) replaced by the table's
// name, or "Database resource not found [" + path + "]" when the file does not exist.
QString MapToXML(const TQueryModel &model, const TOQBMapGrid &grid, const QString &objectName,
                 const QString &oneLineSql, const QString &resourcePath, bool useAliases = true);

} // namespace OQBMap
