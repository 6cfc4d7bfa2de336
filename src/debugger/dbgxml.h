#pragma once
// How the debugger loads its documents and prepares its transformations. The rules
// are the system's (whitespace-only text dropped, no network, msxsl:node-set), so a
// debugging run gives the output of a plain transformation of the same sheet.
#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>

#include <libxml/tree.h>
#include <libxslt/xsltInternals.h>

namespace dbgxml {

// Initialises libxml2 and libxslt once; called on the GUI thread before any engine runs.
void Initialize();

struct DocFree {
    void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// A document that does not parse: the parser's reason, the error's line and the
// path that was loaded.
// Placeholder until the shared parse exception of src/common is available.
class TXMLParseException : public std::runtime_error {
public:
    TXMLParseException(const QString &reason, int line, const QString &srcName)
        : std::runtime_error(reason.toStdString()), Line(line), SrcName(srcName),
          m_message(reason) {}
    const QString &message() const { return m_message; }
    int Line;
    QString SrcName;

private:
    QString m_message;
};

// Parses a style sheet as written (whitespace is left for the instrumenter, which
// needs the document to match its source text). Throws TXMLParseException.
DocPtr LoadStyleSheet(const QString &path);
// Parses an input document with whitespace-only text dropped. Throws TXMLParseException.
DocPtr LoadInput(const QString &path);

// Compiles a style sheet document (taking it over). Throws TXSLSpecificException
// with the processor's messages.
xsltStylesheetPtr Compile(DocPtr doc);
// The system's settings and extension functions on one transform context.
void PrepareContext(xsltTransformContextPtr ctxt);

// Collects a transformation's error messages.
class TErrorSink {
public:
    void attach(xsltTransformContextPtr ctxt);
    void add(const QString &message);
    QString text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }

private:
    QString m_text;
};

// A file's text decoded as its XML declaration (or byte-order mark) says; ok is set
// to false when the file cannot be read.
QString ReadXmlText(const QString &path, bool *ok = nullptr);
// The text encoded as its own XML declaration says (UTF-8 without one).
QByteArray EncodeXmlText(const QString &text);
// Output bytes decoded from the output encoding.
QString DecodeOutput(const QByteArray &bytes, const QString &encoding);

} // namespace dbgxml
