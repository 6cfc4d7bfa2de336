/*
 * Copies the records a query has left into memory and registers the script-side field types,
 * data-set states and two-way navigation. m_pos stays on a record whenever there is one: moving
 * past either end only sets m_eof or m_bof, so Value still reads the first or last record. Fields
 * reach their set through field, which refuses a set the script has freed.
 */
#include "scripting/scriptdataset.h"

#include "scripting/scriptimports.h"

#include <QDateTime>

using pascal::Call;
using pascal::Value;
using scripting::self;

TScriptDataSet::TScriptDataSet(TDataSet &from)
{
    // from is read from its current record to its end and is left at Eof; each row holds one value
    // per field, in field order.
    for (int i = 0; i < from.FieldCount(); ++i) {
        m_names << from.FieldName(i);
        m_types << from.FieldType(i);
        m_sizes << from.FieldSize(i);
    }
    for (; !from.Eof(); from.Next()) {
        QVariantList row;
        row.reserve(m_names.size());
        for (int i = 0; i < m_names.size(); ++i)
            row << from.Value(i);
        m_rows << row;
    }
    Open();
}

void TScriptDataSet::Open()
{
    // Close keeps the records, so reopening finds the same ones and starts again at the first.
    m_active = true;
    First();
}

void TScriptDataSet::First()
{
    m_pos = 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
}

// Eof is set even though the last record is current: with 3 records, Last gives m_pos 2 with Eof
// true and Bof false; with none, both flags are true.
void TScriptDataSet::Last()
{
    m_pos = std::max<qsizetype>(m_rows.size() - 1, 0);
    m_eof = true;
    m_bof = m_rows.isEmpty();
}

void TScriptDataSet::Next()
{
    // At the end the position stays: with 2 records, Next from the first moves to m_pos 1 with Eof
    // false, and a further Next keeps m_pos 1 and sets Eof.
    if (m_pos + 1 < m_rows.size()) {
        ++m_pos;
        m_bof = m_eof = false;
    } else {
        m_eof = true;
        m_bof = m_rows.isEmpty();
    }
}

void TScriptDataSet::Prior()
{
    if (m_pos > 0) {
        --m_pos;
        m_bof = m_eof = false;
    } else {
        m_bof = true;
        m_eof = m_rows.isEmpty();
    }
}

QVariant TScriptDataSet::Value(int index) const
{
    // A closed or empty set gives a null value, and QList::value gives one too for an index past
    // the fields.
    if (!HasCurrent())
        return QVariant();
    return m_rows.at(m_pos).value(index);
}

namespace {

const char *const declarations = R"(
type
  TDateTime = Double;
  TFieldType = (ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat,
    ftCurrency, ftBCD, ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob,
    ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor,
    ftFixedChar, ftWideString, ftLargeint, ftADT, ftArray, ftReference, ftDataSet,
    ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd);
  TDataSetState = (dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter,
    dsNewValue, dsOldValue, dsCurValue, dsBlockRead, dsInternalCalc, dsOpening);
)";

// Each constant equals the ordinal of its name in TFieldType above (ftDate is the tenth name, so
// 9), so the two lists must change together.
enum {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat,
    ftDate = 9, ftTime, ftDateTime, ftBlob = 15, ftMemo, ftLargeint = 25
};

// The TFieldType of a field of this Qt type; long texts are memos.
int fieldType(QMetaType type, int size)
{
    switch (type.id()) {
    case QMetaType::Short: case QMetaType::SChar: case QMetaType::Char: return ftSmallint;
    case QMetaType::UShort: case QMetaType::UChar: return ftWord;
    case QMetaType::Int: case QMetaType::UInt: return ftInteger;
    case QMetaType::LongLong: case QMetaType::ULongLong: return ftLargeint;
    case QMetaType::Bool: return ftBoolean;
    case QMetaType::Double: case QMetaType::Float: return ftFloat;
    case QMetaType::QDate: return ftDate;
    case QMetaType::QTime: return ftTime;
    case QMetaType::QDateTime: return ftDateTime;
    case QMetaType::QByteArray: return ftBlob;
    case QMetaType::QString: case QMetaType::QChar: return size > 65535 ? ftMemo : ftString;
    default: return ftUnknown;
    }
}

// Days since 30 December 1899, the time of day as the fraction.
double dateTimeValue(const QVariant &v)
{
    static const QDate base(1899, 12, 30);
    QDateTime dt;
    // A bare time has no date part: 06:00 gives 0.25.
    if (v.typeId() == QMetaType::QTime)
        return v.toTime().msecsSinceStartOfDay() / 86400000.0;
    if (v.typeId() == QMetaType::QDate)
        dt = QDateTime(v.toDate(), QTime(0, 0));
    else
        dt = v.toDateTime();
    if (!dt.isValid()) {
        QString text = v.toString().trimmed();
        // The formats are tried in order, and the first that parses wins.
        for (const char *format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd", "yyyy-MM-ddTHH:mm:ss"})
            if (!dt.isValid())
                dt = QDateTime::fromString(text, QString::fromLatin1(format));
        if (!dt.isValid())
            pascal::raiseError("EConvertError", "'" + scripting::sstr(text) +
                                                    "' is not a valid date and time");
    }
    // 1900-01-01 12:00 gives 2 days from the base plus 0.5, so 2.5.
    return double(base.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

// First, Last and Prior go through here, so on a closed set they raise EDatabaseError; Open, Bof,
// RecNo and State do not.
TScriptDataSet *openSet(Call &c)
{
    auto *d = self<TScriptDataSet>(c);
    if (!d->Active())
        pascal::raiseError("EDatabaseError", "Cannot perform this operation on a closed dataset");
    return d;
}

TScriptField *field(Call &c)
{
    auto *f = self<TScriptField>(c);
    // A field object can outlive its data set once the script frees that set, so the engine's
    // record of freed objects is checked first.
    if (c.engine().isFreed(f->set))
        pascal::raiseError("EAccessViolation", "Access violation: the field's data set has been freed");
    return f;
}

} // namespace

void ImportDataSetNavigation(pascal::Engine &e)
{
    e.addDeclarations(declarations);
    const pascal::Registry &reg = e.registry();
    pascal::ClassInfo *fld = reg.findClass("tfield");
    pascal::ClassInfo *ds = reg.findClass("tdataset");

    e.addProperty(fld, "property DataType: TFieldType", [](Call &c) {
        TScriptField *f = field(c);
        return Value::ofInt(fieldType(f->set->FieldType(f->index), f->set->FieldSize(f->index)));
    });
    e.addProperty(fld, "property Size: Integer", [](Call &c) {
        TScriptField *f = field(c);
        // Passing size 0 makes every string field count as ftString here, so Size reports the size
        // of memo fields too, and 0 for all non-text fields.
        bool text = fieldType(f->set->FieldType(f->index), 0) == ftString;
        return Value::ofInt(text ? f->set->FieldSize(f->index) : 0);
    });
    e.addProperty(fld, "property AsDateTime: TDateTime", [](Call &c) {
        TScriptField *f = field(c);
        if (!f->set->Active() || !f->set->HasRecords())
            pascal::raiseError("EDatabaseError", "No current record");
        QVariant v = f->set->Value(f->index);
        // A NULL field reads as 0, the base day itself.
        return Value::ofReal(v.isNull() ? 0.0 : dateTimeValue(v));
    });

    // A NULL field's Value is the unassigned variant.
    e.addFunction("function VarIsNull(const V: Variant): Boolean",
                  [](Call &c) { return Value::ofInt(!c.args[0].heap); });
    e.addFunction("function VarToStr(const V: Variant): string", [](Call &c) {
        return pascal::fromVariant(c.args[0], pascal::builtinType(pascal::Kind::String), {-1, -1});
    });

    e.addMethod(ds, "procedure Open", [](Call &c) {
        // Open skips openSet because it must work on a closed set.
        self<TScriptDataSet>(c)->Open();
        return Value();
    });
    e.addMethod(ds, "procedure First", [](Call &c) {
        openSet(c)->First();
        return Value();
    });
    e.addMethod(ds, "procedure Last", [](Call &c) {
        openSet(c)->Last();
        return Value();
    });
    e.addMethod(ds, "procedure Prior", [](Call &c) {
        openSet(c)->Prior();
        return Value();
    });
    e.addProperty(ds, "property Bof: Boolean", [](Call &c) {
        return Value::ofInt(self<TScriptDataSet>(c)->Bof());
    });
    e.addProperty(ds, "property RecNo: Integer", [](Call &c) {
        return Value::ofInt(self<TScriptDataSet>(c)->RecNo());
    });
    e.addProperty(ds, "property State: TDataSetState", [](Call &c) {
        // 1 is dsBrowse and 0 is dsInactive in TDataSetState.
        return Value::ofInt(self<TScriptDataSet>(c)->Active() ? 1 : 0);
    });
}
