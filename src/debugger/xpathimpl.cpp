/*
 * Evaluates an XPath pane expression by wrapping it in a generated style sheet and running that
 * sheet with libxslt. XPathStyleSheetText builds the sheet text, CompileXPathStyleSheet turns it
 * into a compiled sheet or null, and RunXPathStyleSheet parses the input and runs the sheet. A
 * hook registers fnXPath on each transform context, and the function stores the nodes it is given.
 * The TXPathImpl lives on RunXPathStyleSheet's stack and is reached from the callback through the
 * context's _private pointer, so it must outlive the transformation.
 */
#include "debugger/xpathimpl.h"

#include "debugger/controller.h"
#include "debugger/nodesnapshot.h"
#include "xml/escape.h"
#include "xml/transform.h"

#include <libxml/xpathInternals.h>
#include <libxslt/extensions.h>

namespace {

// The libxslt callback for xpath(): it pops its one argument, snapshots a node set or tree
// fragment, and frees the argument. Any other argument type stores an empty list, not nothing, and
// each call replaces what an earlier call stored.
void fnXPath(xmlXPathParserContextPtr ctxt, int nargs)
{
    xsltTransformContextPtr t = xsltXPathGetTransformContext(ctxt);
    // _private is only read as a TXPathImpl when Register set it; without one, the call is
    // reported as an arity error.
    auto *impl = t ? static_cast<TXPathImpl *>(t->_private) : nullptr;
    if (!impl || nargs != 1) {
        xmlXPathSetArityError(ctxt);
        return;
    }
    xmlXPathObjectPtr arg = valuePop(ctxt);
    TXmlNodeList nodes;
    if (arg && (arg->type == XPATH_NODESET || arg->type == XPATH_XSLT_TREE))
        nodes = SnapshotNodeSet(arg->nodesetval, false);
    xmlXPathFreeObject(arg);
    impl->Nodes = std::move(nodes);
    // The empty string: the calling test is false and writes nothing.
    valuePush(ctxt, xmlXPathNewCString(""));
}

const QString &header()
{
    // Read once on first use and kept for every later sheet.
    static const QString text = ReadHTMLResource(QStringLiteral("XSL_HEADER"));
    return text;
}

const QString &footer()
{
    static const QString text = ReadHTMLResource(QStringLiteral("XSL_FOOTER"));
    return text;
}

} // namespace

void TXPathImpl::Register(xsltTransformContextPtr ctxt, const xmlChar *namespaceUri)
{
    // One TXPathImpl per context: a second Register on the same context takes over its callbacks.
    ctxt->_private = this;
    xsltRegisterExtFunction(ctxt, BAD_CAST "xpath", namespaceUri, fnXPath);
}

QString XPathStyleSheetText(const QString &expression)
{
    // Line breaks and tabs as references too: a parser turns them into blanks in an
    // attribute value, which would change a string literal holding them.
    QString value = xmlx::escaped(expression, u"&<\"");
    // The tab in "a\tb" becomes "a&#9;b", so the parsed attribute gives back the tab itself and
    // not a blank.
    value.replace(QLatin1Char('\t'), QLatin1String("&#9;"))
        .replace(QLatin1Char('\n'), QLatin1String("&#10;"))
        .replace(QLatin1Char('\r'), QLatin1String("&#13;"));
    return header() + value + footer();
}

std::shared_ptr<xmlx::CompiledStyleSheet> CompileXPathStyleSheet(const QString &expression)
{
    // A sheet text that does not parse yields null with no message.
    const xmlx::Document doc = xmlx::loadStyleSheetText(XPathStyleSheetText(expression));
    if (doc.parseError().failed())
        return nullptr;
    try {
        // An expression that parses as text but is not valid XPath fails here; the exception
        // becomes null.
        return xmlx::compileStyleSheet(doc);
    } catch (const xmlx::TransformError &) {
        return nullptr;
    }
}

std::optional<TXmlNodeList> RunXPathStyleSheet(const std::shared_ptr<xmlx::CompiledStyleSheet> &sheet,
                                               const QString &inputText, const QString &baseUrl)
{
    if (!sheet)
        return std::nullopt;
    const xmlx::Document input = xmlx::loadInputText(inputText, baseUrl);
    if (input.parseError().failed())
        return std::nullopt;
    // The hook captures impl by reference, which holds because transformToDocument finishes before
    // this function returns.
    TXPathImpl impl;
    xmlx::Transformer transformer(sheet);
    // xsl:xpath is called under the sheet's root namespace, the XSLT namespace.
    transformer.addContextHook([&impl](xsltTransformContextPtr ctxt) {
        impl.Register(ctxt, BAD_CAST xmlx::kXslNamespace);
    });
    try {
        (void)transformer.transformToDocument(input);
    } catch (const xmlx::TransformError &) {
        return std::nullopt;
    }
    // When the template never calls xpath(), Nodes was never set and the result is nothing, as on
    // failure.
    return impl.Nodes;
}
