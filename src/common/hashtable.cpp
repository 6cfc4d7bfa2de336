/*
 * Implements a separately chained hash table keyed by tComparable objects. A lookup hashes the key
 * to a bucket and walks that bucket's chain with hashObjectsEqual. A new entry comes from the
 * table's factory and goes at the head of its chain. Each structural change bumps m_modCount; an
 * iterator records that count and checks it before it acts, so it fails once the table changes
 * behind it. Replacing a value leaves the count alone. Keys are freed only when m_ownsKeys is set;
 * values are freed only by deleteAll.
 */
#include "hashtable.h"

#include <cmath>
#include <stdexcept>
#include <typeinfo>
#include <unordered_set>

namespace {

const char kIteratorNoLongerValid[] = "Iterator no longer valid";
const char kEntryNotValid[] = "The entry is not valid";

tHashEntry *makeHashEntry(tComparable *key, TObject *value)
{
    return new tHashEntry(key, value);
}

int32_t hashOfKey(const tComparable *key)
{
    // A nil key hashes to 0, so it lives in bucket 0 and is found there: two nil keys are equal
    // under hashObjectsEqual.
    return key ? key->hashCode() : 0;
}

} // namespace

// ---- tHashEntry -------------------------------------------------------------------------

int tHashEntry::compareTo(const TObject *other) const
{
    const auto *entry = dynamic_cast<const tHashEntry *>(other);
    // An entry compares only with entries of its own class (or classes derived from it).
    const bool sameKind = entry && (typeid(*this) == typeid(tHashEntry)
                                    || typeid(*this) == typeid(*entry));
    // The test is not symmetric. A plain tHashEntry accepts any entry, derived ones included, but
    // a derived entry accepts only an entry of its own exact class.
    if (!sameKind)
        throw ECompareException(className() + " cannot be compared with "
                                + classNameOf(other));
    return compareNullSafe(key, entry->key);
}

int32_t tHashEntry::hashCode() const
{
    return hashOfKey(key);
}

int tHashEntry::compareNullSafe(const tComparable *a, const tComparable *b)
{
    if (a == b)
        return 0;
    // A nil on either side gives -1, so compareNullSafe(x, nil) and compareNullSafe(nil, x) both
    // give -1.
    if (!a || !b)
        return -1;
    return a->compareTo(b);
}

bool hashObjectsEqual(const TObject *a, const TObject *b)
{
    if (a && !dynamic_cast<const tComparable *>(a))
        return false;
    if (b && !dynamic_cast<const tComparable *>(b))
        return false;
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    // compareTo runs only after an exact class match, so a key's compareTo never receives another
    // class from a lookup.
    if (typeid(*a) != typeid(*b))
        return false;
    return static_cast<const tComparable *>(a)->compareTo(b) == 0;
}

// ---- tHashEntryFactory ------------------------------------------------------------------

tHashEntryFactory::tHashEntryFactory(EntryClass entryClass)
    : entryClass(entryClass ? entryClass : &makeHashEntry)
{
}

tHashEntry *tHashEntryFactory::createEntry(tComparable *key, TObject *value)
{
    tHashEntry *entry = entryClass(key, value);
    // next is cleared whatever entryClass returned, so put can link the entry in as a fresh chain
    // head.
    entry->next = nullptr;
    return entry;
}

// ---- tHashTable -------------------------------------------------------------------------

tHashTable::tHashTable(int initialCapacity, double loadFactor, tHashEntryFactory *entryFactory,
                       bool ownsKeys)
    : m_entryFactory(entryFactory ? entryFactory : new tHashEntryFactory()),
      m_capacity(initialCapacity < 1 ? 1 : initialCapacity),
      m_loadFactor(loadFactor),
      m_ownsKeys(ownsKeys)
{
    m_buckets.assign(size_t(m_capacity), nullptr);
    m_threshold = thresholdFor(m_capacity, m_loadFactor);
}

tHashTable::~tHashTable()
{
    clear();
}

int tHashTable::thresholdFor(int capacity, double loadFactor)
{
    // Examples: 11 x 0.75 = 8.25 gives 8. 10 x 0.75 = 7.5 has an odd whole part of 7, so it gives
    // 8. 5 x 0.5 = 2.5 has an even whole part of 2, so it gives 2.
    const double x = capacity * loadFactor;
    const double whole = std::floor(x);
    const double fraction = x - whole;
    if (fraction > 0.5)
        return int(whole) + 1;
    if (fraction < 0.5)
        return int(whole);
    return std::fmod(whole, 2.0) == 0.0 ? int(whole) : int(whole) + 1;
}

int tHashTable::bucketIndex(int32_t hash, int capacity)
{
    // Negating in 64 bits keeps -2^31 from overflowing: it becomes 2147483648, which mod 7 is 2. A
    // hash of -5 with capacity 3 takes bucket 2.
    const uint32_t magnitude = hash < 0 ? uint32_t(-int64_t(hash)) : uint32_t(hash);
    return int(magnitude % uint32_t(capacity));
}

tHashEntry *tHashTable::findEntry(const tComparable *key) const
{
    for (tHashEntry *e = m_buckets[size_t(bucketIndex(hashOfKey(key), m_capacity))]; e;
         e = e->next) {
        if (hashObjectsEqual(e->key, key))
            return e;
    }
    return nullptr;
}

void tHashTable::rehash()
{
    // Capacity grows as 2n+1, for example 11, then 23, then 47.
    const int newCapacity = 2 * m_capacity + 1;
    tHashEntryTable newBuckets(size_t(newCapacity), nullptr);
    // Bumped so that iterators made before the rehash fail instead of walking a bucket array that
    // has been replaced.
    ++m_modCount;
    m_capacity = newCapacity;
    m_threshold = thresholdFor(m_capacity, m_loadFactor);
    // Entries are relinked, not copied. Each is pushed onto the head of its new chain, so chain
    // order can reverse, and no entry or key is freed.
    for (tHashEntry *head : m_buckets) {
        tHashEntry *e = head;
        while (e) {
            tHashEntry *following = e->next;
            tHashEntry *&newHead = newBuckets[size_t(bucketIndex(hashOfKey(e->key), newCapacity))];
            e->next = newHead;
            newHead = e;
            e = following;
        }
    }
    m_buckets.swap(newBuckets);
}

bool tHashTable::setValue(tComparable *key, TObject *value)
{
    return put(key, value);
}

std::unique_ptr<tHashTableIterator> tHashTable::getIterator()
{
    return std::make_unique<tHashTableIterator>(this);
}

bool tHashTable::containsKey(const tComparable *key) const
{
    return findEntry(key) != nullptr;
}

bool tHashTable::containsValue(const TObject *value) const
{
    for (const tHashEntry *head : m_buckets) {
        for (const tHashEntry *e = head; e; e = e->next) {
            if (hashObjectsEqual(e->value, value))
                return true;
        }
    }
    return false;
}

TObject *tHashTable::getValue(const tComparable *key) const
{
    const tHashEntry *e = findEntry(key);
    return e ? e->value : nullptr;
}

bool tHashTable::put(tComparable *key, TObject *value)
{
    // An existing key keeps its stored key object and only the value changes. m_modCount is
    // untouched, so open iterators stay usable.
    if (tHashEntry *e = findEntry(key)) {
        e->value = value;
        if (m_ownsKeys && key != e->key)
            delete key;
        return false;
    }
    ++m_modCount;
    // The check runs before the new entry is counted and uses >. With a threshold of 8, the insert
    // that finds 9 entries already present rehashes before making the 10th.
    if (m_count > m_threshold)
        rehash();
    tHashEntry *entry = m_entryFactory->createEntry(key, value);
    // The bucket is computed after any rehash, so it uses the current capacity.
    tHashEntry *&head = m_buckets[size_t(bucketIndex(hashOfKey(key), m_capacity))];
    entry->next = head;
    head = entry;
    ++m_count;
    return true;
}

TObject *tHashTable::remove(tComparable *key)
{
    // link points at the slot that holds the current entry, either the bucket head or the previous
    // entry's next, so unlinking is a single store.
    tHashEntry **link = &m_buckets[size_t(bucketIndex(hashOfKey(key), m_capacity))];
    for (tHashEntry *e = *link; e; link = &e->next, e = e->next) {
        if (!hashObjectsEqual(e->key, key))
            continue;
        ++m_modCount;
        if (m_ownsKeys) {
            // The passed key is freed only when it is a distinct object, so a key that is the
            // stored one is not deleted twice.
            if (key != e->key)
                delete key;
            delete e->key;
        }
        *link = e->next;
        TObject *value = e->value;
        delete e;
        --m_count;
        return value;
    }
    return nullptr;
}

void tHashTable::removeAll(bool freeValues)
{
    // A value stored under several keys is freed once.
    std::unordered_set<TObject *> freed;
    // Entries are freed, and keys too when the table owns them. The bucket array keeps its size,
    // so capacity and threshold stay as they were.
    for (tHashEntry *&head : m_buckets) {
        tHashEntry *e = head;
        while (e) {
            tHashEntry *following = e->next;
            if (m_ownsKeys)
                delete e->key;
            if (freeValues && e->value && freed.insert(e->value).second)
                delete e->value;
            delete e;
            e = following;
        }
        head = nullptr;
    }
    m_count = 0;
    ++m_modCount;
}

void tHashTable::clear()
{
    removeAll(false);
}

void tHashTable::deleteAll()
{
    removeAll(true);
}

// ---- tHashTableIterator -----------------------------------------------------------------

tHashTableIterator::tHashTableIterator(tHashTable *table)
    : expectedModCount(table->m_modCount), table(table)
{
    // Stands on the head of the first non-empty bucket. On an empty table current stays nil and
    // position stays 0.
    if (table->getCount() > 0) {
        for (int i = 0; i < table->m_capacity; ++i) {
            if (table->m_buckets[size_t(i)]) {
                current = table->m_buckets[size_t(i)];
                bucketIndex = i;
                break;
            }
        }
    }
}

void tHashTableIterator::checkUnchanged() const
{
    if (!isUnchanged())
        throw std::runtime_error(kIteratorNoLongerValid);
}

void tHashTableIterator::advance()
{
    // Past the last entry there is nothing to advance from.
    if (!current)
        return;
    current = current->next;
    if (current)
        return;
    // Once a chain ends, the scan resumes after bucketIndex, so bucketIndex must always name the
    // bucket that holds current.
    for (int i = bucketIndex + 1; i < table->m_capacity; ++i) {
        if (table->m_buckets[size_t(i)]) {
            current = table->m_buckets[size_t(i)];
            bucketIndex = i;
            return;
        }
    }
}

void tHashTableIterator::next()
{
    checkUnchanged();
    if (removed) {
        removed = false; // already standing on the entry that followed the removed one
        return;
    }
    // position counts the entries stepped past. It is not raised when advance runs off the end, so
    // with 3 entries hasNext (position < 2) turns false on the last one.
    if (position < table->getCount() && current) {
        advance();
        if (current)
            ++position;
    }
}

void tHashTableIterator::remove()
{
    checkUnchanged();
    if (removed || !current)
        return;
    // advance runs before table->remove, because remove deletes the entry whose next pointer
    // advance needs.
    tHashEntry *doomed = current;
    advance();
    table->remove(doomed->key);
    removed = true;
    // Re-reading the count accepts this iterator's own change. Other iterators on the same table
    // now fail. Example: with 3 entries and the iterator on the second (position 1), the count
    // becomes 2 and current moves to the third. hasNext is true through its second clause, and
    // next only clears removed, keeping position 1.
    expectedModCount = table->m_modCount;
}

bool tHashTableIterator::hasNext()
{
    checkUnchanged();
    const int count = table->getCount();
    return position < count - 1 || (removed && position < count);
}

tComparable *tHashTableIterator::getKeyObject()
{
    checkUnchanged();
    return (removed || !current) ? nullptr : current->key;
}

TObject *tHashTableIterator::getValue()
{
    checkUnchanged();
    return (removed || !current) ? nullptr : current->value;
}

bool tHashTableIterator::isValid()
{
    checkUnchanged();
    // After a remove the iterator is not valid until next, even though current already stands on
    // the following entry.
    return current && position < table->getCount() && !removed;
}

void tHashTableIterator::setValue(TObject *value)
{
    if (!isUnchanged())
        throw std::runtime_error(kIteratorNoLongerValid);
    if (!isValid())
        throw std::runtime_error(kEntryNotValid);
    // No count is bumped here, so changing a value through the iterator keeps every iterator
    // valid.
    current->value = value;
}

bool tHashTableIterator::isUnchanged() const
{
    return table->m_modCount == expectedModCount;
}
