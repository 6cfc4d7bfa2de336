/*
 * Writes a node and its subtree as indented text without recursion: Format takes the sibling count
 * a text node needs, and a Writer keeps its own stack of open nodes, writing each start tag when
 * the element is reached and its end tag once its last child has gone out. Namespace declarations
 * and attributes go inside the start tag; comments, processing instructions and declarations are
 * serialized through nodes wrapped on the document's shared data.
 */
#include "xmleditor/formatxml.h"

#include "xml/document.h"
#include "xml/escape.h"

#include <vector>

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

// A null libxml2 string gives an empty QString, so a missing content or href writes as nothing.
QString str(const xmlChar *s)
{
    return s ? QString::fromUtf8(reinterpret_cast<const char *>(s)) : QString();
}

QString contentOf(xmlNodePtr node)
{
    // xmlNodeGetContent returns a copy the caller must free, so it is converted first and freed
    // after.
    xmlChar *content = xmlNodeGetContent(node);
    const QString out = str(content);
    xmlFree(content);
    return out;
}

// Character data as markup. A CR is written as a reference, so that it is not read back as
// a line break.
QString escapeText(QStringView text)
{
    return xmlx::escaped(text, u"&<>").replace(QLatin1Char('\r'), QLatin1String("&#13;"));
}

// An attribute value between double quotes; tabs and line breaks as references, since a
// parser turns them into blanks otherwise.
QString escapeAttribute(QStringView text)
{
    // The references are added after escaping, so the ampersands they bring in are not escaped a
    // second time.
    return xmlx::escaped(text, u"&<\"")
        .replace(QLatin1Char('\t'), QLatin1String("&#9;"))
        .replace(QLatin1Char('\n'), QLatin1String("&#10;"))
        .replace(QLatin1Char('\r'), QLatin1String("&#13;"));
}

QString attributeText(const QString &name, const QString &value)
{
    return QLatin1Char(' ') + name + QStringLiteral("=\"") + escapeAttribute(value)
           + QLatin1Char('"');
}

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

int childCount(xmlNodePtr parent)
{
    // A null parent, as a detached text node has, counts as no children.
    int count = 0;
    for (xmlNodePtr c = parent ? parent->children : nullptr; c; c = c->next)
        ++count;
    return count;
}

class Writer {
public:
    Writer(const TXMLFormatter &formatter, std::shared_ptr<xmlx::detail::DocData> doc)
        : m_formatter(formatter), m_doc(std::move(doc))
    {
    }

    // Formats the node and its subtree without recursion, so any depth fits the stack.
    QString run(xmlNodePtr node, int level, int siblings)
    {
        write(node, level, siblings);
        while (!m_open.empty()) {
            // top.next is advanced before write, because write may push a new entry and reallocate
            // m_open, leaving top dangling.
            Open &top = m_open.back();
            if (xmlNodePtr child = top.next) {
                top.next = child->next;
                write(child, top.childLevel, top.children);
                continue;
            }
            // Copied before pop_back, which ends the entry top refers to.
            const Open done = top;
            m_open.pop_back();
            // A document or fragment has no end tag; an inlined element closes on the line of its
            // text, any other element on a new line at its own level.
            if (done.element) {
                if (!done.inlined)
                    m_out += indent(done.level);
                m_out += QStringLiteral("</") + xmlx::domNodeName(done.element)
                         + QLatin1Char('>') + kLineBreak;
            }
        }
        return m_out;
    }

private:
    // A node whose children are being written.
    struct Open {
        xmlNodePtr element;  // null for a document or fragment
        xmlNodePtr next;     // the next child to write
        int level;
        int childLevel;
        int children;
        bool inlined;
    };

    QString indent(int level) const { return m_formatter.indent().repeated(qMax(level, 0)); }

    QString xmlOf(xmlNodePtr node) const { return xmlx::Node::wrap(m_doc, node).xml(); }

    // With CleanText off the text is kept as read; otherwise with a tab indent,
    // "\r\n\t\tHello\tworld\r\n" becomes " \t\tHello\tworld ", then "   Hello world ", and
    // trimming every character up to the blank gives "Hello world".
    QString cleaned(QString text) const
    {
        if (!m_formatter.cleanText())
            return text;
        text.replace(QLatin1String("\r\n"), QLatin1String(" "));
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (!m_formatter.indent().isEmpty())
            text.replace(m_formatter.indent(), QLatin1String(" "));
        qsizetype from = 0, to = text.size();
        while (from < to && text.at(from).unicode() <= ' ')
            ++from;
        while (to > from && text.at(to - 1).unicode() <= ' ')
            --to;
        return text.mid(from, to - from);
    }

    void write(xmlNodePtr node, int level, int siblings)
    {
        switch (node->type) {
        case XML_ELEMENT_NODE: element(node, level); return;
        case XML_ATTRIBUTE_NODE:
            m_out += attributeText(xmlx::domNodeName(node), contentOf(node));
            return;
        case XML_NAMESPACE_DECL: {
            const auto ns = reinterpret_cast<xmlNsPtr>(node);
            m_out += attributeText(xmlx::domNodeName(node), str(ns->href));
            return;
        }
        case XML_TEXT_NODE:
            // A text node sharing its parent with other nodes gets its own indented line; a lone
            // child (siblings 1) or a detached node (0) follows the start tag inline.
            if (siblings > 1)
                m_out += indent(level);
            m_out += escapeText(cleaned(contentOf(node)));
            if (siblings > 1)
                m_out += kLineBreak;
            return;
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE: {
            const QString text = xmlOf(node);
            // A comment or CDATA section of several lines starts without indent; a one-line one is
            // indented like an element.
            if (!hasLineBreak(text))
                m_out += indent(level);
            m_out += text + kLineBreak;
            return;
        }
        case XML_ENTITY_NODE:
        case XML_ENTITY_DECL: return;
        case XML_DOCUMENT_NODE:
        case XML_HTML_DOCUMENT_NODE:
        case XML_DOCUMENT_FRAG_NODE:
            // A document or fragment writes nothing itself, and its children go out at level 0
            // whatever level was asked for.
            m_open.push_back({nullptr, node->children, level, 0, childCount(node), false});
            return;
        case XML_ENTITY_REF_NODE:
        case XML_PI_NODE:
        case XML_DOCUMENT_TYPE_NODE:
        case XML_DTD_NODE:
        case XML_NOTATION_NODE: m_out += indent(level) + xmlOf(node) + kLineBreak; return;
        default: return;  // parser bookkeeping nodes (XInclude markers, declarations)
        }
    }

    void element(xmlNodePtr node, int level)
    {
        const int children = childCount(node);
        // One text child keeps the element on one line, as in <a>x</a>.
        const bool inlined = children == 1 && node->children->type == XML_TEXT_NODE;
        m_out += indent(level) + QLatin1Char('<') + xmlx::domNodeName(node);
        // Written at level 0 with no siblings, since they stay inside the start tag; the xmlNs
        // cast lets write's switch reach XML_NAMESPACE_DECL through the type field libxml2 places
        // where xmlNode has it.
        for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next)
            write(reinterpret_cast<xmlNodePtr>(ns), 0, 0);
        for (xmlAttrPtr a = node->properties; a; a = a->next)
            write(reinterpret_cast<xmlNodePtr>(a), 0, 0);
        // No children: a self-closing tag and no stack entry, so run writes no end tag.
        if (children == 0) {
            m_out += QStringLiteral("/>") + kLineBreak;
            return;
        }
        m_out += QLatin1Char('>');
        if (!inlined)
            m_out += kLineBreak;
        m_open.push_back({node, node->children, level, level + 1, children, inlined});
    }

    const TXMLFormatter &m_formatter;
    std::shared_ptr<xmlx::detail::DocData> m_doc;
    std::vector<Open> m_open;
    QString m_out;
};

}  // namespace

QString TXMLFormatter::Format(const xmlx::Node &node, int level) const
{
    if (node.isNull())
        return {};
    xmlNodePtr raw = node.raw();
    // Only a text node reads its sibling count; every other case of write ignores it, so 0 is
    // passed.
    const int siblings = raw->type == XML_TEXT_NODE ? childCount(raw->parent) : 0;
    return Writer(*this, node.ownerDocument().data()).run(raw, level, siblings);
}
