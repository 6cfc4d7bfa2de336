#include "scripting/scriptimports.h"

#include "common/stringlist.h"
#include "generator/dataseprovider.h"

#include <QVariant>

using pascal::Call;
using pascal::Value;
using scripting::qstr;
using scripting::sstr;

namespace {

template <class T>
T *self(Call &c)
{
    auto *t = dynamic_cast<T *>(c.self);
    if (!t)
        pascal::raiseError("EInvalidCast", "Invalid class typecast");
    return t;
}

int listIndex(Call &c, TStringList *l, int k)
{
    int64_t i = c.i(k);
    if (i < 0 || i >= l->count())
        pascal::raiseError("ERangeError", "List index out of bounds (" + std::to_string(i) + ")");
    return int(i);
}

} // namespace

TScriptField *TScriptLibraryImport::field(TDataSet *set, int index)
{
    auto &f = m_fields[{set, index}];
    if (!f)
        f = std::make_unique<TScriptField>(set, index);
    return f.get();
}

void TScriptLibraryImport::endRun() { m_fields.clear(); }

void TScriptLibraryImport::compileImport(pascal::Engine &e)
{
    e.addClass("TForm", "TObject");
    e.addClass("TApplication", "TObject");

    pascal::ClassInfo *sl = e.addClassOf<TStringList>("TStringList", "TObject");
    e.addMethod(sl, "constructor Create", [](Call &) { return Value::ofObj(new TStringList); });
    e.addMethod(sl, "function Add(const S: string): Integer", [](Call &c) {
        return Value::ofInt(self<TStringList>(c)->add(qstr(c.s(0))));
    });
    e.addMethod(sl, "procedure Clear", [](Call &c) {
        self<TStringList>(c)->clear();
        return Value();
    });
    e.addMethod(sl, "procedure Delete(Index: Integer)", [](Call &c) {
        TStringList *l = self<TStringList>(c);
        l->lines().removeAt(listIndex(c, l, 0));
        return Value();
    });
    e.addMethod(sl, "function IndexOf(const S: string): Integer", [](Call &c) {
        return Value::ofInt(self<TStringList>(c)->lines().indexOf(qstr(c.s(0))));
    });
    e.addProperty(sl, "property Count: Integer", [](Call &c) {
        return Value::ofInt(self<TStringList>(c)->count());
    });
    e.addProperty(
        sl, "property Strings[Index: Integer]: string; default",
        [](Call &c) {
            TStringList *l = self<TStringList>(c);
            return Value::ofStr(sstr(l->strings(listIndex(c, l, 0))));
        },
        [](Call &c) {
            TStringList *l = self<TStringList>(c);
            l->lines()[listIndex(c, l, 0)] = qstr(c.s(1));
            return Value();
        });
    e.addProperty(
        sl, "property Text: string",
        [](Call &c) { return Value::ofStr(sstr(self<TStringList>(c)->text())); },
        [](Call &c) {
            self<TStringList>(c)->setText(qstr(c.s(0)));
            return Value();
        });

    pascal::ClassInfo *fld = e.addClassOf<TScriptField>("TField", "TObject");
    auto value = [](Call &c) {
        auto *f = self<TScriptField>(c);
        if (f->set->Eof())
            pascal::raiseError("EDatabaseError", "No current record");
        return f->set->Value(f->index);
    };
    e.addProperty(fld, "property FieldName: string", [](Call &c) {
        auto *f = self<TScriptField>(c);
        return Value::ofStr(sstr(f->set->FieldName(f->index)));
    });
    e.addProperty(fld, "property AsString: string", [value](Call &c) {
        return Value::ofStr(sstr(TDataSet::ValueToText(value(c))));
    });
    e.addProperty(fld, "property Value: string", [value](Call &c) {
        return Value::ofStr(sstr(TDataSet::ValueToText(value(c))));
    });
    e.addProperty(fld, "property AsInteger: Integer", [value](Call &c) {
        QVariant v = value(c);
        bool ok = true;
        qlonglong n = v.isNull() ? 0 : v.toLongLong(&ok);
        if (!ok)
            pascal::raiseError("EConvertError", "'" + sstr(v.toString()) +
                                                    "' is not a valid integer value");
        return Value::ofInt(n);
    });
    e.addProperty(fld, "property AsFloat: Double", [value](Call &c) {
        QVariant v = value(c);
        bool ok = true;
        double d = v.isNull() ? 0 : v.toDouble(&ok);
        if (!ok)
            pascal::raiseError("EConvertError", "'" + sstr(v.toString()) +
                                                    "' is not a valid floating point value");
        return Value::ofReal(d);
    });
    e.addProperty(fld, "property IsNull: Boolean", [value](Call &c) {
        return Value::ofInt(value(c).isNull());
    });

    pascal::ClassInfo *ds = e.addClassOf<TDataSet>("TDataSet", "TObject");
    e.addProperty(ds, "property FieldCount: Integer", [](Call &c) {
        return Value::ofInt(self<TDataSet>(c)->FieldCount());
    });
    e.addProperty(ds, "property Fields[Index: Integer]: TField", [this](Call &c) {
        TDataSet *d = self<TDataSet>(c);
        int64_t i = c.i(0);
        if (i < 0 || i >= d->FieldCount())
            pascal::raiseError("ERangeError", "List index out of bounds (" + std::to_string(i) + ")");
        return Value::ofObj(field(d, int(i)));
    });
    e.addMethod(ds, "function FieldByName(const FieldName: string): TField", [this](Call &c) {
        TDataSet *d = self<TDataSet>(c);
        int i = d->FieldIndex(qstr(c.s(0)));
        if (i < 0)
            pascal::raiseError("EDatabaseError", "Field '" + c.s(0) + "' not found");
        return Value::ofObj(field(d, i));
    });
    e.addProperty(ds, "property Eof: Boolean", [](Call &c) {
        return Value::ofInt(self<TDataSet>(c)->Eof());
    });
    e.addProperty(ds, "property RecordCount: Integer", [](Call &c) {
        return Value::ofInt(self<TDataSet>(c)->RecordCount());
    });
    e.addProperty(ds, "property Active: Boolean", [](Call &c) {
        return Value::ofInt(self<TDataSet>(c)->Active());
    });
    e.addMethod(ds, "procedure Next", [](Call &c) {
        self<TDataSet>(c)->Next();
        return Value();
    });
    e.addMethod(ds, "procedure Close", [](Call &c) {
        self<TDataSet>(c)->Close();
        return Value();
    });
}
