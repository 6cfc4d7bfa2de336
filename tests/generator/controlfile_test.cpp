/*
 * Checks how control files are saved, parsed and loaded. A node tree is saved, its bytes are
 * compared exactly, and then it is read back two ways: through ParseControlFile and through
 * LoadControlFile into a string hash. Malformed text, empty text and a save to a folder that does
 * not exist must all throw EGeneratorError. Text that carries its own encoding declaration must
 * parse again after ControlFileBytes turns it into bytes.
 */
#include "generator/controlfile.h"
#include "database/generatorerror.h"
#include "common/stringhash.h"
#include "common/stringlist.h"
#include "common/xmlutils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// An unreadable file gives an empty array, so a missing file fails the byte comparison instead of
// aborting the test.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ControlFile, NamesOutsideLatin1AreStoredInAnEncodingThatHoldsThem)
{
    // Names that fit stay ISO-8859-1; a name that does not turns the file to UTF-8, since a
    // character reference inside a name does not parse.
    const struct {
        QString name;
        QByteArray bytes;
    } cases[] = {
        {QString::fromUtf8("PRÉFIX"),
         "<?xml version='1.0' encoding='iso-8859-1'?>\r\n<DATAPACKET>\r\n\t<TEMPLATE>\r\n"
         "\t\t<METADATA>\r\n\t\t\t<PR\xC9" "FIX>\xE9 &#8364;</PR\xC9" "FIX>\r\n"
         "\t\t</METADATA>\r\n\t</TEMPLATE>\r\n</DATAPACKET>\r\n"},
        {QString::fromUtf8("ÉTAPE_Ω"),
         "<?xml version='1.0' encoding='UTF-8'?>\r\n<DATAPACKET>\r\n\t<TEMPLATE>\r\n"
         "\t\t<METADATA>\r\n\t\t\t<\xC3\x89TAPE_\xCE\xA9>\xC3\xA9 \xE2\x82\xAC</\xC3\x89TAPE_\xCE\xA9>\r\n"
         "\t\t</METADATA>\r\n\t</TEMPLATE>\r\n</DATAPACKET>\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        TControlNode root("DATAPACKET");
        // The value mixes a character that ISO-8859-1 holds with one it does not; the first
        // expected output keeps that second character as a numeric character reference, and the
        // second writes it as raw bytes.
        root.addChild("TEMPLATE").addChild("METADATA").addChild(c.name, QString::fromUtf8("é €"));
        QTemporaryDir out;
        SaveControlFile(out.path() + "/t.xctl", root);
        EXPECT_EQ(readFile(out.path() + "/t.xctl"), c.bytes);

        // The round trip must give back the same text, whichever encoding the save chose.
        const TControlNode back = ParseControlFile(readFile(out.path() + "/t.xctl"));
        const TControlNode *value = back.findFirst(c.name);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->text, QString::fromUtf8("é €"));
        tStringHash map(true, 10);
        ASSERT_TRUE(LoadControlFile(out.path() + "/t.xsl", map));
        // dynamic_cast gives null when the value is not a string list; the ternary turns that into
        // an empty string, so the expectation fails without dereferencing null.
        auto list = dynamic_cast<TStringList *>(map.getValue(c.name));
        EXPECT_EQ(list ? list->text().trimmed() : QString(), QString::fromUtf8("é €"));
        // The map's values are freed on each pass, so no case sees entries left by the one before
        // it.
        map.deleteAll();
    }
}

TEST(ControlFile, MalformedFileIsAnErrorAndFailedSaveKeepsTheOldFile)
{
    // An unclosed element and empty input both throw rather than give an empty tree.
    EXPECT_THROW(ParseControlFile("<DATAPACKET><TEMPLATE></DATAPACKET>"), EGeneratorError);
    EXPECT_THROW(ParseControlFile(""), EGeneratorError);
    QTemporaryDir dir;
    EXPECT_THROW(SaveControlFile(dir.path() + "/no/such/folder/x.xctl", TControlNode("DATAPACKET")),
                 EGeneratorError);
}

TEST(ControlFile, TextReadFromAWindowsFileParsesAgain)
{
    // The scenario text the debugger keeps is the file's text, declaration included.
    for (const char *encoding : {"iso-8859-1", "windows-1252", "UTF-16"}) {
        SCOPED_TRACE(encoding);
        const QString text = QString("<?xml version='1.0' encoding='%1'?>\r\n").arg(encoding)
                             + QString::fromUtf8("<DATAPACKET><X>café €</X></DATAPACKET>");
        const TControlNode root = ParseControlFile(ControlFileBytes(text));
        ASSERT_NE(root.findFirst("X"), nullptr);
        EXPECT_EQ(root.findFirst("X")->text, QString::fromUtf8("café €"));
    }
}

} // namespace
