/*
 * Escapes markup characters in text, and offers scoped objects that change a libxml2 tree only
 * while they live. EscapedNamespaces swaps escaped copies into namespace URIs, NamedEncoding names
 * UTF-8 on a document without an encoding, and each destructor restores what was there.
 */
#include "xml/escape.h"
#include "xml/nsescape_p.h"

namespace xmlx {

QString escaped(QStringView text, QStringView special)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (!special.contains(c)) {
            out += c;
            continue;
        }
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace xmlx

namespace xmlx::detail {

EscapedNamespaces::EscapedNamespaces(xmlNodePtr top)
{
    if (!top)
        return;
    // From a document node the walk starts at its element child, the last one when there are
    // several.
    if (top->type == XML_DOCUMENT_NODE) {
        for (xmlNodePtr c = top->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE)
                top = c;
    }
    if (top->type != XML_ELEMENT_NODE)
        return;
    // Depth first over the elements, without recursion.
    xmlNodePtr n = top;
    while (n) {
        for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next)
            escape(ns);
        xmlNodePtr next = nullptr;
        for (xmlNodePtr c = n->children; c && !next; c = c->next)
            if (c->type == XML_ELEMENT_NODE)
                next = c;
        // With no element child, the walk tries the next element sibling and climbs to parents,
        // but never past top, so it ends once top's subtree is done.
        while (!next && n && n != top) {
            for (xmlNodePtr s = n->next; s && !next; s = s->next)
                if (s->type == XML_ELEMENT_NODE)
                    next = s;
            if (!next)
                n = n->parent;
        }
        n = next;
    }
}

void EscapedNamespaces::escape(xmlNsPtr ns)
{
    const xmlChar *href = ns->href;
    // Only &, < and " are escaped, so an href a&b becomes a&amp;b while > and ' stay as they are.
    if (!href || (!xmlStrchr(href, '<') && !xmlStrchr(href, '&') && !xmlStrchr(href, '"')))
        return;
    const QByteArray text =
        escaped(QString::fromUtf8(reinterpret_cast<const char *>(href)), u"&<\"").toUtf8();
    m_changed.emplace_back(ns, href);
    ns->href = xmlStrdup(BAD_CAST text.constData());
}

EscapedNamespaces::~EscapedNamespaces()
{
    for (auto &[ns, href] : m_changed) {
        xmlFree(const_cast<xmlChar *>(ns->href));
        ns->href = href;
    }
}

NamedEncoding::NamedEncoding(xmlDocPtr doc)
{
    if (doc && !doc->encoding) {
        // This is a static literal, which the destructor clears again rather than leave on the
        // document.
        doc->encoding = BAD_CAST "UTF-8";
        m_named = doc;
    }
}

NamedEncoding::~NamedEncoding()
{
    if (m_named)
        m_named->encoding = nullptr;
}

} // namespace xmlx::detail
