#include "xml/parseerror.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <libxml/parser.h>

namespace xmlx {

namespace {

constexpr int kRestBytes = 64;

bool isUtf8Lead(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Walks the input in chunks, counting lines and characters, and keeps a bounded window of the
// target line around the target column plus a few bytes from the column onwards.
class Locator {
public:
    Locator(int line, int column) : m_targetLine(qMax(1, line)), m_targetCol(qMax(1, column)) {}

    // Returns false once everything needed has been seen.
    bool feed(QByteArrayView chunk)
    {
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            const char c = chunk[i];
            if (m_line < m_targetLine) {
                if (isUtf8Lead(c))
                    ++m_charsBefore;
                if (c == '\n')
                    ++m_line;
                continue;
            }
            if (m_line == m_targetLine) {
                if (c == '\n') {
                    m_line++;
                    if (!m_colFound) {
                        m_colFound = true;  // column past the end of the line
                        m_colIndex = m_lineBytes.size();
                    }
                    m_rest.append(c);
                    continue;
                }
                if (isUtf8Lead(c)) {
                    ++m_col;
                    if (!m_colFound && m_col == m_targetCol) {
                        m_colFound = true;
                        m_colIndex = m_lineBytes.size();
                    }
                }
                if (!m_colFound && m_lineBytes.size() >= 8 * kMaxSrcText) {
                    // Very long line: keep only the part near the column.
                    m_lineBytes.remove(0, 4 * kMaxSrcText);
                }
                if (!m_colFound || m_lineBytes.size() - m_colIndex < 4 * kMaxSrcText)
                    m_lineBytes.append(c);
                if (m_colFound && m_rest.size() < kRestBytes)
                    m_rest.append(c);
                continue;
            }
            if (m_rest.size() >= kRestBytes)
                return false;
            m_rest.append(c);
        }
        return true;
    }

    void finish(ParseError &error, QByteArray *rest)
    {
        if (!m_colFound) {
            m_colFound = true;
            m_colIndex = m_lineBytes.size();
        }
        QByteArray lineBytes = m_lineBytes;
        if (lineBytes.endsWith('\r'))
            lineBytes.chop(1);
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString text = utf8.decode(lineBytes);
        if (utf8.hasError())
            text = QString::fromLatin1(lineBytes);
        if (text.size() > kMaxSrcText) {
            const QString head = QString::fromUtf8(lineBytes.left(m_colIndex));
            const qsizetype colChar = head.size();
            const qsizetype from = qMax<qsizetype>(0, colChar - kMaxSrcText / 2);
            text = text.mid(from, kMaxSrcText);
        }
        error.srcText = text;
        error.filepos = m_charsBefore + (m_targetCol - 1);
        if (m_line < m_targetLine)  // the line does not exist: position at the end
            error.filepos = m_charsBefore;
        if (rest)
            *rest = m_rest;
    }

private:
    int m_targetLine;
    int m_targetCol;
    int m_line = 1;
    int m_col = 0;
    qint64 m_charsBefore = 0;
    QByteArray m_lineBytes;
    qsizetype m_colIndex = 0;
    bool m_colFound = false;
    QByteArray m_rest;
};

bool isNameStart(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

void ErrorCapture::handler(void *capture, xmlErrorPtr error)
{
    if (capture)
        static_cast<ErrorCapture *>(capture)->record(error);
}

static void contextHandler(void *ctxt, xmlErrorPtr error)
{
    auto *parser = static_cast<xmlParserCtxtPtr>(ctxt);
    if (parser && parser->_private)
        static_cast<ErrorCapture *>(parser->_private)->record(error);
}

void ErrorCapture::attach(xmlParserCtxtPtr ctxt)
{
    ctxt->_private = this;
    ctxt->sax->serror = &contextHandler;
    ctxt->sax->initialized = XML_SAX2_MAGIC;
    // The structured handler replaces the plain ones; silence them so nothing reaches stderr.
    ctxt->sax->error = nullptr;
    ctxt->sax->warning = nullptr;
    ctxt->vctxt.error = nullptr;
    ctxt->vctxt.warning = nullptr;
}

void ErrorCapture::record(const xmlError *error)
{
    // A namespace name that is not a valid URI is reported at error level under a warning's
    // code; the parser goes on with the document, and so do we. So it does past the validity
    // errors it finds without validating (an xml:id value that is not a name): they leave the
    // document well formed, and validation, when asked for, reports its own.
    if (!error || m_has || error->level < XML_ERR_ERROR || error->code == XML_WAR_NS_URI
        || (error->domain == XML_FROM_DTD && error->level == XML_ERR_ERROR))
        return;
    m_has = true;
    m_code = error->code;
    m_domain = error->domain;
    m_line = error->line;
    m_column = error->int2;
    m_message = QString::fromUtf8(error->message ? error->message : "");
}

void ErrorCapture::recordOwn(int code, int domain, const QString &message, int line, int column)
{
    if (m_has)
        return;
    m_has = true;
    m_code = code;
    m_domain = domain;
    m_line = line;
    m_column = column;
    m_message = message;
}

namespace {

// The decoder for raw XML bytes that are not UTF-8, chosen by their start as the parser
// chooses (byte-order mark, UTF-16 without one, declared encoding); invalid for UTF-8.
QStringDecoder decoderFor(QByteArrayView head)
{
    const auto b = [&](qsizetype i) { return static_cast<unsigned char>(head[i]); };
    if (head.size() >= 2 && ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == '<' && b(1) == 0)))
        return QStringDecoder(QStringDecoder::Utf16LE);
    if (head.size() >= 2 && ((b(0) == 0xFE && b(1) == 0xFF) || (b(0) == 0 && b(1) == '<')))
        return QStringDecoder(QStringDecoder::Utf16BE);
    static const QRegularExpression declared(
        QStringLiteral("^<\\?xml[^>]*encoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"));
    const QRegularExpressionMatch m =
        declared.match(QString::fromLatin1(head.first(qMin<qsizetype>(head.size(), 200))));
    if (!m.hasMatch())
        return QStringDecoder();
    const QString name = m.captured(1).toUpper();
    if (name == QLatin1String("UTF-8") || name == QLatin1String("UTF8")
        || name == QLatin1String("US-ASCII") || name == QLatin1String("ASCII"))
        return QStringDecoder();
    return QStringDecoder(m.captured(1).toLatin1().constData());
}

// Feeds bytes to the locator, as UTF-8 when a decoder is given. A UTF-8 byte-order mark at the
// start is no character of the text for the parser either.
bool feedDecoded(Locator &locator, QStringDecoder &decoder, QByteArrayView bytes, bool first)
{
    if (!decoder.isValid()) {
        if (first && bytes.startsWith(QByteArrayView("\xEF\xBB\xBF")))
            bytes = bytes.sliced(3);
        return locator.feed(bytes);
    }
    return locator.feed(QString(decoder.decode(bytes)).toUtf8());
}

}  // namespace

void ErrorSource::locate(ParseError &error, QByteArray *restFromColumn) const
{
    Locator locator(error.line, error.linepos);
    if (m_path.isEmpty()) {
        QStringDecoder decoder = m_raw ? decoderFor(m_bytes) : QStringDecoder();
        feedDecoded(locator, decoder, m_bytes, true);
    } else {
        QFile file(m_path);
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray chunk = file.read(1 << 20);
            QStringDecoder decoder = decoderFor(chunk);
            bool first = true;
            while (!chunk.isEmpty() && feedDecoded(locator, decoder, chunk, first)) {
                chunk = file.read(1 << 20);
                first = false;
            }
        }
    }
    locator.finish(error, restFromColumn);
}

QString nestingTooDeepMessage()
{
    return QStringLiteral("The document is nested more than %1 levels deep.").arg(kMaxNesting);
}

QString expansionTooLargeMessage()
{
    return QStringLiteral("Entity references in the document expand to too much text.");
}

QString reasonText(const QString &message)
{
    // The parser's depth message names a programming option; say what it means instead.
    static const QRegularExpression depth(
        QStringLiteral("^Excessive depth in document: (\\d+) use XML_PARSE_HUGE option"));
    const QRegularExpressionMatch m = depth.match(message);
    if (m.hasMatch()) {
        return QStringLiteral("The document is nested more than %1 levels deep, the limit for a "
                              "document with a DOCTYPE.\r\n")
            .arg(m.captured(1));
    }
    return message.trimmed() + QStringLiteral("\r\n");
}

ErrorCode classify(int xmlCode, int xmlDomain, QByteArrayView rest)
{
    if (xmlDomain == XML_FROM_PARSER || xmlDomain == XML_FROM_NONE) {
        if (xmlCode == XML_ERR_DOCUMENT_EMPTY || xmlCode == XML_ERR_DOCUMENT_START) {
            for (char c : rest) {
                if (!isBlank(c))
                    return kErrInvalidAtTopLevel;
            }
            return kErrNoRoot;
        }
        if (xmlCode == XML_ERR_DOCUMENT_END) {
            if (rest.size() >= 2 && rest[0] == '<'
                && isNameStart(static_cast<unsigned char>(rest[1])))
                return kErrMultipleRoots;
            return kErrInvalidAtTopLevel;
        }
    }
    if (xmlCode == kXmlCodeNestingTooDeep)
        return kErrResourceLimit;
    if (xmlCode <= 0)
        return kErrLibxmlBase;
    return kErrLibxmlBase + xmlCode;
}

ParseError toParseError(const ErrorCapture &capture, const ErrorSource &source,
                        const QString &url)
{
    ParseError error;
    if (!capture.hasError())
        return error;
    error.xmlCode = capture.code();
    error.xmlDomain = capture.domain();
    error.reason = reasonText(capture.message());
    error.line = capture.line();
    error.linepos = capture.column();
    error.url = url;
    QByteArray rest;
    if (error.line > 0) {
        if (error.linepos <= 0)
            error.linepos = 1;
        source.locate(error, &rest);
    }
    error.errorCode = classify(error.xmlCode, error.xmlDomain, rest);
    return error;
}

ParseError toParseError(const xmlError *error, const ErrorSource &source, const QString &url)
{
    ErrorCapture capture;
    capture.record(error);
    return toParseError(capture, source, url);
}

}  // namespace xmlx
