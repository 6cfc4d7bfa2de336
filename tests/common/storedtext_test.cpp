/*
 * Checks that stored bytes decode by their marks: a UTF-16 or UTF-8 byte-order mark decides first,
 * valid UTF-8 is read as UTF-8, and a Windows code page applies otherwise. For XML the encoding in
 * the declaration comes before that fallback. Each table pairs the bytes with the text they must
 * decode to.
 */
#include "common/storedtext.h"

#include <gtest/gtest.h>

namespace {

QByteArray utf16le(const QString &text)
{
    // Prepends the FF FE mark, then copies two bytes per UTF-16 code unit straight from the
    // string's storage.
    return QByteArray("\xFF\xFE")
           + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

TEST(StoredText, WindowsWrittenBytesDecodeAsTheirWriterMeantThem)
{
    const QString accented = QString::fromUtf8("C:\\Données\\“€5”.xml");
    const struct {
        const char *what;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"code page", "C:\\Donn\xE9" "es\\\x93\x80" "5\x94.xml", accented},
        {"undefined code-page byte", "a\x81" "b\xFF", QString::fromUtf8("a\xC2\x81" "b\xC3\xBF")},
        {"UTF-8", accented.toUtf8(), accented},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + accented.toUtf8(), accented},
        {"UTF-16 LE with mark", utf16le(accented), accented},
        {"empty", QByteArray(), QString()},
    };
    // The what label names the failing case in the test output.
    for (const auto &c : cases)
        EXPECT_EQ(DecodeStoredText(c.bytes), c.text) << c.what;
}

TEST(StoredText, XmlFollowsItsMarkThenItsDeclaration)
{
    const struct {
        const char *what;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"ISO-8859-1 keeps 0x80", "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9\x80</a>",
         QString::fromUtf8("<?xml version='1.0' encoding='ISO-8859-1'?><a>é\xC2\x80</a>")},
        {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<a>\xE9\x80</a>",
         QString::fromUtf8("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<a>é€</a>")},
        {"no declaration, code page", "<a>\xE9\x80</a>", QString::fromUtf8("<a>é€</a>")},
        {"UTF-16 with mark", utf16le(QString::fromUtf8("<?xml version='1.0' encoding='UTF-16'?><a>é</a>")),
         QString::fromUtf8("<?xml version='1.0' encoding='UTF-16'?><a>é</a>")},
    };
    // An ISO-8859-1 declaration keeps byte 0x80 as its own code point, while a windows-1252
    // declaration, or none at all, reads it through the code page.
    for (const auto &c : cases)
        EXPECT_EQ(DecodeStoredXml(c.bytes), c.text) << c.what;
}

} // namespace
