#include "xml/transform.h"

#include "xml/docdata_p.h"

#include <QDir>
#include <QStringDecoder>
#include <QUrl>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include <libxml/catalog.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlIO.h>
#include <libxml/xpathInternals.h>
#include <libxslt/documents.h>
#include <libxslt/extensions.h>
#include <libxslt/extra.h>
#include <libxslt/imports.h>
#include <libxslt/security.h>
#include <libxslt/variables.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltutils.h>

namespace xmlx {

namespace {

xsltSecurityPrefsPtr g_prefs = nullptr;
xsltDocLoaderFunc g_defaultLoader = nullptr;

// The hrefs of a sheet's top-level xsl:import and xsl:include elements, as URI references.
void hrefsAsUris(xmlDocPtr sheet)
{
    xmlNodePtr root = sheet ? xmlDocGetRootElement(sheet) : nullptr;
    for (xmlNodePtr c = root ? root->children : nullptr; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE || !c->ns || !xmlStrEqual(c->ns->href, BAD_CAST kXslNamespace)
            || !(xmlStrEqual(c->name, BAD_CAST "import") || xmlStrEqual(c->name, BAD_CAST "include")))
            continue;
        xmlChar *href = xmlGetNoNsProp(c, BAD_CAST "href");
        if (!href)
            continue;
        const QString written = QString::fromUtf8(reinterpret_cast<const char *>(href));
        xmlFree(href);
        const QString uri = sheetHrefAsUri(written);
        if (uri != written)
            xmlSetProp(c, BAD_CAST "href", BAD_CAST uri.toUtf8().constData());
    }
}

// Documents read by document() follow the system's whitespace rule, as inputs do; a sheet
// of the transformation read by document() (document('') first of all) comes as written.
xmlDocPtr loadWithSystemRules(const xmlChar *uri, xmlDictPtr dict, int options, void *ctxt,
                              xsltLoadType type)
{
    if (type == XSLT_LOAD_DOCUMENT && ctxt) {
        const xsltStylesheetPtr style = static_cast<xsltTransformContextPtr>(ctxt)->style;
        if (style && style->_private) {
            if (xmlDocPtr sheet = static_cast<const CompiledStyleSheet *>(style->_private)
                                      ->sheetAsWritten(uri))
                return sheet;
        }
    }
    xmlDocPtr doc = g_defaultLoader(uri, dict, options | XML_PARSE_NONET, ctxt, type);
    if (doc && type == XSLT_LOAD_DOCUMENT)
        stripWhitespace(reinterpret_cast<xmlNodePtr>(doc), false);
    if (doc && type == XSLT_LOAD_STYLESHEET)
        hrefsAsUris(doc);
    return doc;
}

// A URI with a scheme other than file: reads the network.
bool isNetworkUri(const QByteArray &uri)
{
    const QUrl url = QUrl::fromEncoded(uri);
    return url.isValid() && !url.scheme().isEmpty() && !url.isLocalFile()
           && url.scheme().size() > 1;  // a drive letter is no scheme
}

// A URI the XML catalogs map to a local file is read from that file, so it is no network
// read: customisation layers import their base sheets by such public URIs.
int readCataloguedOnly(xsltSecurityPrefsPtr, xsltTransformContextPtr, const char *value)
{
    return value && !catalogLocalFile(QString::fromUtf8(value)).isEmpty();
}

void collectMessage(void *ctx, const char *msg, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, msg);
    std::vsnprintf(buffer, sizeof buffer, msg, args);
    va_end(args);
    if (ctx)
        static_cast<TransformErrors *>(ctx)->add(QString::fromUtf8(buffer));
}

void collectStructured(void *ctx, xmlErrorPtr error)
{
    if (ctx && error && error->level >= XML_ERR_ERROR && error->message)
        static_cast<TransformErrors *>(ctx)->add(QString::fromUtf8(error->message));
}

// msxsl:node-set: a result tree fragment or node-set becomes a node-set; any other value
// becomes a node-set holding one text node with its string value (as EXSLT's node-set does),
// so that variables of every type can be handed to extension functions as node lists.
void msxslNodeSet(xmlXPathParserContextPtr ctxt, int nargs)
{
    if (nargs != 1) {
        xmlXPathSetArityError(ctxt);
        return;
    }
    if (xmlXPathStackIsNodeSet(ctxt)) {
        xsltFunctionNodeSet(ctxt, nargs);
        return;
    }
    xsltTransformContextPtr tctxt = xsltXPathGetTransformContext(ctxt);
    if (!tctxt) {
        xmlXPathSetError(ctxt, XPATH_INVALID_CTXT);
        return;
    }
    xmlChar *value = xmlXPathPopString(ctxt);
    xmlDocPtr fragment = xsltCreateRVT(tctxt);
    if (!fragment) {
        xmlFree(value);
        xmlXPathSetError(ctxt, XPATH_MEMORY_ERROR);
        return;
    }
    xsltRegisterLocalRVT(tctxt, fragment);
    xmlNodePtr text = xmlNewDocText(fragment, value);
    xmlFree(value);
    xmlAddChild(reinterpret_cast<xmlNodePtr>(fragment), text);
    valuePush(ctxt, xmlXPathNewNodeSet(text));
}

thread_local TransformErrors *t_sink = nullptr;
xmlGenericErrorFunc g_fallback = nullptr;  // handler found installed before ours
void *g_fallbackContext = nullptr;

// libxslt's process-wide message function: messages go to the sink of the calling thread;
// threads without one get the handler that was installed before (or standard error).
void threadMessage(void *, const char *msg, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, msg);
    std::vsnprintf(buffer, sizeof buffer, msg, args);
    va_end(args);
    if (t_sink)
        t_sink->add(QString::fromUtf8(buffer));
    else if (g_fallback)
        g_fallback(g_fallbackContext, "%s", buffer);
    else
        std::fputs(buffer, stderr);
}

// Keeps threadMessage installed as libxslt's message function, chaining to whatever other
// code of the process installed meanwhile.
void ensureMessageRouting()
{
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (xsltGenericError != &threadMessage) {
        g_fallback = xsltGenericError;
        g_fallbackContext = xsltGenericErrorContext;
        xsltSetGenericErrorFunc(nullptr, &threadMessage);
    }
}

// The nodes XSLT's data model has no place for: entity references in element content and
// attribute values, and CDATA sections. Also sums the bytes of the document's own text, the
// measure of what expanding may add.
std::vector<xmlNodePtr> foreignNodes(xmlDocPtr doc, size_t *ownText = nullptr)
{
    std::vector<xmlNodePtr> found;
    size_t text = 0;
    xmlNodePtr root = reinterpret_cast<xmlNodePtr>(doc);
    xmlNodePtr n = root->children;
    while (n) {
        if (n->type == XML_ELEMENT_NODE) {
            for (xmlAttrPtr a = n->properties; a; a = a->next) {
                for (xmlNodePtr v = a->children; v; v = v->next) {
                    if (v->type == XML_ENTITY_REF_NODE)
                        found.push_back(v);
                }
            }
        }
        if (n->type == XML_ENTITY_REF_NODE || n->type == XML_CDATA_SECTION_NODE)
            found.push_back(n);
        if (n->type == XML_ELEMENT_NODE && n->children) {
            n = n->children;
            continue;
        }
        if ((n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) && n->content)
            text += size_t(xmlStrlen(n->content));
        while (n && !n->next && n != root)
            n = n->parent;
        n = (n && n != root) ? n->next : nullptr;
    }
    if (ownText)
        *ownText = text;
    return found;
}

// Makes every run of adjacent text nodes below root one node.
void mergeAdjacentText(xmlNodePtr root)
{
    xmlNodePtr n = root->children;
    while (n) {
        while (n->type == XML_TEXT_NODE && n->next && n->next->type == XML_TEXT_NODE
               && n->next->name == n->name)
            xmlTextMerge(n, n->next);
        if (n->type == XML_ELEMENT_NODE && n->children) {
            n = n->children;
            continue;
        }
        while (n && !n->next && n != root)
            n = n->parent;
        n = (n && n != root) ? n->next : nullptr;
    }
}

// Brings a document that was loaded for editing into XSLT's data model: entity references
// in element content and attribute values are replaced by copies of the entities' content,
// CDATA sections become text, and text that ends up side by side is one node. The processor
// skips reference nodes, so without this the text of "&nbsp;" in a sheet, or of any entity in
// an input, would silently go missing. Returns false, leaving the document part-converted,
// when the expansion would pass its budget (an entity referenced very many times). The
// entities are looked up in `source`, the document `doc` was copied from (copies do not carry
// their parsed content), or in `doc` itself.
bool toDataModel(xmlDocPtr doc, xmlDocPtr source = nullptr)
{
    if (!source)
        source = doc;
    size_t ownText = 0;
    std::vector<xmlNodePtr> nodes = foreignNodes(doc, &ownText);
    const size_t budget = (size_t(64) << 20) + 4 * ownText;
    size_t added = 0;
    // Copies may hold further references; each pass expands one level.
    while (!nodes.empty()) {
        bool changed = false;
        for (xmlNodePtr node : nodes) {
            if (node->type == XML_CDATA_SECTION_NODE) {
                node->type = XML_TEXT_NODE;
                node->name = xmlStringText;
                changed = true;
                continue;
            }
            xmlEntityPtr ent = xmlGetDocEntity(source, node->name);
            if (!ent || (!ent->children && !ent->content))
                continue;  // unknown or never loaded (external, not resolved): left as is
            if (ent->length > 0)
                added += size_t(ent->length);
            if (added > budget)
                return false;
            // The parsed content is kept only when the entity was first met in content (not
            // in an attribute value); otherwise its replacement text is parsed here.
            xmlNodePtr copy = nullptr;
            if (ent->children)
                copy = xmlDocCopyNodeList(doc, ent->children);
            else if (xmlParseBalancedChunkMemory(doc, nullptr, nullptr, 0, ent->content, &copy) != 0)
                continue;
            while (copy) {
                xmlNodePtr next = copy->next;
                copy->next = copy->prev = nullptr;
                copy->parent = nullptr;
                xmlAddPrevSibling(node, copy);
                copy = next;
            }
            xmlUnlinkNode(node);
            xmlFreeNode(node);
            changed = true;
        }
        if (!changed)
            break;
        nodes = foreignNodes(doc);
    }
    mergeAdjacentText(reinterpret_cast<xmlNodePtr>(doc));
    return true;
}

Document loadWith(ParseSettings settings, const QString *path, const QString *text,
                  const QString &baseUrl)
{
    settings.xsltDataModel = true;
    Document doc;
    doc.setParseSettings(settings);
    if (path)
        doc.load(*path);
    else
        doc.loadXML(*text, baseUrl);
    return doc;
}

// The settings of a sheet read as written.
ParseSettings asWrittenSettings()
{
    ParseSettings s = styleSheetSettings();
    s.preserveWhiteSpace = true;
    return s;
}

// The libxml2 document of a load for the processor, located at url: without the declaration
// node, which is no node for the processor. Null when the load failed.
xmlDocPtr forProcessor(Document doc, const xmlChar *url)
{
    if (doc.parseError().failed())
        return nullptr;
    xmlDocPtr raw = doc.release();
    if (!raw)
        raw = xmlCopyDoc(doc.raw(), 1);
    if (!raw)
        return nullptr;
    xmlNodePtr first = raw->children;
    if (first && first->type == XML_PI_NODE && xmlStrEqual(first->name, BAD_CAST "xml")) {
        xmlUnlinkNode(first);
        xmlFreeNode(first);
    }
    if (raw->URL)
        xmlFree(const_cast<xmlChar *>(raw->URL));
    raw->URL = xmlStrdup(url);
    return raw;
}

// A location as a local path: file URLs and percent escapes undone, the path cleaned.
QString localPathOf(const xmlChar *url)
{
    const QByteArray bytes(reinterpret_cast<const char *>(url));
    if (bytes.startsWith("file:"))
        return QDir::cleanPath(QUrl(QString::fromUtf8(bytes)).toLocalFile());
    return QDir::cleanPath(QUrl::fromPercentEncoding(bytes));
}

// Whether path is the location of one of the sheets compiled into style (imported and
// included ones too).
bool isSheetLocation(xsltStylesheetPtr style, const QString &path)
{
    for (; style; style = style->next) {
        if (style->doc && style->doc->URL && localPathOf(style->doc->URL) == path)
            return true;
        for (xsltDocumentPtr d = style->docList; d; d = d->next) {
            if (d->doc && d->doc->URL && localPathOf(d->doc->URL) == path)
                return true;
        }
        if (isSheetLocation(style->imports, path))
            return true;
    }
    return false;
}

}  // namespace

ParseSettings styleSheetSettings()
{
    ParseSettings s;
    s.validateOnParse = false;
    s.resolveExternals = true;
    s.preserveWhiteSpace = false;
    s.keepXslText = true;
    s.xsltDataModel = true;
    return s;
}

ParseSettings inputSettings()
{
    ParseSettings s;
    s.validateOnParse = false;
    s.resolveExternals = true;
    s.preserveWhiteSpace = false;
    s.xsltDataModel = true;
    return s;
}

void initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xsltInit();
        xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
        xsltRegisterExtModuleFunction(BAD_CAST "node-set", BAD_CAST kMsxslNamespace,
                                      msxslNodeSet);
        g_prefs = xsltNewSecurityPrefs();
        xsltSetSecurityPrefs(g_prefs, XSLT_SECPREF_READ_NETWORK, readCataloguedOnly);
        xsltSetSecurityPrefs(g_prefs, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
        xsltSetSecurityPrefs(g_prefs, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
        xsltSetSecurityPrefs(g_prefs, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
        xsltSetDefaultSecurityPrefs(g_prefs);
        g_defaultLoader = xsltDocDefaultLoader;
        xsltSetLoaderFunc(&loadWithSystemRules);
    });
    ensureMessageRouting();
}

QString sheetHrefAsUri(const QString &href)
{
    if (!href.contains(u'\\'))
        return href;
    const QString scheme = QUrl(href).scheme();
    // A one-letter scheme is a drive letter.
    if (scheme.size() > 1 && scheme.compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return href;
    QString uri = href;
    return uri.replace(u'\\', u'/');
}

QString catalogLocalFile(const QString &uri)
{
    initialize();
    const QByteArray bytes = uri.toUtf8();
    if (!isNetworkUri(bytes))
        return {};
    // As the loader looks them up: as a system identifier, then as a URI.
    xmlChar *resolved = xmlCatalogResolveSystem(BAD_CAST bytes.constData());
    if (!resolved)
        resolved = xmlCatalogResolveURI(BAD_CAST bytes.constData());
    if (!resolved)
        return {};
    const QByteArray target(reinterpret_cast<const char *>(resolved));
    xmlFree(resolved);
    return isNetworkUri(target) ? QString() : localPathOf(BAD_CAST target.constData());
}

xsltSecurityPrefsPtr securityPrefs()
{
    initialize();
    return g_prefs;
}

Document loadStyleSheetFile(const QString &path, ParseSettings settings)
{
    settings.keepXslText = true;
    return loadWith(settings, &path, nullptr, {});
}

Document loadStyleSheetText(const QString &text, const QString &baseUrl, ParseSettings settings)
{
    settings.keepXslText = true;
    Document doc = loadWith(settings, nullptr, &text, baseUrl);
    if (!doc.parseError().failed())
        doc.data()->sheetText = text;
    return doc;
}

Document loadInputFile(const QString &path, ParseSettings settings)
{
    return loadWith(settings, &path, nullptr, {});
}

Document loadInputText(const QString &text, const QString &baseUrl, ParseSettings settings)
{
    return loadWith(settings, nullptr, &text, baseUrl);
}

Document loadStyleSheetAsWritten(const QString &path)
{
    return loadWith(asWrittenSettings(), &path, nullptr, {});
}

CompiledStyleSheet::CompiledStyleSheet(xsltStylesheetPtr sheet, const Document &source)
    : m_sheet(sheet), m_url(source.url().toUtf8()), m_text(source.data()->sheetText)
{
    m_sheet->_private = this;
}

CompiledStyleSheet::~CompiledStyleSheet()
{
    if (m_sheet)
        xsltFreeStylesheet(m_sheet);
}

xmlDocPtr CompiledStyleSheet::sheetAsWritten(const xmlChar *url) const
{
    if (!url)
        return nullptr;
    const QString path = localPathOf(url);
    if (!m_text.isNull() && localPathOf(BAD_CAST m_url.constData()) == path) {
        return forProcessor(loadWith(asWrittenSettings(), nullptr, &m_text, QString::fromUtf8(m_url)),
                            url);
    }
    if (!*url || !isSheetLocation(m_sheet, path))
        return nullptr;
    return forProcessor(loadStyleSheetAsWritten(path), url);
}

std::shared_ptr<CompiledStyleSheet> compileStyleSheet(const Document &sheet)
{
    initialize();
    xmlDocPtr copy = xmlCopyDoc(sheet.raw(), 1);
    if (!copy)
        throw TransformError("The style sheet could not be copied.");
    // The declaration node is not part of the sheet's tree for the processor.
    xmlNodePtr first = copy->children;
    if (first && first->type == XML_PI_NODE && xmlStrEqual(first->name, BAD_CAST "xml")) {
        xmlUnlinkNode(first);
        xmlFreeNode(first);
    }
    if (!xmlDocGetRootElement(copy)) {
        xmlFreeDoc(copy);
        throw TransformError("The style sheet is empty.");
    }
    if (!toDataModel(copy, sheet.raw())) {
        xmlFreeDoc(copy);
        throw TransformError(expansionTooLargeMessage().toStdString());
    }
    hrefsAsUris(copy);
    TransformErrors errors;
    xsltStylesheetPtr style = nullptr;
    {
        TransformErrors::ThreadScope scope(&errors);
        style = xsltParseStylesheetDoc(copy);
    }
    if (!style || style->errors > 0) {
        if (style)
            xsltFreeStylesheet(style);  // frees the copy too
        else
            xmlFreeDoc(copy);
        throw TransformError((errors.isEmpty() ? QStringLiteral("The style sheet is not valid.")
                                               : errors.text())
                                 .toStdString());
    }
    return std::shared_ptr<CompiledStyleSheet>(new CompiledStyleSheet(style, sheet));
}

void registerSystemExtensions(xsltTransformContextPtr ctxt)
{
    xsltRegisterExtFunction(ctxt, BAD_CAST "node-set", BAD_CAST kMsxslNamespace, msxslNodeSet);
}

void prepareContext(xsltTransformContextPtr ctxt)
{
    xsltSetCtxtSecurityPrefs(securityPrefs(), ctxt);
    registerSystemExtensions(ctxt);
}

DeclarationHidden::DeclarationHidden(xmlDocPtr doc) : m_doc(doc)
{
    xmlNodePtr first = doc ? doc->children : nullptr;
    if (first && first->type == XML_PI_NODE && xmlStrEqual(first->name, BAD_CAST "xml")) {
        m_decl = first;
        xmlUnlinkNode(first);
    }
}

DeclarationHidden::~DeclarationHidden()
{
    if (!m_decl)
        return;
    m_decl->parent = reinterpret_cast<xmlNodePtr>(m_doc);
    m_decl->next = m_doc->children;
    m_decl->prev = nullptr;
    if (m_doc->children)
        m_doc->children->prev = m_decl;
    else
        m_doc->last = m_decl;
    m_doc->children = m_decl;
}

TransformErrors::ThreadScope::ThreadScope(TransformErrors *errors)
    : m_prevSink(t_sink), m_prev(xmlStructuredError), m_prevData(xmlStructuredErrorContext),
      m_prevGeneric(xmlGenericError), m_prevGenericData(xmlGenericErrorContext)
{
    initialize();
    t_sink = errors;
    xmlSetStructuredErrorFunc(errors, &collectStructured);
    xmlSetGenericErrorFunc(errors, &collectMessage);
}

TransformErrors::ThreadScope::~ThreadScope()
{
    t_sink = m_prevSink;
    xmlSetStructuredErrorFunc(m_prevData, m_prev);
    xmlSetGenericErrorFunc(m_prevGenericData, m_prevGeneric);
}

void TransformErrors::attach(xsltTransformContextPtr ctxt)
{
    xsltSetTransformErrorFunc(ctxt, this, &collectMessage);
}

void Transformer::setParameter(const QString &name, const QString &value)
{
    m_params.emplace_back(name.toUtf8(), value.toUtf8());
}

xmlDocPtr Transformer::run(const Document &input) const
{
    if (!m_sheet)
        throw TransformError("No style sheet is loaded.");
    xsltStylesheetPtr style = m_sheet->raw();
    xmlDocPtr doc = input.raw();
    // An input loaded for editing (entity references, CDATA sections) is transformed as a
    // copy in the processor's data model.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> expanded(nullptr, &xmlFreeDoc);
    if (!foreignNodes(doc).empty()) {
        expanded.reset(xmlCopyDoc(doc, 1));
        if (!expanded)
            throw TransformError("The input could not be copied.");
        if (!toDataModel(expanded.get(), input.raw()))
            throw TransformError(expansionTooLargeMessage().toStdString());
        doc = expanded.get();
    }
    xsltTransformContextPtr ctxt = xsltNewTransformContext(style, doc);
    if (!ctxt)
        throw TransformError("The transformation could not be started.");
    TransformErrors errors;
    errors.attach(ctxt);
    prepareContext(ctxt);
    for (const ContextHook &hook : m_hooks)
        hook(ctxt);
    std::vector<const char *> params;
    for (const auto &[name, value] : m_params) {
        params.push_back(name.constData());
        params.push_back(value.constData());
    }
    params.push_back(nullptr);
    xsltQuoteUserParams(ctxt, params.data());
    xmlDocPtr result = nullptr;
    int state = XSLT_STATE_OK;
    {
        DeclarationHidden hidden(doc);
        TransformErrors::ThreadScope scope(&errors);
        result = xsltApplyStylesheetUser(style, doc, nullptr, nullptr, nullptr, ctxt);
        state = ctxt->state;
    }
    xsltFreeTransformContext(ctxt);
    if (!result || state != XSLT_STATE_OK) {
        if (result)
            xmlFreeDoc(result);
        QString message = errors.text().trimmed();
        if (message.isEmpty())
            message = QStringLiteral("The transformation failed.");
        throw TransformError(message.toStdString());
    }
    return result;
}

QByteArray Transformer::transformToBytes(const Document &input) const
{
    xmlDocPtr result = run(input);
    xmlChar *buffer = nullptr;
    int length = 0;
    const int rc = xsltSaveResultToString(&buffer, &length, result, m_sheet->raw());
    QByteArray out;
    if (buffer) {
        out = QByteArray(reinterpret_cast<const char *>(buffer), length);
        xmlFree(buffer);
    }
    xmlFreeDoc(result);
    if (rc != 0)
        throw TransformError("The transformation output could not be written.");
    return out;
}

QString Transformer::transform(const Document &input) const
{
    const QByteArray bytes = transformToBytes(input);
    const xmlChar *encoding = nullptr;
    XSLT_GET_IMPORT_PTR(encoding, m_sheet->raw(), encoding);
    if (!encoding)
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(reinterpret_cast<const char *>(encoding));
    if (!decoder.isValid())
        return QString::fromUtf8(bytes);
    return decoder.decode(bytes);
}

Document Transformer::transformToDocument(const Document &input) const
{
    return Document::adopt(run(input));
}

}  // namespace xmlx
