#pragma once
// The layout of a document loaded for editing: the whitespace-only text the load drops
// (it is no node of the document), kept by where it stood, so that the document's XML text
// shows it again, and the line ends of the file. Serialising puts the blanks back around the
// nodes they stood by, and only between two nodes that are not text, so that the text the
// document holds never changes.
#include <QByteArray>

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include <libxml/tree.h>

namespace xmlx::detail {

struct Layout {
    // Blanks after a node, and blanks before an element's first child, by index in texts.
    // The indices live in the node itself, in its application field (nothing else of ours
    // or of the libraries uses it in these documents): the low half the blank after it, the
    // high half the blank before its first child, each as index + 1. A table beside the
    // tree would be hit all over while a large document parses; the node is in the cache
    // anyway. Copies start with the field cleared, so a node never carries another
    // document's indices.
    static constexpr uint32_t kNone = UINT32_MAX;
    static uint32_t after(const xmlNode *node) { return half(node, 0); }
    static uint32_t first(const xmlNode *node) { return half(node, 32); }
    static void setAfter(xmlNode *node, uint32_t id) { setHalf(node, 0, id); }
    static void setFirst(xmlNode *node, uint32_t id) { setHalf(node, 32, id); }
    // Whether any blank was recorded.
    bool empty() const { return texts.empty(); }
    std::vector<std::string> texts;
    std::unordered_map<std::string, uint32_t> index;
    // The text interned last: most blanks repeat the one before.
    uint32_t lastInterned = UINT32_MAX;
    // The file's line break ("\r\n" or "\n") and whether it ended with one.
    bool crlf = true;
    bool finalBreak = true;

    uint32_t intern(const char *text);
    // Records a blank text node about to be dropped.
    void record(const xmlNode *blank);
    // Records blank text that stood after prev in parent (before its first child when prev
    // is null).
    void record(xmlNode *parent, xmlNode *prev, const char *text);
    // Carries the blanks of the subtree src (of from) over to its copy dst.
    void copyFrom(const Layout &from, const xmlNode *src, xmlNode *dst);
    // The line ends of the input: its first line break and its end.
    void noteLineEnds(QByteArrayView head, QByteArrayView tail);

private:
    static_assert(sizeof(void *) >= sizeof(uint64_t), "two indices fit a node's pointer field");
    static uint32_t half(const xmlNode *node, int shift)
    {
        const auto bits = uint64_t(reinterpret_cast<uintptr_t>(node->_private));
        return uint32_t(bits >> shift) - 1;  // 0 (none) wraps to kNone
    }
    static void setHalf(xmlNode *node, int shift, uint32_t id)
    {
        auto bits = uint64_t(reinterpret_cast<uintptr_t>(node->_private));
        bits &= ~(uint64_t(UINT32_MAX) << shift);
        bits |= uint64_t(id + 1) << shift;
        node->_private = reinterpret_cast<void *>(uintptr_t(bits));
    }
};

// Writes a serialisation (each top-level node followed by CR LF) into out as it comes, in
// the file's line ends: every line break as the file's, the final one only when the file
// had it. Without a layout it copies.
class LineEndWriter {
public:
    LineEndWriter(const Layout *layout, QByteArray &out) : m_layout(layout), m_out(out) {}
    void write(const char *data, size_t size);
    // The text so far, for text another writer has converted already to be joined on
    // with nothing pending.
    QByteArray &converted() { return m_out; }
    // The end of the text: the final line break as the file had it.
    void finish();

private:
    const Layout *m_layout;
    QByteArray &m_out;
    bool m_pendingCr = false;  // a CR that ended the last piece: its LF may come next
};

// Puts a layout's blanks into the subtree below root for as long as it lives.
class LayoutRestorer {
public:
    LayoutRestorer(const Layout *layout, xmlNodePtr root);
    ~LayoutRestorer();
    LayoutRestorer(const LayoutRestorer &) = delete;
    LayoutRestorer &operator=(const LayoutRestorer &) = delete;

private:
    void insertAfter(xmlNodePtr parent, xmlNodePtr prev, uint32_t text);
    const Layout *m_layout;
    // The blank text nodes linked in, in order (a deque: they never move); they are no
    // allocations of libxml2's and are unlinked, never freed, when the restorer goes.
    std::deque<xmlNode> m_blanks;
};

}  // namespace xmlx::detail
