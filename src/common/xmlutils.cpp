#include "common/xmlutils.h"
#include "xml/escape.h"

#include "common/apppath.h"
#include "common/constants.h"
#include "common/storedtext.h"
#include "common/stringhash.h"
#include "common/stringlist.h"
#include "common/xmlparseexception.h"
#include "xml/parseerror.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// Text handed over by a caller is Unicode already: a declared encoding is not applied again.
// Nothing is ever fetched from the network, and entities are kept as references (never
// substituted), which also keeps entity-expansion bombs from growing the output.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_IGNORE_ENC;

constexpr char kDefaultDeclaration[] = "<?xml version='1.0' encoding='iso-8859-1'?>";

// ---------------------------------------------------------------------------------------
// Parsing UTF-8 text with a SAX handler

// State shared by every SAX run; reached from the parser context's _private field, which
// libxml2 also hands to the contexts it makes for checking entity contents.
struct SaxRun {
    xmlParserCtxtPtr ctxt = nullptr;  // the document's own context
    xmlx::ErrorCapture errors;
    std::string_view input;           // the bytes being parsed
    int options = kParseOptions;
    bool sawDoctype = false;          // entities can only be declared in a DOCTYPE

    // True when a callback comes from the document itself, not from an entity check.
    bool isDocument(void *ctx) const { return ctx == ctxt; }
    qsizetype offset() const
    {
        const xmlParserInputPtr in = ctxt->input;
        if (!in || !in->cur || !in->base)
            return -1;
        return qsizetype(in->consumed) + (in->cur - in->base);
    }
};

SaxRun *runOf(void *ctx)
{
    auto *ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    return ctxt ? static_cast<SaxRun *>(ctxt->_private) : nullptr;
}

void onError(void *ctx, xmlErrorPtr error)
{
    if (SaxRun *run = runOf(ctx))
        run->errors.record(error);
}

// Parses `run.input` (UTF-8) with the handler. The handler's callbacks
// receive the parser context as their first argument.
void parseOnce(const xmlSAXHandler &handler, SaxRun &run)
{
    if (run.input.size() > size_t(std::numeric_limits<int>::max()))
        throw std::runtime_error("The document is too large to parse (more than 2 GB).");

    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt)
        throw std::bad_alloc();
    xmlCtxtUseOptions(ctxt, run.options);
    // Whatever process-wide defaults another library set: no substitution, no DTD loading.
    ctxt->replaceEntities = 0;
    ctxt->loadsubset = 0;
    ctxt->validate = 0;
    // The context owns its handler block; ours is copied into it.
    *ctxt->sax = handler;
    ctxt->sax->serror = &onError;
    ctxt->sax->error = nullptr;
    ctxt->sax->warning = nullptr;
    ctxt->vctxt.error = nullptr;
    ctxt->vctxt.warning = nullptr;
    ctxt->userData = ctxt;
    ctxt->_private = &run;
    run.ctxt = ctxt;

    // An empty document still gets one byte of room: libxml2 refuses a buffer of size 0.
    static const char empty[1] = {0};
    const char *data = run.input.empty() ? empty : run.input.data();
    xmlParserInputBufferPtr buffer =
        xmlParserInputBufferCreateMem(data, int(run.input.size()), XML_CHAR_ENCODING_UTF8);
    xmlParserInputPtr stream =
        buffer ? xmlNewIOInputStream(ctxt, buffer, XML_CHAR_ENCODING_UTF8) : nullptr;
    if (!stream) {
        if (buffer)
            xmlFreeParserInputBuffer(buffer);
        xmlFreeParserCtxt(ctxt);
        throw std::bad_alloc();
    }
    inputPush(ctxt, stream);

    xmlParseDocument(ctxt);
    if (!ctxt->wellFormed && !run.errors.hasError())
        run.errors.recordOwn(XML_ERR_DOCUMENT_EMPTY, XML_FROM_PARSER,
                             QStringLiteral("Document is empty"), 1, 1);

    if (ctxt->myDoc) {
        xmlFreeDoc(ctxt->myDoc);
        ctxt->myDoc = nullptr;
    }
    run.ctxt = nullptr;
    xmlFreeParserCtxt(ctxt);
}

// libxml2's limits on nesting depth and on the size of one text, name or comment.
bool hitLimit(const xmlx::ErrorCapture &errors)
{
    const QString &m = errors.message();
    return m.contains(QLatin1String("huge"), Qt::CaseInsensitive)
           || m.contains(QLatin1String("too big")) || m.contains(QLatin1String("too long"));
}

// Parses with the usual limits; a document that exceeds one of them and has no DOCTYPE, so
// that no entity can expand, is parsed again without them (as documents are loaded).
// `reset` puts the run back to its starting state before the second pass.
template<typename Run, typename Reset>
void parseWithSax(const xmlSAXHandler &handler, Run &run, Reset reset)
{
    parseOnce(handler, run);
    if (run.errors.hasError() && !run.sawDoctype && hitLimit(run.errors)) {
        reset(run);
        run.options = kParseOptions | XML_PARSE_HUGE;
        parseOnce(handler, run);
    }
}

void noteDoctype(void *ctx, const xmlChar *name, const xmlChar *externalId,
                 const xmlChar *systemId)
{
    if (SaxRun *run = runOf(ctx))
        run->sawDoctype = true;
    xmlSAX2InternalSubset(ctx, name, externalId, systemId);
}

// A handler that keeps libxml2's own DTD bookkeeping (so declared entities are known) and
// nothing of the content.
xmlSAXHandler dtdOnlyHandler()
{
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    xmlSAXVersion(&sax, 2);
    sax.startElement = nullptr;
    sax.endElement = nullptr;
    sax.startElementNs = nullptr;
    sax.endElementNs = nullptr;
    sax.characters = nullptr;
    sax.ignorableWhitespace = nullptr;
    sax.cdataBlock = nullptr;
    sax.comment = nullptr;
    sax.processingInstruction = nullptr;
    sax.reference = nullptr;
    sax.internalSubset = &noteDoctype;
    return sax;
}

// ---------------------------------------------------------------------------------------
// The re-indenting writer

bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool allBlank(const xmlChar *s, int len)
{
    for (int i = 0; i < len; ++i) {
        if (!isBlank(s[i]))
            return false;
    }
    return true;
}

// Characters a writer must replace, per context.
struct EscapeTable {
    const char *text[256] = {};
    const char *attr[256] = {};
    constexpr EscapeTable()
    {
        text['&'] = "&amp;";
        text['<'] = "&lt;";
        text['>'] = "&gt;";
        text['\r'] = "&#13;";
        // Attribute values arrive with their entity and character references for "&" still
        // written out ("&#38;", "&name;"), so "&" passes; what the parser decoded is escaped.
        attr['<'] = "&lt;";
        attr['>'] = "&gt;";
        attr['"'] = "&quot;";
        attr['\t'] = "&#9;";
        attr['\n'] = "&#10;";
        attr['\r'] = "&#13;";
    }
};
constexpr EscapeTable kEscapes;

class IndentRun : public SaxRun {
public:
    std::string out;

    void startElement(const xmlChar *localname, const xmlChar *prefix, int nbNamespaces,
                      const xmlChar **namespaces, int nbAttributes, int nbDefaulted,
                      const xmlChar **attributes)
    {
        if (m_depth >= xmlx::kMaxNesting) {
            errors.recordOwn(xmlx::kXmlCodeNestingTooDeep, XML_FROM_PARSER,
                             xmlx::nestingTooDeepMessage(), ctxt->input->line,
                             ctxt->input->col);
            xmlStopParser(ctxt);
            return;
        }
        beginMarkup();
        if (formatting())
            newLine(m_depth);
        out += '<';
        appendName(prefix, localname);
        for (int i = 0; i < nbNamespaces; ++i) {
            const xmlChar *nsPrefix = namespaces[2 * i];
            const xmlChar *uri = namespaces[2 * i + 1];
            out += nsPrefix ? " xmlns:" : " xmlns";
            if (nsPrefix)
                out += reinterpret_cast<const char *>(nsPrefix);
            out += "=\"";
            if (uri)
                appendEscaped(uri, int(std::strlen(reinterpret_cast<const char *>(uri))),
                              kEscapes.attr);
            out += '"';
        }
        bool preserve = false;
        // Attributes come as (localname, prefix, URI, value, end); defaulted ones from the DTD
        // come last and are not written, so the text stays as the user wrote it.
        for (int i = 0; i < nbAttributes - nbDefaulted; ++i) {
            const xmlChar **a = attributes + 5 * i;
            out += ' ';
            appendName(a[1], a[0]);
            out += "=\"";
            appendAttributeValue(a[3], int(a[4] - a[3]));
            out += '"';
            if (a[1] && xmlStrEqual(a[1], BAD_CAST "xml") && xmlStrEqual(a[0], BAD_CAST "space")
                && a[4] - a[3] == 8 && std::memcmp(a[3], "preserve", 8) == 0)
                preserve = true;
        }
        m_tagOpen = true;
        ++m_depth;
        if (preserve && formatting())
            m_keepFrom = m_depth;
    }

    void endElement(const xmlChar *localname, const xmlChar *prefix)
    {
        closeCdata();
        if (m_tagOpen) {
            // Nothing but formatting blanks inside: an empty element.
            m_pendingBlanks.clear();
            out += "/>";
            m_tagOpen = false;
        } else {
            if (formatting()) {
                m_pendingBlanks.clear();
                newLine(m_depth - 1);
            }
            out += "</";
            appendName(prefix, localname);
            out += '>';
        }
        if (m_keepFrom == m_depth)
            m_keepFrom = 0;
        --m_depth;
    }

    void characters(const xmlChar *text, int len)
    {
        if (m_depth == 0)
            return;  // only blanks can stand outside the root
        if (formatting()) {
            if (allBlank(text, len)) {
                m_pendingBlanks.append(reinterpret_cast<const char *>(text), size_t(len));
                return;
            }
            beginText();
        } else {
            closeTag();
            closeCdata();
        }
        appendEscaped(text, len, kEscapes.text);
    }

    void cdata(const xmlChar *text, int len)
    {
        if (m_depth == 0)
            return;
        if (formatting())
            beginText();
        else
            closeTag();
        closeCdata();
        out += "<![CDATA[";
        out.append(reinterpret_cast<const char *>(text), size_t(len));
        m_cdataOpen = true;
    }

    void reference(const xmlChar *name)
    {
        if (formatting())
            beginText();
        else
            closeTag();
        closeCdata();
        out += '&';
        out += reinterpret_cast<const char *>(name);
        out += ';';
    }

    void comment(const xmlChar *text)
    {
        beginMarkup();
        if (formatting())
            newLine(m_depth);
        out += "<!--";
        out += reinterpret_cast<const char *>(text);
        out += "-->";
    }

    void processingInstruction(const xmlChar *target, const xmlChar *data)
    {
        beginMarkup();
        if (formatting())
            newLine(m_depth);
        out += "<?";
        out += reinterpret_cast<const char *>(target);
        if (data && *data) {
            out += ' ';
            out += reinterpret_cast<const char *>(data);
        }
        out += "?>";
    }

    // The DOCTYPE is copied as written, internal subset included.
    void doctypeBegins() { m_doctypeEnd = offset(); }
    void doctypeEnds()
    {
        const qsizetype headEnd = m_doctypeEnd;
        const qsizetype end = offset();
        if (headEnd < 0 || end < headEnd || size_t(end) > input.size())
            return;
        const size_t start = input.substr(0, size_t(headEnd)).rfind("<!DOCTYPE");
        if (start == std::string_view::npos)
            return;
        beginMarkup();
        newLine(0);
        out.append(input.substr(start, size_t(end) - start));
    }

    void finish() { closeCdata(); }

    // The output so far (the declaration) is the start of every attempt.
    void keepBodyFrom() { m_bodyStart = out.size(); }
    void restart()
    {
        errors.reset();
        out.resize(m_bodyStart);
        m_depth = m_keepFrom = 0;
        m_tagOpen = m_cdataOpen = m_started = false;
        m_pendingBlanks.clear();
        m_doctypeEnd = -1;
    }

private:
    // Formatting is on until an element turns out to hold text (or asks to keep its
    // blanks); from there on, down to that element's end, content is written as it came.
    bool formatting() const { return m_keepFrom == 0; }

    void newLine(int depth)
    {
        if (m_started)
            out += "\r\n";
        m_started = true;
        out.append(size_t(depth), '\t');
    }

    void closeTag()
    {
        if (m_tagOpen) {
            out += '>';
            m_tagOpen = false;
        }
    }

    void closeCdata()
    {
        if (m_cdataOpen) {
            out += "]]>";
            m_cdataOpen = false;
        }
    }

    // Before an element, comment or processing instruction.
    void beginMarkup()
    {
        closeTag();
        closeCdata();
        if (formatting())
            m_pendingBlanks.clear();
    }

    // Text inside a formatted element: the element keeps its content from here on, and the
    // blanks just before the text belong to it.
    void beginText()
    {
        closeTag();
        closeCdata();
        m_keepFrom = m_depth;
        if (!m_pendingBlanks.empty()) {
            appendEscaped(reinterpret_cast<const xmlChar *>(m_pendingBlanks.data()),
                          int(m_pendingBlanks.size()), kEscapes.text);
            m_pendingBlanks.clear();
        }
    }

    void appendName(const xmlChar *prefix, const xmlChar *localname)
    {
        if (prefix) {
            out += reinterpret_cast<const char *>(prefix);
            out += ':';
        }
        out += reinterpret_cast<const char *>(localname);
    }

    void appendEscaped(const xmlChar *s, int len, const char *const *table)
    {
        const char *p = reinterpret_cast<const char *>(s);
        int from = 0;
        for (int i = 0; i < len; ++i) {
            const char *rep = table[s[i]];
            if (rep) {
                out.append(p + from, size_t(i - from));
                out += rep;
                from = i + 1;
            }
        }
        out.append(p + from, size_t(len - from));
    }

    void appendAttributeValue(const xmlChar *s, int len)
    {
        // "&#38;" is how the parser hands over a literal "&"; write it the usual way.
        const char *p = reinterpret_cast<const char *>(s);
        int from = 0;
        for (int i = 0; i < len; ++i) {
            if (s[i] == '&' && len - i >= 5 && std::memcmp(p + i, "&#38;", 5) == 0) {
                appendEscaped(s + from, i - from, kEscapes.attr);
                out += "&amp;";
                i += 4;
                from = i + 1;
            }
        }
        appendEscaped(s + from, len - from, kEscapes.attr);
    }

    int m_depth = 0;
    int m_keepFrom = 0;       // depth of the element whose content is kept as written; 0: none
    bool m_tagOpen = false;   // a start tag waits for its ">" or "/>"
    bool m_cdataOpen = false;
    std::string m_pendingBlanks;
    qsizetype m_doctypeEnd = -1;
    bool m_started = false;   // the body has a first line
    size_t m_bodyStart = 0;
};

IndentRun *indentRunOf(void *ctx)
{
    auto *run = static_cast<IndentRun *>(runOf(ctx));
    return run && run->isDocument(ctx) ? run : nullptr;
}

xmlSAXHandler indentHandler()
{
    xmlSAXHandler sax = dtdOnlyHandler();
    sax.startElementNs = [](void *ctx, const xmlChar *localname, const xmlChar *prefix,
                            const xmlChar *, int nbNamespaces, const xmlChar **namespaces,
                            int nbAttributes, int nbDefaulted, const xmlChar **attributes) {
        if (IndentRun *run = indentRunOf(ctx))
            run->startElement(localname, prefix, nbNamespaces, namespaces, nbAttributes,
                              nbDefaulted, attributes);
    };
    sax.endElementNs = [](void *ctx, const xmlChar *localname, const xmlChar *prefix,
                          const xmlChar *) {
        if (IndentRun *run = indentRunOf(ctx))
            run->endElement(localname, prefix);
    };
    sax.characters = [](void *ctx, const xmlChar *text, int len) {
        if (IndentRun *run = indentRunOf(ctx))
            run->characters(text, len);
    };
    sax.ignorableWhitespace = sax.characters;
    sax.cdataBlock = [](void *ctx, const xmlChar *text, int len) {
        if (IndentRun *run = indentRunOf(ctx))
            run->cdata(text, len);
    };
    sax.reference = [](void *ctx, const xmlChar *name) {
        if (IndentRun *run = indentRunOf(ctx))
            run->reference(name);
    };
    // Comments and processing instructions inside the DOCTYPE travel with its text.
    sax.comment = [](void *ctx, const xmlChar *text) {
        IndentRun *run = indentRunOf(ctx);
        if (run && run->ctxt->inSubset == 0)
            run->comment(text);
    };
    sax.processingInstruction = [](void *ctx, const xmlChar *target, const xmlChar *data) {
        IndentRun *run = indentRunOf(ctx);
        if (run && run->ctxt->inSubset == 0)
            run->processingInstruction(target, data);
    };
    sax.internalSubset = [](void *ctx, const xmlChar *name, const xmlChar *externalId,
                            const xmlChar *systemId) {
        noteDoctype(ctx, name, externalId, systemId);
        if (IndentRun *run = indentRunOf(ctx))
            run->doctypeBegins();
    };
    // Called once the whole DOCTYPE, internal subset included, has been read.
    sax.externalSubset = [](void *ctx, const xmlChar *, const xmlChar *, const xmlChar *) {
        if (IndentRun *run = indentRunOf(ctx))
            run->doctypeEnds();
    };
    return sax;
}

// Trimming as everywhere in the system: characters up to the blank, control characters
// included, leave both ends.
QStringView trimmedView(QStringView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from).unicode() <= 0x20)
        ++from;
    while (to > from && text.at(to - 1).unicode() <= 0x20)
        --to;
    return text.mid(from, to - from);
}

}  // namespace

// -------------------------------------------------------------------------------------------

QString IndentXML(const QString &text)
{
    QStringView body = trimmedView(text);
    if (body.startsWith(QChar(0xFEFF)))  // a byte-order mark is no part of the text
        body = trimmedView(body.mid(1));
    QString declaration = QString::fromLatin1(kDefaultDeclaration);
    // A declaration is "<?xml" followed by a blank; "<?xml-stylesheet ...?>" is an ordinary
    // processing instruction and stays in the body.
    const bool keepsDeclaration = body.size() > 5
                                  && body.left(5).compare(u"<?xml", Qt::CaseInsensitive) == 0
                                  && body.at(5).unicode() <= 0x20;
    QByteArray utf8;
    if (keepsDeclaration) {
        const qsizetype close = body.indexOf(u'>');
        declaration = body.left(close + 1).toString();
        // (No ">" at all: the parser reports the broken declaration.)
        if (close < 0 || body.startsWith(u"<?xml")) {
            utf8 = body.toUtf8();
        } else {
            // A declaration written in capitals is kept as written, but the parser only
            // accepts "<?xml": it reads blanks in its place (line ends kept, so positions in
            // messages still match the text).
            QString forParser = body.toString();
            for (qsizetype i = 0; i <= close; ++i) {
                if (forParser[i] != u'\n')
                    forParser[i] = u' ';
            }
            utf8 = forParser.toUtf8();
        }
    } else {
        utf8 = body.toUtf8();
    }
    body = {};

    IndentRun run;
    run.input = std::string_view(utf8.constData(), size_t(utf8.size()));
    // The result is built in one buffer: declaration, CR, body.
    const QByteArray head = declaration.toUtf8();
    run.out.reserve(size_t(head.size()) + 1 + size_t(utf8.size()) + size_t(utf8.size()) / 4);
    run.out.append(head.constData(), size_t(head.size()));
    run.out += '\r';
    run.keepBodyFrom();
    parseWithSax(indentHandler(), run, [](IndentRun &r) { r.restart(); });
    if (run.errors.hasError())
        throw std::runtime_error(xmlx::reasonText(run.errors.message()).toStdString());
    run.finish();

    utf8 = QByteArray();  // the input's copy is no longer needed: keep the peak low
    return QString::fromUtf8(run.out.data(), qsizetype(run.out.size()));
}

bool CheckWellFormed(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    SaxRun run;
    run.input = std::string_view(utf8.constData(), size_t(utf8.size()));
    parseWithSax(dtdOnlyHandler(), run, [](SaxRun &r) { r.errors.reset(); });
    if (!run.errors.hasError())
        return true;
    const xmlx::ParseError error =
        xmlx::toParseError(run.errors, xmlx::ErrorSource::fromBytes(utf8));
    throw TXMLParseException(error.reason, error.errorCode, qint32(error.filepos), error.line,
                             error.linepos, error.srcText, QString());
}

// -------------------------------------------------------------------------------------------

QString ControlFileName(const QString &templatePath)
{
    const qsizetype nameStart =
        qMax(templatePath.lastIndexOf(u'/'), templatePath.lastIndexOf(u'\\')) + 1;
    const qsizetype dot = templatePath.lastIndexOf(u'.');
    if (dot < nameStart)
        return templatePath + QStringLiteral(".xctl");
    return templatePath.left(dot) + QStringLiteral(".xctl");
}

namespace {

// The application folder as it may stand inside XML text.
QString xmlEscaped(const QString &text)
{
    return xmlx::escaped(text, u"&<>\"'");
}

QString expandPlaceholder(const QString &text)
{
    static const QRegularExpression placeholder(
        QRegularExpression::escape(QLatin1String(kAppPathPlaceholder)),
        QRegularExpression::CaseInsensitiveOption);
    if (!text.contains(placeholder))
        return text;
    QString result = text;
    result.replace(placeholder, xmlEscaped(AppPath()));
    return result;
}

using DocPtr = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// Whitespace-only text does not count as content: the control file is pretty-printed, and
// its reader has always seen only the elements and their texts.
bool isContentNode(xmlNodePtr node)
{
    if (node->type == XML_TEXT_NODE) {
        const xmlChar *s = node->content;
        return s && !allBlank(s, xmlStrlen(s));
    }
    return node->type == XML_ELEMENT_NODE || node->type == XML_CDATA_SECTION_NODE
           || node->type == XML_COMMENT_NODE || node->type == XML_PI_NODE
           || node->type == XML_ENTITY_REF_NODE;
}

std::vector<xmlNodePtr> contentChildren(xmlNodePtr node)
{
    std::vector<xmlNodePtr> children;
    for (xmlNodePtr c = node->children; c; c = c->next) {
        if (isContentNode(c))
            children.push_back(c);
    }
    return children;
}

void appendText(xmlNodePtr node, std::string &out)
{
    for (xmlNodePtr c = node->children; c; c = c->next) {
        switch (c->type) {
        case XML_TEXT_NODE:
            if (isContentNode(c))
                out += reinterpret_cast<const char *>(c->content);
            break;
        case XML_CDATA_SECTION_NODE:
            if (c->content)
                out += reinterpret_cast<const char *>(c->content);
            break;
        case XML_ELEMENT_NODE:
            appendText(c, out);
            break;
        case XML_ENTITY_REF_NODE:
            if (xmlChar *content = xmlNodeGetContent(c)) {
                out += reinterpret_cast<const char *>(content);
                xmlFree(content);
            }
            break;
        default:
            break;
        }
    }
}

// The node's text as the reader has always seen it: the texts below it in document order,
// formatting blanks left out.
QString nodeText(xmlNodePtr node)
{
    std::string text;
    if (node->type == XML_ELEMENT_NODE)
        appendText(node, text);
    else if (node->content)
        text = reinterpret_cast<const char *>(node->content);
    return QString::fromStdString(text);
}

std::vector<xmlNodePtr> select(xmlDocPtr doc, const char *path)
{
    std::vector<xmlNodePtr> nodes;
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    if (!context)
        throw std::bad_alloc();
    xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST path, context);
    if (result && result->nodesetval) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i)
            nodes.push_back(result->nodesetval->nodeTab[i]);
    }
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    return nodes;
}

// Stores a list under the key. A list this reader made earlier for the same key is freed
// when replaced; anything else in the map belongs to the caller and is left alone.
void store(tStringHash &map, const QString &key, TStringList *list,
           std::unordered_set<TObject *> &made)
{
    TObject *old = map.getValue(key);
    map.setValue(key, list);
    made.insert(list);
    if (old && made.erase(old))
        delete old;
}

}  // namespace

bool LoadControlFile(const QString &templatePath, tStringHash &map)
{
    try {
        QFile file(ControlFileName(templatePath));
        if (!file.exists() || !file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray utf8 = expandPlaceholder(DecodeStoredXml(file.readAll())).toUtf8();

        xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
        if (!ctxt)
            throw std::bad_alloc();
        xmlx::ErrorCapture errors;
        errors.attach(ctxt);
        DocPtr doc(xmlCtxtReadMemory(ctxt, utf8.constData(), int(utf8.size()), nullptr, "UTF-8",
                                     kParseOptions),
                   &xmlFreeDoc);
        const bool failed = !doc || !ctxt->wellFormed || errors.hasError();
        xmlFreeParserCtxt(ctxt);
        if (failed)
            return false;

        std::unordered_set<TObject *> made;
        const std::vector<xmlNodePtr> metadata =
            select(doc.get(), "/DATAPACKET/TEMPLATE/METADATA");
        if (!metadata.empty()) {
            for (xmlNodePtr child : contentChildren(metadata.front())) {
                if (contentChildren(child).size() != 1)
                    continue;
                if (child->type != XML_ELEMENT_NODE)
                    continue;
                QString name = QString::fromUtf8(reinterpret_cast<const char *>(child->name));
                if (child->ns && child->ns->prefix)
                    name.prepend(QString::fromUtf8(
                                     reinterpret_cast<const char *>(child->ns->prefix))
                                 + u':');
                store(map, name, new TStringList(QStringList{nodeText(child)}), made);
            }
        }

        const std::vector<xmlNodePtr> rows =
            select(doc.get(), "/DATAPACKET/TEMPLATE/METADATA/DB_RESOURCE/ROW");
        if (!rows.empty()) {
            auto *list = new TStringList;
            for (xmlNodePtr row : rows) {
                const std::vector<xmlNodePtr> cells = contentChildren(row);
                if (cells.empty())
                    continue;
                QString line;
                for (size_t i = 0; i < cells.size(); ++i) {
                    if (i > 0 && i + 1 == cells.size())
                        line += u'|';
                    line += nodeText(cells[i]);
                }
                list->add(line);
            }
            store(map, QLatin1String(kKeyDbResource), list, made);
        }

        const struct {
            const char *path;
            const char *key;
        } lists[] = {{"/DATAPACKET/TEMPLATE/METADATA/PSXSL/ROW/PSXPATH", "PSXPATH"},
                     {"/DATAPACKET/TEMPLATE/METADATA/PS/ROW/PSPATH", "PSPATH"}};
        for (const auto &entry : lists) {
            const std::vector<xmlNodePtr> nodes = select(doc.get(), entry.path);
            if (nodes.empty())
                continue;
            auto *list = new TStringList;
            for (xmlNodePtr node : nodes)
                list->add(nodeText(node));
            store(map, QString::fromLatin1(entry.key), list, made);
        }
        return true;
    } catch (const std::exception &e) {
        throw std::runtime_error(e.what());
    }
}

bool IsMetadataFlagSet(const QString &key, const tStringHash &map)
{
    const auto *list = dynamic_cast<const TStringList *>(map.getValue(key));
    return list && TrimText(list->text()) == QLatin1String(kTrue);
}
