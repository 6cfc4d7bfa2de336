#pragma once
// The data sets scripts get from execQuery: the query's records held in memory, so that
// a script can move to the first, previous and last one as well as the next, close the
// set and open it again.
#include "database/dataset.h"

#include "scripting/pascal/engine.h"

#include <QList>
#include <QMetaType>

class TScriptDataSet : public TDataSet {
public:
    // Reads the rest of from's records, from its current one.
    explicit TScriptDataSet(TDataSet &from);

    int FieldCount() const override { return m_active ? int(m_names.size()) : 0; }
    QString FieldName(int index) const override { return m_names.value(index); }
    QMetaType FieldType(int index) const override { return m_types.value(index); }
    int FieldSize(int index) const override { return m_sizes.value(index); }
    int RecordCount() const override { return m_active ? int(m_rows.size()) : 0; }
    // Past the last record (or none): the last stays current.
    bool Eof() const override { return !m_active || m_eof; }
    bool Bof() const { return !m_active || m_bof; }
    void Next() override;
    void Prior();
    void First();
    void Last();
    // The current record's value; the last one's after a move past the end.
    QVariant Value(int index) const override;
    bool Active() const override { return m_active; }
    void Close() override { m_active = false; }
    void Open();
    bool HasCurrent() const { return m_active && !m_rows.isEmpty(); }
    int RecNo() const { return HasCurrent() ? int(m_pos) + 1 : 0; }

private:
    QStringList m_names;
    QList<QMetaType> m_types;
    QList<int> m_sizes;
    QList<QVariantList> m_rows;
    qsizetype m_pos = 0;
    bool m_bof = true, m_eof = true, m_active = true;
};

// The field types, data-set states and TDateTime, and what data sets and fields have
// beyond reading forward: moving both ways, opening and closing, the fields' types.
void ImportDataSetNavigation(pascal::Engine &engine);
