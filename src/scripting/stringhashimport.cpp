#include "scripting/scriptimports.h"

#include "common/stringhash.h"
#include "common/comparable.h"

#include <algorithm>
#include <set>

using pascal::Call;
using pascal::Value;
using scripting::qstr;
using scripting::sstr;
using scripting::self;

namespace {

// A map gets at least one bucket; a capacity no script could fill is refused rather
// than allocated.
Value makeMap(bool caseSensitive, int64_t capacity)
{
    if (capacity > (1 << 24))
        pascal::raiseError("EOutOfMemory", "Out of memory: initial capacity " +
                                               std::to_string(capacity) + " is too large");
    return Value::ofObj(new tStringHash(caseSensitive, int(std::max<int64_t>(capacity, 1))));
}

} // namespace

void TPSImport_uKW_UTStringHash::compileImport(pascal::Engine &e,
                                                std::function<void(TObject *)> replaced)
{
    // The key class the factory makes; scripts only pass it around.
    e.addClassOf<tString>("tString", "tObject");

    pascal::ClassInfo *it = e.addClassOf<tStrHashIterator>("tStrHashIterator", "tHashTableIterator");
    e.addMethod(it, "Function getKey : string", [](Call &c) {
        return Value::ofStr(sstr(self<tStrHashIterator>(c)->getKey()));
    });
    e.addProperty(it, "property key : string", [](Call &c) {
        return Value::ofStr(sstr(self<tStrHashIterator>(c)->getKey()));
    });

    pascal::ClassInfo *factory = e.addClassOf<_StringObjectFactory>("_StringObjectFactory", "tObject");
    e.addMethod(factory, "Constructor create( isCaseSensitive : boolean)", [](Call &c) {
        return Value::ofObj(new _StringObjectFactory(c.b(0)));
    });
    e.addMethod(factory, "Function createObject( value : string) : tString", [](Call &c) {
        tString *key = self<_StringObjectFactory>(c)->createObject(qstr(c.s(0)));
        c.engine().adopt(key);  // the caller owns the new key
        return Value::ofObj(key);
    });

    pascal::ClassInfo *map = e.addClassOf<tStringHash>("tStringHash", "tObject");
    e.addMethod(map, "Function getIterator : tStrHashIterator", [](Call &c) {
        tStrHashIterator *i = self<tStringHash>(c)->getIterator().release();
        c.engine().adopt(i);
        return Value::ofObj(i);
    });
    e.addMethod(map, "Function containsKey( key : string) : boolean", [](Call &c) {
        return Value::ofInt(self<tStringHash>(c)->containsKey(qstr(c.s(0))));
    });
    e.addMethod(map, "Function containsValue( value : tObject) : boolean", [](Call &c) {
        return Value::ofInt(self<tStringHash>(c)->containsValue(c.o(0)));
    });
    e.addMethod(map, "Function getValue( key : string) : tObject", [](Call &c) {
        return Value::ofObj(self<tStringHash>(c)->getValue(qstr(c.s(0))));
    });
    // A value stored in a map that the host owns becomes the host's; a value taken
    // out with remove becomes the script's. So neither side frees what the other holds.
    // Objects that are neither the script's nor the host's (an exception in its
    // handler, a data set's field) would outlive their owner there, so they are refused.
    auto store = [replaced](Call &c, tStringHash *m, const std::string &key, TObject *v) {
        QString k = qstr(key);
        if (!c.engine().isProtected(m))
            return m->setValue(k, v);
        TObject *old = m->getValue(k);
        if (v && v != old && !c.engine().disown(v) && !c.engine().isProtected(v)) {
            bool held = false;
            for (auto i = m->getIterator(); i->isValid() && !held; i->next())
                held = i->getValue() == v;
            if (!held)
                pascal::raiseError("EInvalidPointer",
                                   "Only objects the script made can be stored in stringHash");
        }
        bool isNew = m->setValue(k, v);
        if (old && old != v && replaced)
            replaced(old);
        return isNew;
    };
    e.addMethod(map, "Function setValue( key : string; value : tObject) : boolean",
                [store](Call &c) {
                    return Value::ofInt(store(c, self<tStringHash>(c), c.s(0), c.o(1)));
                });
    e.addMethod(map, "Function remove( key : string) : tObject", [](Call &c) {
        TObject *v = self<tStringHash>(c)->remove(qstr(c.s(0)));
        if (v && !c.engine().isProtected(v))
            c.engine().adopt(v);
        return Value::ofObj(v);
    });
    e.addMethod(map, "Function getCount : integer", [](Call &c) {
        return Value::ofInt(self<tStringHash>(c)->getCount());
    });
    e.addProperty(
        map, "property values[key: string] : tObject",
        [](Call &c) { return Value::ofObj(self<tStringHash>(c)->getValue(qstr(c.s(0)))); },
        [store](Call &c) {
            store(c, self<tStringHash>(c), c.s(0), c.o(1));
            return Value();
        });
    e.addProperty(map, "property count : integer", [](Call &c) {
        return Value::ofInt(self<tStringHash>(c)->getCount());
    });
    // All four constructors make the map with (case-sensitivity, initial capacity).
    e.addMethod(map, "Constructor create( caseSensitive : boolean; initialcapacity : integer)",
                [](Call &c) { return makeMap(c.b(0), c.i(1)); });
    e.addMethod(map, "Constructor create", [](Call &) { return makeMap(true, 10); });
    e.addMethod(map, "Constructor create( caseSensitive : boolean)",
                [](Call &c) { return makeMap(c.b(0), 10); });
    e.addMethod(map, "Constructor create( caseSensitive : boolean; initialcapacity : integer)",
                [](Call &c) { return makeMap(c.b(0), c.i(1)); });
    e.addMethod(map, "Procedure clear", [](Call &c) {
        self<tStringHash>(c)->clear();
        return Value();
    });
    // Frees every value once (a value stored under two keys too), except the host's
    // own objects and with the script's ownership of a value given up first.
    e.addMethod(map, "Procedure deleteAll", [](Call &c) {
        tStringHash *m = self<tStringHash>(c);
        std::set<TObject *> values;
        for (auto i = m->getIterator(); i->isValid(); i->next())
            if (TObject *v = i->getValue())
                values.insert(v);
        m->clear();
        for (TObject *v : values) {
            if (c.engine().isProtected(v) || v == m)
                continue;
            c.engine().disown(v);
            delete v;
            c.engine().markFreed(v);
        }
        return Value();
    });
}
