#pragma once
// The layout of a document loaded for editing: the whitespace-only text the load drops
// (it is no node of the document), kept by where it stood, so that the document's XML text
// shows it again, and the line ends of the file. Serialising puts the blanks back around the
// nodes they stood by, and only between two nodes that are not text, so that the text the
// document holds never changes.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <libxml/tree.h>

namespace xmlx::detail {

struct Layout {
    // Blanks after a node, and blanks before an element's first child, by index in texts.
    std::unordered_map<const xmlNode *, uint32_t> after;
    std::unordered_map<const xmlNode *, uint32_t> first;
    std::vector<std::string> texts;
    std::unordered_map<std::string, uint32_t> index;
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
    std::vector<xmlNodePtr> m_inserted;
};

}  // namespace xmlx::detail
