#pragma once
// The layout of a document loaded for editing: the whitespace-only text the load drops
// (it is no node of the document), kept by where it stood, so that the document's XML text
// shows it again, and the line ends of the file. Serialising puts the blanks back around the
// nodes they stood by, and only between two nodes that are not text, so that the text the
// document holds never changes.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <libxml/tree.h>

namespace xmlx::detail {

// A number per node, in an open-addressing table: a large document records millions of
// blanks, and looking them up is most of the work of writing it out again.
class NodeIds {
public:
    bool empty() const { return m_size == 0; }
    size_t size() const { return m_size; }
    // The node's number; null when it has none.
    const uint32_t *find(const xmlNode *node) const;
    void set(const xmlNode *node, uint32_t id);
    // Room for that many numbers, made before a parse: growing the table during one would
    // have the allocator sort through every blank node freed so far.
    void reserve(size_t count);

private:
    struct Slot {
        const xmlNode *node;
        uint32_t id;
    };
    struct Free {
        void operator()(Slot *table) const { std::free(table); }
    };
    size_t slotOf(const xmlNode *node) const;
    void resize(size_t capacity);
    // Zeroed; freed with std::free.
    std::unique_ptr<Slot[], Free> m_slots;
    size_t m_capacity = 0;
    size_t m_size = 0;
};

struct Layout {
    // Blanks after a node, and blanks before an element's first child, by index in texts.
    NodeIds after;
    NodeIds first;
    std::vector<std::string> texts;
    std::unordered_map<std::string, uint32_t> index;
    // Room for the blanks of an input of that many bytes, as indented documents have them.
    void reserveFor(qint64 inputSize);
    // The text interned last: most blanks repeat the one before.
    uint32_t lastInterned = UINT32_MAX;
    // The file's line break ("\r\n" or "\n") and whether it ended with one.
    bool crlf = true;
    bool finalBreak = true;

    uint32_t intern(const char *text);
    // Records a blank text node about to be dropped.
    void record(const xmlNode *blank);
    // Carries the blanks of the subtree src (of from) over to its copy dst.
    void copyFrom(const Layout &from, const xmlNode *src, const xmlNode *dst);
    // The line ends of the input: its first line break and its end.
    void noteLineEnds(QByteArrayView head, QByteArrayView tail);
    // A serialisation with each top-level node followed by CR LF, in the file's line ends.
    QString applyLineEnds(const QString &text) const;
    QByteArray applyLineEnds(const QByteArray &bytes) const;
};

// Writes serialised text into out as it comes, in the file's line ends (as
// Layout::applyLineEnds does with the whole text); without a layout it copies.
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
