#include "debugger/basehref.h"

#include "xml/document.h"

#include <QFileInfo>
#include <QUrl>

namespace {

// Inserts the piece after the first ">" at or after `from`; unchanged when there is none.
QString insertAfterTagEnd(const QString &text, qsizetype from, const QString &piece)
{
    const qsizetype close = text.indexOf(u'>', from);
    if (close < 0)
        return text;
    return text.left(close + 1) + piece + text.mid(close + 1);
}

bool sheetWritesHtml(const QString &sheetText)
{
    xmlx::Document sheet;
    if (!sheet.loadXML(sheetText))
        return false;
    sheet.setProperty(QStringLiteral("SelectionNamespaces"),
                      QStringLiteral("xmlns:xsl='http://www.w3.org/1999/XSL/Transform'"));
    const xmlx::Node method = sheet.selectSingleNode(QStringLiteral("//xsl:output/@method"));
    return method && method.text().toLower().contains(QLatin1String("html"));
}

} // namespace

QString InjectBaseHref(const QString &output, const QString &styleSheetPath,
                       const QString &styleSheetText)
{
    // The folder's file URL, ending in "/": a bare file path is no URL to resolve against.
    const QString folder = QFileInfo(styleSheetPath).absolutePath();
    const QString url = QString::fromLatin1(
        QUrl::fromLocalFile(folder.endsWith(u'/') ? folder : folder + u'/')
            .toEncoded(QUrl::FullyEncoded));
    const QString base = QStringLiteral("<base href=\"") + url + QStringLiteral("\">");
    const QString headBlock = QStringLiteral("<head>") + base + QStringLiteral("</head>");
    const QString lower = output.toLower();
    if (const qsizetype head = lower.indexOf(QLatin1String("<head")); head >= 0)
        return insertAfterTagEnd(output, head, base);
    if (lower.contains(QLatin1String("<html")))
        return insertAfterTagEnd(output, 0, headBlock);
    try {
        if (sheetWritesHtml(styleSheetText))
            return headBlock + output;
    } catch (const std::exception &) {
        // A sheet that can't be read leaves the output as it is.
    }
    return output;
}
