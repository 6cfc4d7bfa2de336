#include "xml/layout_p.h"

namespace xmlx::detail {

uint32_t Layout::intern(const char *text)
{
    const std::string key(text ? text : "");
    const auto found = index.find(key);
    if (found != index.end())
        return found->second;
    const auto id = uint32_t(texts.size());
    texts.push_back(key);
    index.emplace(key, id);
    return id;
}

void Layout::record(const xmlNode *blank)
{
    const uint32_t id = intern(reinterpret_cast<const char *>(blank->content));
    if (blank->prev)
        after[blank->prev] = id;
    else if (blank->parent)
        first[blank->parent] = id;
}

void Layout::copyFrom(const Layout &from, const xmlNode *src, const xmlNode *dst)
{
    if (from.after.empty() && from.first.empty())
        return;
    struct Pair {
        const xmlNode *s;
        const xmlNode *d;
    };
    std::vector<Pair> pending{{src, dst}};
    while (!pending.empty()) {
        const Pair p = pending.back();
        pending.pop_back();
        if (p.s->type != XML_ELEMENT_NODE)
            continue;
        if (const auto f = from.first.find(p.s); f != from.first.end())
            first[p.d] = intern(from.texts[f->second].c_str());
        const xmlNode *s = p.s->children;
        const xmlNode *d = p.d->children;
        for (; s && d; s = s->next, d = d->next) {
            if (const auto a = from.after.find(s); a != from.after.end())
                after[d] = intern(from.texts[a->second].c_str());
            if (s->type == XML_ELEMENT_NODE && s->children)
                pending.push_back({s, d});
        }
    }
}

void Layout::noteLineEnds(QByteArrayView head, QByteArrayView tail)
{
    const qsizetype lf = head.indexOf('\n');
    crlf = lf < 0 || (lf > 0 && head.at(lf - 1) == '\r');
    finalBreak = !tail.isEmpty() && (tail.back() == '\n' || tail.back() == '\r');
}

namespace {

template <typename Text, typename Char>
Text convertLineEnds(const Text &text, bool crlf, bool finalBreak, Char cr, Char lf)
{
    Text out;
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto c = text.at(i);
        if (c == cr && i + 1 < text.size() && text.at(i + 1) == lf) {
            // A separator between top-level nodes (the only CR serialising writes).
            if (crlf)
                out.append(cr);
            out.append(lf);
            ++i;
        } else if (c == lf && crlf) {
            out.append(cr);
            out.append(lf);
        } else {
            out.append(c);
        }
    }
    if (!finalBreak) {
        if (out.endsWith(lf))
            out.chop(1);
        if (out.endsWith(cr))
            out.chop(1);
    }
    return out;
}

}  // namespace

QString Layout::applyLineEnds(const QString &text) const
{
    return convertLineEnds(text, crlf, finalBreak, QChar(u'\r'), QChar(u'\n'));
}

QByteArray Layout::applyLineEnds(const QByteArray &bytes) const
{
    return convertLineEnds(bytes, crlf, finalBreak, '\r', '\n');
}

LayoutRestorer::LayoutRestorer(const Layout *layout, xmlNodePtr root) : m_layout(layout)
{
    if (!layout || !root || (layout->after.empty() && layout->first.empty()))
        return;
    const auto isText = [](const xmlNode *n) { return n && n->type == XML_TEXT_NODE; };
    std::vector<xmlNodePtr> pending;
    if (root->type == XML_ELEMENT_NODE) {
        pending.push_back(root);
    } else if (root->type == XML_DOCUMENT_NODE) {
        for (xmlNodePtr c = root->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE)
                pending.push_back(c);
    }
    while (!pending.empty()) {
        xmlNodePtr element = pending.back();
        pending.pop_back();
        if (!element->children)
            continue;
        if (const auto f = layout->first.find(element);
            f != layout->first.end() && !isText(element->children))
            insertAfter(element, nullptr, f->second);
        for (xmlNodePtr c = element->children; c; c = c->next) {
            if (!m_inserted.empty() && c == m_inserted.back())
                continue;
            if (c->type == XML_ELEMENT_NODE && c->children)
                pending.push_back(c);
            if (isText(c) || isText(c->next))
                continue;
            if (const auto a = layout->after.find(c); a != layout->after.end()) {
                insertAfter(element, c, a->second);
                c = c->next;
            }
        }
    }
}

void LayoutRestorer::insertAfter(xmlNodePtr parent, xmlNodePtr prev, uint32_t text)
{
    xmlNodePtr blank =
        xmlNewDocText(parent->doc, BAD_CAST m_layout->texts[text].c_str());
    if (!blank)
        return;
    // Linked by hand: libxml2's own adders would merge it with text around it.
    blank->parent = parent;
    blank->prev = prev;
    blank->next = prev ? prev->next : parent->children;
    if (blank->next)
        blank->next->prev = blank;
    else
        parent->last = blank;
    if (prev)
        prev->next = blank;
    else
        parent->children = blank;
    m_inserted.push_back(blank);
}

LayoutRestorer::~LayoutRestorer()
{
    for (auto it = m_inserted.rbegin(); it != m_inserted.rend(); ++it) {
        xmlNodePtr blank = *it;
        if (blank->prev)
            blank->prev->next = blank->next;
        else if (blank->parent)
            blank->parent->children = blank->next;
        if (blank->next)
            blank->next->prev = blank->prev;
        else if (blank->parent)
            blank->parent->last = blank->prev;
        blank->parent = blank->prev = blank->next = nullptr;
        xmlFreeNode(blank);
    }
}

}  // namespace xmlx::detail
