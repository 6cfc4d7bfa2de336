/*
 * Records the whitespace a load drops and gives it back when the document is written. Layout
 * interns each blank once and stores its index in the node it followed, or in the parent whose
 * first child it preceded; copyFrom carries those indices over to a copied subtree. While
 * serialising, a LayoutRestorer links temporary blank nodes into the tree and unlinks them when it
 * goes. The output passes through a LineEndWriter, whose write calls end with finish, so that line
 * breaks match the file's.
 */
#include "xml/layout_p.h"

#include <libxml/parserInternals.h>

#include <cstring>

namespace xmlx::detail {

uint32_t Layout::intern(const char *text)
{
    if (!text)
        text = "";
    // This compares contents, not pointers: a run of equal blanks such as "\n  " returns the same
    // id without hashing.
    if (lastInterned != UINT32_MAX && texts[lastInterned] == text)
        return lastInterned;
    const std::string key(text);
    const auto found = index.find(key);
    if (found != index.end())
        return lastInterned = found->second;
    const auto id = uint32_t(texts.size());
    texts.push_back(key);
    index.emplace(key, id);
    return lastInterned = id;
}

void Layout::record(const xmlNode *blank)
{
    record(blank->parent, blank->prev, reinterpret_cast<const char *>(blank->content));
}

void Layout::record(xmlNode *parent, xmlNode *prev, const char *text)
{
    const uint32_t id = intern(text);
    if (prev)
        setAfter(prev, id);
    else if (parent)
        setFirst(parent, id);
}

void Layout::copyFrom(const Layout &from, const xmlNode *src, xmlNode *dst)
{
    if (from.empty())
        return;
    struct Pair {
        const xmlNode *s;
        xmlNode *d;
    };
    std::vector<Pair> pending{{src, dst}};
    while (!pending.empty()) {
        const Pair p = pending.back();
        pending.pop_back();
        if (p.s->type != XML_ELEMENT_NODE)
            continue;
        // Ids are interned again, since this layout numbers its texts differently from from.
        if (const uint32_t f = first(p.s); f != kNone)
            setFirst(p.d, intern(from.texts[f].c_str()));
        const xmlNode *s = p.s->children;
        xmlNode *d = p.d->children;
        // The two child lists are walked in step and the walk stops at the shorter one, so the
        // copy is expected to have the same shape.
        for (; s && d; s = s->next, d = d->next) {
            if (const uint32_t a = after(s); a != kNone)
                setAfter(d, intern(from.texts[a].c_str()));
            if (s->type == XML_ELEMENT_NODE && s->children)
                pending.push_back({s, d});
        }
    }
}

void Layout::noteLineEnds(QByteArrayView head, QByteArrayView tail)
{
    const qsizetype lf = head.indexOf('\n');
    // With no LF in head, CR LF is kept. "<a>\r\n" gives crlf, "<a>\n" does not, and an LF at
    // offset 0 counts as a bare LF.
    crlf = lf < 0 || (lf > 0 && head.at(lf - 1) == '\r');
    finalBreak = !tail.isEmpty() && (tail.back() == '\n' || tail.back() == '\r');
}

void LineEndWriter::write(const char *data, size_t size)
{
    if (!m_layout) {
        m_out.append(data, qsizetype(size));
        return;
    }
    const char *end = data + size;
    const QByteArrayView lineBreak = m_layout->crlf ? QByteArrayView("\r\n") : QByteArrayView("\n");
    while (data < end) {
        const auto *lf = static_cast<const char *>(std::memchr(data, '\n', size_t(end - data)));
        const char *runEnd = lf ? lf : end;
        // A CR held from the last piece is written unless this piece opens with the LF it belonged
        // to. With pieces "a\r" and "\nb" and LF line ends, the output is "a\nb".
        if (m_pendingCr && (runEnd > data || !lf))
            m_out.append('\r');
        if (runEnd > data)
            m_pendingCr = false;
        // A CR right before the LF belongs to the break; one at the end of the piece waits.
        const char *copyEnd = runEnd;
        if (copyEnd > data && copyEnd[-1] == '\r') {
            --copyEnd;
            m_pendingCr = true;
        }
        m_out.append(data, qsizetype(copyEnd - data));
        if (!lf)
            return;
        m_pendingCr = false;
        m_out.append(lineBreak);
        data = lf + 1;
    }
}

void LineEndWriter::finish()
{
    if (m_pendingCr)
        m_out.append('\r');
    m_pendingCr = false;
    // Without a final break, one trailing LF and then one CR are cut, so the text ends as the file
    // did; with no layout nothing is cut.
    if (m_layout && !m_layout->finalBreak) {
        if (m_out.endsWith('\n'))
            m_out.chop(1);
        if (m_out.endsWith('\r'))
            m_out.chop(1);
    }
}

LayoutRestorer::LayoutRestorer(const Layout *layout, xmlNodePtr root) : m_layout(layout)
{
    if (!layout || !root || layout->empty())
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
        // No blank goes before a first child that is text, so that text's content never gains
        // whitespace.
        if (const uint32_t f = isText(element->children) ? Layout::kNone : Layout::first(element);
            f != Layout::kNone)
            insertAfter(element, nullptr, f);
        for (xmlNodePtr c = element->children; c; c = c->next) {
            // This skips the blank just put in front of the first child.
            if (!m_blanks.empty() && c == &m_blanks.back())
                continue;
            if (c->type == XML_ELEMENT_NODE && c->children)
                pending.push_back(c);
            // Blanks go only between two non-text nodes. Element children are queued before this
            // check so they are still visited.
            if (isText(c) || isText(c->next))
                continue;
            if (const uint32_t a = Layout::after(c); a != Layout::kNone) {
                insertAfter(element, c, a);
                // Steps onto the new blank so that the loop's next step passes over it.
                c = c->next;
            }
        }
    }
}

void LayoutRestorer::insertAfter(xmlNodePtr parent, xmlNodePtr prev, uint32_t text)
{
    // The node is value-initialised, so every field not set below is null or zero, including the
    // application field the layout reads.
    xmlNode &node = m_blanks.emplace_back();
    xmlNodePtr blank = &node;
    blank->type = XML_TEXT_NODE;
    blank->name = xmlStringText;
    blank->doc = parent->doc;
    // Read only by the serialiser, which escapes nothing in a blank.
    blank->content = const_cast<xmlChar *>(BAD_CAST m_layout->texts[text].c_str());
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
}

LayoutRestorer::~LayoutRestorer()
{
    // Unlinking in reverse order of insertion means each blank's neighbours are the ones it was
    // linked between. The nodes belong to the deque and are not freed here.
    for (auto it = m_blanks.rbegin(); it != m_blanks.rend(); ++it) {
        xmlNodePtr blank = &*it;
        if (blank->prev)
            blank->prev->next = blank->next;
        else if (blank->parent)
            blank->parent->children = blank->next;
        if (blank->next)
            blank->next->prev = blank->prev;
        else if (blank->parent)
            blank->parent->last = blank->prev;
    }
}

}  // namespace xmlx::detail
