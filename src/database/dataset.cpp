/*
 * Implements the shared parts of reading a result set, namely finding a field by name and turning
 * a record's values into text, plus an in-memory set that serves rows from a list. TMemoryDataSet
 * keeps a cursor position and an active flag. Next moves the cursor only until the end, Value
 * reads the current row, and Close makes the set report no records and be at its end. Field types
 * come from the list given to the constructor; otherwise they are inferred from the first non-NULL
 * value.
 */
#include "database/dataset.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

int TDataSet::FieldIndex(const QString &name) const
{
    // This is a linear scan over FieldName. When two names differ only in case, the first one
    // wins.
    for (int i = 0; i < FieldCount(); ++i)
        if (FieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QMetaType TDataSet::FieldType(int) const
{
    return QMetaType();
}

QStringList TDataSet::RowText() const
{
    QStringList row;
    const int fields = FieldCount();
    row.reserve(fields);
    for (int i = 0; i < fields; ++i)
        row << FieldText(i);
    return row;
}

QString TDataSet::ValueToText(const QVariant &value)
{
    // Both an invalid and a null QVariant give a null QString, so NULL and empty text both read as
    // "".
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QByteArray:
        // Each byte becomes one character, so no byte value fails to convert.
        return QString::fromLatin1(value.toByteArray());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return value.toString();
    }
}

TMemoryDataSet::TMemoryDataSet(QStringList fieldNames, QList<QVariantList> rows)
    : m_fields(std::move(fieldNames)), m_rows(std::move(rows))
{
}

TMemoryDataSet::TMemoryDataSet(QStringList fieldNames, QList<QVariantList> rows,
                               QList<QMetaType> types, QList<int> sizes)
    : m_fields(std::move(fieldNames)), m_types(std::move(types)), m_sizes(std::move(sizes)),
      m_rows(std::move(rows))
{
}

void TMemoryDataSet::Next()
{
    if (!Eof())
        ++m_pos;
}

QVariant TMemoryDataSet::Value(int index) const
{
    if (Eof())
        return QVariant();
    // QList::value returns an invalid QVariant for an index past the row's end, so a short row
    // reads as NULL.
    return m_rows.at(m_pos).value(index);
}

QMetaType TMemoryDataSet::FieldType(int index) const
{
    // When fewer types were given than there are fields, the later fields fall back to inference.
    // For example, with two types given, index 3 scans the rows.
    if (index < m_types.size())
        return m_types[index];
    // This scans every row, whatever the cursor, so each call can cost as much as the row count.
    for (const QVariantList &row : m_rows) {
        const QVariant value = row.value(index);
        if (value.isValid() && !value.isNull())
            return value.metaType();
    }
    return QMetaType();
}
