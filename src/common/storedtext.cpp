/*
 * Turns the bytes of stored files into text and lines. DecodeStoredText tries a byte-order mark
 * first, then strict UTF-8, then Windows-1252 through the table below. DecodeStoredXml places the
 * declared XML encoding between the mark and that fallback. ToWindows1252 searches the same table
 * for the opposite direction.
 */
#include "storedtext.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// Windows-1252 from 0x80 to 0x9F; the undefined bytes map to themselves.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString decodeMarked(QByteArrayView bytes, bool &marked)
{
    marked = false;
    // Only a leading mark is inspected. Without one the result is empty and marked stays false, so
    // callers must test marked, not emptiness.
    const auto bom = QStringConverter::encodingForData(bytes);
    if (!bom)
        return QString();
    marked = true;
    // The decoder drops the mark.
    return QStringDecoder(*bom).decode(bytes);
}

} // namespace

QString FromWindows1252(QByteArrayView bytes)
{
    // The output has exactly one character per input byte.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        // Bytes outside 0x80 to 0x9F keep their own value, so 0xE9 becomes U+00E9.
        const auto b = static_cast<unsigned char>(c);
        *out++ = QChar(b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char16_t(b));
    }
    return text;
}

char ToWindows1252(char32_t character)
{
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF))
        return char(character);
    // Characters from 0x80 to 0x9F and above 0xFF are found only by searching the table; a
    // character that is not there gives '?'.
    for (int k = 0; k < 32; ++k)
        if (kHighControls[k] == character)
            return char(0x80 + k);
    return '?';
}

QString DecodeStoredText(QByteArrayView bytes)
{
    bool marked = false;
    QString text = decodeMarked(bytes, marked);
    if (marked)
        return text;
    // A single invalid sequence anywhere sends the whole text to Windows-1252, not just the faulty
    // part.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = utf8.decode(bytes);
    return utf8.hasError() ? FromWindows1252(bytes) : text;
}

QStringList StoredTextLines(QByteArrayView bytes)
{
    return TextLines(DecodeStoredText(bytes));
}

QStringList TextLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\n' && c != u'\r')
            continue;
        lines << text.mid(start, i - start);
        // CR LF is taken as one break: "a\r\nb\n" gives ["a","b"], "a\n\nb" gives ["a","","b"],
        // and an empty text gives no lines.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

QString DecodeStoredXml(QByteArrayView bytes)
{
    bool marked = false;
    const QString text = decodeMarked(bytes, marked);
    if (marked)
        return text;
    // The match is case-insensitive and looks only at the first 200 bytes, read as Latin-1.
    static const QRegularExpression encodingRe(
        QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m =
        encodingRe.match(QString::fromLatin1(bytes.first(qMin<qsizetype>(bytes.size(), 200))));
    if (m.hasMatch()) {
        QStringDecoder decoder(m.captured(1).toLatin1().constData());
        // An encoding name Qt does not know falls through to DecodeStoredText.
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return DecodeStoredText(bytes);
}
