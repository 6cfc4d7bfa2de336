#pragma once
// Key objects of the hash table: comparable objects with a hash code, and the two
// string keys (case-sensitive and case-insensitive).
#include "object.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <stdexcept>
#include <string>

// Raised by compareTo when the other object is of a class it cannot be compared with.
class ECompareException : public std::runtime_error {
public:
    explicit ECompareException(const std::string &message) : std::runtime_error(message) {}
};

// Class name of an object for messages; "nil" for a null pointer.
std::string classNameOf(const TObject *object);

class tComparable : public TObject {
public:
    std::string className() const override { return "tComparable"; }

    // Negative, zero or positive. Raises ECompareException when `other` is not of the
    // class this object compares with.
    virtual int compareTo(const TObject *other) const = 0;
    virtual int32_t hashCode() const = 0;
};

// A string key. The text is kept both as given and as the bytes that are hashed and
// compared. Byte form: a text whose characters all lie in ISO-8859-1 (U+0000..U+00FF)
// is taken as its ISO-8859-1 bytes, one byte per character, as the stored files and
// scripts of this system were written; a text with any character beyond U+00FF is
// taken as its UTF-8 bytes. ASCII keys therefore hash to their plain byte values.
// Two texts of different forms can share their bytes (the euro sign's UTF-8 bytes are
// also three ISO-8859-1 characters); compareTo keeps such texts apart.
class tString : public tComparable {
public:
    explicit tString(const QString &text);

    std::string className() const override { return "tString"; }
    int compareTo(const TObject *other) const override;
    int32_t hashCode() const override { return m_hashValue; }

    const QString &text() const { return m_text; }
    const QByteArray &bytes() const { return m_bytes; }
    int32_t hashValue() const { return m_hashValue; }

    // The byte form described above.
    static QByteArray keyBytes(const QString &text);
    // hash := hash * 31 + byte over the unsigned bytes, wrapping at 32 bits; with
    // `foldCase` the bytes a..z count as A..Z.
    static int32_t hashOf(const QByteArray &bytes, bool foldCase);

protected:
    tString(const QString &text, bool foldCase);

    // Orders texts of equal bytes: an ISO-8859-1 form before a UTF-8 form.
    int compareForms(const tString &other, int byteOrder) const;

    QString m_text;
    QByteArray m_bytes;
    bool m_utf8Form = false;
    int32_t m_hashValue = 0;
};

// A string key compared without regard to the case of the letters a..z / A..Z.
class tStringNoCase : public tString {
public:
    explicit tStringNoCase(const QString &text);

    std::string className() const override { return "tStringNoCase"; }
    int compareTo(const TObject *other) const override;
};
