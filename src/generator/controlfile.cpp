/*
 * Turns control files to and from a TControlNode element tree. ControlFileText lays the tree out
 * as indented text, ControlFileBytes encodes it by the declaration it starts with, and
 * SaveControlFile writes the result through a temporary file. Going the other way,
 * ParseControlFile lets libxml2 parse the bytes and then copies the element tree into TControlNode
 * values. LoadControlFileChecked leaves the reading to LoadControlFile and only steps in on
 * failure, re-parsing the file so the error names a reason.
 */
#include "generator/controlfile.h"
#include "xml/escape.h"

#include "common/xmlutils.h"
#include "database/generatorerror.h"
#include "generator/xsltransform.h"
#include "xml/document.h"

#include <QFile>
#include <QRegularExpression>

#include <QSaveFile>

#include <libxml/tree.h>

// The children live in a std::deque, whose emplace_back keeps earlier references valid, so
// readElement can fill a returned child while its siblings are still being added.
TControlNode &TControlNode::addChild(const QString &childName, const QString &childText)
{
    return children.emplace_back(childName, childText);
}

const TControlNode *TControlNode::child(const QString &childName) const
{
    for (const TControlNode &c : children)
        if (c.name == childName)
            return &c;
    return nullptr;
}

// Depth-first, parent before children, so the shallowest first match in document order wins.
const TControlNode *TControlNode::findFirst(const QString &elementName) const
{
    if (name == elementName)
        return this;
    for (const TControlNode &c : children)
        if (const TControlNode *found = c.findFirst(elementName))
            return found;
    return nullptr;
}

// Only the first element named elementName is searched; rows under later elements of that name are
// ignored, and no match gives an empty list.
QList<const TControlNode *> TControlNode::findRows(const QString &elementName,
                                                   const QString &childName) const
{
    QList<const TControlNode *> rows;
    if (const TControlNode *parent = findFirst(elementName))
        for (const TControlNode &c : parent->children)
            if (c.name == childName)
                rows << &c;
    return rows;
}

namespace {

QString escapeText(const QString &text)
{
    // Only element text is ever written here (the tree has no attributes), so quotes are left
    // alone.
    return xmlx::escaped(text, u"&<>");
}

// Example: a leaf "A" with text "x" at depth 1 gives a tab, "<A>x</A>" and CR LF. A leaf with
// empty text becomes "<A/>". An element that has children writes them and never its own text.
void writeNode(const TControlNode &node, int depth, QString &out)
{
    const QString indent(depth, QLatin1Char('\t'));
    out += indent + u'<' + node.name;
    if (!node.children.empty()) {
        out += QLatin1String(">\r\n");
        for (const TControlNode &c : node.children)
            writeNode(c, depth + 1, out);
        out += indent + QLatin1String("</") + node.name + QLatin1String(">\r\n");
    } else if (node.text.isEmpty()) {
        out += QLatin1String("/>\r\n");
    } else {
        out += u'>' + escapeText(node.text) + QLatin1String("</") + node.name
            + QLatin1String(">\r\n");
    }
}

QString nodeText(xmlNodePtr node)
{
    // xmlNodeGetContent returns a copy owned by the caller, so it is freed once it has been
    // converted to QString.
    xmlChar *content = xmlNodeGetContent(node);
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(content));
    xmlFree(content);
    return text;
}

// The element name comes from libxml2 as UTF-8, as text does in nodeText.
void readElement(xmlNodePtr element, TControlNode &into)
{
    into.name = QString::fromUtf8(reinterpret_cast<const char *>(element->name));
    QString text;
    // Text and CDATA pieces are concatenated; comments and processing instructions are skipped.
    for (xmlNodePtr c = element->children; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE)
            readElement(c, into.addChild(QString()));
        else if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)
            text += nodeText(c);
    }
    // Whitespace between child elements (indentation) is dropped, but a leaf keeps its text even
    // when that text is blank, e.g. "<C>  </C>" keeps two spaces.
    if (into.children.empty() || !text.trimmed().isEmpty())
        into.text = text;
}

// Only element names are checked; text outside ISO-8859-1 is left to ControlFileBytes.
bool namesFitLatin1(const TControlNode &node)
{
    for (QChar c : node.name)
        if (c.unicode() > 0xFF)
            return false;
    for (const TControlNode &c : node.children)
        if (!namesFitLatin1(c))
            return false;
    return true;
}

constexpr char kLatin1Declaration[] = "<?xml version='1.0' encoding='iso-8859-1'?>\r\n";
constexpr char kUtf8Declaration[] = "<?xml version='1.0' encoding='UTF-8'?>\r\n";

} // namespace

QString ControlFileText(const TControlNode &root)
{
    // A character reference is no name character: a name outside ISO-8859-1 needs a
    // document encoding that holds it.
    QString out = QString::fromLatin1(namesFitLatin1(root) ? kLatin1Declaration : kUtf8Declaration);
    writeNode(root, 0, out);
    return out;
}

QByteArray ControlFileBytes(const QString &text)
{
    // Matching the exact declaration that ControlFileText writes for UTF-8.
    if (text.startsWith(QLatin1String(kUtf8Declaration)))
        return text.toUtf8();
    // A file saved as UTF-16 keeps its declaration in the text read from it; the parser
    // takes such a declaration only with UTF-16 bytes.
    static const QRegularExpression utf16(
        QStringLiteral("^<\\?xml[^>]*encoding\\s*=\\s*[\"']UTF-16[\"']"),
        QRegularExpression::CaseInsensitiveOption);
    // The bytes are a little-endian mark followed by the text's UTF-16 code units as they sit in
    // memory, two bytes each.
    if (utf16.match(text).hasMatch())
        return QByteArray("\xFF\xFE")
               + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return Latin1Bytes(text);
}

TControlNode ParseControlFile(const QByteArray &bytes)
{
    xmlx::Document doc;
    if (!doc.loadBytes(bytes) || !xmlDocGetRootElement(doc.raw())) {
        const xmlx::ParseError &e = doc.parseError();
        throw EGeneratorError(QStringLiteral("%1 Line %2 Column %3")
                                  .arg(e.reason.trimmed().isEmpty() ? QStringLiteral("no document element")
                                                                    : e.reason.trimmed())
                                  .arg(e.line)
                                  .arg(e.linepos));
    }
    TControlNode root;
    // The element is read from the root down while doc still owns the libxml2 tree; afterwards
    // root holds only Qt copies.
    readElement(xmlDocGetRootElement(doc.raw()), root);
    return root;
}

void SaveControlFile(const QString &path, const TControlNode &root)
{
    // Any failing step, whether open, write or commit, throws, and an uncommitted QSaveFile is
    // discarded, so the target file stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(ControlFileBytes(ControlFileText(root))) < 0
        || !file.commit())
        throw EGeneratorError(QStringLiteral("Cannot write the file %1: %2")
                                  .arg(path, file.errorString()));
}

bool LoadControlFileChecked(const QString &templatePath, tStringHash &map)
{
    const QString path = ControlFileName(templatePath);
    QFile file(path);
    if (!file.exists())
        return false;
    // Only when this fails is the file opened again, just to find a reason for the error.
    if (LoadControlFile(templatePath, map))
        return true;
    // The reason starts as the QFile's error text and stays that way if the file cannot be opened.
    QString reason = file.errorString();
    if (file.open(QIODevice::ReadOnly)) {
        try {
            // If the bytes parse cleanly, the file is XML that LoadControlFile still rejected,
            // hence "not a control file"; otherwise the parser's own message is used.
            ParseControlFile(file.readAll());
            reason = QStringLiteral("not a control file");
        } catch (const EGeneratorError &e) {
            reason = e.message();
        }
    }
    throw EGeneratorError(QStringLiteral("The control file ") + path
                          + QStringLiteral(" cant be loaded\n\r") + reason);
}
