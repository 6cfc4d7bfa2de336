/*
 * Tests of how xmlx::Document loads and saves: which texts and bytes load or fail with which error
 * code, how a failed load reports its line, column, offset, source line and URL, and how
 * whitespace, the XML declaration, encodings, DTD validation and size and depth limits behave.
 * Each test builds its input in memory or in a QTemporaryDir, loads it through loadXML, loadBytes
 * or load, and checks parseError() or the resulting tree. The tests share no state, so they run in
 * any order.
 */
#include "xml/document.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// ORLENTA_FIXTURES must expand to a string literal, because it is joined to "/xml/" by literal
// concatenation at compile time.
QString fixture(const char *name)
{
    return QStringLiteral(ORLENTA_FIXTURES "/xml/") + QLatin1String(name);
}

// A failed load is recorded as a non-fatal failure with the parser's reason, and the document is
// still returned, so the caller's checks go on and show what the tree holds.
xmlx::Document parsed(const QString &text)
{
    xmlx::Document doc;
    EXPECT_TRUE(doc.loadXML(text)) << doc.parseError().reason.toStdString();
    return doc;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // The result of open is not checked: a file that cannot be opened reads as an empty array, and
    // the comparison that follows fails on it.
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Any code other than 0 and -1 is the exact errorCode the load must report.
struct LoadCase {
    const char *input;
    xmlx::ErrorCode code;  // 0: loads; -1: fails with another code
};

TEST(DocumentLoad, WhatLoadsAndWhatFails)
{
    // Each case loads into a fresh document. The named kErr* codes are the top-level faults
    // checked exactly; the -1 cases cover well-formedness faults whose code only has to differ
    // from those.
    const LoadCase cases[] = {
        {"<a/>", 0},
        {"<?xml version=\"1.0\"?><a/>", 0},
        {"", xmlx::kErrNoRoot},
        {"<!-- only -->", xmlx::kErrNoRoot},
        {"text<a/>", xmlx::kErrInvalidAtTopLevel},
        {"<a/><b/>", xmlx::kErrMultipleRoots},
        {"<x:a/>", -1},                            // undeclared prefix is fatal
        {"<a x:b='1'/>", -1},                      // also on attributes
        {"<a><b></a>", -1},                        // mismatched tags
        {"<a", -1},                                // truncated
        {"<a>\x01</a>", -1},                       // control character
        {"<a/>", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        xmlx::Document doc;
        const bool ok = doc.loadXML(QString::fromUtf8(c.input));
        // A -1 case must fail as surely as a named code does; only 0 expects true.
        EXPECT_EQ(ok, c.code == 0);
        // Both signs are allowed for a named code, so the comparison does not depend on whether
        // the kErr* values are positive or negative.
        if (c.code > 0 || c.code < -1) {
            EXPECT_EQ(doc.parseError().errorCode, c.code);
        }
        if (c.code == -1) {
            // A malformed document must not be reported as having no root, several roots or text
            // at the top level. For example, "<a><b></a>" has one root, yet must fail with some
            // other code.
            EXPECT_NE(doc.parseError().errorCode, 0);
            EXPECT_NE(doc.parseError().errorCode, xmlx::kErrInvalidAtTopLevel);
            EXPECT_NE(doc.parseError().errorCode, xmlx::kErrMultipleRoots);
            EXPECT_NE(doc.parseError().errorCode, xmlx::kErrNoRoot);
        }
        // Every failure leaves no document element behind, and its reason ends with CR LF.
        if (!ok) {
            EXPECT_TRUE(doc.documentElement().isNull());
            EXPECT_TRUE(doc.parseError().reason.endsWith(QStringLiteral("\r\n")));
        }
    }
}

TEST(DocumentLoad, ErrorOfAFileNamesItsLineAndUrl)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.xml"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\"?>\n<root>\n  <item>\n</root>\n");
    f.close();
    xmlx::Document doc;
    EXPECT_FALSE(doc.load(path));
    const xmlx::ParseError &e = doc.parseError();
    EXPECT_EQ(e.line, 4);
    EXPECT_EQ(e.srcText, QStringLiteral("</root>"));
    EXPECT_EQ(e.url, path);

    xmlx::Document missing;
    EXPECT_FALSE(missing.load(dir.filePath(QStringLiteral("none.xml"))));
    // A path that does not exist has its own code rather than a parse error.
    EXPECT_EQ(missing.parseError().errorCode, xmlx::kErrFileNotFound);
}

TEST(DocumentLoad, ErrorLineOfAFileInAnotherEncodingIsDecodedAsTheParserReadIt)
{
    // The third line has a mismatched end tag, and its é is encoded differently in each case.
    const auto text = [](const char *encoding) {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n<a>\n"
                              "<caf\u00e9>x</b></a>\n")
            .arg(QLatin1String(encoding));
    };
    const auto utf16 = [](const QString &t) {
        // A little-endian byte order mark followed by the string's UTF-16 code units, copied as
        // raw bytes.
        return QByteArray("\xFF\xFE")
               + QByteArray(reinterpret_cast<const char *>(t.utf16()), t.size() * 2);
    };
    const struct {
        const char *encoding;
        QByteArray bytes;
    } cases[] = {
        {"UTF-16", utf16(text("UTF-16"))},
        {"ISO-8859-1", text("ISO-8859-1").toLatin1()},
        {"UTF-8", "\xEF\xBB\xBF" + text("UTF-8").toUtf8()},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.encoding);
        const QString path = dir.filePath(QStringLiteral("f.xml"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        // The offset in characters of the failing line within the decoded text. For "UTF-8" the
        // declaration is 38 characters, and with "\n<a>\n" after it the line starts at 43. The BOM
        // of the UTF-8 case is not counted.
        const qsizetype lineStart = text(c.encoding).indexOf(QStringLiteral("<caf"));
        for (const bool fromFile : {true, false}) {
            xmlx::Document doc;
            // The same bytes are read from a file and from memory, and both paths must report
            // alike.
            EXPECT_FALSE(fromFile ? doc.load(path) : doc.loadBytes(c.bytes));
            const xmlx::ParseError &e = doc.parseError();
            EXPECT_EQ(e.line, 3);
            EXPECT_EQ(e.srcText, QStringLiteral("<caf\u00e9>x</b></a>"));
            // filepos counts characters of the decoded text from 0, while linepos counts columns
            // from 1. With lineStart 43, a linepos of 8 needs filepos 50, in UTF-16 as well, where
            // the byte offset would be about twice that.
            EXPECT_EQ(e.filepos, lineStart + e.linepos - 1);
        }
    }
}

TEST(DocumentLoad, FileNamesAreTakenLiterally)
{
    QTemporaryDir dir;
    // Each name holds a character with a meaning in URIs: a space, '#', '%41', a non-ASCII letter,
    // '?'. For example, p%41.xml must not be opened as pA.xml.
    for (const char *name : {"a b.xml", "x#1.xml", "p%41.xml", "caf\xc3\xa9.xml", "q?.xml"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromUtf8(name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<a>ok</a>");
        f.close();
        xmlx::Document doc;
        EXPECT_TRUE(doc.load(path)) << doc.parseError().reason.toStdString();
        EXPECT_EQ(doc.documentElement().text(), QStringLiteral("ok"));
        // Saving back to the same odd name and reloading it checks that save takes the path
        // literally too.
        doc.save(path);
        EXPECT_TRUE(doc.load(path));
    }
}

TEST(DocumentLoad, LineNumbersPastSixtyFiveThousand)
{
    QString text = QStringLiteral("<a>\n");
    for (int i = 0; i < 70000; ++i)
        text += QStringLiteral("<b/>\n");
    text += QStringLiteral("<c></a>");
    xmlx::Document doc;
    EXPECT_FALSE(doc.loadXML(text));
    EXPECT_EQ(doc.parseError().line, 70002);
    EXPECT_EQ(doc.parseError().srcText, QStringLiteral("<c></a>"));

    text.chop(7);
    text += QStringLiteral("<c/></a>");
    ASSERT_TRUE(doc.loadXML(text));
    EXPECT_EQ(doc.documentElement().lastChild().lineNumber(), 70002);
}

TEST(DocumentLoad, ValidatesOnlyWhenADoctypeExists)
{
    xmlx::Document plain;
    EXPECT_TRUE(plain.loadXML(QStringLiteral("<note><whatever/></note>")));

    xmlx::Document strict;
    EXPECT_FALSE(strict.load(fixture("invalid-dtd.xml")));
    EXPECT_NE(strict.parseError().errorCode, 0);
    EXPECT_EQ(strict.parseError().line, 6);

    xmlx::Document lax;
    lax.setValidateOnParse(false);
    EXPECT_TRUE(lax.load(fixture("invalid-dtd.xml")));
    EXPECT_EQ(lax.documentElement().nodeName(), QStringLiteral("note"));

    // An external DTD next to the file is found and validates; its attribute defaults are not
    // written into the document.
    xmlx::Document external;
    ASSERT_TRUE(external.load(fixture("external-dtd.xml")))
        << external.parseError().reason.toStdString();
    // Only the text as written comes back, with no attribute defaults from the DTD added.
    EXPECT_EQ(external.documentElement().xml(), QStringLiteral("<note><to>a</to></note>"));
    EXPECT_FALSE(external.load(fixture("external-dtd-invalid.xml")));
    EXPECT_EQ(external.parseError().line, 3);
}

TEST(DocumentLoad, WhitespaceOnlyTextIsDroppedUnlessPreserved)
{
    const QString text = QStringLiteral(
        "<a>\n  <b/>\n  <c> </c>\n  <d xml:space='preserve'> <e/> </d>\n  <f>x y</f>\n</a>");
    const xmlx::Document doc = parsed(text);
    const xmlx::Node a = doc.documentElement();
    // The four elements b, c, d and f remain; the five blank runs between them and before </a> are
    // dropped.
    EXPECT_EQ(a.childNodes().length(), 4);
    EXPECT_EQ(a.selectSingleNode(QStringLiteral("c")).childNodes().length(), 0);
    // Under xml:space='preserve', d keeps " ", <e/> and " ".
    EXPECT_EQ(a.selectSingleNode(QStringLiteral("d")).childNodes().length(), 3);
    EXPECT_EQ(a.selectSingleNode(QStringLiteral("f")).text(), QStringLiteral("x y"));

    xmlx::Document kept;
    kept.setPreserveWhiteSpace(true);
    ASSERT_TRUE(kept.loadXML(text));
    // Keeping every blank gives the four elements plus the five blank runs, 9 children.
    EXPECT_EQ(kept.documentElement().childNodes().length(), 9);
}

TEST(DocumentLoad, WhitespaceOnlyTextBesideEveryKindOfNode)
{
    struct Case {
        const char *input;
        const char *root;  // the document element as saved
        bool keepXslText = false;
        bool xsltDataModel = false;
    };
    const Case cases[] = {
        // Blanks beside comments, instructions, CDATA and elements go; CDATA keeps its own.
        {"<a> <!--c--> <?p d?> <![CDATA[ ]]> <b> </b>\n</a>",
         "<a><!--c--><?p d?><![CDATA[ ]]><b/></a>"},
        // Character references make blank text too; an escaped character is not blank.
        {"<a> &#32;<b/>&#10; &#9;</a>", "<a><b/></a>"},
        {"<a> &amp; <b/> x </a>", "<a> &amp; <b/> x </a>"},
        // xml:space holds for the element and below until another one says otherwise.
        {"<a xml:space='preserve'> <b xml:space='default'> <c> </c> </b> <d> </d> </a>",
         "<a xml:space=\"preserve\"> <b xml:space=\"default\"><c/></b> <d> </d> </a>"},
        {"<a><b xml:space='preserve'> </b> <c/> </a>",
         "<a><b xml:space=\"preserve\"> </b><c/></a>"},
        // With a DOCTYPE: entity references stay nodes, the blanks around them go.
        {"<!DOCTYPE a [<!ENTITY e ' '>]><a> <b/> &e; </a>", "<a><b/>&e;</a>"},
        // Style sheets keep the blanks of xsl:text only.
        {"<x:s xmlns:x='http://www.w3.org/1999/XSL/Transform'> <x:text> </x:text> <t> </t></x:s>",
         "<x:s xmlns:x=\"http://www.w3.org/1999/XSL/Transform\"><x:text> </x:text><t/></x:s>",
         true},
        {"<x:s xmlns:x='http://www.w3.org/1999/XSL/Transform'> <x:text> </x:text></x:s>",
         "<x:s xmlns:x=\"http://www.w3.org/1999/XSL/Transform\"><x:text/></x:s>"},
        // CDATA read as text joins the blanks around it into one text node.
        {"<a> <![CDATA[ ]]> <b/> <![CDATA[x]]> </a>", "<a><b/> x </a>", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        xmlx::Document doc;
        xmlx::ParseSettings settings;
        // Validation is off so that the DOCTYPE cases, which declare no elements, are not
        // rejected.
        settings.validateOnParse = false;
        settings.keepXslText = c.keepXslText;
        settings.xsltDataModel = c.xsltDataModel;
        doc.setParseSettings(settings);
        ASSERT_TRUE(doc.loadXML(QString::fromUtf8(c.input))) << doc.parseError().reason.toStdString();
        // Only the document element is compared, so no declaration or DOCTYPE appears in the
        // expected text.
        EXPECT_EQ(doc.documentElement().xml(), QString::fromUtf8(c.root));
    }
}

TEST(DocumentLoad, DeclarationIsTheFirstChild)
{
    const xmlx::Document doc = parsed(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone='yes'?>\n<!--c-->\n<a/>"));
    const xmlx::Node decl = doc.firstChild();
    EXPECT_EQ(decl.nodeType(), xmlx::NODE_PROCESSING_INSTRUCTION);
    EXPECT_EQ(decl.nodeName(), QStringLiteral("xml"));
    const xmlx::NamedNodeMap attrs = decl.attributes();
    // The declaration's version, encoding and standalone are exposed as attributes, in their
    // written order.
    ASSERT_EQ(attrs.length(), 3);
    EXPECT_EQ(attrs.item(0).nodeName(), QStringLiteral("version"));
    EXPECT_EQ(attrs.getNamedItem(QStringLiteral("encoding")).text(), QStringLiteral("UTF-8"));
    EXPECT_EQ(attrs.item(2).nodeValue(), QStringLiteral("yes"));
    EXPECT_EQ(doc.childNodes().length(), 3);
    // Saving keeps standalone's single quotes as written and ends each top-level node with CR LF.
    EXPECT_EQ(doc.xml(), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" "
                                        "standalone='yes'?>\r\n<!--c-->\r\n<a/>\r\n"));

    const xmlx::Document none = parsed(QStringLiteral("<a/>"));
    EXPECT_EQ(none.firstChild().nodeType(), xmlx::NODE_ELEMENT);
    // "<?xml-stylesheet" is a processing instruction, not the declaration.
    const xmlx::Document sheetRef = parsed(QStringLiteral("<?xml-stylesheet href='s.xsl'?><a/>"));
    EXPECT_EQ(sheetRef.firstChild().nodeName(), QStringLiteral("xml-stylesheet"));
    EXPECT_EQ(sheetRef.childNodes().length(), 2);
}

TEST(DocumentLoad, TextIgnoresItsDeclaredEncodingFilesHonourIt)
{
    // A QString is already decoded, so the encoding it declares is ignored; a file is decoded by
    // its declaration.
    const xmlx::Document text = parsed(
        QStringLiteral("<?xml version='1.0' encoding='UTF-16'?><a>caf\u00e9</a>"));
    EXPECT_EQ(text.documentElement().text(), QStringLiteral("caf\u00e9"));

    xmlx::Document file;
    ASSERT_TRUE(file.load(fixture("latin1.xml")));
    EXPECT_EQ(file.documentElement().text(), QStringLiteral("caf\u00e9"));
}

TEST(DocumentLoad, HostileInputIsRefusedOrBounded)
{
    // Entity expansion bomb: refused, not expanded.
    QString bomb = QStringLiteral("<?xml version='1.0'?><!DOCTYPE l [<!ENTITY a 'aaaaaaaaaa'>");
    const char *names = "abcdefghi";
    // Entity a is 10 characters, and each of b through i holds ten references to the one before. i
    // therefore expands to 10 × 10^8 = 10^9 characters, and it is used twice.
    for (int i = 1; i < 9; ++i) {
        bomb += QStringLiteral("<!ENTITY %1 '").arg(QLatin1Char(names[i]));
        for (int k = 0; k < 10; ++k)
            bomb += QStringLiteral("&%1;").arg(QLatin1Char(names[i - 1]));
        bomb += QStringLiteral("'>");
    }
    bomb += QStringLiteral("]><l a='&i;'>&i;</l>");
    xmlx::Document bombDoc;
    EXPECT_FALSE(bombDoc.loadXML(bomb));
    EXPECT_NE(bombDoc.parseError().errorCode, 0);

    // A large entity referenced very many times parses quickly (references stay nodes) but
    // would flood memory once expanded: refused. Many references to a small one load.
    const auto referencing = [](int entityChars, int references) {
        return QStringLiteral("<!DOCTYPE a [<!ENTITY e '") + QString(entityChars, u'x')
               + QStringLiteral("'><!ENTITY f '&e;&e;'>]><a>")
               + QStringLiteral("<b c='&f;'>&f;</b>").repeated(references)
               + QStringLiteral("</a>");
    };
    xmlx::Document flood;
    flood.setValidateOnParse(false);
    EXPECT_FALSE(flood.loadXML(referencing(1 << 20, 20)));
    EXPECT_EQ(flood.parseError().errorCode, xmlx::kErrResourceLimit);
    EXPECT_TRUE(flood.parseError().reason.contains(QStringLiteral("expand")));
    xmlx::Document many;
    many.setValidateOnParse(false);
    EXPECT_TRUE(many.loadXML(referencing(6, 20000))) << many.parseError().reason.toStdString();

    // Deep nesting without a DOCTYPE loads.
    QString deep;
    for (int i = 0; i < 5000; ++i)
        deep += QStringLiteral("<a>");
    for (int i = 0; i < 5000; ++i)
        deep += QStringLiteral("</a>");
    xmlx::Document deepDoc;
    EXPECT_TRUE(deepDoc.loadXML(deep)) << deepDoc.parseError().reason.toStdString();
    EXPECT_EQ(deepDoc.selectNodes(QStringLiteral("//a")).length(), 5000);

    // Deeper than the layer's limit: refused with its own code and message, not loaded (copies
    // and transformations of such a tree would exhaust the stack, and "//a" cuts the result short).
    for (const int depth : {xmlx::kMaxNesting, xmlx::kMaxNesting + 1}) {
        const QString nested = QString(QStringLiteral("<a>")).repeated(depth)
                               + QString(QStringLiteral("</a>")).repeated(depth);
        xmlx::Document doc;
        const bool loaded = doc.loadXML(nested);
        EXPECT_EQ(loaded, depth <= xmlx::kMaxNesting) << depth;
        if (loaded) {
            EXPECT_EQ(doc.selectNodes(QStringLiteral("//a")).length(), depth);
            EXPECT_NO_THROW(doc.clone());
        } else {
            EXPECT_EQ(doc.parseError().errorCode, xmlx::kErrResourceLimit);
            EXPECT_TRUE(doc.parseError().reason.contains(QStringLiteral("nested")));
            EXPECT_EQ(doc.parseError().line, 1);
        }
    }

    // With a DOCTYPE the depth limit stays, and says so.
    xmlx::Document deepDtd;
    // The 5000-level document that loaded without a DOCTYPE fails once a DOCTYPE is present, with
    // the 256-level message.
    EXPECT_FALSE(deepDtd.loadXML(QStringLiteral("<!DOCTYPE a []>") + deep));
    EXPECT_TRUE(deepDtd.parseError().reason.startsWith(
        QStringLiteral("The document is nested more than 256 levels deep")))
        << deepDtd.parseError().reason.toStdString();

    // A text node beyond the parser's default size limit loads when no DOCTYPE is present.
    const QString big = QStringLiteral("<a>") + QString(12 * 1024 * 1024, QLatin1Char('x'))
                        + QStringLiteral("</a>");
    xmlx::Document bigDoc;
    EXPECT_TRUE(bigDoc.loadXML(big)) << bigDoc.parseError().reason.toStdString();
    EXPECT_EQ(bigDoc.documentElement().text().size(), 12 * 1024 * 1024);

    // Binary and badly encoded input fails cleanly.
    QByteArray binary;
    // A fixed, repeatable byte pattern, so a failure can be reproduced.
    for (int i = 0; i < 4096; ++i)
        binary.append(char((i * 7919) & 0xFF));
    xmlx::Document bin;
    EXPECT_FALSE(bin.loadBytes(binary));
    EXPECT_NE(bin.parseError().errorCode, 0);
    // Explicit lengths keep the embedded zero bytes. The cases cover invalid UTF-8, an unknown
    // encoding name, big-endian UTF-16 cut off after its mark and two characters, and a NUL
    // character.
    const QByteArray badInputs[] = {
        QByteArray("<a>\xff\xfe\xfd</a>"),
        QByteArray("<?xml version='1.0' encoding='x-no-such'?><a/>"),
        QByteArray("\xfe\xff\x00<\x00a", 6),  // UTF-16, truncated
        QByteArray("<a>\x00</a>", 8),
    };
    for (const QByteArray &bad : badInputs) {
        xmlx::Document badBytes;
        EXPECT_FALSE(badBytes.loadBytes(bad)) << bad.toHex().toStdString();
        EXPECT_NE(badBytes.parseError().errorCode, 0);
    }

    // A DTD on the network is never fetched: validating against it fails clearly, a load
    // without validation goes on without it.
    const QString remoteDtd = QStringLiteral("<!DOCTYPE a SYSTEM 'http://192.0.2.1/x.dtd'><a/>");
    xmlx::Document remote;
    // With validation on, an unreachable DTD fails the load, and the reason mentions the network.
    EXPECT_FALSE(remote.loadXML(remoteDtd));
    EXPECT_TRUE(remote.parseError().reason.contains(QStringLiteral("network")));
    remote.setValidateOnParse(false);
    EXPECT_TRUE(remote.loadXML(remoteDtd));
}

TEST(DocumentSave, WritesTheDeclaredEncoding)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xml"));
    const xmlx::Document doc = parsed(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a t=\"\u00e9\">caf\u00e9 \u20ac</a>"));
    doc.save(path);
    const QByteArray bytes = readAll(path);
    // The declared encoding is used for the bytes: é becomes byte E9, while €, which Latin-1
    // lacks, becomes a character reference.
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"));
    EXPECT_TRUE(bytes.contains("caf\xe9 &#8364;"));

    xmlx::Document back;
    ASSERT_TRUE(back.load(path));
    EXPECT_EQ(back.documentElement().text(), QStringLiteral("caf\u00e9 \u20ac"));
    EXPECT_EQ(back.documentElement().getAttribute(QStringLiteral("t")), QStringLiteral("\u00e9"));

    const xmlx::Document plain = parsed(QStringLiteral("<a>\u00e9</a>"));
    plain.save(path);
    // Without a declaration, the file is UTF-8 with no declaration written, and é becomes C3 A9.
    EXPECT_EQ(readAll(path), QByteArray("<a>\xc3\xa9</a>\r\n"));

    EXPECT_THROW(plain.save(dir.filePath(QStringLiteral("no/such/dir/x.xml"))), xmlx::DomError);
    const xmlx::Document unknown = parsed(QStringLiteral("<?xml version='1.0' encoding='x-no'?><a/>"));
    // An encoding the writer does not know throws before the file is touched, so the file written
    // earlier is still read back unchanged.
    EXPECT_THROW(unknown.save(path), xmlx::DomError);
    EXPECT_EQ(readAll(path), QByteArray("<a>\xc3\xa9</a>\r\n"));  // the earlier file stays
}

// Characters outside ASCII are written as they are in attribute values as in text, whether
// the document names an encoding or not; only what the file's encoding lacks becomes a
// character reference.
TEST(DocumentSave, AttributeValuesKeepTheirCharactersAsTextDoes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xml"));
    const QString value = QStringLiteral("Mis\u00e9rables \u20ac");
    const xmlx::Document doc =
        parsed(QStringLiteral("<r><a t=\"") + value + QStringLiteral("\">\u00e9</a></r>"));
    const xmlx::Node a = doc.documentElement().firstChild();
    const QString element = QStringLiteral("<a t=\"") + value + QStringLiteral("\">\u00e9</a>");
    EXPECT_EQ(a.xml(), element);
    // An attribute node's xml() is name="value", with its non-ASCII characters kept as they are.
    EXPECT_EQ(a.attributes().item(0).xml(), QStringLiteral("t=\"") + value + u'"');
    EXPECT_EQ(doc.xml(), QStringLiteral("<r>") + element + QStringLiteral("</r>\r\n"));
    doc.save(path);
    EXPECT_EQ(readAll(path), (QStringLiteral("<r>") + element + QStringLiteral("</r>\r\n")).toUtf8());

    const xmlx::Document latin = parsed(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a t=\"\u00e9 \u20ac\">\u00e9 \u20ac</a>"));
    latin.save(path);
    // The same Latin-1 rule holds inside an attribute value, checked in the raw bytes and again
    // after reloading.
    EXPECT_TRUE(readAll(path).endsWith("<a t=\"\xe9 &#8364;\">\xe9 &#8364;</a>\r\n"))
        << readAll(path).toStdString();
    xmlx::Document back;
    ASSERT_TRUE(back.load(path));
    EXPECT_EQ(back.documentElement().getAttribute(QStringLiteral("t")), QStringLiteral("\u00e9 \u20ac"));
}

TEST(DocumentSave, Utf16RoundTrips)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wide.xml"));
    const xmlx::Document doc = parsed(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\u00e9\u4e2d</a>"));
    doc.save(path);
    xmlx::Document back;
    ASSERT_TRUE(back.load(path)) << back.parseError().reason.toStdString();
    EXPECT_EQ(back.documentElement().text(), QStringLiteral("\u00e9\u4e2d"));
    // The reloaded document still starts with the declaration, so the UTF-16 save wrote one, and
    // the reload read it.
    EXPECT_EQ(back.firstChild().nodeName(), QStringLiteral("xml"));
}

}  // namespace
