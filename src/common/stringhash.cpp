/*
 * Wraps a tHashTable so that it takes QString keys. Each call builds a key object through the
 * factory chosen at construction, so whether keys compare with case is decided by that key class.
 * Probe keys made for lookups are freed here. Keys passed by setValue and remove go to the table.
 * Values are passed through as raw pointers.
 */
#include "stringhash.h"

#include <stdexcept>

QString tStrHashIterator::getKey()
{
    const tComparable *key = getKeyObject();
    if (!key)
        return QString();
    // The table stores tComparable keys, so the type is checked at run time.
    const auto *s = dynamic_cast<const tString *>(key);
    if (!s)
        throw std::runtime_error("Wrong type. Expecting tString, got " + key->className());
    return s->text();
}

tString *_StringObjectFactory::createObject(const QString &value) const
{
    if (isCaseSensitive)
        return new tString(value);
    return new tStringNoCase(value);
}

tStringHash::tStringHash(bool caseSensitive, int initialcapacity)
    : m_table(std::make_unique<tHashTable>(initialcapacity, 0.75, nullptr, true)),
      m_keyFactory(std::make_unique<_StringObjectFactory>(caseSensitive))
{
}

tStringHash::~tStringHash() = default;

void tStringHash::setValues(const QString &key, TObject *value)
{
    setValue(key, value);
}

std::unique_ptr<tStrHashIterator> tStringHash::getIterator()
{
    // The iterator holds a raw pointer to the table and must not outlive this hash.
    return std::make_unique<tStrHashIterator>(m_table.get());
}

bool tStringHash::containsKey(const QString &key) const
{
    // The probe key only serves the comparison and is freed on return.
    const std::unique_ptr<tString> k(m_keyFactory->createObject(key));
    return m_table->containsKey(k.get());
}

bool tStringHash::containsValue(const TObject *value) const
{
    return m_table->containsValue(value);
}

TObject *tStringHash::getValue(const QString &key) const
{
    const std::unique_ptr<tString> k(m_keyFactory->createObject(key));
    return m_table->getValue(k.get());
}

bool tStringHash::setValue(const QString &key, TObject *value)
{
    // The table keeps the key object for a new entry and frees it otherwise.
    return m_table->setValue(m_keyFactory->createObject(key), value);
}

TObject *tStringHash::remove(const QString &key)
{
    std::unique_ptr<tString> k(m_keyFactory->createObject(key));
    // Checking first lets an absent key return nil, with its probe key freed here rather than
    // handed to the table.
    if (!m_table->containsKey(k.get()))
        return nullptr;
    return m_table->remove(k.release()); // frees the key object
}

int tStringHash::getCount() const
{
    return m_table->getCount();
}

void tStringHash::clear()
{
    m_table->clear();
}

void tStringHash::deleteAll()
{
    m_table->deleteAll();
}
