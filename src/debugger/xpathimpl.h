#pragma once
// The XPath pane's evaluation. The expression becomes the select of a variable in a
// small style sheet (the resources "XSL_HEADER" and "XSL_FOOTER" around it) whose
// only template hands the variable's nodes to the extension function xsl:xpath,
// which keeps them. It runs on the calling thread with its own sheet, context and
// documents, and shares nothing with a debugging run.
#include "common/debugrecords.h"

#include <QString>

#include <memory>
#include <optional>

#include <libxslt/xsltInternals.h>

namespace xmlx {
class CompiledStyleSheet;
}

class TXPathImpl {
public:
    // Registers xpath() on a context under the given namespace; its calls reach this object.
    void Register(xsltTransformContextPtr ctxt, const xmlChar *namespaceUri);

    // Snapshots of the nodes last passed to xpath(), taken during the call (a number
    // or string result is a text node of a fragment that goes with the transformation).
    std::optional<TXmlNodeList> Nodes;
};

// The style sheet text that evaluates an expression. The expression goes into an
// attribute value escaped, so that quotes, "<" and "&" keep their XPath meaning and
// nothing of it can end the attribute.
QString XPathStyleSheetText(const QString &expression);

// The compiled sheet for an expression, or null when the expression does not make a
// valid sheet (it does not parse or is no XPath expression).
std::shared_ptr<xmlx::CompiledStyleSheet> CompileXPathStyleSheet(const QString &expression);

// The nodes the sheet's expression selects in an input document given as text
// (relative references in it resolve against baseUrl), or nothing when the input does
// not parse or the transformation fails. No message is shown in either case.
std::optional<TXmlNodeList> RunXPathStyleSheet(const std::shared_ptr<xmlx::CompiledStyleSheet> &sheet,
                                               const QString &inputText, const QString &baseUrl);
