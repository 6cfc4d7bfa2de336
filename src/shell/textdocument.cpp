/*
 * Loads and saves a user's text file so that its bytes come back unchanged. detect picks an
 * encoding from a byte-order mark or an XML declaration, then falls back to ISO-8859-1 whenever
 * decoding and re-encoding would not reproduce the bytes. load decodes with that choice. encode
 * and save write in saveEncoding(), which turns a BOM-less UTF-8 text declaring ISO-8859-1 into
 * Latin-1. There, characters above U+00FF become character references, accepted only when the XML
 * parser reads the escaped text exactly as it reads the original.
 */
#include "textdocument.h"

#include "xml/document.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <optional>
#include <stdexcept>

namespace {
std::runtime_error ioError(const QString &text)
{
    return std::runtime_error(text.toStdString());
}

bool declaresLatin1(const QByteArray &bytes)
{
    const QByteArray head = bytes.left(200);
    if (!head.startsWith("<?xml"))
        return false;
    static const QRegularExpression re(
        QStringLiteral("encoding\\s*=\\s*[\"'](iso-8859-1|latin-?1|iso_8859-1)[\"']"),
        QRegularExpression::CaseInsensitiveOption);
    // Only the declaration itself is searched, so an encoding attribute elsewhere in the head does
    // not count.
    return re.match(QString::fromLatin1(head.left(head.indexOf("?>")))).hasMatch();
}

std::runtime_error unfitCharacter(const QString &character)
{
    return ioError(QStringLiteral("The character '%1' cannot be saved in the document's "
                                  "encoding ISO-8859-1")
                       .arg(character));
}

// The XML as the parser reads it: null when it is not well-formed.
std::optional<QByteArray> parsedXml(const QString &text)
{
    xmlx::Document document;
    xmlx::ParseSettings settings;
    // No validation, no external resources and all whitespace kept, so comparing two parses sees
    // only what the references change.
    settings.validateOnParse = false;
    settings.resolveExternals = false;
    settings.preserveWhiteSpace = true;
    document.setParseSettings(settings);
    if (!document.loadXML(text))
        return std::nullopt;
    return document.xmlUtf8();
}

// The text with every character above U+00FF written as a character reference. Refused
// (raises) when the text is not XML or a character stands where a reference is no
// character (a name, a comment, a CDATA section, a processing instruction): the text then
// reads back differently.
QString withCharacterReferences(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    QString first;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() <= 0xFF) {
            escaped += c;
            continue;
        }
        char32_t code = c.unicode();
        qsizetype length = 1;
        // A surrogate pair is one character above U+FFFF and becomes one reference: U+1F600, held
        // as D83D DE00, becomes "&#x1F600;" and the loop skips the low half.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text.at(i + 1));
            length = 2;
        }
        // Only the first such character is kept, for the error message.
        if (first.isEmpty())
            first = text.mid(i, length);
        escaped += QStringLiteral("&#x%1;").arg(QString::number(uint(code), 16).toUpper());
        i += length - 1;
    }
    const std::optional<QByteArray> original = parsedXml(text);
    // A reference inside a name, comment, CDATA section or processing instruction is not expanded
    // there, so the two parser outputs differ and the save is refused; a text that does not parse
    // is refused too.
    if (!original || parsedXml(escaped) != original)
        throw unfitCharacter(first);
    return escaped;
}
} // namespace

TTextDocument::TTextDocument(const QString &text) : text(text), lineEnd(detectLineEnd(text)) {}

TTextDocument::LineEnd TTextDocument::detectLineEnd(const QString &text)
{
    const qsizetype lf = text.indexOf(QLatin1Char('\n'));
    const qsizetype cr = text.indexOf(QLatin1Char('\r'));
    // The first CR decides only when no LF comes before it: "a\rb\nc" has cr 1 and lf 3, giving
    // Cr, while "a\r\nb" gives CrLf.
    if (cr >= 0 && (lf < 0 || cr < lf))
        return cr + 1 == lf ? LineEnd::CrLf : LineEnd::Cr;
    return LineEnd::Lf;
}

TTextDocument::Encoding TTextDocument::markedEncoding(const QByteArray &head)
{
    // Byte-order marks are checked before any XML declaration.
    if (head.startsWith("\xEF\xBB\xBF"))
        return Encoding::Utf8Bom;
    if (head.startsWith("\xFF\xFE"))
        return Encoding::Utf16LE;
    if (head.startsWith("\xFE\xFF"))
        return Encoding::Utf16BE;
    return declaresLatin1(head) ? Encoding::Latin1 : Encoding::Utf8;
}

bool TTextDocument::continueUtf8(const QByteArray &bytes, int &need, unsigned char &low,
                                 unsigned char &high)
{
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Inside a character, each continuation byte must lie in [low, high]; the bounds then
        // return to 80..BF, since only the first continuation is narrowed by the lead byte.
        if (need > 0) {
            if (b < low || b > high)
                return false;
            --need;
            low = 0x80;
            high = 0xBF;
            continue;
        }
        if (b < 0x80)
            continue;
        // Lead bytes C0, C1 and F5 upwards, and stray continuation bytes, fail. E0 requires A0 or
        // more (no overlong forms), ED caps at 9F (no surrogates), F0 requires 90 or more, and F4
        // caps at 8F (nothing past U+10FFFF).
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            if (b == 0xE0)
                low = 0xA0;
            else if (b == 0xED)
                high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
    }
    return true;
}

TTextDocument::Encoding TTextDocument::detect(const QByteArray &bytes)
{
    const Encoding encoding = markedEncoding(bytes.left(kMarkBytes));
    if (encoding == Encoding::Latin1)
        return Encoding::Latin1;
    // Bytes that do not decode cleanly (invalid UTF-8, an odd UTF-16 length, a lone
    // surrogate) would be lost or changed on the way back: ISO-8859-1 holds every byte.
    TTextDocument document;
    document.encoding = encoding;
    document.text = decode(bytes, encoding);
    // For example, UTF-8 bytes with a lone 0xFF decode to U+FFFD, which re-encodes to other bytes,
    // so the file is read as ISO-8859-1.
    return document.encode() == bytes ? encoding : Encoding::Latin1;
}

QString TTextDocument::decode(const QByteArray &bytes, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8:
        return QString::fromUtf8(bytes);
    case Encoding::Utf8Bom:
        // The three BOM bytes are dropped here, and encode writes them back.
        return QString::fromUtf8(bytes.mid(3));
    case Encoding::Utf16LE:
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
    case Encoding::Utf16BE:
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2));
    case Encoding::Latin1:
        return QString::fromLatin1(bytes);
    }
    return QString();
}

TTextDocument TTextDocument::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ioError(QStringLiteral("Cannot open file %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    const Encoding encoding = detect(bytes);
    TTextDocument document(decode(bytes, encoding));
    document.encoding = encoding;
    return document;
}

TTextDocument::Encoding TTextDocument::saveEncoding() const
{
    // The first 200 characters are checked again on each save, so a declaration edited in since
    // loading is honoured.
    if (encoding == Encoding::Utf8 && declaresLatin1(text.left(kMarkBytes).toUtf8()))
        return Encoding::Latin1;
    return encoding;
}

QByteArray TTextDocument::encode() const
{
    switch (saveEncoding()) {
    case Encoding::Utf8:
        return text.toUtf8();
    case Encoding::Utf8Bom:
        return "\xEF\xBB\xBF" + text.toUtf8();
    case Encoding::Utf16LE:
        return "\xFF\xFE" + QByteArray(QStringEncoder(QStringEncoder::Utf16LE).encode(text));
    case Encoding::Utf16BE:
        return "\xFE\xFF" + QByteArray(QStringEncoder(QStringEncoder::Utf16BE).encode(text));
    case Encoding::Latin1:
        // The XML round-trip check runs only when some character falls outside Latin-1; otherwise
        // the conversion is direct.
        for (const QChar c : text)
            if (c.unicode() > 0xFF)
                return withCharacterReferences(text).toLatin1();
        return text.toLatin1();
    }
    return QByteArray();
}

void TTextDocument::save(const QString &path) const
{
    const QByteArray bytes = encode();
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit, so a short write or a failed commit raises and
    // leaves the old file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ioError(QStringLiteral("Cannot save file %1: %2").arg(path, file.errorString()));
}
