#pragma once
// Result sets as the generator and scripts read them, whatever produced them.
#include "common/object.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <string>

// A forward-readable result set. A statement that returns rows leaves it on its first
// record; a statement without rows gives an empty set with no fields.
class TDataSet : public TObject {
public:
    std::string className() const override { return "TDataSet"; }

    virtual int FieldCount() const = 0;
    virtual QString FieldName(int index) const = 0;
    // The type of a field's values, or an invalid type when the set cannot tell.
    virtual QMetaType FieldType(int index) const;
    // Index of the named field, case-insensitive; -1 when there is none.
    int FieldIndex(const QString &name) const;
    // Number of records, or -1 when the data access layer cannot tell.
    virtual int RecordCount() const = 0;
    virtual bool Eof() const = 0;
    virtual void Next() = 0;
    // The value of a field of the current record: NULL gives an invalid QVariant.
    virtual QVariant Value(int index) const = 0;
    virtual bool Active() const = 0;
    virtual void Close() = 0;
    // A text field's declared length in characters; 0 when the set cannot tell.
    virtual int FieldSize(int index) const { return (void)index, 0; }

    bool IsNull(int index) const { return Value(index).isNull(); }
    // The value as text: NULL is "", dates and times in ISO form, bytes as Latin-1. A
    // database's result may give its server's own text instead.
    virtual QString FieldText(int index) const { return ValueToText(Value(index)); }
    // FieldText of every field of the current record.
    virtual QStringList RowText() const;
    // True when the set has at least one record (also for forward-only results).
    bool HasRecords() const { return RecordCount() > 0 || (Active() && !Eof()); }

    static QString ValueToText(const QVariant &value);
};

// A data set over rows held in memory (results built by code, and tests).
class TMemoryDataSet : public TDataSet {
public:
    TMemoryDataSet(QStringList fieldNames, QList<QVariantList> rows);
    // With the fields' types and sizes, as another set declared them.
    TMemoryDataSet(QStringList fieldNames, QList<QVariantList> rows, QList<QMetaType> types,
                   QList<int> sizes);
    int FieldCount() const override { return int(m_fields.size()); }
    QString FieldName(int index) const override { return m_fields.value(index); }
    // The type given, else the type of the field's first value that is not NULL.
    QMetaType FieldType(int index) const override;
    int RecordCount() const override { return m_active ? int(m_rows.size()) : 0; }
    bool Eof() const override { return !m_active || m_pos >= m_rows.size(); }
    void Next() override;
    QVariant Value(int index) const override;
    bool Active() const override { return m_active; }
    void Close() override { m_active = false; }
    int FieldSize(int index) const override { return m_sizes.value(index); }

private:
    QStringList m_fields;
    QList<QMetaType> m_types;
    QList<int> m_sizes;
    QList<QVariantList> m_rows;
    qsizetype m_pos = 0;
    bool m_active = true;
};
