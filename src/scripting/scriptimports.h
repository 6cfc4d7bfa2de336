#pragma once
// The classes the script host gives its scripts: the string hash map with its
// iterator and key factory, string lists, data sets and their fields, and the
// form and application placeholders that Self and Application are declared as.
#include "common/stringlist.h"
#include "scripting/pascal/engine.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class TDataSet;
class TScriptGui;

// An object a script can Assign to another of its kind.
class TScriptPersistent : public TObject {
public:
    // False when source is not of a kind this object takes.
    virtual bool assignFrom(TObject *source) { (void)source; return false; }
};

// A component: owned by another, which frees it, and named within its owner. The
// engine that made it is told when an owner frees the components it owns.
class TScriptComponent : public TScriptPersistent {
public:
    TScriptComponent(pascal::Engine *engine, TScriptComponent *owner);
    ~TScriptComponent() override;
    std::string className() const override { return "TComponent"; }

    TScriptComponent *owner() const { return m_owner; }
    const std::vector<TScriptComponent *> &components() const { return m_components; }
    QString name;
    int64_t tag = 0;

protected:
    pascal::Engine *m_engine;

private:
    TScriptComponent *m_owner;
    std::vector<TScriptComponent *> m_components;
};

// What the script sees as Application: a component the script's forms may name as
// their owner.
class TScriptApplication : public TScriptComponent {
public:
    TScriptApplication() : TScriptComponent(nullptr, nullptr) {}
    std::string className() const override { return "TApplication"; }
    QString title;
};

// A string list made by a script: a plain list with the settings scripts give
// their lists (delimiter and quote of DelimitedText, sorting).
class TScriptStringList : public TStringList {
public:
    char delimiter = ',';
    char quoteChar = '"';
    bool sorted = false;
    int duplicates = 0;  // a sorted list's: 0 ignores a duplicate, 1 adds it, 2 raises
    // The object of each line (AddObject, Objects[]), the list not owning them; as long
    // as the lines or shorter, a missing one being nil.
    QList<TObject *> objects;
};

// One field of a data set's current record, as scripts read it.
class TScriptField : public TObject {
public:
    TScriptField(TDataSet *set, int index) : set(set), index(index) {}
    std::string className() const override { return "TField"; }
    TDataSet *set;
    int index;
};

// The fields of a data set, as scripts reach them through its Fields property.
class TScriptFields : public TObject {
public:
    explicit TScriptFields(TDataSet *set) : set(set) {}
    std::string className() const override { return "TFields"; }
    TDataSet *set;
};

namespace scripting {

// Script strings hold one byte per character, in the Windows-1252 code page that
// scripts have always been written in: Length, Copy, Pos and s[i] count characters,
// and Chr and Ord give the code page's codes. Text crosses into and out of scripts
// through these two; a character the code page lacks becomes '?'.
QString qstr(const std::string &s);
std::string sstr(const QString &s);

// The object a host method was called on, as the class that registered the method.
template <class T>
T *self(pascal::Call &c)
{
    auto *t = dynamic_cast<T *>(c.self);
    if (!t)
        pascal::raiseError("EInvalidCast", "Invalid class typecast");
    return t;
}

// The object argument k as T: null for nil, EInvalidCast for an object of another kind.
template <class T>
T *objectArg(pascal::Call &c, int k)
{
    TObject *o = c.o(k);
    if (!o)
        return nullptr;
    auto *t = dynamic_cast<T *>(o);
    if (!t)
        pascal::raiseError("EInvalidCast", "Invalid class typecast");
    return t;
}

} // namespace scripting

// Script binding of the string hash map: registers, in this order, tStrHashIterator,
// _StringObjectFactory and tStringHash with the declarations scripts know them by.
class TPSImport_uKW_UTStringHash {
public:
    // replaced receives the values that a script's setValue or values[] replaces in a
    // map the host owns, for the host to free with the map's other values.
    static void compileImport(pascal::Engine &engine,
                              std::function<void(TObject *)> replaced = {});
};

// A library a host imports beside its own: it registers its types, classes and
// routines, may name the object Self stands for, and frees what a run left when the
// run ends (also a failed or stopped one), before the script's own objects go.
class TScriptLibrary {
public:
    virtual ~TScriptLibrary() = default;
    virtual void compileImport(pascal::Engine &engine, TScriptGui &gui,
                               TScriptApplication &application) = 0;
    virtual TObject *hostForm() { return nullptr; }
    virtual void endRun() {}
};

// Where a library stands in the order of imports (controls bring the standard controls
// and forms after them).
enum class TScriptLibraryOrder { Graphics = 2, Controls = 3 };
// Makes every host made afterwards import the library, in the order of its place.
void RegisterScriptLibrary(TScriptLibraryOrder order,
                           std::function<std::unique_ptr<TScriptLibrary>()> make);
std::vector<std::unique_ptr<TScriptLibrary>> MakeScriptLibraries();

// The classes (objects, components, lists, string lists and streams) and the data
// sets with their fields.
class TScriptLibraryImport {
public:
    void compileClasses(pascal::Engine &engine);
    void compileDataSets(pascal::Engine &engine);
    // Field objects live until the end of the run; forget them then.
    void endRun();

private:
    TScriptField *field(TDataSet *set, int index);
    TScriptFields *fieldList(TDataSet *set);
    pascal::Value fieldAt(pascal::Call &c, TDataSet *set);
    pascal::Value fieldNamed(pascal::Call &c, TDataSet *set, bool required);
    std::map<std::pair<TDataSet *, int>, std::unique_ptr<TScriptField>> m_fields;
    std::map<TDataSet *, std::unique_ptr<TScriptFields>> m_fieldLists;
};
