/*
 * Drives xmlx's libxslt layer. Sheets and inputs are loaded with the xmlx loaders, and a
 * Transformer compiles the sheet in setStyleSheet and runs it in transform or transformToDocument.
 * Failures surface as TransformError carrying the processor's message. Tests cover the rules
 * applied to inputs and sheets, include and catalog resolution, output, failure messages, threads
 * and process-wide message handlers, per-run extension hooks, and a caller-managed transform
 * context that gets the same rules.
 */
#include "xml/transform.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdarg>
#include <thread>

#include <libxml/catalog.h>
#include <libxml/xpathInternals.h>
#include <libxslt/extensions.h>
#include <libxslt/xsltutils.h>

namespace {

QString fixture(const char *name)
{
    // ORLENTA_FIXTURES must expand to a string literal, because it is joined to "/xml/" inside
    // QStringLiteral.
    return QStringLiteral(ORLENTA_FIXTURES "/xml/") + QLatin1String(name);
}

QString sheet(const QString &body, const QString &extra = {})
{
    // %1 takes extra namespace declarations and %2 the body, and arg(extra, body) fills them in
    // that order. With method='text' the output is bare text, so the expected strings need no
    // markup.
    return QStringLiteral("<xsl:stylesheet version='1.0' "
                          "xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
                          "xmlns:msxsl='urn:schemas-microsoft-com:xslt' %1>"
                          "<xsl:output method='text'/>%2</xsl:stylesheet>")
        .arg(extra, body);
}

QString run(const QString &sheetText, const QString &input)
{
    // Both load failures are only EXPECTed. A bad fixture reports its reason, but the transform
    // still runs.
    const xmlx::Document style = xmlx::loadStyleSheetText(sheetText);
    EXPECT_FALSE(style.parseError().failed()) << style.parseError().reason.toStdString();
    const xmlx::Document in = xmlx::loadInputText(input);
    EXPECT_FALSE(in.parseError().failed()) << in.parseError().reason.toStdString();
    xmlx::Transformer t;
    t.setStyleSheet(style);
    return t.transform(in);
}

struct Case {
    const char *name;
    const char *body;
    const char *input;
    const char *expected;
};

TEST(Transform, SystemRulesForSheetsAndInputs)
{
    // In the declaration case, count(/node()) is 1 because only a remains. In the keys case,
    // key("k","b") finds the i whose n is b.
    const Case cases[] = {
        // Whitespace-only text of the input is gone before the sheet sees it.
        {"input whitespace", "<xsl:template match='/'><xsl:value-of select='count(/a/node())'/>"
                             "</xsl:template>",
         "<a>\n  <b/>\n  <c/>\n</a>", "2"},
        // ... but xsl:text keeps its blanks and line breaks.
        {"xsl:text", "<xsl:template match='/'>[<xsl:text> </xsl:text>]<xsl:text>&#10;</xsl:text>"
                     "</xsl:template>",
         "<a/>", "[ ]\n"},
        // The declaration is not a node for the processor.
        {"declaration", "<xsl:template match='/'><xsl:value-of select='count(/node())'/>"
                        "</xsl:template>",
         "<?xml version='1.0'?><a/>", "1"},
        // msxsl:node-set turns a result tree fragment into nodes.
        {"node-set", "<xsl:variable name='v'><x>1</x><x>2</x></xsl:variable>"
                     "<xsl:template match='/'><xsl:for-each select='msxsl:node-set($v)/x'>"
                     "<xsl:value-of select='.'/>;</xsl:for-each></xsl:template>",
         "<a/>", "1;2;"},
        // ... and so does any other value, as one text node.
        {"node-set of values", "<xsl:variable name='s' select='\"str\"'/>"
                               "<xsl:variable name='n' select='1 + 2'/>"
                               "<xsl:template match='/'>"
                               "<xsl:value-of select='count(msxsl:node-set($s))'/>:"
                               "<xsl:value-of select='msxsl:node-set($s)'/>:"
                               "<xsl:value-of select='msxsl:node-set($n)'/>:"
                               "<xsl:value-of select='msxsl:node-set(/a/b)/@x'/>"
                               "</xsl:template>",
         "<a><b x='7'/></a>", "1:str:3:7"},
        {"parameters and keys", "<xsl:key name='k' match='i' use='@n'/>"
                                "<xsl:template match='/'><xsl:value-of select='key(\"k\",\"b\")'/>"
                                "</xsl:template>",
         "<r><i n='a'>A</i><i n='b'>B</i></r>", "B"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(sheet(QString::fromUtf8(c.body)), QString::fromUtf8(c.input)),
                  QString::fromUtf8(c.expected));
    }
}

TEST(Transform, InputsPastSixtyFiveThousandLines)
{
    // Elements past line 65535 carry their line in the node; the processor must not mind.
    QString input = QStringLiteral("<r>\n");
    for (int i = 0; i < 70000; ++i)
        input += QStringLiteral("<i n='%1'/>\n").arg(i);
    input += QStringLiteral("</r>");
    const QString body = QStringLiteral(
        "<xsl:key name='k' match='i' use='@n'/>"
        "<xsl:template match='/'><xsl:variable name='c'><xsl:copy-of select='/r'/></xsl:variable>"
        "<xsl:value-of select='count(msxsl:node-set($c)/r/i)'/>,"
        "<xsl:value-of select='key(\"k\", \"69999\")/@n'/></xsl:template>");
    // The copy into a variable must keep all 70000 elements, and the key must still find the last
    // one.
    EXPECT_EQ(run(sheet(body), input), QStringLiteral("70000,69999"));
}

TEST(Transform, IncludesResolveNextToTheSheet)
{
    // A sheet loaded from a file knows its location, so its relative include resolves.
    const xmlx::Document style = xmlx::loadStyleSheetFile(fixture("main.xsl"));
    ASSERT_FALSE(style.parseError().failed());
    xmlx::Transformer t;
    t.setStyleSheet(style);
    EXPECT_EQ(t.transform(xmlx::loadInputText(QStringLiteral("<a><b/></a>"))),
              QStringLiteral("included:2"));
    // The same text loaded without a location cannot find the include...
    QFile f(fixture("main.xsl"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The same text loaded without a location fails to compile in setStyleSheet, because the
    // include cannot be found.
    EXPECT_THROW(t.setStyleSheet(xmlx::loadStyleSheetText(text)), xmlx::TransformError);
    // ... unless it is given one.
    t.setStyleSheet(xmlx::loadStyleSheetText(text, fixture("main.xsl")));
    EXPECT_EQ(t.transform(xmlx::loadInputText(QStringLiteral("<a/>"))),
              QStringLiteral("included:1"));
}

TEST(Transform, URIsTheCatalogsMapReadTheirLocalFiles)
{
    // A sheet importing its base by a public URI, as customisation layers do: the XML
    // catalogs map the URI to local files, so nothing is read from the network. The
    // base's relative include resolves next to its local file; document() follows the
    // catalogs too.
    ASSERT_EQ(xmlLoadCatalog(fixture("catalog/catalog.xml").toUtf8().constData()), 0);
    const xmlx::Document style = xmlx::loadStyleSheetFile(fixture("catalog/layer.xsl"));
    ASSERT_FALSE(style.parseError().failed());
    xmlx::Transformer t;
    // Catching TransformError turns a processor failure into a test failure that carries its
    // message, instead of an uncaught exception.
    try {
        t.setStyleSheet(style);
        EXPECT_EQ(t.transform(xmlx::loadInputText(QStringLiteral("<a><b/><c/></a>"))),
                  QStringLiteral("layer:2:from the catalog"));
    } catch (const xmlx::TransformError &e) {
        ADD_FAILURE() << e.what();
    }
}

TEST(Transform, OutputEncodingsAndMethods)
{
    const QString html = QStringLiteral(
        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
        "<xsl:output method='xml' encoding='UTF-16' omit-xml-declaration='yes'/>"
        "<xsl:template match='/'><out>\u00e9\u4e2d</out></xsl:template></xsl:stylesheet>");
    // transform must decode the UTF-16 output back to the same characters. trimmed drops any line
    // break the serialiser adds around the element.
    EXPECT_EQ(run(html, QStringLiteral("<a/>")).trimmed(),
              QStringLiteral("<out>\u00e9\u4e2d</out>"));

    xmlx::Transformer t;
    t.setStyleSheet(xmlx::loadStyleSheetText(sheet(
        QStringLiteral("<xsl:template match='/'><r><xsl:value-of select='$p'/></r>"
                       "</xsl:template><xsl:param name='p'/>"))));
    // The value holds both quote kinds, so it cannot be written as one XPath string literal.
    // Reading it back unchanged shows the parameter reaches $p as a plain string.
    t.setParameter(QStringLiteral("p"), QStringLiteral("it's \"quoted\""));
    const xmlx::Document result = t.transformToDocument(xmlx::loadInputText(QStringLiteral("<a/>")));
    EXPECT_EQ(result.documentElement().text(), QStringLiteral("it's \"quoted\""));
}

TEST(Transform, FailuresCarryTheProcessorsMessage)
{
    xmlx::Transformer t;
    // Running before any sheet is set throws.
    EXPECT_THROW(t.transform(xmlx::loadInputText(QStringLiteral("<a/>"))), xmlx::TransformError);
    // Not a style sheet.
    EXPECT_THROW(t.setStyleSheet(xmlx::loadStyleSheetText(QStringLiteral("<a/>"))),
                 xmlx::TransformError);
    // Bad XPath in the sheet.
    try {
        // The bad XPath is caught when the sheet is compiled, in setStyleSheet, and FAIL marks the
        // case where it is not.
        t.setStyleSheet(xmlx::loadStyleSheetText(sheet(
            QStringLiteral("<xsl:template match='/'><xsl:value-of select='//['/></xsl:template>"))));
        FAIL() << "compiled";
    } catch (const xmlx::TransformError &e) {
        EXPECT_FALSE(QString::fromUtf8(e.what()).isEmpty());
    }
    // Run-time failures: xsl:message terminate, an unknown function, a network read, a file write.
    QTemporaryDir dir;
    const QString written = dir.filePath(QStringLiteral("w.txt"));
    // Each body fails only while it runs. messages[i] is the text its error must contain: the
    // message itself, the unknown function's name, the address read, and "recursion" for the
    // endless template loop.
    const QString bodies[] = {
        QStringLiteral("<xsl:template match='/'><xsl:message terminate='yes'>stop here"
                       "</xsl:message></xsl:template>"),
        QStringLiteral("<xsl:template match='/'><xsl:value-of select='msxsl:nothing(1)'/>"
                       "</xsl:template>"),
        QStringLiteral("<xsl:template match='/'><xsl:value-of "
                       "select='document(\"http://192.0.2.1/x.xml\")'/></xsl:template>"),
        QStringLiteral("<xsl:template match='/'><xsl:call-template name='loop'/></xsl:template>"
                       "<xsl:template name='loop'><xsl:call-template name='loop'/></xsl:template>"),
    };
    const char *messages[] = {"stop here", "nothing", "192.0.2.1", "recursion"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(bodies[i].toStdString());
        t.setStyleSheet(xmlx::loadStyleSheetText(sheet(bodies[i])));
        try {
            t.transform(xmlx::loadInputText(QStringLiteral("<a/>")));
            ADD_FAILURE() << "no error";
        } catch (const xmlx::TransformError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String(messages[i])))
                << e.what();
        }
    }
    // xsl:document needs version 1.1. The run must throw, and the target file must not exist
    // afterwards.
    const QString writer = QStringLiteral(
        "<xsl:stylesheet version='1.1' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
        "<xsl:template match='/'><xsl:document href='%1'>x</xsl:document></xsl:template>"
        "</xsl:stylesheet>").arg(written);
    t.setStyleSheet(xmlx::loadStyleSheetText(writer));
    EXPECT_THROW(t.transform(xmlx::loadInputText(QStringLiteral("<a/>"))), xmlx::TransformError);
    EXPECT_FALSE(QFile::exists(written));
}

TEST(Transform, ThreadsKeepTheirOwnMessages)
{
    // Sheet compilation and runs on two threads at once: each failure names its own cause
    // and never the other thread's.
    const auto worker = [](const QString &mine, const QString &theirs, QStringList *wrong) {
        for (int i = 0; i < 30; ++i) {
            // The first body stops with a message naming this thread, and the second reads an
            // undeclared variable named after it. Either way the error text must mention mine and
            // never theirs.
            const QString bodies[] = {
                QStringLiteral("<xsl:template match='/'><xsl:message terminate='yes'>%1"
                               "</xsl:message></xsl:template>").arg(mine),
                QStringLiteral("<xsl:template match='/'><xsl:value-of select='$%1'/>"
                               "</xsl:template>").arg(mine),
            };
            for (const QString &body : bodies) {
                try {
                    xmlx::Transformer t;
                    t.setStyleSheet(xmlx::loadStyleSheetText(sheet(body)));
                    t.transform(xmlx::loadInputText(QStringLiteral("<a/>")));
                    wrong->append(QStringLiteral("no error"));
                } catch (const xmlx::TransformError &e) {
                    const QString what = QString::fromUtf8(e.what());
                    if (!what.contains(mine) || what.contains(theirs))
                        wrong->append(what);
                }
            }
        }
    };
    QStringList wrong1, wrong2;
    std::thread a(worker, QStringLiteral("firstthread"), QStringLiteral("otherthread"), &wrong1);
    std::thread b(worker, QStringLiteral("otherthread"), QStringLiteral("firstthread"), &wrong2);
    a.join();
    b.join();
    // value(0) gives an empty string when the list is empty, so printing it is harmless.
    EXPECT_TRUE(wrong1.isEmpty()) << wrong1.value(0).toStdString();
    EXPECT_TRUE(wrong2.isEmpty()) << wrong2.value(0).toStdString();
}

// Collects everything foreignHandler receives, so the test can check what reached the outside
// handler.
QString g_foreign;
// Has the variadic shape of a libxslt error function and appends each formatted message to
// g_foreign.
void foreignHandler(void *, const char *msg, ...)
{
    va_list args;
    va_start(args, msg);
    g_foreign += QString::vasprintf(msg, args);
    va_end(args);
}

TEST(Transform, AnotherMessageHandlerOfTheProcessIsChained)
{
    // Code elsewhere in the process may install its own libxslt message function; the layer
    // keeps its messages and hands everything else on to that function.
    g_foreign.clear();
    // initialize runs before the foreign handler is installed, so the layer finds that handler
    // already in place and chains to it.
    xmlx::initialize();
    xsltSetGenericErrorFunc(nullptr, &foreignHandler);
    const QString bad = sheet(QStringLiteral("<xsl:template match='/'><xsl:value-of "
                                             "select='$undeclared'/></xsl:template>"));
    try {
        xmlx::Transformer t;
        t.setStyleSheet(xmlx::loadStyleSheetText(bad));
        t.transform(xmlx::loadInputText(QStringLiteral("<a/>")));
        ADD_FAILURE() << "no error";
    } catch (const xmlx::TransformError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("undeclared")));
    }
    // The compile or run error was kept by the layer, and none of it reached the foreign handler.
    EXPECT_TRUE(g_foreign.isEmpty());
    // A message raised outside any transform is passed on to the foreign handler unchanged.
    xsltGenericError(xsltGenericErrorContext, "%s", "outside\n");
    EXPECT_EQ(g_foreign, QStringLiteral("outside\n"));
    // Resetting the handler and calling initialize again restores the layer's own setup for the
    // tests that follow.
    xsltSetGenericErrorFunc(nullptr, nullptr);  // back to libxslt's default for later tests
    xmlx::initialize();
}

// An extension function registered through a hook receives node lists and strings.
void joinNames(xmlXPathParserContextPtr ctxt, int nargs)
{
    // Anything but two arguments raises an XPath arity error and returns nothing.
    if (nargs != 2) {
        xmlXPathSetArityError(ctxt);
        return;
    }
    // XPath arguments come off the stack in reverse, so the separator is popped before the node
    // set.
    xmlChar *sep = xmlXPathPopString(ctxt);
    xmlNodeSetPtr nodes = xmlXPathPopNodeSet(ctxt);
    QString out;
    // The nodes && condition makes an empty or null set yield an empty string. Names come from the
    // raw node name field, so the function suits element arguments.
    for (int i = 0; nodes && i < nodes->nodeNr; ++i) {
        if (i)
            out += QString::fromUtf8(reinterpret_cast<const char *>(sep));
        out += QString::fromUtf8(reinterpret_cast<const char *>(nodes->nodeTab[i]->name));
    }
    // The popped string and node set belong to this function and are freed here. The duplicated
    // result string is handed to the XPath context.
    xmlFree(sep);
    xmlXPathFreeNodeSet(nodes);
    xmlXPathReturnString(ctxt, xmlStrdup(BAD_CAST out.toUtf8().constData()));
}

TEST(Transform, HooksRegisterExtensionFunctionsPerRun)
{
    const QString body = QStringLiteral(
        "<xsl:template match='/'><xsl:variable name='v'><p/><q/></xsl:variable>"
        "<xsl:value-of select='ext:join(/r/*, \",\")'/>|"
        "<xsl:value-of select='ext:join(msxsl:node-set($v)/*, \"+\")'/></xsl:template>");
    xmlx::Transformer t;
    t.setStyleSheet(xmlx::loadStyleSheetText(sheet(body, QStringLiteral("xmlns:ext='urn:ext'"))));
    int runs = 0;
    // The hook runs once per transform with that run's fresh context, so the function must be
    // registered each time. That is why runs ends at 2.
    t.addContextHook([&runs](xsltTransformContextPtr ctxt) {
        ++runs;
        xsltRegisterExtFunction(ctxt, BAD_CAST "join", BAD_CAST "urn:ext", joinNames);
    });
    const xmlx::Document in = xmlx::loadInputText(QStringLiteral("<r><a/><b/><c/></r>"));
    EXPECT_EQ(t.transform(in), QStringLiteral("a,b,c|p+q"));
    EXPECT_EQ(t.transform(in), QStringLiteral("a,b,c|p+q"));
    EXPECT_EQ(runs, 2);
    // A function may also live in the XSLT namespace itself.
    xmlx::Transformer inXsl;
    inXsl.setStyleSheet(xmlx::loadStyleSheetText(sheet(QStringLiteral(
        "<xsl:template match='/'><xsl:value-of select='xsl:join(//*, \"/\")'/></xsl:template>"))));
    // Registering under kXslNamespace lets the sheet call xsl:join.
    inXsl.addContextHook([](xsltTransformContextPtr ctxt) {
        xsltRegisterExtFunction(ctxt, BAD_CAST "join", BAD_CAST xmlx::kXslNamespace, joinNames);
    });
    EXPECT_EQ(inXsl.transform(in), QStringLiteral("r/a/b/c"));

    // The input document is unchanged by the runs (its declaration node included).
    const xmlx::Document withDecl = xmlx::loadInputText(QStringLiteral("<?xml version='1.0'?><r/>"));
    // After the run, the caller's document still starts with its declaration, although the
    // declaration is not a node for the processor.
    t.transform(withDecl);
    EXPECT_EQ(withDecl.firstChild().nodeName(), QStringLiteral("xml"));
}

TEST(Transform, DebuggerStyleDriveUsesTheSameRules)
{
    // A caller with its own transform context gets the same output as Transformer.
    const QString body = QStringLiteral(
        "<xsl:variable name='v'><x/></xsl:variable>"
        "<xsl:template match='/'><xsl:value-of select='count(msxsl:node-set($v)/x)'/>"
        "<xsl:value-of select='count(/a/node())'/></xsl:template>");
    const xmlx::Document style = xmlx::loadStyleSheetText(sheet(body));
    const xmlx::Document in = xmlx::loadInputText(QStringLiteral("<a>\n <b/>\n</a>"));
    // compileStyleSheet returns an owner of the compiled sheet, and raw() exposes the libxslt
    // pointer for the direct calls below.
    auto compiled = xmlx::compileStyleSheet(style);
    xsltTransformContextPtr ctxt = xsltNewTransformContext(compiled->raw(), in.raw());
    // prepareContext gives this context the same rules as Transformer. The expected "11" needs
    // msxsl:node-set to work and the input whitespace to be dropped.
    xmlx::prepareContext(ctxt);
    xmlx::TransformErrors errors;
    // attach collects messages raised on this context. ThreadScope also routes this thread's
    // messages to errors until the scope ends.
    errors.attach(ctxt);
    xmlx::TransformErrors::ThreadScope scope(&errors);
    // A context created by the caller is passed to xsltApplyStylesheetUser, as a debugger-style
    // driver would do.
    xmlDocPtr result = xsltApplyStylesheetUser(compiled->raw(), in.raw(), nullptr, nullptr,
                                               nullptr, ctxt);
    ASSERT_NE(result, nullptr);
    xmlChar *out = nullptr;
    int len = 0;
    xsltSaveResultToString(&out, &len, result, compiled->raw());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(out), len), QByteArray("11"));
    xmlFree(out);
    xmlFreeDoc(result);
    // The result and the context are freed by the caller. No message must have been collected.
    xsltFreeTransformContext(ctxt);
    EXPECT_TRUE(errors.isEmpty());
}

}  // namespace

TEST(Transform, EntityReferencesReachTheProcessorAsTheirContent)
{
    // "&nbsp;" in a sheet and entities in an input (markup and nested references included)
    // are output as their text, whether the documents come through the loaders or not.
    const QString style =
        QStringLiteral("<!DOCTYPE xsl:stylesheet [<!ENTITY nbsp '&#160;'>"
                       "<!ENTITY cell '<i>&nbsp;</i>'>]>"
                       "<xsl:stylesheet version='1.0' "
                       "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                       "<xsl:output method='xml' omit-xml-declaration='yes' encoding='us-ascii'/>"
                       "<xsl:template match='/'><r>[&nbsp;]&cell;<xsl:copy-of select='a'/>"
                       "<xsl:apply-templates/></r></xsl:template></xsl:stylesheet>");
    // (An entity met first in an attribute value, as e here, is not kept parsed.)
    const QString input = QStringLiteral("<!DOCTYPE a [<!ENTITY e 'hi'><!ENTITY f '<q>&e;</q>'>]>"
                                         "<a c='&e;'>x&e;y<b>&f;</b></a>");
    // us-ascii output writes the no-break space as &#160;. apply-templates outputs the text of a,
    // "xhiy", then b's "hi".
    const QString expected = QStringLiteral(
        "<r>[&#160;]<i>&#160;</i><a c=\"hi\">xhiy<b><q>hi</q></b></a>xhiyhi</r>");

    EXPECT_EQ(run(style, input).trimmed(), expected);

    // Loading through plain Documents still gives the same output, so the expansion does not
    // depend on the loaders.
    xmlx::Document plainStyle;
    plainStyle.setParseSettings(xmlx::styleSheetSettings());
    ASSERT_TRUE(plainStyle.loadXML(style));
    xmlx::Document plainInput;
    plainInput.setValidateOnParse(false);
    ASSERT_TRUE(plainInput.loadXML(input));
    xmlx::Transformer t;
    t.setStyleSheet(plainStyle);
    EXPECT_EQ(t.transform(plainInput).trimmed(), expected);
    // The caller's document keeps its references.
    EXPECT_TRUE(plainInput.xml().contains(QStringLiteral("x&e;y<b>&f;</b>")));

    // An entity referenced so often that its expansion would flood memory is refused.
    const QString flood = QStringLiteral("<!DOCTYPE a [<!ENTITY e '") + QString(1 << 20, u'x')
                          + QStringLiteral("'>]><a>") + QStringLiteral("&e;").repeated(100)
                          + QStringLiteral("</a>");
    const xmlx::Document refused = xmlx::loadInputText(flood);
    EXPECT_EQ(refused.parseError().errorCode, xmlx::kErrResourceLimit);
}
