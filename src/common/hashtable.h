#pragma once
// A chained hash table over comparable keys, with a fail-fast iterator. Values are
// never owned by the table; only deleteAll frees them. Keys are owned when the table
// is made with ownsKeys set.
#include "comparable.h"

#include <cstdint>
#include <memory>
#include <vector>

class tHashEntry : public tComparable {
public:
    tHashEntry(tComparable *key, TObject *value) : key(key), value(value) {}

    std::string className() const override { return "tHashEntry"; }
    // The other object must be an entry of this entry's class; compares the two keys
    // with compareNullSafe.
    int compareTo(const TObject *other) const override;
    int32_t hashCode() const override;

    // 0 when both are nil or the same object; -1 when either is nil; else a's compareTo.
    static int compareNullSafe(const tComparable *a, const tComparable *b);

    tComparable *key = nullptr;
    TObject *value = nullptr;
    tHashEntry *next = nullptr;
};

// Equality used by every table lookup: an object that is not a tComparable equals
// nothing, not even itself; otherwise both nil, the same object, or the same exact class
// with compareTo giving 0.
bool hashObjectsEqual(const TObject *a, const TObject *b);

// Makes the entries of a table; entryClass is the function that builds one.
class tHashEntryFactory : public TObject {
public:
    using EntryClass = tHashEntry *(*)(tComparable *key, TObject *value);

    explicit tHashEntryFactory(EntryClass entryClass = nullptr);
    std::string className() const override { return "tHashEntryFactory"; }

    virtual tHashEntry *createEntry(tComparable *key, TObject *value);

    EntryClass entryClass;
};

class tHashTableIterator;

// Bucket array: one chain head per bucket; its length is the capacity.
using tHashEntryTable = std::vector<tHashEntry *>;

class tHashTable : public TObject {
public:
    // A null entryFactory means the standard factory of tHashEntry; the table owns the
    // factory. An initialCapacity below 1 is taken as 1.
    tHashTable(int initialCapacity, double loadFactor, tHashEntryFactory *entryFactory,
               bool ownsKeys);
    ~tHashTable() override;
    tHashTable(const tHashTable &) = delete;
    tHashTable &operator=(const tHashTable &) = delete;

    std::string className() const override { return "tHashTable"; }

    virtual void rehash();
    virtual bool setValue(tComparable *key, TObject *value);
    virtual std::unique_ptr<tHashTableIterator> getIterator();
    virtual bool containsKey(const tComparable *key) const;
    virtual bool containsValue(const TObject *value) const;
    virtual TObject *getValue(const tComparable *key) const;
    // True when a new entry was made. On an existing key the value is replaced (the old
    // one is not freed) and, when the table owns keys, the passed key is freed.
    virtual bool put(tComparable *key, TObject *value);
    // The removed entry's value (not freed), or nil when no entry matched. When the
    // table owns keys, both the passed and the stored key are freed.
    virtual TObject *remove(tComparable *key);
    virtual int getCount() const { return m_count; }
    virtual void clear();
    virtual void deleteAll();

    int capacity() const { return m_capacity; }
    int threshold() const { return m_threshold; }
    double loadFactor() const { return m_loadFactor; }
    int32_t modCount() const { return m_modCount; }
    bool ownsKeys() const { return m_ownsKeys; }

    // capacity x loadFactor rounded to the nearest integer, halves to the even neighbour.
    static int thresholdFor(int capacity, double loadFactor);
    // |hash| mod capacity; a hash of -2^31 takes 2^31 mod capacity.
    static int bucketIndex(int32_t hash, int capacity);

protected:
    friend class tHashTableIterator;

    tHashEntry *findEntry(const tComparable *key) const;
    void removeAll(bool freeValues);

    tHashEntryTable m_buckets;
    std::unique_ptr<tHashEntryFactory> m_entryFactory;
    int32_t m_modCount = 0;
    int m_capacity = 0;
    int m_threshold = 0;
    double m_loadFactor = 0.75;
    int m_count = 0;
    bool m_ownsKeys = false;
};

class tMapIterator : public TObject {
public:
    std::string className() const override { return "tMapIterator"; }

    virtual void next() = 0;
    virtual void remove() = 0;
    virtual bool hasNext() = 0;
    virtual tComparable *getKeyObject() = 0;
    virtual TObject *getValue() = 0;
    virtual bool isValid() = 0;
    virtual void setValue(TObject *value) = 0;
    virtual bool isUnchanged() const = 0;
};

// Stands on the first entry from the start. Every operation except isUnchanged raises
// "Iterator no longer valid" once the table changed other than through this iterator's
// own remove or a value replacement.
class tHashTableIterator : public tMapIterator {
public:
    explicit tHashTableIterator(tHashTable *table);

    std::string className() const override { return "tHashTableIterator"; }

    void next() override;
    void remove() override;
    bool hasNext() override;
    tComparable *getKeyObject() override;
    TObject *getValue() override;
    bool isValid() override;
    void setValue(TObject *value) override;
    bool isUnchanged() const override;

protected:
    void checkUnchanged() const;
    // Moves `current` to the following entry (nil past the last one).
    void advance();

    int bucketIndex = 0;
    tHashEntry *current = nullptr;
    int32_t expectedModCount = 0;
    bool removed = false;
    int position = 0;
    tHashTable *table = nullptr;
};
