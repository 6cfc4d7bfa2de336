// Saving a user's document keeps its encoding and line ends, and never leaves a
// half-written file.
#include "filebytes.h"
#include "samebytes.h"
#include "shell/textdocument.h"

#include <QFileDevice>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(TextDocument, LoadAndSaveKeepTheBytes)
{
    // Each case is written raw, loaded, checked for its detected encoding, then saved over itself
    // and compared byte for byte.
    const struct {
        const char *name;
        QByteArray bytes;
        TTextDocument::Encoding encoding;
    } cases[] = {
        {"utf8 crlf", "<a>\xC3\xA9</a>\r\n<b/>\r\n", TTextDocument::Encoding::Utf8},
        {"utf8 bom lf", "\xEF\xBB\xBFline\nline\n", TTextDocument::Encoding::Utf8Bom},
        {"utf16le", QByteArray("\xFF\xFEh\0i\0\r\0\n\0", 10), TTextDocument::Encoding::Utf16LE},
        {"utf16be", QByteArray("\xFE\xFF\0h\0\xE9\x20\xAC\0\r\0\n", 12),
         TTextDocument::Encoding::Utf16BE},
        {"nul bytes", QByteArray("a\0b\r\n\0\0c\0", 9), TTextDocument::Encoding::Utf8},
        {"declared latin1",
         "<?xml version='1.0' encoding='ISO-8859-1'?>\r\n<a>\xE9\xC3\xA9</a>",
         TTextDocument::Encoding::Latin1},
        {"invalid utf8", "caf\xE9\rmixed\r\nends\n", TTextDocument::Encoding::Latin1},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        writeAll(path, c.bytes);
        TTextDocument doc = TTextDocument::load(path);
        EXPECT_EQ(doc.encoding, c.encoding);
        doc.save(path);
        // Saving unchanged text must reproduce the file exactly, whatever the encoding and line
        // ends.
        EXPECT_EQ(readAll(path), c.bytes);
    }
}

TEST(TextDocument, EditedLatin1TextIsWrittenInLatin1)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.xml"));
    writeAll(path, "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<a/>");
    TTextDocument doc = TTextDocument::load(path);
    doc.text.replace(QStringLiteral("<a/>"), QStringLiteral("<a>\u00e9</a>"));
    doc.save(path);
    // The added é is written as the single byte E9 because the declared encoding is kept for
    // saving.
    EXPECT_TRUE(readAll(path).endsWith("\r\n<a>\xE9</a>"));
}

TEST(TextDocument, UnfitTextOrUnwritablePlaceRaisesAndKeepsTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    writeAll(path, "caf\xE9");
    TTextDocument doc = TTextDocument::load(path);
    // The euro sign has no ISO-8859-1 code, so this text cannot be written in the file's encoding.
    doc.text = QStringLiteral("\u20ac");
    EXPECT_THROW(doc.save(path), std::runtime_error);
    // The failed save raises and leaves the earlier bytes intact on disk.
    EXPECT_EQ(readAll(path), QByteArray("caf\xE9"));

    TTextDocument fresh;
    fresh.text = QStringLiteral("x");
    // A missing folder makes saving raise, and loading a file that does not exist raises too.
    EXPECT_THROW(fresh.save(dir.filePath(QStringLiteral("missing/folder/a.txt"))),
                 std::runtime_error);
    EXPECT_THROW(TTextDocument::load(dir.filePath(QStringLiteral("none.txt"))),
                 std::runtime_error);
}

TEST(TextDocument, BinaryBytesSurviveLoadAndSave)
{
    // Random bytes, also behind each byte-order mark: bytes that do not decode in the
    // marked encoding (odd UTF-16, lone surrogates, invalid UTF-8) are held as ISO-8859-1.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("binary"));
    for (const QByteArray &mark : {QByteArray(), QByteArray("\xFF\xFE"), QByteArray("\xFE\xFF"),
                                  QByteArray("\xEF\xBB\xBF")}) {
        // Fixed seeds make each random file the same on every run.
        for (quint32 seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(mark.toHex().toStdString() + " seed " + std::to_string(seed));
            // 4095 random bytes follow the mark, so both odd and even lengths occur with the
            // two-byte and three-byte marks.
            QByteArray bytes(4095, '\0');
            QRandomGenerator random(seed);
            for (char &c : bytes)
                c = char(random.bounded(256));
            bytes.prepend(mark);
            writeAll(path, bytes);
            TTextDocument doc = TTextDocument::load(path);
            // encode() alone must already give back the bytes, before any file is written; the
            // save is then checked as well.
            EXPECT_TRUE(SameBytes(doc.encode(), bytes));
            doc.save(path);
            EXPECT_TRUE(SameBytes(readAll(path), bytes));
        }
    }
}

TEST(TextDocument, NewLinesTakeTheFirstLineEnd)
{
    using LineEnd = TTextDocument::LineEnd;
    const struct {
        const char *text;
        LineEnd lineEnd;
    } cases[] = {
        {"a\r\nb\nc\r", LineEnd::CrLf}, {"a\nb\r\n", LineEnd::Lf}, {"a\rb\r\n", LineEnd::Cr},
        {"a\r", LineEnd::Cr},           {"a", LineEnd::Lf},       {"", LineEnd::Lf},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The constructor from text and loading from a file must decide the same way.
        EXPECT_EQ(TTextDocument(QString::fromLatin1(c.text)).lineEnd, c.lineEnd);
        writeAll(path, c.text);
        EXPECT_EQ(TTextDocument::load(path).lineEnd, c.lineEnd);
    }
    // A default-built document with no text uses CrLf, unlike a document built from empty text.
    EXPECT_EQ(TTextDocument().lineEnd, LineEnd::CrLf);
}
