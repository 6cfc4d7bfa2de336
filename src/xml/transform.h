#pragma once
// XSLT 1.0 transformations, and the rules every transformation of the system shares:
// how style sheets and input documents are loaded, the msxsl extension namespace and the
// security settings (no network reads or writes, no file writes).
//
// Callers that drive libxslt themselves (with their own transform contexts) use
// loadStyleSheetFile/Text(), loadInputFile/Text(), compileStyleSheet() and prepareContext()
// (plus TransformErrors for the messages), so they produce the same output as Transformer
// for the same sheet. An input document's declaration node must be out of the tree while
// libxslt runs over it (Transformer does this; loadInput*() documents keep it, so hide it
// with DeclarationHidden).
#include "xml/document.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <libxslt/xsltInternals.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>

namespace xmlx {

inline constexpr const char kMsxslNamespace[] = "urn:schemas-microsoft-com:xslt";
inline constexpr const char kXslNamespace[] = "http://www.w3.org/1999/XSL/Transform";

// Raised when a transformation fails (the processor's message) or a sheet does not compile.
class TransformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Initialises libxml2/libxslt once (thread-safe): the parser, the loader that refuses network
// access, the default security settings and msxsl:node-set. Everything in this layer calls it;
// main() calls it before starting threads.
void initialize();

// The security settings of every transformation: network reads and writes, file writes and
// directory creation are forbidden; local files may be read (xsl:import, document()).
xsltSecurityPrefsPtr securityPrefs();

// The local file the XML catalogs map a network URI to (http://..., as customisation
// layers name the sheets they import), or an empty string when they map it to none.
QString catalogLocalFile(const QString &uri);

// An import or include href as a URI reference: sheets written on Windows name their
// neighbours with backslashes ("..\common\lib.xsl"), which are no separators in a URI; in a
// relative path, a drive path or a file URI they become slashes. Other hrefs stay as written.
QString sheetHrefAsUri(const QString &href);

// Settings of a style sheet load: XSLT's data model; whitespace-only text dropped except
// inside xsl:text and under xml:space="preserve"; no validation; local externals read.
ParseSettings styleSheetSettings();
// Settings of an input document load: XSLT's data model; whitespace-only text dropped; no
// validation; local externals read.
ParseSettings inputSettings();

// Load style sheets and inputs the way the system does: always in XSLT's data model (see
// ParseSettings::xsltDataModel), so no CDATA section or entity reference reaches the
// processor. The result's parseError() tells why a load failed. Callers that need other
// validation settings pass them; a style sheet always keeps the blanks of xsl:text. A text
// load may name its location: relative references (DTD, entities, xsl:import, document())
// resolve against it.
Document loadStyleSheetFile(const QString &path, ParseSettings settings = styleSheetSettings());
Document loadStyleSheetText(const QString &text, const QString &baseUrl = {},
                            ParseSettings settings = styleSheetSettings());
Document loadInputFile(const QString &path, ParseSettings settings = inputSettings());
Document loadInputText(const QString &text, const QString &baseUrl = {},
                       ParseSettings settings = inputSettings());

// A style sheet file as document('') returns it: XSLT's data model with every text kept, as
// written (no whitespace dropped).
Document loadStyleSheetAsWritten(const QString &path);

// A compiled style sheet. Compiling copies the document, so the Document stays usable.
//
// document() with the location of one of its sheets (document('') among them) gives that
// sheet as written (loadStyleSheetAsWritten()): the main sheet from the text it was loaded
// from when it came as text, every other sheet from its file.
class CompiledStyleSheet {
public:
    ~CompiledStyleSheet();
    CompiledStyleSheet(const CompiledStyleSheet &) = delete;
    CompiledStyleSheet &operator=(const CompiledStyleSheet &) = delete;

    xsltStylesheetPtr raw() const { return m_sheet; }

    // The sheet as written that document() gives for a location, or null when the location
    // is none of the compiled sheets'. The caller owns the document.
    xmlDocPtr sheetAsWritten(const xmlChar *url) const;

private:
    friend std::shared_ptr<CompiledStyleSheet> compileStyleSheet(const Document &sheet);
    CompiledStyleSheet(xsltStylesheetPtr sheet, const Document &source);
    xsltStylesheetPtr m_sheet;
    QByteArray m_url;         // the main sheet's location
    QString m_text;           // the text the main sheet was loaded from, if any
};

// Compiles a loaded style sheet; xsl:import and xsl:include resolve against its url().
// Throws TransformError with the processor's messages.
std::shared_ptr<CompiledStyleSheet> compileStyleSheet(const Document &sheet);

// Applies the system's settings to a transform context: security settings and the msxsl
// extension functions (msxsl:node-set).
void prepareContext(xsltTransformContextPtr ctxt);
// Registers the msxsl extension functions on one context only.
void registerSystemExtensions(xsltTransformContextPtr ctxt);

// Collects a transformation's error messages (one per line): attach() takes a context's own
// messages; a ThreadScope takes, while it lives, the messages libxml2 and libxslt report on
// the calling thread without a context (sheet compilation, XPath, the template stack dump).
class TransformErrors {
public:
    class ThreadScope {
    public:
        explicit ThreadScope(TransformErrors *errors);
        ~ThreadScope();
        ThreadScope(const ThreadScope &) = delete;
        ThreadScope &operator=(const ThreadScope &) = delete;

    private:
        TransformErrors *m_prevSink;
        xmlStructuredErrorFunc m_prev;
        void *m_prevData;
        xmlGenericErrorFunc m_prevGeneric;
        void *m_prevGenericData;
    };

    void attach(xsltTransformContextPtr ctxt);
    void add(const QString &message) { m_text += message; }
    bool isEmpty() const { return m_text.trimmed().isEmpty(); }
    QString text() const { return m_text.trimmed(); }
    QStringList messages() const { return text().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

private:
    QString m_text;
};

// Takes a document's declaration node out of its tree while it lives (the processor does not
// see the declaration as a node), and puts it back.
class DeclarationHidden {
public:
    explicit DeclarationHidden(xmlDocPtr doc);
    ~DeclarationHidden();
    DeclarationHidden(const DeclarationHidden &) = delete;
    DeclarationHidden &operator=(const DeclarationHidden &) = delete;

private:
    xmlDocPtr m_doc;
    xmlNodePtr m_decl = nullptr;
};

// Runs transformations of one compiled sheet. Extension functions are registered per
// transformation by hooks, which receive the fresh context before the run.
class Transformer {
public:
    using ContextHook = std::function<void(xsltTransformContextPtr)>;

    Transformer() = default;
    explicit Transformer(std::shared_ptr<CompiledStyleSheet> sheet) : m_sheet(std::move(sheet)) {}

    void setStyleSheet(std::shared_ptr<CompiledStyleSheet> sheet) { m_sheet = std::move(sheet); }
    // Compiles and uses a loaded sheet. Throws TransformError.
    void setStyleSheet(const Document &sheet) { m_sheet = compileStyleSheet(sheet); }
    bool hasStyleSheet() const { return m_sheet != nullptr; }
    void addContextHook(ContextHook hook) { m_hooks.push_back(std::move(hook)); }
    // Top-level parameters, passed as strings.
    void setParameter(const QString &name, const QString &value);

    // The output as text, decoded from the output encoding. Throws TransformError.
    QString transform(const Document &input) const;
    // The output bytes in the sheet's output encoding.
    QByteArray transformToBytes(const Document &input) const;
    // The result tree as a document. Throws TransformError.
    Document transformToDocument(const Document &input) const;

private:
    xmlDocPtr run(const Document &input) const;
    std::shared_ptr<CompiledStyleSheet> m_sheet;
    std::vector<ContextHook> m_hooks;
    std::vector<std::pair<QByteArray, QByteArray>> m_params;
};

}  // namespace xmlx
