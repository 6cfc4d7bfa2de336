#pragma once
// A query's result as a grid shows it: its field names as column headers and its rows as
// text, filled as the rows arrive from a TQueryRunner. A NULL value has no data (an invalid
// QVariant), an empty one is an empty text; the headers answer kFieldTypeRole.
#include <QAbstractTableModel>
#include <QStringList>

class TQueryRunner;

class TQueryResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Takes the runner's columns (which empty the model first) and rows from now on.
    void follow(TQueryRunner &runner);

    void clear();
    void setColumns(const QStringList &columns, const QList<QMetaType> &types = {});
    // Rows of texts, NULL as a null QString.
    void appendRows(const QList<QStringList> &rows);
    const QStringList &columns() const { return m_columns; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The characters of a value a cell shows; a longer value shows them and "…".
    static constexpr int kDisplayLength = 4096;

private:
    QStringList m_columns;
    QList<QMetaType> m_types;
    QList<QStringList> m_rows;
};
