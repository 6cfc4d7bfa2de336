#pragma once
// TCSCXMLParseMS: walks a DOM node and everything below it in document order and reports
// what the XML tree frame shows: each element (level depth + 2), each of its attributes as
// "@" + name (depth + 3) with the value below it (depth + 4), then its children one level
// deeper, and text nodes (depth + 2). Comments, CDATA sections and processing instructions
// are not reported. An entity reference is not reported either: its content is walked at
// the reference's own depth, as if it stood there.
#include <libxml/tree.h>

#include <QString>

#include <cstdint>
#include <functional>

// One reported node; its text is read from the document when asked for.
struct TWalkedNode {
    enum Kind : uint8_t {
        Label,           // a text of its own (the tree's root)
        Element,         // the qualified name as written
        AttributeName,   // "@" + the qualified name; namespace declarations as "@xmlns:p"
        AttributeValue,  // the attribute's value (a declaration's namespace name)
        Text,            // the text node's value
    };
    Kind kind = Label;
    bool declaration = false;  // the attribute is a namespace declaration (node is an xmlNs)
    const void *node = nullptr;

    QString text() const;
};

class TCSCXMLParseMS {
public:
    using TNodeCallback = std::function<void(int level, const TWalkedNode &node)>;
    using TChildCallback = std::function<void(const TWalkedNode &child)>;

    void Init(TNodeCallback callback) { m_callback = std::move(callback); }
    // Walks node and everything below it. Any depth fits: the walk keeps its own stack.
    void Walk(const xmlNode *node, int depth) const;

    // The nodes one level below a reported node, in the order the walk reports them: an
    // element's namespace declarations and attributes (as names), then its content; an
    // attribute name's value. Other nodes have none.
    static void Children(const TWalkedNode &node, const TChildCallback &callback);
    // Whether Children reports anything, without collecting it.
    static bool HasChildren(const TWalkedNode &node);

private:
    TNodeCallback m_callback;
};
