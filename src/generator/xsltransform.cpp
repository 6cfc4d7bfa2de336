/*
 * Reads, writes and runs the texts of the XSLT component. ReadTextLines decodes a file by, in
 * turn, its byte-order mark, a system converter for a declared encoding Qt lacks, Qt's converter
 * for the declared name, or DecodeStoredText, then joins its lines with CR LF; TextLinesBytes goes
 * the other way, picking the encoding from an XML declaration, an HTML meta charset or the
 * caller's default. Each loader of TXSLTransform first installs an empty sheet state and only
 * installs the parsed sheet once it parses. Transform compiles that sheet the first time it runs
 * and keeps the compiled form in the shared state.
 */
#include "generator/xsltransform.h"

#include "common/apppath.h"
#include "common/constants.h"
#include "common/storedtext.h"
#include "common/regeneratedfile.h"
#include "common/xmlparseexception.h"
#include "database/dataseprovider.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <optional>

namespace {

QString loadMessage(const xmlx::ParseError &error)
{
    return QStringLiteral("Loading XSL Stylesheet - ") + error.reason + QStringLiteral(" Line ")
        + QString::number(error.line) + QStringLiteral(" Column ") + QString::number(error.linepos);
}

TXMLParseException parseException(const xmlx::ParseError &error, const QString &name)
{
    return TXMLParseException(error.reason, error.errorCode, qint32(error.filepos), error.line,
                              error.linepos, error.srcText, name);
}

QStringList splitLines(const QString &text)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    // "a\r\nb\n" splits into ["a","b",""]. Only the one empty entry after a final line end is
    // dropped, so "a\n\n" keeps one empty line.
    QStringList lines = text.split(lineEnd);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

namespace {

// The encoding name an XML declaration at the start of the text gives, lower case; empty
// for none.
QString declaredEncodingName(QByteArrayView head)
{
    // Matches only a declaration at the start of the text (after whitespace), and only names made
    // of letters, digits, '.', '_' and '-'.
    static const QRegularExpression declaration(
        QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"));
    // Only the first 200 bytes are read, as Latin-1, so every byte maps to one character whatever
    // the real encoding.
    const auto m = declaration.match(QString::fromLatin1(head.first(std::min<qsizetype>(head.size(), 200))));
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

// The encoding an XML declaration at the start of the text names; Latin-1 for the Western
// single-byte names, nullopt for no declaration or a name we can't encode.
std::optional<QStringConverter::Encoding> declaredEncoding(QByteArrayView head)
{
    const QString name = declaredEncodingName(head);
    if (name.isEmpty())
        return std::nullopt;
    // These four names all become Latin1. Any other name Qt does not know yields nullopt from
    // encodingForName.
    if (name == QLatin1String("iso-8859-1") || name == QLatin1String("latin1")
        || name == QLatin1String("windows-1252") || name == QLatin1String("cp1252"))
        return QStringConverter::Latin1;
    return QStringConverter::encodingForName(name.toLatin1().constData());
}

} // namespace

QString ReadTextLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EGeneratorError(QStringLiteral("Cannot open file \"%1\". %2")
                                  .arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    QString text;
    const QString declaredName = declaredEncodingName(bytes);
    // Stays invalid unless the declared name is one Qt's built-in converters lack and the system
    // provides a converter for it.
    QStringDecoder named;
    // An encoding Qt has no converter of its own for (Windows-1252 first of all, with its
    // euro sign and curly quotes) is read by the system's converter of that name, as the
    // XML parser reads it.
    if (!declaredName.isEmpty()
        && !QStringConverter::encodingForName(declaredName.toLatin1().constData()))
        named = QStringDecoder(declaredName.toLatin1().constData());
    // Example: a file with no BOM that declares windows-1252 is decoded by the system converter if
    // there is one, else through declaredEncoding as Latin1.
    if (auto bom = QStringConverter::encodingForData(bytes)) {
        text = QStringDecoder(*bom).decode(bytes);
    } else if (named.isValid()) {
        text = named.decode(bytes);
    } else if (auto declared = declaredEncoding(bytes)) {
        text = QStringDecoder(*declared).decode(bytes);
    } else {
        // UTF-8 when the bytes are valid UTF-8, else the Windows code page the original
        // wrote.
        text = DecodeStoredText(bytes);
    }
    // Drops a leading U+FEFF if any decoder left one, so it does not start the first line.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // The result has no final line end.
    return splitLines(text).join(QStringLiteral("\r\n"));
}

void AppendLatin1(QByteArray &out, QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Characters below 0x100 go out as one byte each. All others become decimal references,
        // with a surrogate pair joined first: U+20AC gives "&#8364;", U+1F600 gives "&#128512;".
        if (c < 0x100) {
            out += char(c);
            continue;
        }
        char32_t code = c;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size()
            && QChar::isLowSurrogate(text[i + 1].unicode()))
            code = QChar::surrogateToUcs4(c, text[++i].unicode());
        out += "&#";
        out += QByteArray::number(uint(code));
        out += ';';
    }
}

QByteArray Latin1Bytes(QStringView text)
{
    QByteArray out;
    // One byte per UTF-16 unit, the exact size when nothing needs a reference.
    out.reserve(text.size());
    AppendLatin1(out, text);
    return out;
}

QByteArray TextLinesBytes(const QString &text, TUndeclaredEncoding undeclared)
{
    QString out;
    out.reserve(text.size() + 64);
    // Unlike ReadTextLines, every line, the last one included, ends with CR LF.
    for (const QString &line : splitLines(text))
        out += line + QStringLiteral("\r\n");
    // An XML text is stored in the encoding its declaration names, an HTML text in the one
    // its meta element names, so each reads back as what it says.
    static const QRegularExpression xmlDeclaration(QStringLiteral("^\\s*<\\?xml\\s"));
    static const QRegularExpression metaCharset(
        QStringLiteral("<meta\\s[^>]*charset\\s*=\\s*[\"']?([A-Za-z0-9._-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    std::optional<QStringConverter::Encoding> encoding = declaredEncoding(out.left(200).toLatin1());
    // A meta charset is looked for only when there is no XML declaration, within the first 2048
    // characters. Its name is wrapped in a made-up declaration so it gets the same mapping:
    // charset="windows-1252" gives Latin1.
    if (!encoding && !out.contains(xmlDeclaration)) {
        const QRegularExpressionMatch meta = metaCharset.match(QStringView(out).left(2048));
        if (meta.hasMatch())
            encoding = declaredEncoding(QByteArray("<?xml encoding='") + meta.captured(1).toLatin1()
                                        + "'?>");
    }
    // An XML declaration with no usable encoding name gives UTF-8; any other text uses the
    // caller's choice.
    if (!encoding)
        encoding = out.contains(xmlDeclaration) || undeclared == TUndeclaredEncoding::Utf8
            ? QStringConverter::Utf8
            : QStringConverter::Latin1;
    // Latin1 goes through Latin1Bytes, so characters above U+00FF become references instead of
    // going through the encoder.
    return *encoding == QStringConverter::Latin1 ? Latin1Bytes(out)
                                                 : QStringEncoder(*encoding).encode(out);
}

void WriteTextLines(const QString &path, const QString &text, TUndeclaredEncoding undeclared)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(TextLinesBytes(text, undeclared)) < 0
        || !file.commit())
        throw EGeneratorError(QStringLiteral("Cannot create file \"%1\". %2")
                                  .arg(path, file.errorString()));
}

void WriteGeneratedTextLines(const QString &path, const QString &text,
                             TUndeclaredEncoding undeclared)
{
    QString error;
    if (!WriteRegeneratedFile(path, TextLinesBytes(text, undeclared), &error))
        throw EGeneratorError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, error));
}

QString PortableAppPaths(const QString &text)
{
    // The placeholder plus the path after it, up to a quote, angle bracket or whitespace.
    static const QRegularExpression appPath(
        QRegularExpression::escape(QLatin1String(kAppPathPlaceholder))
            + QStringLiteral("[^\"'<>\\s]*"),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype last = 0;
    for (auto it = appPath.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += m.captured().replace(u'\\', u'/');
        last = m.capturedEnd();
    }
    // With no match the text is returned unchanged. Otherwise "[qs:app_path]dir\file.xsl" becomes
    // "[qs:app_path]dir/file.xsl".
    if (last == 0)
        return text;
    out += QStringView(text).mid(last);
    return out;
}

void TXSLTransform::setStyleDocument(xmlx::Document document)
{
    // A new state: a kept one goes on holding the sheet it was taken with.
    m_sheet = std::make_shared<TLoadedSheet>();
    m_sheet->document = std::move(document);
}

void TXSLTransform::UseStyleSheet(std::shared_ptr<TLoadedSheet> sheet)
{
    // A null sheet gives a fresh empty state, so m_sheet is never null; Transform dereferences it
    // without a check.
    m_sheet = sheet ? std::move(sheet) : std::make_shared<TLoadedSheet>();
}

void TXSLTransform::SetXSLFileName(const QString &path)
{
    if (!QFileInfo::exists(path))
        throw EGeneratorError(QStringLiteral("Cannot find file: ") + path);
    m_xslFileName = path;
    // After a failed load the sheet is empty, not the previous one, and Transform then raises
    // "Error during Transform.". The file name is already replaced at this point.
    setStyleDocument(xmlx::Document());
    static const QRegularExpression placeholder(
        QRegularExpression::escape(QLatin1String(kAppPathPlaceholder)),
        QRegularExpression::CaseInsensitiveOption);
    // Backslashes are turned before expansion, so the application folder's own text is left as it
    // is.
    QString text = PortableAppPaths(ReadTextLines(path));
    text.replace(placeholder, AppPath() + QLatin1Char('/'));
    // The absolute path is the base, so relative includes resolve from the sheet's folder.
    xmlx::Document sheet = xmlx::loadStyleSheetText(text, QFileInfo(path).absoluteFilePath());
    if (sheet.parseError().failed())
        throw EGeneratorError(loadMessage(sheet.parseError()));
    setStyleDocument(std::move(sheet));
}

void TXSLTransform::LoadStyleSheetText(const QString &text, const QString &baseUrl)
{
    setStyleDocument(xmlx::Document());
    xmlx::Document sheet = xmlx::loadStyleSheetText(text, baseUrl);
    if (sheet.parseError().failed())
        throw EGeneratorError(loadMessage(sheet.parseError()));
    setStyleDocument(std::move(sheet));
}

void TXSLTransform::LoadStyleSheetFile(const QString &path, const QString &shownPath)
{
    setStyleDocument(xmlx::Document());
    const QString text = ReadTextLines(path);
    const QString url = QFileInfo(path).absoluteFilePath();
    xmlx::Document sheet = xmlx::loadStyleSheetText(text, url);
    if (sheet.parseError().failed())
        throw parseException(sheet.parseError(), Name);
    setStyleDocument(std::move(sheet));
    // Without shownPath, path stays empty and fail rewrites nothing.
    if (!shownPath.isEmpty()) {
        m_sheet->path = url;
        m_sheet->shownPath = QFileInfo(shownPath).absoluteFilePath();
    }
}

QString TXSLTransform::Transform(const QString &xml, const QString &inputUrl)
{
    xmlx::Document input = xmlx::loadInputText(xml, inputUrl);
    if (input.parseError().failed())
        throw parseException(input.parseError(), Name);
    // Throws in every case: shownPath replaces the sheet's path in the message, and a blank
    // message becomes the default text.
    auto fail = [this](QString message) {
        if (!m_sheet->path.isEmpty())
            message.replace(m_sheet->path, m_sheet->shownPath);
        throw EGeneratorError(message.trimmed().isEmpty() ? QStringLiteral("Error during Transform.")
                                                          : message.trimmed());
    };
    try {
        // The compiled form lives in the shared state, so a state given back through UseStyleSheet
        // runs without compiling again.
        if (!m_sheet->compiled) {
            if (m_sheet->document.documentElement().isNull())
                fail(QString());
            m_sheet->compiled = xmlx::compileStyleSheet(m_sheet->document);
        }
        return xmlx::Transformer(m_sheet->compiled).transform(input);
    } catch (const xmlx::TransformError &e) {
        // The XML layer's stand-in text for a failure that came without a message.
        const QString message = QString::fromUtf8(e.what());
        fail(message == QLatin1String("The transformation failed.") ? QString() : message);
    }
    // Not reached, since fail throws.
    return QString();
}
