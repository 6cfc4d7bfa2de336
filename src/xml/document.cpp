#include "xml/document.h"
#include "xml/nsescape_p.h"

#include "xml/docdata_p.h"
#include "xml/transform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/uri.h>
#include <libxml/valid.h>
#include <libxml/xmlsave.h>

#include <QThread>

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>
#include <unordered_map>

namespace xmlx {

namespace detail {

Tree::~Tree()
{
    // Detached nodes first: they may use the document's dictionary.
    for (xmlNodePtr node : detached) {
        if (node->type == XML_ATTRIBUTE_NODE)
            xmlFreeProp(reinterpret_cast<xmlAttrPtr>(node));
        else
            xmlFreeNode(node);
    }
    if (doc)
        xmlFreeDoc(doc);
    for (xmlNsPtr ns : looseNs)
        xmlFreeNs(ns);
}

void copyLayout(const Tree &from, const xmlNode *src, Tree &to, xmlNode *dst)
{
    if (!from.layout || !src || !dst || src->type != XML_ELEMENT_NODE)
        return;
    if (!to.layout) {
        to.layout = std::make_unique<Layout>();
        to.layout->crlf = from.layout->crlf;
    }
    to.layout->copyFrom(*from.layout, src, dst);
}

std::shared_ptr<Tree> newEmptyTree()
{
    initialize();
    return std::make_shared<Tree>(xmlNewDoc(BAD_CAST "1.0"));
}

}  // namespace detail

namespace {

using detail::DocData;
using detail::Tree;

QByteArray utf8(const QString &s) { return s.toUtf8(); }

bool isXmlBlank(xmlChar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isBlankText(const xmlChar *s)
{
    if (!s)
        return true;
    for (; *s; ++s) {
        if (!isXmlBlank(*s))
            return false;
    }
    return true;
}

// Finds the declaration "<?xml ...?>" at the very start of the input (after a BOM) and
// returns its content, or a null string.
QString declarationOf(QByteArrayView head)
{
    QString text;
    const auto b = [&](qsizetype i) { return static_cast<unsigned char>(head[i]); };
    if (head.size() >= 2 && b(0) == 0xFF && b(1) == 0xFE) {
        text = QStringDecoder(QStringDecoder::Utf16LE).decode(head.sliced(2));
    } else if (head.size() >= 2 && b(0) == 0xFE && b(1) == 0xFF) {
        text = QStringDecoder(QStringDecoder::Utf16BE).decode(head.sliced(2));
    } else if (head.size() >= 4 && b(0) == '<' && b(1) == 0 && b(2) == '?' && b(3) == 0) {
        text = QStringDecoder(QStringDecoder::Utf16LE).decode(head);
    } else if (head.size() >= 4 && b(0) == 0 && b(1) == '<' && b(2) == 0 && b(3) == '?') {
        text = QStringDecoder(QStringDecoder::Utf16BE).decode(head);
    } else {
        QByteArrayView v = head;
        if (v.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF)
            v = v.sliced(3);
        text = QString::fromLatin1(v.data(), v.size());
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    if (!text.startsWith(QLatin1String("<?xml")) || text.size() < 6)
        return {};
    const QChar after = text.at(5);
    if (!after.isSpace() && after != QLatin1Char('?'))
        return {};
    const qsizetype end = text.indexOf(QLatin1String("?>"));
    if (end < 0)
        return {};
    return text.mid(5, end - 5).trimmed();
}

void linkFirst(xmlDocPtr doc, xmlNodePtr node)
{
    node->parent = reinterpret_cast<xmlNodePtr>(doc);
    node->doc = doc;
    node->next = doc->children;
    node->prev = nullptr;
    if (doc->children)
        doc->children->prev = node;
    else
        doc->last = node;
    doc->children = node;
}

// Whether a limit of the parser (depth, text size) stopped it, so that a parse without those
// limits may be tried.
bool hitLimit(const ErrorCapture &capture)
{
    return capture.hasError()
           && capture.message().contains(QLatin1String("huge"), Qt::CaseInsensitive);
}

struct ParseInput {
    QByteArrayView bytes;  // used when path is empty
    QString path;
    QString url;
    bool unicodeText = false;
};

// The parser reports a DOCTYPE through this SAX event; we note it (entities are only
// possible with one) and go on with the default handling.
struct ParseState {
    ErrorCapture capture;  // must stay first: the capture reads _private as itself

    // Whitespace-only text is dropped while parsing, as each text node ends, when the
    // document has no DOCTYPE: its nodes are then freed while still in the cache and never
    // pile up. With a DOCTYPE (entities, validation, defaulted attributes) the tree is
    // stripped once the parse is done.
    struct Open {
        xmlNodePtr element;
        bool preserve;
    };
    void startStripping(xmlParserCtxtPtr ctxt, bool keepXslTextToo)
    {
        main = ctxt;
        keepXslText = keepXslTextToo;
        stripping = true;
    }
    // Whether the whole tree is still stripped as the parse went.
    bool strippedWhileParsing() const { return stripping && !sawDoctype; }

    bool sawDoctype = false;
    bool stripping = false;
    bool keepXslText = false;
    xmlParserCtxtPtr main = nullptr;
    std::vector<Open> open;  // the elements being parsed, outermost first
    // Where dropped blanks are recorded (loads that keep the layout).
    std::unique_ptr<detail::Layout> layout;
    // Whitespace that starts a text node of the innermost element is held back: when no
    // other text follows it is dropped without ever becoming a node (an indented document
    // has millions of them).
    std::string heldBlank;
    bool holding = false;
};

ParseState *stateOf(void *ctx)
{
    return static_cast<ParseState *>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
}

// The state when blanks are dropped while parsing in this context, else null.
ParseState *strippingState(void *ctx)
{
    ParseState *state = stateOf(ctx);
    return state && state->strippedWhileParsing() && state->main == ctx ? state : nullptr;
}

bool isBlankRun(const xmlChar *ch, int len)
{
    for (int i = 0; i < len; ++i) {
        if (!isXmlBlank(ch[i]))
            return false;
    }
    return true;
}

// The held whitespace turns out to start a text node: it becomes one.
void releaseHeldBlank(void *ctx, ParseState &state)
{
    if (!state.holding)
        return;
    state.holding = false;
    xmlSAX2Characters(ctx, BAD_CAST state.heldBlank.data(), int(state.heldBlank.size()));
}

void noteCharacters(void *ctx, const xmlChar *ch, int len)
{
    if (ParseState *state = strippingState(ctx)) {
        const auto *ctxt = static_cast<xmlParserCtxtPtr>(ctx);
        const bool blank = isBlankRun(ch, len);
        if (state->holding) {
            if (blank) {
                state->heldBlank.append(reinterpret_cast<const char *>(ch), size_t(len));
                return;
            }
            releaseHeldBlank(ctx, *state);
        } else if (blank && ctxt->node && !state->open.empty()
                   && state->open.back().element == ctxt->node && !state->open.back().preserve
                   && !(ctxt->node->last && ctxt->node->last->type == XML_TEXT_NODE)) {
            state->heldBlank.assign(reinterpret_cast<const char *>(ch), size_t(len));
            state->holding = true;
            return;
        }
    }
    xmlSAX2Characters(ctx, ch, len);
}

// Called before anything but text joins the current element: its last child, a text node
// that is now complete, goes when it is whitespace only and the element keeps no blanks.
void dropEndedBlankText(void *ctx)
{
    ParseState *state = strippingState(ctx);
    if (!state)
        return;
    const auto *ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    xmlNodePtr element = ctxt->node;
    if (!element || state->open.empty() || state->open.back().element != element) {
        // Lost track of the elements: the finished tree is stripped instead.
        releaseHeldBlank(ctx, *state);
        if (element)
            state->stripping = false;
        return;
    }
    if (state->holding) {
        // Whitespace only, held since it came: it never becomes a node.
        state->holding = false;
        if (state->layout)
            state->layout->record(element, element->last, state->heldBlank.c_str());
        return;
    }
    xmlNodePtr last = element->last;
    if (last && last->type == XML_TEXT_NODE && !state->open.back().preserve
        && isBlankText(last->content)) {
        if (state->layout)
            state->layout->record(last);
        xmlUnlinkNode(last);
        xmlFreeNode(last);
    }
}

void noteInternalSubset(void *ctx, const xmlChar *name, const xmlChar *externalID,
                        const xmlChar *systemID)
{
    if (ParseState *state = stateOf(ctx))
        state->sawDoctype = true;
    xmlSAX2InternalSubset(ctx, name, externalID, systemID);
}

void noteEndElement(void *ctx, const xmlChar *localname, const xmlChar *prefix,
                    const xmlChar *URI)
{
    dropEndedBlankText(ctx);
    if (ParseState *state = strippingState(ctx); state && !state->open.empty())
        state->open.pop_back();
    xmlSAX2EndElementNs(ctx, localname, prefix, URI);
}

void noteComment(void *ctx, const xmlChar *value)
{
    dropEndedBlankText(ctx);
    xmlSAX2Comment(ctx, value);
}

void noteProcessingInstruction(void *ctx, const xmlChar *target, const xmlChar *data)
{
    dropEndedBlankText(ctx);
    xmlSAX2ProcessingInstruction(ctx, target, data);
}

void noteCDataBlock(void *ctx, const xmlChar *value, int len)
{
    dropEndedBlankText(ctx);
    xmlSAX2CDataBlock(ctx, value, len);
}

// Called once the declaration has been read. The Unicode text's declared encoding has been
// ignored by then; the text declarations of its external DTD and entities name the
// encodings of those files, so from here on they count.
void noteStartDocument(void *ctx)
{
    xmlSAX2StartDocument(ctx);
    static_cast<xmlParserCtxtPtr>(ctx)->options &= ~XML_PARSE_IGNORE_ENC;
}

void ignoreError(void *, xmlErrorPtr) {}

// Errors raised without a parser context (the loader refusing a network DTD that is only
// needed for validation) are not the parse's concern; validation reports them itself.
class ContextlessErrorsIgnored {
public:
    ContextlessErrorsIgnored() : m_prev(xmlStructuredError), m_prevData(xmlStructuredErrorContext)
    {
        xmlSetStructuredErrorFunc(nullptr, &ignoreError);
    }
    ~ContextlessErrorsIgnored() { xmlSetStructuredErrorFunc(m_prevData, m_prev); }

private:
    xmlStructuredErrorFunc m_prev;
    void *m_prevData;
};

// The content of an entity is parsed apart from the element that references it: the parser
// resolves the prefixes used there against the namespaces in scope at the reference, but the
// element it builds declares them with no name, as if unknown, and its attributes lose them.
// Puts the names back, so that substituted content keeps its namespaces.
void declareEntityPrefixes(xmlNodePtr element, const xmlChar *prefix, const xmlChar *uri,
                           int nbAttributes, const xmlChar **attributes)
{
    const auto declared = [element](const xmlChar *p, const xmlChar *u) {
        for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next) {
            if (xmlStrEqual(ns->prefix, p) && (!ns->href || xmlStrEqual(ns->href, u))) {
                if (!ns->href)
                    ns->href = xmlStrdup(u);
                return ns;
            }
        }
        xmlNsPtr ns = xmlSearchNs(element->doc, element, p);
        return ns && xmlStrEqual(ns->href, u) ? ns : xmlNewNs(element, u, p);
    };
    if (uri && !element->ns)
        element->ns = declared(prefix, uri);
    // The attributes stand in the order the parser reports them.
    xmlAttrPtr attr = element->properties;
    for (int i = 0; i < nbAttributes && attr; ++i, attr = attr->next) {
        const xmlChar *p = attributes[5 * i + 1];
        const xmlChar *u = attributes[5 * i + 2];
        if (p && u && !attr->ns && xmlStrEqual(attr->name, attributes[5 * i]))
            attr->ns = declared(p, u);
    }
}

// Without entity substitution the parser keeps each "&" of an attribute value as "&#38;" for
// the tree builder to read again; the names of the element's namespace declarations are not
// read again, so they would hold the reference instead of the character.
void restoreAmpersands(xmlNodePtr element)
{
    for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next) {
        if (!ns->href || !xmlStrstr(ns->href, BAD_CAST "&#38;"))
            continue;
        QByteArray href(reinterpret_cast<const char *>(ns->href));
        href.replace("&#38;", "&");
        xmlFree(const_cast<xmlChar *>(ns->href));
        ns->href = xmlStrdup(BAD_CAST href.constData());
    }
}

// libxml2 keeps only 16 bits of an element's line; past 65535 we keep the real line in the
// element's psvi field, which nothing else uses in our documents (copies drop it, and libxslt
// compiles sheets from copies).
void noteStartElement(void *ctx, const xmlChar *localname, const xmlChar *prefix,
                      const xmlChar *URI, int nb_namespaces, const xmlChar **namespaces,
                      int nb_attributes, int nb_defaulted, const xmlChar **attributes)
{
    auto *ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    // The new element is not on the parser's name stack yet: its depth is one more.
    if (ctxt->nameNr + 1 > kMaxNesting) {
        if (ctxt->_private) {
            const int line = ctxt->input ? ctxt->input->line : 0;
            const int column = ctxt->input ? ctxt->input->col : 0;
            static_cast<ParseState *>(ctxt->_private)
                ->capture.recordOwn(kXmlCodeNestingTooDeep, XML_FROM_PARSER,
                                    nestingTooDeepMessage(), line, column);
        }
        xmlStopParser(ctxt);
        return;
    }
    dropEndedBlankText(ctx);
    xmlSAX2StartElementNs(ctx, localname, prefix, URI, nb_namespaces, namespaces, nb_attributes,
                          nb_defaulted, attributes);
    if (ParseState *state = strippingState(ctx)) {
        // Blanks stay below xml:space="preserve" (until an xml:space="default") and, for
        // style sheets, in xsl:text.
        bool preserve = !state->open.empty() && state->open.back().preserve;
        for (int i = 0; i < nb_attributes; ++i) {
            const xmlChar *attrUri = attributes[5 * i + 2];
            if (attrUri && xmlStrEqual(attrUri, XML_XML_NAMESPACE) && ctxt->node) {
                if (xmlChar *space = xmlGetNsProp(ctxt->node, BAD_CAST "space",
                                                  XML_XML_NAMESPACE)) {
                    preserve = xmlStrEqual(space, BAD_CAST "preserve");
                    xmlFree(space);
                }
                break;
            }
        }
        if (state->keepXslText && URI && xmlStrEqual(localname, BAD_CAST "text")
            && xmlStrEqual(URI, BAD_CAST kXslNamespace))
            preserve = true;
        if (ctxt->node)
            state->open.push_back({ctxt->node, preserve});
        else
            state->stripping = false;
    }
    if (ctxt->replaceEntities && ctxt->node)
        declareEntityPrefixes(ctxt->node, prefix, URI, nb_attributes, attributes);
    if (!ctxt->replaceEntities && ctxt->node && nb_namespaces > 0)
        restoreAmpersands(ctxt->node);
    if (ctxt->node && ctxt->input && ctxt->input->line >= 65535 && !ctxt->node->psvi)
        ctxt->node->psvi = reinterpret_cast<void *>(static_cast<ptrdiff_t>(ctxt->input->line));
}

xmlDocPtr parseOnce(const ParseInput &in, int options, const ParseSettings &settings,
                    ParseState &state)
{
    ContextlessErrorsIgnored quiet;
    xmlParserCtxtPtr ctxt = nullptr;
    if (in.path.isEmpty()) {
        if (in.bytes.size() > std::numeric_limits<int>::max()) {
            state.capture.recordOwn(XML_ERR_NO_MEMORY, XML_FROM_PARSER,
                                    QStringLiteral("The document is too large to parse (more "
                                                   "than 2 GB)."),
                                    1, 1);
            return nullptr;
        }
        ctxt = xmlCreateMemoryParserCtxt(in.bytes.data(), int(in.bytes.size()));
    } else {
        ctxt = xmlCreateURLParserCtxt(QFile::encodeName(in.path).constData(), options);
    }
    if (!ctxt) {
        state.capture.recordOwn(XML_ERR_NO_MEMORY, XML_FROM_PARSER,
                                QStringLiteral("The parser could not be created"), 1, 1);
        return nullptr;
    }
    xmlCtxtUseOptions(ctxt, options);
    static_assert(offsetof(ParseState, capture) == 0);
    state.capture.attach(ctxt);
    ctxt->_private = &state;
    ctxt->sax->internalSubset = &noteInternalSubset;
    ctxt->sax->startDocument = &noteStartDocument;
    ctxt->sax->startElementNs = &noteStartElement;
    if (!settings.preserveWhiteSpace) {
        // Both, so that the parser never tells blanks apart itself.
        ctxt->sax->characters = &noteCharacters;
        ctxt->sax->ignorableWhitespace = &noteCharacters;
        ctxt->sax->endElementNs = &noteEndElement;
        ctxt->sax->comment = &noteComment;
        ctxt->sax->processingInstruction = &noteProcessingInstruction;
        // Left out when CDATA sections are read as text.
        if (ctxt->sax->cdataBlock)
            ctxt->sax->cdataBlock = &noteCDataBlock;
        state.startStripping(ctxt, settings.keepXslText);
    }
    if (!in.url.isEmpty() && ctxt->input && !ctxt->input->filename)
        ctxt->input->filename = reinterpret_cast<char *>(xmlStrdup(BAD_CAST utf8(in.url).constData()));
    // Relative references (DTD, entities) resolve against the location as a URI: a path
    // that is none as written (a space, a letter outside ASCII) is given escaped, as the
    // document's own URL is; the file loader reads escaped paths.
    if (ctxt->input && ctxt->input->filename) {
        if (xmlChar *uri = xmlPathToURI(BAD_CAST ctxt->input->filename)) {
            xmlFree(const_cast<char *>(ctxt->input->filename));
            ctxt->input->filename = reinterpret_cast<char *>(uri);
        }
    }
    xmlParseDocument(ctxt);
    xmlDocPtr doc = ctxt->myDoc;
    ctxt->myDoc = nullptr;
    const bool ok = ctxt->wellFormed && !state.capture.hasError();
    xmlFreeParserCtxt(ctxt);
    if (!ok) {
        if (doc)
            xmlFreeDoc(doc);
        return nullptr;
    }
    return doc;
}

// Runs libxml2 with errors going to capture on this thread, restoring the previous handler.
class StructuredErrorScope {
public:
    explicit StructuredErrorScope(ErrorCapture *capture)
        : m_prev(xmlStructuredError), m_prevData(xmlStructuredErrorContext)
    {
        xmlSetStructuredErrorFunc(capture, &ErrorCapture::handler);
    }
    ~StructuredErrorScope() { xmlSetStructuredErrorFunc(m_prevData, m_prev); }

private:
    xmlStructuredErrorFunc m_prev;
    void *m_prevData;
};

bool validate(xmlDocPtr doc, ErrorCapture &capture)
{
    xmlValidCtxtPtr v = xmlNewValidCtxt();
    if (!v)
        return false;
    v->error = nullptr;
    v->warning = nullptr;
    int ok = 0;
    {
        StructuredErrorScope scope(&capture);
        ok = xmlValidateDocument(v, doc);
    }
    xmlFreeValidCtxt(v);
    if (!ok && !capture.hasError())
        capture.recordOwn(XML_DTD_UNKNOWN_ELEM, XML_FROM_VALID,
                          QStringLiteral("The document is not valid"), 1, 1);
    return ok != 0;
}

QString localPath(const QString &path)
{
    if (path.contains(QLatin1Char('\\')) && !QFileInfo::exists(path))
        return QDir::fromNativeSeparators(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
    return path;
}

}  // namespace

void stripWhitespace(xmlNodePtr root, bool keepXslText)
{
    detail::stripWhitespace(root, keepXslText, nullptr);
}

void detail::stripWhitespace(xmlNodePtr root, bool keepXslText, Layout *layout)
{
    if (!root)
        return;
    struct Frame {
        xmlNodePtr node;
        bool preserve;
    };
    bool preserve = false;
    for (xmlNodePtr p = root; p; p = p->parent) {
        if (p->type != XML_ELEMENT_NODE)
            continue;
        if (xmlChar *space = xmlGetNsProp(p, BAD_CAST "space", XML_XML_NAMESPACE)) {
            preserve = xmlStrEqual(space, BAD_CAST "preserve");
            xmlFree(space);
            break;
        }
    }
    std::vector<Frame> stack{{root, preserve}};
    while (!stack.empty()) {
        const Frame frame = stack.back();
        stack.pop_back();
        xmlNodePtr child = frame.node->children;
        while (child) {
            xmlNodePtr next = child->next;
            if (child->type == XML_TEXT_NODE) {
                if (!frame.preserve && isBlankText(child->content)) {
                    if (layout)
                        layout->record(child);
                    xmlUnlinkNode(child);
                    xmlFreeNode(child);
                }
            } else if (child->type == XML_ELEMENT_NODE) {
                bool keep = frame.preserve;
                if (xmlChar *space = xmlGetNsProp(child, BAD_CAST "space", XML_XML_NAMESPACE)) {
                    keep = xmlStrEqual(space, BAD_CAST "preserve");
                    xmlFree(space);
                }
                if (keepXslText && child->ns && xmlStrEqual(child->name, BAD_CAST "text")
                    && xmlStrEqual(child->ns->href, BAD_CAST kXslNamespace))
                    keep = true;
                if (child->children)
                    stack.push_back({child, keep});
            }
            child = next;
        }
    }
}

namespace {

// Measures the text a document's entity references stand for, so that a document referencing
// a large entity very many times (which parses quickly, as references stay nodes) is refused
// before anything expands it: its text, a selection or a transformation would need the whole
// expansion in memory.
class ExpansionMeter {
public:
    explicit ExpansionMeter(xmlDocPtr doc) : m_doc(doc) {}

    // False when the references expand to more than the budget allows.
    bool withinBudget()
    {
        size_t ownText = 0;
        const size_t refs = measure(reinterpret_cast<xmlNodePtr>(m_doc), &ownText);
        return refs <= kBaseBudget + 4 * ownText;
    }

private:
    static constexpr size_t kBaseBudget = size_t(64) << 20;
    static constexpr size_t kHuge = std::numeric_limits<size_t>::max() / 4;
    static size_t add(size_t a, size_t b) { return a > kHuge - b ? kHuge : a + b; }

    // The text an entity's replacement stands for: its content with nested references
    // counted at their own size. (The parsed content is not always kept, so the raw
    // replacement text is read.)
    size_t entitySize(xmlEntityPtr ent, int depth)
    {
        if (!ent || !ent->content)
            return 0;
        if (depth > 40)
            return kHuge;
        const auto found = m_sizes.find(ent);
        if (found != m_sizes.end())
            return found->second;
        m_sizes[ent] = kHuge;  // a reference loop counts as endless
        const xmlChar *c = ent->content;
        size_t size = 0;
        while (*c) {
            const xmlChar *semi = *c == '&' ? xmlStrchr(c, ';') : nullptr;
            if (!semi) {
                size = add(size, 1);
                ++c;
                continue;
            }
            if (c[1] != '#') {
                xmlChar *name = xmlStrndup(c + 1, int(semi - c - 1));
                xmlEntityPtr nested = xmlGetDocEntity(m_doc, name);
                xmlFree(name);
                if (nested && nested->etype != XML_INTERNAL_PREDEFINED_ENTITY)
                    size = add(size, entitySize(nested, depth + 1));
                else
                    size = add(size, 1);
            } else {
                size = add(size, 1);
            }
            c = semi + 1;
        }
        m_sizes[ent] = size;
        return size;
    }

    // Walks the tree below top without recursion, attribute values included: returns what
    // its references expand to and adds its own text to *text.
    size_t measure(xmlNodePtr top, size_t *text)
    {
        size_t refs = 0;
        const auto visit = [&](xmlNodePtr n) {
            if (n->type == XML_ENTITY_REF_NODE)
                refs = add(refs, entitySize(xmlGetDocEntity(m_doc, n->name), 0));
            else if ((n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE)
                     && n->content)
                *text = add(*text, size_t(xmlStrlen(n->content)));
        };
        xmlNodePtr n = top->children;
        while (n) {
            visit(n);
            if (n->type == XML_ELEMENT_NODE) {
                for (xmlAttrPtr a = n->properties; a; a = a->next) {
                    for (xmlNodePtr v = a->children; v; v = v->next)
                        visit(v);
                }
                if (n->children) {
                    n = n->children;
                    continue;
                }
            }
            while (n && !n->next && n != top)
                n = n->parent;
            n = (n && n != top) ? n->next : nullptr;
        }
        return refs;
    }

    xmlDocPtr m_doc;
    std::unordered_map<xmlEntityPtr, size_t> m_sizes;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

Document::Document() : m_data(std::make_shared<DocData>())
{
    m_data->tree = detail::newEmptyTree();
}

Document Document::adopt(xmlDocPtr doc)
{
    initialize();
    auto data = std::make_shared<DocData>();
    data->tree = std::make_shared<Tree>(doc ? doc : xmlNewDoc(BAD_CAST "1.0"));
    return Document(data);
}

bool Document::validateOnParse() const { return m_data->settings.validateOnParse; }
void Document::setValidateOnParse(bool on) { m_data->settings.validateOnParse = on; }
bool Document::resolveExternals() const { return m_data->settings.resolveExternals; }
void Document::setResolveExternals(bool on) { m_data->settings.resolveExternals = on; }
bool Document::preserveWhiteSpace() const { return m_data->settings.preserveWhiteSpace; }
void Document::setPreserveWhiteSpace(bool on) { m_data->settings.preserveWhiteSpace = on; }
ParseSettings Document::parseSettings() const { return m_data->settings; }
void Document::setParseSettings(const ParseSettings &settings) { m_data->settings = settings; }
const ParseError &Document::parseError() const { return m_data->parseError; }
xmlDocPtr Document::raw() const { return m_data->tree->doc; }

xmlDocPtr Document::release()
{
    const std::shared_ptr<Tree> &tree = m_data->tree;
    if (m_data.use_count() != 1 || tree.use_count() != 1 || !tree->detached.empty()
        || !tree->looseNs.empty())
        return nullptr;
    xmlDocPtr doc = tree->doc;
    tree->doc = nullptr;
    m_data->tree = detail::newEmptyTree();
    return doc;
}

namespace {

// Empties the document and records that its entity references expand to too much text.
void refuseExpansion(DocData &data, const QString &url)
{
    data.parseError = ParseError();
    data.parseError.errorCode = kErrResourceLimit;
    data.parseError.reason = reasonText(expansionTooLargeMessage());
    data.parseError.url = url;
    data.tree = detail::newEmptyTree();
}

// Parses the input with the document's settings; on success replaces its tree.
bool parseInto(DocData &data, const ParseInput &in)
{
    initialize();
    data.parseError = ParseError();
    const ParseSettings &s = data.settings;
    int options = XML_PARSE_NONET | XML_PARSE_BIG_LINES | XML_PARSE_NOWARNING;
    // Defaults from the DTD are not added as attributes: saving must not write into the
    // user's document what the DTD already says.
    if (s.resolveExternals)
        options |= XML_PARSE_DTDLOAD;
    // The processor's own loader reads documents this way.
    if (s.xsltDataModel)
        options |= XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_NOCDATA;
    if (in.unicodeText)
        options |= XML_PARSE_IGNORE_ENC;

    const ErrorSource source = in.path.isEmpty()
                                   ? ErrorSource::fromBytes(in.bytes, in.unicodeText)
                                   : ErrorSource::fromFile(in.path);
    QByteArray head;
    if (in.path.isEmpty()) {
        head = in.bytes.first(qMin<qsizetype>(in.bytes.size(), 4096)).toByteArray();
    } else {
        QFile f(in.path);
        if (f.open(QIODevice::ReadOnly))
            head = f.read(4096);
    }

    const bool keepLayout = s.keepLayout && !s.preserveWhiteSpace;
    ParseState state;
    if (keepLayout)
        state.layout = std::make_unique<detail::Layout>();
    xmlDocPtr doc = nullptr;
    if (head.isEmpty()) {
        state.capture.recordOwn(XML_ERR_DOCUMENT_EMPTY, XML_FROM_PARSER,
                                QStringLiteral("Document is empty"), 1, 1);
    } else {
        doc = parseOnce(in, options, s, state);
        if (!doc && !state.sawDoctype && hitLimit(state.capture)) {
            // No DOCTYPE, so no entity can expand: parse again without the size limits.
            state = ParseState();
            if (keepLayout)
                state.layout = std::make_unique<detail::Layout>();
            doc = parseOnce(in, options | XML_PARSE_HUGE, s, state);
        }
    }
    if (doc && s.validateOnParse && (doc->intSubset || doc->extSubset)) {
        if (!validate(doc, state.capture)) {
            xmlFreeDoc(doc);
            doc = nullptr;
        }
    }
    if (doc && state.sawDoctype && !ExpansionMeter(doc).withinBudget()) {
        xmlFreeDoc(doc);
        refuseExpansion(data, in.url);
        return false;
    }
    // Substituting, the parser refuses an entity that expands without end or to far more
    // text than the document holds.
    if (!doc && s.xsltDataModel && state.capture.code() == XML_ERR_ENTITY_LOOP) {
        refuseExpansion(data, in.url);
        return false;
    }
    if (!doc) {
        data.parseError = toParseError(state.capture, source, in.url);
        if (!data.parseError.failed()) {
            data.parseError.errorCode = kErrLibxmlBase;
            data.parseError.reason = reasonText(QStringLiteral("The document could not be parsed"));
        }
        data.tree = detail::newEmptyTree();
        return false;
    }
    if (!s.preserveWhiteSpace && !state.strippedWhileParsing())
        detail::stripWhitespace(reinterpret_cast<xmlNodePtr>(doc), s.keepXslText,
                                state.layout.get());
    const QString decl = declarationOf(head);
    if (!decl.isNull()) {
        xmlNodePtr pi = xmlNewDocPI(doc, BAD_CAST "xml", BAD_CAST utf8(decl).constData());
        linkFirst(doc, pi);
    }
    if (!in.url.isEmpty() && !doc->URL)
        doc->URL = xmlStrdup(BAD_CAST utf8(in.url).constData());
    data.tree = std::make_shared<Tree>(doc);
    if (state.layout) {
        QByteArray tail;
        if (in.path.isEmpty()) {
            tail = in.bytes.last(qMin<qsizetype>(in.bytes.size(), 2)).toByteArray();
        } else {
            QFile f(in.path);
            if (f.open(QIODevice::ReadOnly) && f.seek(qMax<qint64>(0, f.size() - 2)))
                tail = f.read(2);
        }
        state.layout->noteLineEnds(head, tail);
        data.tree->layout = std::move(state.layout);
    }
    return true;
}

}  // namespace

bool Document::load(const QString &path)
{
    const QString file = localPath(path);
    if (!QFileInfo(file).isFile()) {
        m_data->parseError = ParseError();
        m_data->parseError.errorCode = kErrFileNotFound;
        m_data->parseError.reason =
            reasonText(QStringLiteral("The system cannot locate the object specified."));
        m_data->parseError.url = path;
        m_data->tree = detail::newEmptyTree();
        return false;
    }
    ParseInput in;
    in.path = file;
    in.url = file;
    return parseInto(*m_data, in);
}

bool Document::loadXML(const QString &text, const QString &baseUrl)
{
    const QByteArray bytes = text.toUtf8();
    ParseInput in;
    in.bytes = bytes;
    in.url = baseUrl;
    in.unicodeText = true;
    return parseInto(*m_data, in);
}

bool Document::loadXMLUtf8(QByteArrayView utf8, const QString &baseUrl)
{
    ParseInput in;
    in.bytes = utf8;
    in.url = baseUrl;
    in.unicodeText = true;
    return parseInto(*m_data, in);
}

bool Document::loadBytes(QByteArrayView bytes, const QString &url)
{
    ParseInput in;
    in.bytes = bytes;
    in.url = url;
    return parseInto(*m_data, in);
}

QString Document::url() const
{
    const xmlDocPtr doc = raw();
    return doc->URL ? QString::fromUtf8(reinterpret_cast<const char *>(doc->URL)) : QString();
}

void Document::setUrl(const QString &url)
{
    xmlDocPtr doc = raw();
    if (doc->URL)
        xmlFree(const_cast<xmlChar *>(doc->URL));
    doc->URL = url.isEmpty() ? nullptr : xmlStrdup(BAD_CAST utf8(url).constData());
}

Node Document::node() const
{
    return Node(m_data, m_data->tree, reinterpret_cast<xmlNodePtr>(raw()));
}

Node Document::documentElement() const
{
    xmlNodePtr root = xmlDocGetRootElement(raw());
    return root ? Node(m_data, m_data->tree, root) : Node();
}

void Document::setDocumentElement(const Node &element)
{
    if (element.isNull() || element.nodeType() != NODE_ELEMENT)
        throw DomError("The document element must be an element.");
    const Node old = documentElement();
    if (old)
        replaceChild(element, old);
    else
        appendChild(element);
}

namespace {

// Serialised text goes through a line-end writer as the serialiser hands it out.
int writeLineEnds(void *context, const char *buffer, int len)
{
    static_cast<detail::LineEndWriter *>(context)->write(buffer, size_t(len));
    return len;
}

constexpr int kSaveOptions = XML_SAVE_NO_DECL | XML_SAVE_AS_XML;

// Encoding named by the declaration node, or UTF-8.
QByteArray declaredEncoding(xmlDocPtr doc)
{
    xmlNodePtr first = doc->children;
    if (!first || first->type != XML_PI_NODE || !xmlStrEqual(first->name, BAD_CAST "xml"))
        return QByteArrayLiteral("UTF-8");
    static const QRegularExpression re(
        QStringLiteral("encoding\\s*=\\s*(['\"])([^'\"]*)\\1"));
    const auto m = re.match(QString::fromUtf8(reinterpret_cast<const char *>(first->content)));
    if (!m.hasMatch() || m.captured(2).trimmed().isEmpty())
        return QByteArrayLiteral("UTF-8");
    return m.captured(2).trimmed().toLatin1();
}

}  // namespace

namespace {

// The document's bytes in the encoding its declaration names. libxml2 encodes and turns
// characters the encoding lacks into character references; UTF-16 goes through the text form
// with a byte order mark, since the separators between top-level nodes are written as bytes.
QByteArray encodedDocument(const Document &document)
{
    xmlDocPtr doc = document.raw();
    const QByteArray encoding = declaredEncoding(doc);
    const QByteArray upper = encoding.toUpper();
    if (upper.startsWith("UTF-16") || upper.startsWith("UCS-2") || upper == "UNICODE") {
        QStringEncoder enc(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        if (upper == "UTF-16BE")
            enc = QStringEncoder(QStringEncoder::Utf16BE);
        else if (upper == "UTF-16LE")
            enc = QStringEncoder(QStringEncoder::Utf16LE);
        return enc.encode(document.xml());
    }
    const detail::Layout *layout = document.data()->tree->layout.get();
    const detail::LayoutRestorer blanks(layout, reinterpret_cast<xmlNodePtr>(doc));
    const detail::EscapedNamespaces namespaces(reinterpret_cast<xmlNodePtr>(doc));
    const detail::NamedEncoding named(doc);
    QByteArray bytes;
    detail::LineEndWriter writer(layout, bytes);
    xmlSaveCtxtPtr ctxt =
        xmlSaveToIO(&writeLineEnds, nullptr, &writer, encoding.constData(), kSaveOptions);
    if (!ctxt)
        throw DomError(("Unsupported encoding: " + encoding).toStdString());
    for (xmlNodePtr n = doc->children; n; n = n->next) {
        xmlSaveTree(ctxt, n);
        xmlSaveFlush(ctxt);
        writer.write("\r\n", 2);
    }
    xmlSaveClose(ctxt);
    writer.finish();
    return bytes;
}

}  // namespace

void Document::save(const QString &path) const
{
    save(path, nullptr);
}

void Document::save(const QString &path, const std::atomic<bool> *cancelled) const
{
    const auto stop = [cancelled] { return cancelled && cancelled->load(); };
    const QByteArray bytes = encodedDocument(*this);
    if (stop())
        return;
    QSaveFile file(localPath(path));
    bool written = file.open(QIODevice::WriteOnly);
    constexpr qsizetype piece = qsizetype(1) << 22;
    for (qsizetype at = 0; written && at < bytes.size(); at += piece) {
        if (stop()) {
            file.cancelWriting();
            return;
        }
        const qsizetype size = qMin(piece, bytes.size() - at);
        written = file.write(bytes.constData() + at, size) == size;
    }
    if (!written || !file.commit())
        throw DomError(("Cannot save file " + path + ": " + file.errorString()).toStdString());
}

QString Document::xml() const
{
    return QString::fromUtf8(xmlUtf8());
}

namespace {

bool isTextNode(const xmlNode *n)
{
    return n && n->type == XML_TEXT_NODE;
}

// A recorded blank as the serialiser writes a text node: a CR as a character reference.
void writeBlank(detail::LineEndWriter &writer, const std::string &blank)
{
    for (const char c : blank) {
        if (c == '\r')
            writer.write("&#13;", 5);
        else
            writer.write(&c, 1);
    }
}

// Writes the nodes from first up to end (not included), children of one element, each with
// the blanks inside it and the blank after it.
void writeChildren(detail::LineEndWriter &writer, const detail::Layout *layout,
                   xmlNodePtr first, xmlNodePtr end)
{
    xmlSaveCtxtPtr ctxt = xmlSaveToIO(&writeLineEnds, nullptr, &writer, "UTF-8", kSaveOptions);
    if (!ctxt)
        return;
    for (xmlNodePtr c = first; c != end; c = c->next) {
        {
            const detail::LayoutRestorer blanks(layout, c);
            xmlSaveTree(ctxt, c);
            xmlSaveFlush(ctxt);
        }
        if (!isTextNode(c) && !isTextNode(c->next)) {
            if (const uint32_t after = detail::Layout::after(c); after != detail::Layout::kNone)
                writeBlank(writer, layout->texts[after]);
        }
    }
    xmlSaveClose(ctxt);
}

// The document element with many children, written by several threads at once, each taking
// a run of its children; the runs are joined in order. False when the element's tags cannot
// be told apart from its content this way (nothing is written then).
bool writeElementInParallel(detail::LineEndWriter &writer, const detail::Layout *layout,
                            xmlNodePtr element, const Document::ChildRuns *alongside)
{
    std::vector<xmlNodePtr> children;
    for (xmlNodePtr c = element->children; c; c = c->next)
        children.push_back(c);
    // One core is left to the program's window.
    const size_t threads = size_t(std::clamp(QThread::idealThreadCount() - 1, 1, 8));
    if (threads < 2 || children.size() < 64 * threads)
        return false;
    // The start tag: the element written without its children ("<name .../>").
    QByteArray tag;
    {
        detail::LineEndWriter tagWriter(nullptr, tag);
        xmlNodePtr last = element->last;
        element->children = element->last = nullptr;
        xmlSaveCtxtPtr ctxt =
            xmlSaveToIO(&writeLineEnds, nullptr, &tagWriter, "UTF-8", kSaveOptions);
        if (ctxt) {
            xmlSaveTree(ctxt, element);
            xmlSaveClose(ctxt);
        }
        element->children = children.front();
        element->last = last;
    }
    if (!tag.endsWith("/>"))
        return false;
    tag.chop(2);
    tag.append('>');
    writer.write(tag.constData(), size_t(tag.size()));
    if (!isTextNode(element->children)) {
        if (const uint32_t first = detail::Layout::first(element); first != detail::Layout::kNone)
            writeBlank(writer, layout->texts[first]);
    }
    const size_t step = (children.size() + threads - 1) / threads;
    const size_t runs = (children.size() + step - 1) / step;
    if (alongside)
        alongside->start(element, runs);
    std::vector<QByteArray> pieces(runs);
    std::vector<std::thread> workers;
    for (size_t t = 0; t < runs; ++t) {
        const size_t from = t * step;
        xmlNodePtr first = children[from];
        xmlNodePtr end = from + step < children.size() ? children[from + step] : nullptr;
        workers.emplace_back([&pieces, t, layout, first, end, alongside] {
            if (alongside)
                alongside->visit(t, first, end);
            detail::LineEndWriter pieceWriter(layout, pieces[t]);
            writeChildren(pieceWriter, layout, first, end);
        });
    }
    for (std::thread &w : workers)
        w.join();
    workers.clear();
    // Serialised content holds no CR of its own: a piece ends with nothing pending. Each
    // piece is copied in by all the threads at once and freed before the next, so the text
    // is never held twice.
    QByteArray &out = writer.converted();
    qsizetype at = out.size();
    qsizetype total = at;
    for (const QByteArray &piece : pieces)
        total += piece.size();
    out.resize(total);
    char *target = out.data();
    for (QByteArray &piece : pieces) {
        const size_t size = size_t(piece.size());
        const size_t part = (size + runs - 1) / runs;
        for (size_t from = 0; from < size; from += part) {
            workers.emplace_back([target = target + at + from, source = piece.constData() + from,
                                  count = std::min(part, size - from)] {
                std::memcpy(target, source, count);
            });
        }
        for (std::thread &w : workers)
            w.join();
        workers.clear();
        at += piece.size();
        piece = QByteArray();
    }
    QByteArray end = "</";
    if (element->ns && element->ns->prefix)
        end += reinterpret_cast<const char *>(element->ns->prefix) + QByteArray(":");
    end += reinterpret_cast<const char *>(element->name) + QByteArray(">");
    writer.write(end.constData(), size_t(end.size()));
    return true;
}

}  // namespace

QByteArray Document::xmlUtf8(qsizetype sizeHint, const ChildRuns *alongside) const
{
    xmlDocPtr doc = raw();
    const detail::Layout *layout = m_data->tree->layout.get();
    QByteArray out;
    if (sizeHint > 0)
        out.reserve(sizeHint);
    detail::LineEndWriter writer(layout, out);
    xmlSaveCtxtPtr ctxt = xmlSaveToIO(&writeLineEnds, nullptr, &writer, "UTF-8", kSaveOptions);
    if (!ctxt)
        return {};
    const detail::EscapedNamespaces namespaces(reinterpret_cast<xmlNodePtr>(doc));
    const detail::NamedEncoding named(doc);
    for (xmlNodePtr n = doc ? doc->children : nullptr; n; n = n->next) {
        const bool element = n->type == XML_ELEMENT_NODE;
        if (!(element && layout && writeElementInParallel(writer, layout, n, alongside))) {
            const detail::LayoutRestorer blanks(element ? layout : nullptr, n);
            xmlSaveTree(ctxt, n);
            xmlSaveFlush(ctxt);
        }
        writer.write("\r\n", 2);
    }
    xmlSaveClose(ctxt);
    writer.finish();
    return out;
}

void Document::setProperty(const QString &name, const QString &value)
{
    if (name == QLatin1String("SelectionNamespaces"))
        m_data->selectionNamespaces = value;
    else if (name != QLatin1String("SelectionLanguage") && name != QLatin1String("NewParser")
             && name != QLatin1String("ProhibitDTD") && name != QLatin1String("AllowDocumentFunction"))
        throw DomError(("Unknown property " + name).toStdString());
}

QString Document::getProperty(const QString &name) const
{
    if (name == QLatin1String("SelectionNamespaces"))
        return m_data->selectionNamespaces;
    if (name == QLatin1String("SelectionLanguage"))
        return QStringLiteral("XPath");
    return {};
}

namespace {

void checkName(const QString &name, bool qualified)
{
    const QByteArray n = name.toUtf8();
    const int rc = qualified ? xmlValidateQName(BAD_CAST n.constData(), 0)
                             : xmlValidateNCName(BAD_CAST n.constData(), 0);
    if (name.isEmpty() || rc != 0)
        throw DomError(("This name may not contain the '" + name
                        + "' character or is not a valid name.").toStdString());
}

void splitQName(const QString &qname, QString &prefix, QString &local)
{
    const qsizetype colon = qname.indexOf(QLatin1Char(':'));
    prefix = colon > 0 ? qname.left(colon) : QString();
    local = colon > 0 ? qname.mid(colon + 1) : qname;
}

}  // namespace

Node Document::createElement(const QString &tagName)
{
    return createNode(NODE_ELEMENT, tagName, QString());
}

Node Document::createNode(int type, const QString &name, const QString &namespaceURI)
{
    xmlDocPtr doc = raw();
    xmlNodePtr node = nullptr;
    switch (type) {
    case NODE_ELEMENT: {
        checkName(name, true);
        QString prefix, local;
        splitQName(name, prefix, local);
        if (namespaceURI.isEmpty()) {
            node = xmlNewDocNode(doc, nullptr, BAD_CAST utf8(name).constData(), nullptr);
        } else {
            node = xmlNewDocNode(doc, nullptr, BAD_CAST utf8(local).constData(), nullptr);
            xmlNsPtr ns = xmlNewNs(node, BAD_CAST utf8(namespaceURI).constData(),
                                   prefix.isEmpty() ? nullptr : BAD_CAST utf8(prefix).constData());
            xmlSetNs(node, ns);
        }
        break;
    }
    case NODE_ATTRIBUTE: {
        checkName(name, true);
        QString prefix, local;
        splitQName(name, prefix, local);
        xmlAttrPtr attr = nullptr;
        // An unprefixed attribute is in no namespace, whatever URI is given.
        if (!namespaceURI.isEmpty() && !prefix.isEmpty()) {
            attr = xmlNewDocProp(doc, BAD_CAST utf8(local).constData(), nullptr);
            // The namespace is declared on the element the attribute is set on; until then
            // the attribute points at a loose declaration the tree owns.
            xmlNsPtr ns = xmlNewNs(nullptr, BAD_CAST utf8(namespaceURI).constData(),
                                   BAD_CAST utf8(prefix).constData());
            m_data->tree->looseNs.push_back(ns);
            attr->ns = ns;
        } else {
            attr = xmlNewDocProp(doc, BAD_CAST utf8(name).constData(), nullptr);
        }
        node = reinterpret_cast<xmlNodePtr>(attr);
        break;
    }
    case NODE_TEXT:
        return createTextNode(name);
    case NODE_CDATA_SECTION:
        return createCDATASection(name);
    case NODE_COMMENT:
        return createComment(name);
    case NODE_PROCESSING_INSTRUCTION:
        return createProcessingInstruction(name, QString());
    case NODE_ENTITY_REFERENCE:
        return createEntityReference(name);
    default:
        throw DomError("This node type cannot be created.");
    }
    m_data->tree->keep(node);
    return Node(m_data, m_data->tree, node);
}

Node Document::createAttribute(const QString &name)
{
    return createNode(NODE_ATTRIBUTE, name, QString());
}

Node Document::createTextNode(const QString &data)
{
    xmlNodePtr node = xmlNewDocText(raw(), BAD_CAST utf8(data).constData());
    m_data->tree->keep(node);
    return Node(m_data, m_data->tree, node);
}

Node Document::createComment(const QString &data)
{
    detail::checkNodeData(NODE_COMMENT, data);
    xmlNodePtr node = xmlNewDocComment(raw(), BAD_CAST utf8(data).constData());
    m_data->tree->keep(node);
    return Node(m_data, m_data->tree, node);
}

Node Document::createCDATASection(const QString &data)
{
    detail::checkNodeData(NODE_CDATA_SECTION, data);
    const QByteArray d = utf8(data);
    xmlNodePtr node = xmlNewCDataBlock(raw(), BAD_CAST d.constData(), int(d.size()));
    m_data->tree->keep(node);
    return Node(m_data, m_data->tree, node);
}

Node Document::createProcessingInstruction(const QString &target, const QString &data)
{
    checkName(target, false);
    detail::checkNodeData(NODE_PROCESSING_INSTRUCTION, data);
    xmlNodePtr node = xmlNewDocPI(raw(), BAD_CAST utf8(target).constData(),
                                  data.isEmpty() ? nullptr : BAD_CAST utf8(data).constData());
    m_data->tree->keep(node);
    return Node(m_data, m_data->tree, node);
}

Node Document::createEntityReference(const QString &name)
{
    checkName(name, false);
    xmlNodePtr node = xmlNewReference(raw(), BAD_CAST utf8(name).constData());
    m_data->tree->keep(node);
    return Node(m_data, m_data->tree, node);
}

Node Document::importNode(const Node &node, bool deep)
{
    if (node.isNull())
        return {};
    xmlNodePtr src = node.raw();
    xmlNodePtr copy = nullptr;
    if (src->type == XML_ATTRIBUTE_NODE)
        copy = reinterpret_cast<xmlNodePtr>(xmlCopyProp(nullptr, reinterpret_cast<xmlAttrPtr>(src)));
    else if (src->type == XML_DOCUMENT_NODE || src->type == XML_NAMESPACE_DECL)
        throw DomError("This node cannot be imported.");
    else
        copy = xmlDocCopyNode(src, raw(), deep ? 1 : 2);
    if (!copy)
        throw DomError("The node could not be copied.");
    if (copy->type == XML_ATTRIBUTE_NODE)
        xmlSetTreeDoc(copy, raw());
    m_data->tree->keep(copy);
    if (deep && node.m_tree)
        detail::copyLayout(*node.m_tree, src, *m_data->tree, copy);
    return Node(m_data, m_data->tree, copy);
}

Node Document::adoptDocumentElement(Document &from)
{
    xmlNodePtr element = xmlDocGetRootElement(from.raw());
    if (!element || from.m_data->tree == m_data->tree)
        throw DomError("There is no document element to take.");
    // Names go into this document's dictionary; namespaces in use that the element does not
    // declare are declared on it (the xml prefix is this document's own).
    if (xmlDOMWrapAdoptNode(nullptr, from.raw(), element, raw(), nullptr, 0) != 0)
        throw DomError("The node could not be moved.");
    Tree &tree = *m_data->tree;
    tree.keep(element);
    if (from.m_data->tree->layout)
        detail::copyLayout(*from.m_data->tree, element, tree, element);
    return Node(m_data, m_data->tree, element);
}

Node Document::putDocumentElement(const Node &adopted)
{
    xmlNodePtr element = adopted.raw();
    if (!element || adopted.m_tree != m_data->tree || element->parent
        || element->type != XML_ELEMENT_NODE)
        throw DomError("The node is no element taken for this document.");
    Tree &tree = *m_data->tree;
    xmlNodePtr old = xmlDocGetRootElement(raw());
    if (old) {
        xmlReplaceNode(old, element);
        tree.keep(old);
    } else {
        xmlAddChild(reinterpret_cast<xmlNodePtr>(raw()), element);
    }
    tree.linked(element);
    return old ? Node(m_data, m_data->tree, old) : Node();
}

void Document::discard(const Node &detached)
{
    xmlNodePtr node = detached.raw();
    Tree &tree = *m_data->tree;
    if (!node || detached.m_tree != m_data->tree || !tree.detached.erase(node))
        throw DomError("The node is not a removed node of this document.");
    if (node->type == XML_ATTRIBUTE_NODE)
        xmlFreeProp(reinterpret_cast<xmlAttrPtr>(node));
    else
        xmlFreeNode(node);
}

Document Document::clone() const
{
    auto data = std::make_shared<DocData>();
    data->settings = m_data->settings;
    data->selectionNamespaces = m_data->selectionNamespaces;
    data->tree = std::make_shared<Tree>(xmlCopyDoc(raw(), 1));
    if (const detail::Layout *layout = m_data->tree->layout.get()) {
        data->tree->layout = std::make_unique<detail::Layout>();
        data->tree->layout->crlf = layout->crlf;
        data->tree->layout->finalBreak = layout->finalBreak;
        const xmlNode *s = raw()->children;
        xmlNode *d = data->tree->doc->children;
        for (; s && d; s = s->next, d = d->next)
            data->tree->layout->copyFrom(*layout, s, d);
    }
    return Document(data);
}

}  // namespace xmlx
