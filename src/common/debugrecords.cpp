/*
 * Serialises a TXmlNodeSnapshot tree back into XML text, either whole or cut off once a length is
 * reached. Also builds TLogRecordHolder records. A record keeps either a text, capped at
 * MaxTextLength, or a variable holder object, depending on its kind.
 */
#include "common/debugrecords.h"
#include "xml/escape.h"

#include <limits>

namespace {

QString escaped(const QString &s, bool inAttribute)
{
    // Attribute values also escape the double quote, since they are written inside quotes; text
    // nodes escape only &, < and >.
    return xmlx::escaped(s, inAttribute ? u"&<>\"" : u"&<>");
}

// Stops once out holds limit characters (the last piece may pass it).
void appendXml(const TXmlNodeSnapshot &n, QString &out, qsizetype limit)
{
    // The limit is checked only on entering a node. An element already opened still writes its
    // closing tag after skipping its remaining children. With limit 5, "<root><a/></root>" comes
    // out as "<root></root>".
    if (out.size() >= limit)
        return;
    switch (n.nodeType) {
    case TXmlNodeSnapshot::Element:
        out += QLatin1Char('<') + n.nodeName;
        for (const auto &a : n.attributes)
            out += QLatin1Char(' ') + a.nodeName + QLatin1String("=\"")
                   + escaped(a.nodeValue, true) + QLatin1Char('"');
        if (n.childNodes.isEmpty()) {
            out += QLatin1String("/>");
            return;
        }
        out += QLatin1Char('>');
        for (const auto &c : n.childNodes)
            appendXml(c, out, limit);
        out += QLatin1String("</") + n.nodeName + QLatin1Char('>');
        return;
    case TXmlNodeSnapshot::Attribute:
        out += n.nodeName + QLatin1String("=\"") + escaped(n.nodeValue, true) + QLatin1Char('"');
        return;
    case TXmlNodeSnapshot::Text:
        out += escaped(n.nodeValue, false);
        return;
    // CDATA and comment contents are written verbatim, without escaping.
    case TXmlNodeSnapshot::CDataSection:
        out += QLatin1String("<![CDATA[") + n.nodeValue + QLatin1String("]]>");
        return;
    case TXmlNodeSnapshot::Comment:
        out += QLatin1String("<!--") + n.nodeValue + QLatin1String("-->");
        return;
    case TXmlNodeSnapshot::ProcessingInstruction:
        out += QLatin1String("<?") + n.nodeName;
        if (!n.nodeValue.isEmpty())
            out += QLatin1Char(' ') + n.nodeValue;
        out += QLatin1String("?>");
        return;
    case TXmlNodeSnapshot::EntityReference:
        out += QLatin1Char('&') + n.nodeName + QLatin1Char(';');
        return;
    // Node types not listed, a document node for instance, add nothing of their own, only their
    // children.
    default:
        for (const auto &c : n.childNodes)
            appendXml(c, out, limit);
    }
}

} // namespace

QString TXmlNodeSnapshot::xml() const
{
    QString out;
    appendXml(*this, out, std::numeric_limits<qsizetype>::max());
    return out;
}

QString TXmlNodeSnapshot::xmlPrefix(qsizetype length) const
{
    QString out;
    appendXml(*this, out, length);
    return out;
}

TLogRecordHolder::TLogRecordHolder(int number, QString fileName, quint8 kind,
                                   const QString &text)
    : number(number), fileName(std::move(fileName)), kind(kind)
{
    // Only a TextEntry keeps its text, cut to MaxTextLength characters; other kinds leave the text
    // empty.
    if (kind == TextEntry)
        this->text = text.left(MaxTextLength);
}

TLogRecordHolder::TLogRecordHolder(int number, QString fileName, quint8 kind,
                                   std::unique_ptr<TVariableHolder> object)
    : number(number), fileName(std::move(fileName)), kind(kind)
{
    // Only a MessageEntry takes the object; for any other kind the passed holder is destroyed when
    // the constructor returns.
    if (kind == MessageEntry)
        this->object = std::move(object);
}
