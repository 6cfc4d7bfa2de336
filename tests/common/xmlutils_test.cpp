// The XML utilities: control-file name and reader, the metadata flag, the re-indenter and
// the well-formedness check.
#include "common/stringhash.h"
#include "common/stringlist.h"
#include "common/xmlparseexception.h"
#include "common/xmlutils.h"
#include "support/envoverride.h"
#include "xml/parseerror.h"

#include <libxml/parser.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The declaration IndentXML puts in front of input that has none, followed by a lone CR.
const QString kDefaultDecl = QStringLiteral("<?xml version='1.0' encoding='iso-8859-1'?>");

// Returns a marker line when the key is missing or holds something other than a TStringList, so a
// failing expectation shows what was found instead of crashing.
QStringList linesOf(const tStringHash &map, const QString &key)
{
    const auto *list = dynamic_cast<const TStringList *>(map.getValue(key));
    return list ? list->lines() : QStringList{QStringLiteral("<no list>")};
}

// Walks at most getCount entries and stops early when the iterator has no next. Sorting makes the
// result independent of the hash's order. An empty map returns before any iterator is made.
QStringList keysOf(tStringHash &map)
{
    QStringList keys;
    if (map.getCount() == 0)
        return keys;
    auto it = map.getIterator();
    for (int i = 0; i < map.getCount(); ++i) {
        keys << it->getKey();
        if (!it->hasNext())
            break;
        it->next();
    }
    keys.sort();
    return keys;
}

// Writes `text` as the control file of <dir>/t.xsl and returns the template path.
QString writeControlFile(const QTemporaryDir &dir, const QByteArray &text)
{
    QFile file(dir.filePath(QStringLiteral("t.xctl")));
    // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
    // void.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    // The loader is handed the template path and derives the control-file name from it, so the
    // file written above must carry the name ControlFileName gives for t.xsl.
    return dir.filePath(QStringLiteral("t.xsl"));
}

// Ten levels of entities, each referring ten times to the one below: a billion "lol"s.
QString entityBomb()
{
    // e0 holds the text and e1 to e9 each repeat the level below ten times. e9 is used both in an
    // attribute and in content, so expansion must be refused in either place.
    QString text = QStringLiteral("<!DOCTYPE l [<!ENTITY e0 'lol'>");
    for (int level = 1; level <= 9; ++level)
        text += QStringLiteral("<!ENTITY e%1 '%2'>")
                    .arg(level)
                    .arg(QStringLiteral("&e%1;").arg(level - 1).repeated(10));
    return text + QStringLiteral("]><l a='&e9;'>&e9;</l>");
}

// Wraps a fragment in the DATAPACKET/TEMPLATE/METADATA path whose children the loader turns into
// keys.
QByteArray metadata(const QByteArray &inner)
{
    return "<?xml version='1.0'?>\n<DATAPACKET><TEMPLATE><METADATA>\n" + inner
           + "\n</METADATA></TEMPLATE></DATAPACKET>\n";
}

}  // namespace

// ----------------------------------------------------------------------------------------
// ControlFileName

TEST(ControlFileName, ReplacesOnlyTheFinalExtensionOfTheFileName)
{
    // Only the last extension of the last path part is replaced, whatever its case, and the result
    // always ends in .xctl. A path without an extension gets .xctl appended, so the control file
    // never coincides with the template.
    const struct {
        const char *path;
        const char *expected;
    } cases[] = {
        {"/t/a.xsl", "/t/a.xctl"},
        {"/t/a.XSL", "/t/a.xctl"},
        {"/t/a.b.psxsl", "/t/a.b.xctl"},
        // A folder whose name holds the extension keeps it.
        {"/x/t.xsl.d/a.xsl", "/x/t.xsl.d/a.xctl"},
        // No extension: never the template itself.
        {"/x.y/template", "/x.y/template.xctl"},
        {"C:\\lib.d\\a.xsl", "C:\\lib.d\\a.xctl"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ControlFileName(QString::fromUtf8(c.path)), QString::fromUtf8(c.expected))
            << c.path;
}

// ----------------------------------------------------------------------------------------
// LoadControlFile

TEST(LoadControlFile, ReadsThePrettyPrintedFileTheDialogWrites)
{
    // Fixes the application folder for this test so the expanded paths below are known; the
    // override ends with the scope.
    TEnvOverride app("ORLENTA_APP_DIR", "/opt/Orlenta");
    tStringHash map(true, 10);
    // Each METADATA child with a value becomes a key whose value is a TStringList of lines.
    ASSERT_TRUE(LoadControlFile(QStringLiteral(ORLENTA_FIXTURES "/xmlutils/template.xsl"), map));

    // The empty SUFFIX and the TEST_OPTIONS and PSXSL groups (several children) get no key;
    // the single-row PS group does, by the one-child rule.
    EXPECT_EQ(keysOf(map), (QStringList{"DB_RESOURCE", "FILE_EXT", "ONLY_FILE", "PREFIX", "PS",
                                        "PSPATH", "PSXPATH"}));
    EXPECT_EQ(linesOf(map, "FILE_EXT"), QStringList{".java"});
    EXPECT_EQ(linesOf(map, "ONLY_FILE"), QStringList{"false"});
    EXPECT_EQ(linesOf(map, "PREFIX"), QStringList{QString::fromUtf8("Café")});  // ISO-8859-1
    // The placeholder is expanded in any case, without a trailing separator.
    EXPECT_EQ(linesOf(map, "DB_RESOURCE"),
              (QStringList{"/opt/Orlenta/dbresource/orders.xdb|Orders",
                           "/opt/Orlenta/dbresource/lines.xdb|Lines"}));
    EXPECT_EQ(linesOf(map, "PSXPATH"),
              (QStringList{"/opt/Orlenta/common/a.psxsl", "/opt/Orlenta/common/b.psxsl"}));
    EXPECT_EQ(linesOf(map, "PSPATH"), QStringList{"/opt/Orlenta/common/prepare.psc"});
    EXPECT_EQ(linesOf(map, "PS"), QStringList{"/opt/Orlenta/common/prepare.psc"});
    map.deleteAll();
}

// Each ROW becomes one line: the texts of its children are joined with a bar only before the last
// child. PATH and OBJECT_NAME give "p|o", three children give "ab|c", and rows without element
// children add no line.
TEST(LoadControlFile, JoinsDatabaseResourceRows)
{
    const struct {
        const char *name;
        const char *xml;
        QStringList lines;
    } cases[] = {
        {"path only", "<DB_RESOURCE><ROW><PATH>a.xdb</PATH></ROW><ROW><PATH>b.xdb</PATH></ROW>"
                      "</DB_RESOURCE>",
         {"a.xdb", "b.xdb"}},
        {"three children: bar before the last only",
         "<DB_RESOURCE><ROW><A>a</A><B>b</B><C>c</C></ROW></DB_RESOURCE>", {"ab|c"}},
        {"a row without children is skipped",
         "<DB_RESOURCE><ROW/><ROW>\n  </ROW><ROW><PATH>p</PATH><OBJECT_NAME>o</OBJECT_NAME></ROW>"
         "</DB_RESOURCE>",
         {"p|o"}},
        {"single row replaces the one-child key",
         "<DB_RESOURCE>\n <ROW>\n  <PATH>p</PATH>\n  <OBJECT_NAME>o</OBJECT_NAME>\n </ROW>\n"
         "</DB_RESOURCE>",
         {"p|o"}},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        tStringHash map(true, 10);
        ASSERT_TRUE(LoadControlFile(writeControlFile(dir, metadata(c.xml)), map)) << c.name;
        EXPECT_EQ(linesOf(map, "DB_RESOURCE"), c.lines) << c.name;
        // A count of one shows that the children of a single row leave no keys of their own beside
        // DB_RESOURCE.
        EXPECT_EQ(map.getCount(), 1) << c.name;
        map.deleteAll();
    }
}

// The same é is written four ways: declared UTF-8, a UTF-8 byte-order mark, undeclared UTF-8, and
// a lone byte that isn't valid UTF-8. The loader reads that last one in a Windows code page. Every
// case must give "Café".
TEST(LoadControlFile, DecodesTheFileByItsDeclarationOrMark)
{
    const QByteArray body = "<DATAPACKET><TEMPLATE><METADATA><PREFIX>Caf\xc3\xa9</PREFIX>"
                            "</METADATA></TEMPLATE></DATAPACKET>";
    const QByteArray cases[] = {
        "<?xml version='1.0' encoding='UTF-8'?>" + body,
        "\xef\xbb\xbf" + body,
        body,
        // Not UTF-8, no declaration: a Windows code page.
        "<DATAPACKET><TEMPLATE><METADATA><PREFIX>Caf\xe9</PREFIX></METADATA></TEMPLATE>"
        "</DATAPACKET>",
    };
    for (const QByteArray &text : cases) {
        QTemporaryDir dir;
        tStringHash map(true, 10);
        ASSERT_TRUE(LoadControlFile(writeControlFile(dir, text), map)) << text.constData();
        EXPECT_EQ(linesOf(map, "PREFIX"), QStringList{QString::fromUtf8("Café")})
            << text.constData();
        map.deleteAll();
    }
}

// The map holds one entry before every call. After each failure it must still hold exactly KEPT
// with the same pointer, so a failed load neither adds keys nor replaces values.
TEST(LoadControlFile, MissingOrBrokenFileLeavesTheMapAlone)
{
    QTemporaryDir dir;
    tStringHash map(true, 10);
    TStringList kept(QStringList{"x"});
    map.setValue(QStringLiteral("KEPT"), &kept);

    EXPECT_FALSE(LoadControlFile(dir.filePath(QStringLiteral("none.xsl")), map));
    // An unclosed root, an empty file, binary bytes and an undeclared namespace prefix: each must
    // make the loader return false.
    const char *broken[] = {
        "<DATAPACKET><TEMPLATE><METADATA><FILE_EXT>.x</FILE_EXT></METADATA></TEMPLATE>",
        "",
        "\xff\xfe\x00\x01 binary",
        "<DATAPACKET><TEMPLATE><METADATA><p:FILE_EXT>.x</p:FILE_EXT></METADATA></TEMPLATE>"
        "</DATAPACKET>",  // undeclared prefix
    };
    for (const char *text : broken) {
        EXPECT_FALSE(LoadControlFile(writeControlFile(dir, QByteArray(text)), map)) << text;
        EXPECT_EQ(keysOf(map), QStringList{"KEPT"});
        EXPECT_EQ(map.getValue(QStringLiteral("KEPT")), &kept);
    }
}

TEST(LoadControlFile, ApplicationFolderWithMarkupCharactersStillParses)
{
    // A folder holding & and < would break the document if it were pasted into the text before
    // parsing. The expected line keeps those characters raw, and the row without the placeholder
    // stays as written.
    TEnvOverride app("ORLENTA_APP_DIR", "/opt/R&D <x>");
    QTemporaryDir dir;
    tStringHash map(true, 10);
    ASSERT_TRUE(LoadControlFile(
        writeControlFile(dir, metadata("<PS><ROW><PSPATH>[QS:APP_PATH]/p.psc</PSPATH></ROW>"
                                       "<ROW><PSPATH>q.psc</PSPATH></ROW></PS>")),
        map));
    EXPECT_EQ(linesOf(map, "PSPATH"), (QStringList{"/opt/R&D <x>/p.psc", "q.psc"}));
    map.deleteAll();
}

TEST(LoadControlFile, ExternalEntitiesAreNotFetched)
{
    QTemporaryDir dir;
    QFile secret(dir.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("SECRET");
    secret.close();
    // The entity names a real file on disk. The load still succeeds, but the file's text must not
    // reach PREFIX.
    const QByteArray text = "<?xml version='1.0'?>\n"
                            "<!DOCTYPE DATAPACKET [<!ENTITY s SYSTEM 'file://"
                            + QFile::encodeName(secret.fileName())
                            + "'>]>\n<DATAPACKET><TEMPLATE><METADATA><PREFIX>&s;</PREFIX>"
                              "</METADATA></TEMPLATE></DATAPACKET>";
    tStringHash map(true, 10);
    ASSERT_TRUE(LoadControlFile(writeControlFile(dir, text), map));
    EXPECT_FALSE(linesOf(map, "PREFIX").join(QString()).contains(QStringLiteral("SECRET")));
    map.deleteAll();
}

// ----------------------------------------------------------------------------------------
// IsMetadataFlagSet

TEST(IsMetadataFlagSet, OnlyTrueInLowerCaseCounts)
{
    // The value is trimmed, so surrounding blanks and CR LF are accepted, but only the exact
    // lowercase word counts. Capitals, other words, an empty line or extra words all give false.
    const struct {
        const char *text;
        bool expected;
    } cases[] = {
        {"true", true}, {"true\r\n", true}, {"  true ", true}, {"True", false},
        {"TRUE", false}, {"yes", false},    {"", false},       {"true false", false},
    };
    for (const auto &c : cases) {
        tStringHash map(true, 10);
        TStringList list(QStringList{QString::fromUtf8(c.text)});
        map.setValue(QStringLiteral("USE_XML_LOG"), &list);
        EXPECT_EQ(IsMetadataFlagSet(QStringLiteral("USE_XML_LOG"), map), c.expected)
            << '"' << c.text << '"';
        // A key the map doesn't hold reads as not set.
        EXPECT_FALSE(IsMetadataFlagSet(QStringLiteral("ONLY_FILE"), map));
    }
    tStringHash map(true, 10);
    // A value under the key that is not a string list also reads as not set.
    TObject notAList;
    map.setValue(QStringLiteral("ONLY_FILE"), &notAList);
    EXPECT_FALSE(IsMetadataFlagSet(QStringLiteral("ONLY_FILE"), map));
}

// ----------------------------------------------------------------------------------------
// IndentXML

TEST(IndentXML, DeclarationIsKeptOrAddedAndJoinedByALoneCR)
{
    // The declaration is kept as written up to its first '>', or the default is added. It is
    // joined to the rest by a lone CR, while every later line ends in CR LF. Blanks around the
    // input are trimmed and a byte-order mark is dropped. A processing instruction whose name only
    // begins with xml is not the declaration.
    const struct {
        const char *name;
        const char *input;
        QString expected;
    } cases[] = {
        {"no declaration", "<a><b>x</b></a>", kDefaultDecl + "\r<a>\r\n\t<b>x</b>\r\n</a>"},
        {"kept up to its first '>', text trimmed",
         " \r\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<a/>\n\t ",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r<a/>"},
        {"upper case kept as written", "<?XML VERSION='1.0'?>\n<a/>",
         "<?XML VERSION='1.0'?>\r<a/>"},
        {"byte-order mark before the declaration", "\xef\xbb\xbf<?xml version='1.0'?><a/>",
         "<?xml version='1.0'?>\r<a/>"},
        {"a style-sheet instruction is not the declaration",
         "<?xml-stylesheet type='text/xsl' href='s.xsl'?><a/>",
         kDefaultDecl + "\r<?xml-stylesheet type='text/xsl' href='s.xsl'?>\r\n<a/>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IndentXML(QString::fromUtf8(c.input)), c.expected) << c.name;
}

TEST(IndentXML, IndentsOneTabPerLevelAndKeepsEverythingButFormattingBlanks)
{
    // Covers what the re-indenter must keep: the DOCTYPE with its inner newlines, comments and
    // instructions outside the root, entity and character references, split CDATA, mixed content,
    // and xml:space='preserve' text with its own line breaks. Only blank text between elements
    // goes, so "<empty>   </empty>" becomes "<empty/>"; attribute quotes become double quotes.
    const QString input = QString::fromUtf8(
        "<?xml version='1.0'?>\n"
        "<!DOCTYPE doc [\n  <!ENTITY co 'Kestrum &amp; Co'>\n  <!-- in the subset -->\n]>\n"
        "<!-- before -->\n"
        "<?xml-stylesheet href='s.xsl'?>\n"
        "<doc xmlns:x='urn:x' title='a &quot;b&quot; &amp; &lt;c&gt;&#10;d'>\n"
        "      <x:item id='1'>  caf\u00e9 &amp; &lt;tea&gt; &co;  </x:item>\n"
        "  <empty>   </empty>\n"
        "  <list><entry/><!-- note --><?pi data?></list>\n"
        "  <code><![CDATA[if (a < b && c) ]]]]><![CDATA[>]]></code>\n"
        "  <p>Hello <b>big</b>\n world</p>\n"
        "  <pre xml:space='preserve'>\n  <i> x </i>\n</pre>\n"
        "</doc>\n"
        "<!-- after -->");
    const QString expected = QString::fromUtf8(
        "<?xml version='1.0'?>\r"
        "<!DOCTYPE doc [\n  <!ENTITY co 'Kestrum &amp; Co'>\n  <!-- in the subset -->\n]>\r\n"
        "<!-- before -->\r\n"
        "<?xml-stylesheet href='s.xsl'?>\r\n"
        "<doc xmlns:x=\"urn:x\" title=\"a &quot;b&quot; &amp; &lt;c&gt;&#10;d\">\r\n"
        "\t<x:item id=\"1\">  caf\u00e9 &amp; &lt;tea&gt; &co;  </x:item>\r\n"
        "\t<empty/>\r\n"
        "\t<list>\r\n\t\t<entry/>\r\n\t\t<!-- note -->\r\n\t\t<?pi data?>\r\n\t</list>\r\n"
        "\t<code><![CDATA[if (a < b && c) ]]]]><![CDATA[>]]></code>\r\n"
        "\t<p>Hello <b>big</b>\n world</p>\r\n"
        "\t<pre xml:space=\"preserve\">\n  <i> x </i>\n</pre>\r\n"
        "</doc>\r\n"
        "<!-- after -->");
    const QString once = IndentXML(input);
    EXPECT_EQ(once, expected);
    // Re-indenting the result changes nothing.
    EXPECT_EQ(IndentXML(once), once);
    // The part after the first CR, from the DOCTYPE on, must still be well-formed.
    EXPECT_TRUE(CheckWellFormed(once.mid(once.indexOf(u'\r') + 1)));
}

TEST(IndentXML, BadInputRaisesAPlainExceptionWithTheParsersMessage)
{
    const struct {
        const char *name;
        QByteArray input;
    } cases[] = {
        {"unclosed element", "<a><b></a>"},
        {"empty", ""},
        {"blanks only", " \r\n\t"},
        {"declaration only", "<?xml version='1.0'?>"},
        {"unclosed declaration", "<?xml version='1.0'"},
        {"two roots", "<a/><b/>"},
        {"truncated", "<a><b attr='x"},
        {"undeclared prefix", "<p:a/>"},
        {"binary", QByteArray("\x01\x02\x00\xff<a>", 7)},
        {"entity bomb", entityBomb().toUtf8()},
        {"entity loop", "<!DOCTYPE l [<!ENTITY a '&b;'><!ENTITY b '&a;'>]><l>&a;</l>"},
    };
    // Every case must throw. Catching TXMLParseException first makes it count as a failure even if
    // it is also a std::exception; any other std::exception passes if its message isn't empty.
    for (const auto &c : cases) {
        try {
            IndentXML(QString::fromUtf8(c.input));
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const TXMLParseException &) {
            ADD_FAILURE() << c.name << ": a plain exception was expected";
        } catch (const std::exception &e) {
            EXPECT_GT(std::strlen(e.what()), 0u) << c.name;
        }
    }
    // The message is the parser's reason, the one the well-formedness check reports.
    const QString broken = QStringLiteral("<a>\n<b></a>");
    try {
        IndentXML(broken);
        ADD_FAILURE() << "no exception";
    } catch (const std::exception &e) {
        // The inner handler compares the two messages and rethrows, so EXPECT_THROW also sees that
        // CheckWellFormed raised a TXMLParseException for the same text.
        EXPECT_THROW(
            try { CheckWellFormed(broken); } catch (const TXMLParseException &pe) {
                EXPECT_EQ(QString::fromUtf8(e.what()), pe.message());
                throw;
            },
            TXMLParseException);
    }
}

TEST(IndentXML, DeepNestingWithoutDoctypeIsHandled)
{
    // Five thousand nested elements. The innermost, 4999 levels below the root, is written as an
    // empty element after 4999 tabs, and the root's end tag closes the output after CR LF.
    const QString deep = QString(QStringLiteral("<a>")).repeated(5000)
                         + QString(QStringLiteral("</a>")).repeated(5000);
    const QString out = IndentXML(deep);
    EXPECT_TRUE(out.contains(QString(4999, u'\t') + QStringLiteral("<a/>\r\n")));
    EXPECT_TRUE(out.endsWith(QStringLiteral("\r\n</a>")));
    EXPECT_TRUE(CheckWellFormed(deep));
    // Past the nesting limit the output would grow with the square of the depth: refused.
    const QString deeper = QString(QStringLiteral("<a>")).repeated(xmlx::kMaxNesting + 1)
                           + QString(QStringLiteral("</a>")).repeated(xmlx::kMaxNesting + 1);
    // One level past kMaxNesting must throw a plain exception whose trimmed message is
    // nestingTooDeepMessage(). For scale, the 5000 levels above already need about 25 million
    // tabs, one per level on each opening and closing line.
    try {
        IndentXML(deeper);
        ADD_FAILURE() << "no exception";
    } catch (const std::exception &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()).trimmed(), xmlx::nestingTooDeepMessage());
    }
    // With a DOCTYPE entities could expand, so the usual limits stay.
    EXPECT_THROW(CheckWellFormed(QStringLiteral("<!DOCTYPE a>") + deep), TXMLParseException);
}

TEST(XmlUtilities, ProcessWideParserDefaultsDoNotApply)
{
    // Libraries set these globally (XSLT processors often do); the re-indenter must still
    // keep references and never read a DTD: this one would break the document if it were read.
    QTemporaryDir dir;
    QFile dtd(dir.filePath(QStringLiteral("broken.dtd")));
    ASSERT_TRUE(dtd.open(QIODevice::WriteOnly));
    dtd.write("<!ELEMENT");
    dtd.close();
    // xmlSubstituteEntitiesDefault returns the previous setting, which is kept for restoring. The
    // load flags set next would make the parser read the external DTD, whose truncated declaration
    // would fail the parse.
    const int oldSubstitute = xmlSubstituteEntitiesDefault(1);
    const int oldLoad = xmlLoadExtDtdDefaultValue;
    xmlLoadExtDtdDefaultValue = XML_DETECT_IDS | XML_COMPLETE_ATTRS;
    const QString doctype = QStringLiteral("<!DOCTYPE a SYSTEM 'file://%1' [<!ENTITY e 'x'>]>")
                                .arg(dtd.fileName());
    // The try turns any exception into a failure, so the lines after it always run and restore the
    // libxml2 globals before later tests.
    QString out;
    try {
        out = IndentXML(doctype + QStringLiteral("<a b='&e;'>&e;</a>"));
        EXPECT_TRUE(CheckWellFormed(doctype + QStringLiteral("<a b='&e;'>&e;</a>")));
    } catch (const std::exception &e) {
        ADD_FAILURE() << e.what();
    }
    xmlSubstituteEntitiesDefault(oldSubstitute);
    xmlLoadExtDtdDefaultValue = oldLoad;
    // Both &e; references, in the attribute and in the content, stay as written.
    EXPECT_EQ(out, kDefaultDecl + u'\r' + doctype + QStringLiteral("\r\n<a b=\"&e;\">&e;</a>"));
}

TEST(IndentXML, ExternalEntitiesStayReferences)
{
    QTemporaryDir dir;
    QFile secret(dir.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("SECRET");
    secret.close();
    const QString doctype = QStringLiteral("<!DOCTYPE a [<!ENTITY s SYSTEM 'file://%1'>]>")
                                .arg(secret.fileName());
    // The SYSTEM entity points at a real file; the output keeps &s; and the file's text never
    // appears.
    const QString out = IndentXML(doctype + QStringLiteral("<a>&s;</a>"));
    EXPECT_EQ(out, kDefaultDecl + u'\r' + doctype + QStringLiteral("\r\n<a>&s;</a>"));
}

// ----------------------------------------------------------------------------------------
// CheckWellFormed

TEST(CheckWellFormed, WellFormedTextIsTrue)
{
    EXPECT_TRUE(CheckWellFormed(QStringLiteral("<a><b x='1'/>text<!-- c --></a>")));
    EXPECT_TRUE(CheckWellFormed(QString::fromUtf8(
        "<?xml version='1.0' encoding='iso-8859-1'?>\n<!DOCTYPE a [<!ENTITY e 'é'>]><a>&e;</a>")));
    // An external DTD or entity is neither fetched nor needed.
    EXPECT_TRUE(CheckWellFormed(QStringLiteral(
        "<!DOCTYPE a SYSTEM 'http://127.0.0.1:9/none.dtd'><a/>")));
}

TEST(CheckWellFormed, ErrorCarriesThePositionAndTheLineText)
{
    try {
        CheckWellFormed(QStringLiteral("<a>\n<b></a>"));
        FAIL() << "no exception";
    } catch (const TXMLParseException &e) {
        EXPECT_EQ(e.Line, 2);
        EXPECT_GE(e.LinePos, 4);
        EXPECT_LE(e.LinePos, 8);
        EXPECT_EQ(e.FilePos, 4 + e.LinePos - 1);
        EXPECT_EQ(e.SrcText, QStringLiteral("<b></a>"));
        // No source name is set when text, not a file, is checked.
        EXPECT_TRUE(e.SrcName.isEmpty());
        EXPECT_NE(e.ErrorCode, 0);
        EXPECT_FALSE(e.message().trimmed().isEmpty());
        EXPECT_EQ(QString::fromUtf8(e.what()), e.message());
    }
}

TEST(CheckWellFormed, TopLevelErrorsGetTheirOwnCodes)
{
    const struct {
        const char *input;
        qint32 code;
    } cases[] = {
        {"", xmlx::kErrNoRoot},
        {"  \n ", xmlx::kErrNoRoot},
        {"<a/><b/>", xmlx::kErrMultipleRoots},
        {"<a/>text", xmlx::kErrInvalidAtTopLevel},
    };
    // Empty or blank text has no root, a second element is a second root, and text after the root
    // is invalid at top level; each case has its own code.
    for (const auto &c : cases) {
        try {
            CheckWellFormed(QString::fromUtf8(c.input));
            ADD_FAILURE() << '"' << c.input << "\": no exception";
        } catch (const TXMLParseException &e) {
            EXPECT_EQ(quint32(e.ErrorCode), quint32(c.code)) << '"' << c.input << '"';
        }
    }
}

TEST(CheckWellFormed, HostileInputIsRefusedQuickly)
{
    QTemporaryDir dir;
    // The referenced file holds an unclosed element, so the check passing shows the file was never
    // read.
    QFile broken(dir.filePath(QStringLiteral("broken.xml")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<unclosed>");
    broken.close();
    // The external entity would break the document if it were read: it is not.
    EXPECT_TRUE(CheckWellFormed(QStringLiteral("<!DOCTYPE a [<!ENTITY s SYSTEM 'file://%1'>]>"
                                               "<a>&s;</a>")
                                    .arg(broken.fileName())));

    // Each must throw a TXMLParseException: the entity expansion from entityBomb, an entity cycle,
    // 5000 unclosed elements, control bytes before the root, and a repeated attribute.
    const QString refused[] = {
        entityBomb(),
        QStringLiteral("<!DOCTYPE l [<!ENTITY a '&b;'><!ENTITY b '&a;'>]><l>&a;</l>"),
        QString::fromLatin1(QByteArray("<a>").repeated(5000)),
        QString::fromUtf8(QByteArray("\x00\x01\x02<a/>", 7)),
        QStringLiteral("<a b='1' b='2'/>"),
    };
    for (const QString &text : refused)
        EXPECT_THROW(CheckWellFormed(text), TXMLParseException) << text.left(40).toStdString();
}
