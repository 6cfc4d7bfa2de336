/*
 * Loads style sheets and input documents through the xmlx layer and hands the engine a document of
 * its own, after turning any parse failure into a TXMLParseException that carries the file's path.
 * Also reads and writes a file's text in the encoding its XML declaration or byte-order mark
 * names, and decodes transformation output. Reading and encoding both find the encoding with
 * declaredEncoding. Loading without the instrumentation keeps the loading rules the same as a
 * plain transformation's.
 */
#include "debugger/dbgxml.h"

#include "common/xmlparseexception.h"
#include "debugger/debugger.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <libxml/encoding.h>

namespace dbgxml {

namespace {

// Looks only at the first 200 bytes, read as Latin-1, and needs the declaration at the very start.
// For example, `<?xml version="1.0" encoding='ISO-8859-1'?>` gives "ISO-8859-1". It returns an
// empty string when there is no declaration or no encoding pseudo-attribute.
QString declaredEncoding(QByteArrayView head)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"));
    const auto m = re.match(QString::fromLatin1(head.first(qMin<qsizetype>(200, head.size()))));
    return m.hasMatch() ? m.captured(1) : QString();
}

void throwParseError(const xmlx::ParseError &e, const QString &path)
{
    throw TXMLParseException(e.reason, e.errorCode, qint32(e.filepos), e.line, e.linepos,
                             e.srcText, path);
}

// The engine's own copy of a loaded document, without the declaration node (the
// processor does not see it, and a saved copy must not write it twice). A document
// nothing else shares is taken over instead of copied.
DocPtr ownCopy(xmlx::Document &doc)
{
    // When release yields nothing, a recursive copy is made, and that copy still holds the
    // declaration node, so it is unlinked below in either case.
    DocPtr copy(doc.release());
    if (!copy)
        copy.reset(xmlCopyDoc(doc.raw(), 1));
    if (!copy)
        throw TXSLSpecificException(QStringLiteral("The document could not be copied."));
    xmlNodePtr first = copy->children;
    // Only a first child that is an "xml" processing instruction is removed.
    if (first && first->type == XML_PI_NODE && xmlStrEqual(first->name, BAD_CAST "xml")) {
        xmlUnlinkNode(first);
        xmlFreeNode(first);
    }
    return copy;
}

} // namespace

void Initialize()
{
    xmlx::initialize();
}

DocPtr LoadStyleSheet(const QString &path)
{
    xmlx::Document doc = xmlx::loadStyleSheetFile(path);
    if (doc.parseError().failed())
        throwParseError(doc.parseError(), path);
    return ownCopy(doc);
}

DocPtr LoadInput(const QString &path)
{
    xmlx::Document doc = xmlx::loadInputFile(path);
    if (doc.parseError().failed())
        throwParseError(doc.parseError(), path);
    return ownCopy(doc);
}

std::shared_ptr<xmlx::CompiledStyleSheet> Compile(const QString &path)
{
    const xmlx::Document doc = xmlx::loadStyleSheetFile(path);
    if (doc.parseError().failed())
        throwParseError(doc.parseError(), path);
    try {
        // A compile failure reaches the caller as TXSLSpecificException, with the processor's text
        // trimmed.
        return xmlx::compileStyleSheet(doc);
    } catch (const xmlx::TransformError &e) {
        throw TXSLSpecificException(QString::fromUtf8(e.what()).trimmed());
    }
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
    // A UTF-8 mark falls through, so a declaration naming another encoding wins over it. The mark
    // itself is stripped only on the UTF-8 fallback.
    if (auto bom = QStringConverter::encodingForData(bytes)) {
        if (*bom != QStringConverter::Utf8)
            return QStringDecoder(*bom)(bytes);
    }
    const QString enc = declaredEncoding(bytes);
    if (!enc.isEmpty()) {
        // An encoding Qt does not know falls back to UTF-8.
        QStringDecoder dec(enc.toLatin1().constData());
        if (dec.isValid())
            return dec(bytes);
    }
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

QByteArray EncodeXmlText(const QString &text, QString *error, QByteArrayView previous)
{
    using C = QStringConverter;
    const QString enc = declaredEncoding(text.left(200).toLatin1());
    const std::optional<C::Encoding> declared =
        enc.isEmpty() ? std::optional(C::Utf8) : C::encodingForName(enc.toLatin1().constData());
    // A Unicode form keeps the byte-order mark and byte order of the file it replaces;
    // UTF-16 and UTF-32 named without an order always start with a mark.
    std::optional<C::Encoding> unicode;
    if (declared) {
        const std::optional<C::Encoding> bom = C::encodingForData(previous);
        auto form = [](C::Encoding e) {
            switch (e) {
            case C::Utf8: return 8;
            case C::Utf16: case C::Utf16LE: case C::Utf16BE: return 16;
            case C::Utf32: case C::Utf32LE: case C::Utf32BE: return 32;
            default: return 0;
            }
        };
        const bool anyOrder = *declared == C::Utf16 || *declared == C::Utf32;
        // If previous starts with FF FE and the text declares "UTF-16", the file is written as
        // UTF-16LE with a mark. "UTF-16" with no previous mark also gives LE with a mark.
        // "UTF-16BE" over an LE mark leaves unicode unset, so the file is encoded by name without
        // a mark.
        if (bom && form(*bom) == form(*declared) && (anyOrder || *bom == *declared))
            unicode = *bom;
        else if (anyOrder)
            unicode = *declared == C::Utf16 ? C::Utf16LE : C::Utf32LE;
    }
    // No declaration means UTF-8 without a mark. A declared UTF-8 over a UTF-8 mark keeps that
    // mark through unicode.
    if (!unicode && enc.isEmpty())
        return text.toUtf8();
    auto encoder = [&] {
        return unicode ? QStringEncoder(*unicode, C::Flag::WriteBom)
                       : QStringEncoder(enc.toLatin1().constData());
    };
    QStringEncoder all = encoder();
    // An unusable encoder silently falls back to UTF-8 and sets no error.
    if (!all.isValid())
        return text.toUtf8();
    QByteArray bytes = all(text);
    // The encoded bytes are returned even on error; error is only filled in.
    if (all.hasError() && error) {
        *error = QStringLiteral("the text cannot be saved in the document's encoding %1").arg(enc);
        // Name the first character the encoding has no byte sequence for.
        for (qsizetype i = 0; i < text.size();) {
            // A surrogate pair is tried as one character, so the error names the whole character,
            // not a half.
            const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            // A fresh encoder for each character keeps one character's error state from reaching
            // the next test.
            QStringEncoder one = encoder();
            (void)QByteArray(one(QStringView(text).mid(i, n)));
            if (one.hasError()) {
                *error = QStringLiteral("the character '%1' cannot be saved in the "
                                        "document's encoding %2")
                             .arg(text.mid(i, n), enc);
                break;
            }
            i += n;
        }
    }
    return bytes;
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
    // Converts the whole input buffer to UTF-8 in out, which is then read as UTF-8.
    xmlCharEncInFunc(h, out, in);
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(xmlBufferContent(out)),
                                           xmlBufferLength(out));
    xmlBufferFree(in);
    xmlBufferFree(out);
    xmlCharEncCloseFunc(h);
    return text;
}

} // namespace dbgxml
