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

#include "xml/transform.h"

namespace dbgxml {

// Initialises libxml2 and libxslt once; called on the GUI thread before any engine runs.
void Initialize();

struct DocFree {
    void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// Loads a style sheet as the XML layer loads every sheet; the copy returned is the
// engine's own, without the declaration node. Throws TXMLParseException.
DocPtr LoadStyleSheet(const QString &path);
// Loads an input document as the XML layer loads every transformation input.
// Throws TXMLParseException.
DocPtr LoadInput(const QString &path);

// Loads and compiles a style sheet file. Throws TXMLParseException when it does not
// parse, TXSLSpecificException with the processor's messages when it does not compile.
std::shared_ptr<xmlx::CompiledStyleSheet> Compile(const QString &path);

// A file's text decoded as its XML declaration (or byte-order mark) says; ok is set
// to false when the file cannot be read.
QString ReadXmlText(const QString &path, bool *ok = nullptr);
// The text encoded as its own XML declaration says (UTF-8 without one). When the
// encoding cannot hold a character of the text, error (if given) names it. A Unicode
// encoding keeps the byte-order mark and byte order that previous (the start of the
// file the text replaces) begins with.
QByteArray EncodeXmlText(const QString &text, QString *error = nullptr,
                         QByteArrayView previous = {});
// Output bytes decoded from the output encoding.
QString DecodeOutput(const QByteArray &bytes, const QString &encoding);

} // namespace dbgxml
