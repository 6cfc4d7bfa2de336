#pragma once
// The string-keyed map that carries named values between the steps of template
// generation (control-file settings, placeholder values, script results).
// Values are not owned: clear and remove keep them, deleteAll frees them.
#include "hashtable.h"

#include <QString>
#include <memory>

// Iterator of tStringHash; adds the key's text.
class tStrHashIterator : public tHashTableIterator {
public:
    using tHashTableIterator::tHashTableIterator;

    std::string className() const override { return "tStrHashIterator"; }

    // The current key's text; empty when the iterator stands on no entry. Raises
    // "Wrong type. Expecting tString, got <class>" for a key that is not a tString.
    QString getKey();
};

// Makes the key objects of a tStringHash.
class _StringObjectFactory : public TObject {
public:
    explicit _StringObjectFactory(bool isCaseSensitive) : isCaseSensitive(isCaseSensitive) {}

    std::string className() const override { return "_StringObjectFactory"; }

    // A new tString when case-sensitive, else a new tStringNoCase; the caller owns it.
    tString *createObject(const QString &value) const;

    bool isCaseSensitive;
};

class tStringHash : public TObject {
public:
    // Load factor 0.75; the table owns its keys. Every caller of the system passes
    // (true, 10).
    explicit tStringHash(bool caseSensitive = true, int initialcapacity = 10);
    ~tStringHash() override;
    tStringHash(const tStringHash &) = delete;
    tStringHash &operator=(const tStringHash &) = delete;

    std::string className() const override { return "tStringHash"; }

    // setValue with the result dropped (the script property "values").
    virtual void setValues(const QString &key, TObject *value);
    // A new iterator standing on the first entry.
    virtual std::unique_ptr<tStrHashIterator> getIterator();
    virtual bool containsKey(const QString &key) const;
    virtual bool containsValue(const TObject *value) const;
    // The value stored under the key, nil when there is none.
    virtual TObject *getValue(const QString &key) const;
    // True when a new entry was made; false when an existing entry's value was replaced
    // (the old value is not freed; the stored key keeps its spelling).
    virtual bool setValue(const QString &key, TObject *value);
    // Removes the entry and returns its value (not freed); nil when absent.
    virtual TObject *remove(const QString &key);
    virtual int getCount() const;
    // Removes every entry; values are kept.
    virtual void clear();
    // Removes every entry and frees every value.
    virtual void deleteAll();

    tHashTable &table() { return *m_table; }
    const tHashTable &table() const { return *m_table; }
    bool isCaseSensitive() const { return m_keyFactory->isCaseSensitive; }

private:
    std::unique_ptr<tHashTable> m_table;
    std::unique_ptr<_StringObjectFactory> m_keyFactory;
};
