/*
 * String keys for the hash table. Each tString stores its text and a byte form: ISO-8859-1 when
 * every character fits, else UTF-8. It also stores which form was taken and a hash over those
 * bytes, computed once at construction. compareTo orders keys by their bytes, case-folded for
 * tStringNoCase, then by length. When the bytes tie, the ISO-8859-1 form sorts first. Comparing
 * with anything that is not a tString raises ECompareException naming that object's class.
 */
#include "comparable.h"

#include <algorithm>
#include <cstring>

std::string classNameOf(const TObject *object)
{
    return object ? object->className() : std::string("nil");
}

namespace {

unsigned char foldByte(unsigned char b)
{
    // Only ASCII letters fold; a byte such as 0xE9 stays as it is, so accented letters still
    // differ by case.
    return (b >= 'a' && b <= 'z') ? static_cast<unsigned char>(b - 'a' + 'A') : b;
}

// Byte-wise comparison: the difference of the first differing bytes, else of the lengths.
int compareBytes(const QByteArray &a, const QByteArray &b, bool foldCase)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a.at(i));
        unsigned char y = static_cast<unsigned char>(b.at(i));
        if (foldCase) {
            x = foldByte(x);
            y = foldByte(y);
        }
        if (x != y)
            return int(x) - int(y);
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

const tString &asString(const TObject *other)
{
    // tStringNoCase passes this cast too, so the two key kinds compare with each other, using the
    // receiver's case rule.
    const auto *s = dynamic_cast<const tString *>(other);
    if (!s)
        throw ECompareException("tString cannot be compared with " + classNameOf(other));
    return *s;
}

} // namespace

tString::tString(const QString &text) : tString(text, false) {}

tString::tString(const QString &text, bool foldCase)
    : m_text(text),
      m_bytes(keyBytes(text)),
      // Only the UTF-8 form spends more than one byte on a character.
      m_utf8Form(m_bytes.size() != text.size()),
      m_hashValue(hashOf(m_bytes, foldCase))
{
}

int tString::compareForms(const tString &other, int byteOrder) const
{
    // Equal bytes in different forms: the ISO-8859-1 side returns -1 and the UTF-8 side returns 1.
    if (byteOrder != 0 || m_utf8Form == other.m_utf8Form)
        return byteOrder;
    return m_utf8Form ? 1 : -1;
}

QByteArray tString::keyBytes(const QString &text)
{
    // A single character above U+00FF, such as the euro sign, switches the whole text to UTF-8.
    for (QChar c : text) {
        if (c.unicode() > 0xFF)
            return text.toUtf8();
    }
    return text.toLatin1();
}

int32_t tString::hashOf(const QByteArray &bytes, bool foldCase)
{
    uint32_t hash = 0;
    for (char c : bytes) {
        unsigned char b = static_cast<unsigned char>(c);
        if (foldCase)
            b = foldByte(b);
        // For "AB": 0*31+65 = 65, then 65*31+66 = 2081.
        hash = hash * 31u + b;
    }
    return static_cast<int32_t>(hash);
}

int tString::compareTo(const TObject *other) const
{
    const tString &s = asString(other);
    return compareForms(s, compareBytes(m_bytes, s.bytes(), false));
}

tStringNoCase::tStringNoCase(const QString &text) : tString(text, true) {}

int tStringNoCase::compareTo(const TObject *other) const
{
    const tString &s = asString(other);
    return compareForms(s, compareBytes(m_bytes, s.bytes(), true));
}
