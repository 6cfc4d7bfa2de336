#include "debugger/dbgxml.h"

#include "debugger/debugger.h"
#include "xml/parseerror.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <mutex>

#include <libexslt/exslt.h>
#include <libxml/parser.h>
#include <libxslt/extensions.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltutils.h>

namespace dbgxml {

namespace {

thread_local TErrorSink *t_sink = nullptr;

void genericError(void *, const char *msg, ...)
{
    if (!t_sink)
        return;
    va_list args;
    va_start(args, msg);
    char buffer[2048];
    vsnprintf(buffer, sizeof buffer, msg, args);
    va_end(args);
    t_sink->add(QString::fromUtf8(buffer));
}

void initializeOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        exsltRegisterAll();
        // Compile errors go through libxslt's process-wide handler; it forwards them
        // to the sink of the thread that compiles.
        xsltSetGenericErrorFunc(nullptr, genericError);
    });
}

bool isBlank(const xmlChar *s)
{
    for (; s && *s; ++s)
        if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r')
            return false;
    return true;
}

void dropWhitespace(xmlNodePtr n, bool preserve)
{
    const bool keep = preserve || (n->type == XML_ELEMENT_NODE && xmlNodeGetSpacePreserve(n) == 1);
    xmlNodePtr c = n->children;
    while (c) {
        xmlNodePtr next = c->next;
        if (c->type == XML_TEXT_NODE && !keep && isBlank(c->content)) {
            xmlUnlinkNode(c);
            xmlFreeNode(c);
        } else if (c->type == XML_ELEMENT_NODE) {
            dropWhitespace(c, keep);
        }
        c = next;
    }
}

DocPtr parse(const QString &path)
{
    initializeOnce();
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    xmlx::ErrorCapture capture;
    capture.attach(ctxt);
    const QByteArray file = QFile::encodeName(path);
    DocPtr doc(xmlCtxtReadFile(ctxt, file.constData(), nullptr,
                               XML_PARSE_NONET | XML_PARSE_BIG_LINES));
    const bool wellFormed = ctxt->wellFormed;
    xmlFreeParserCtxt(ctxt);
    if (!doc || !wellFormed || capture.hasError()) {
        if (!capture.hasError())
            capture.recordOwn(XML_IO_LOAD_ERROR, XML_FROM_IO,
                              QStringLiteral("The system cannot locate the object specified."));
        const xmlx::ParseError e =
            xmlx::toParseError(capture, xmlx::ErrorSource::fromFile(path), path);
        throw TXMLParseException(e.reason, e.line, path);
    }
    return doc;
}

QString declaredEncoding(QByteArrayView head)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"));
    const auto m = re.match(QString::fromLatin1(head.first(qMin<qsizetype>(200, head.size()))));
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

void Initialize()
{
    initializeOnce();
}

DocPtr LoadStyleSheet(const QString &path)
{
    return parse(path);
}

DocPtr LoadInput(const QString &path)
{
    DocPtr doc = parse(path);
    dropWhitespace(reinterpret_cast<xmlNodePtr>(doc.get()), false);
    return doc;
}

xsltStylesheetPtr Compile(DocPtr doc)
{
    initializeOnce();
    TErrorSink sink;
    TErrorSink *previous = t_sink;
    t_sink = &sink;
    xmlDocPtr raw = doc.release();
    xsltStylesheetPtr style = xsltParseStylesheetDoc(raw);
    t_sink = previous;
    if (!style) {
        xmlFreeDoc(raw);
        throw TXSLSpecificException(sink.isEmpty() ? QStringLiteral("The style sheet does not compile")
                                                   : sink.text().trimmed());
    }
    if (style->errors) {
        xsltFreeStylesheet(style);
        throw TXSLSpecificException(sink.text().trimmed());
    }
    return style;
}

void PrepareContext(xsltTransformContextPtr ctxt)
{
    initializeOnce();
    static xsltSecurityPrefsPtr prefs = [] {
        xsltSecurityPrefsPtr p = xsltNewSecurityPrefs();
        xsltSetSecurityPrefs(p, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
        xsltSetSecurityPrefs(p, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
        xsltSetSecurityPrefs(p, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
        xsltSetSecurityPrefs(p, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
        return p;
    }();
    xsltSetCtxtSecurityPrefs(prefs, ctxt);
    // msxsl:node-set as EXSLT's node-set, which also turns strings and numbers into
    // a node set (libxslt's own refuses anything but a result tree fragment).
    xmlXPathFunction nodeSet = xsltExtModuleFunctionLookup(
        BAD_CAST "node-set", BAD_CAST "http://exslt.org/common");
    xsltRegisterExtFunction(ctxt, BAD_CAST "node-set",
                            BAD_CAST "urn:schemas-microsoft-com:xslt", nodeSet);
}

static void sinkHandler(void *ctx, const char *msg, ...)
{
    auto *sink = static_cast<TErrorSink *>(ctx);
    va_list args;
    va_start(args, msg);
    char buffer[2048];
    vsnprintf(buffer, sizeof buffer, msg, args);
    va_end(args);
    sink->add(QString::fromUtf8(buffer));
}

void TErrorSink::attach(xsltTransformContextPtr ctxt)
{
    xsltSetTransformErrorFunc(ctxt, this, sinkHandler);
}

void TErrorSink::add(const QString &message)
{
    m_text += message;
}

QString ReadXmlText(const QString &path, bool *ok)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return QString();
    }
    if (ok)
        *ok = true;
    const QByteArray bytes = f.readAll();
    if (auto bom = QStringConverter::encodingForData(bytes)) {
        if (*bom != QStringConverter::Utf8)
            return QStringDecoder(*bom)(bytes);
    }
    const QString enc = declaredEncoding(bytes);
    if (!enc.isEmpty()) {
        QStringDecoder dec(enc.toLatin1().constData());
        if (dec.isValid())
            return dec(bytes);
    }
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

QByteArray EncodeXmlText(const QString &text)
{
    const QString enc = declaredEncoding(text.left(200).toLatin1());
    if (!enc.isEmpty()) {
        QStringEncoder encoder(enc.toLatin1().constData());
        if (encoder.isValid())
            return encoder(text);
    }
    return text.toUtf8();
}

QString DecodeOutput(const QByteArray &bytes, const QString &encoding)
{
    if (encoding.isEmpty())
        return QString::fromUtf8(bytes);
    QStringDecoder dec(encoding.toLatin1().constData());
    if (dec.isValid())
        return dec(bytes);
    // An encoding Qt does not know: convert through libxml2's handlers.
    xmlCharEncodingHandlerPtr h = xmlFindCharEncodingHandler(encoding.toLatin1().constData());
    if (!h)
        return QString::fromUtf8(bytes);
    xmlBufferPtr in = xmlBufferCreate();
    xmlBufferPtr out = xmlBufferCreate();
    xmlBufferAdd(in, reinterpret_cast<const xmlChar *>(bytes.constData()), int(bytes.size()));
    xmlCharEncInFunc(h, out, in);
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(xmlBufferContent(out)),
                                           xmlBufferLength(out));
    xmlBufferFree(in);
    xmlBufferFree(out);
    xmlCharEncCloseFunc(h);
    return text;
}

} // namespace dbgxml
