#pragma once
// XML documents: loading with the system's parse rules, saving, factories and selections.
//
// Parse rules every load follows:
// - no network access; line numbers stay right past 65535;
// - namespace errors (an undeclared prefix) fail the load;
// - validation runs only when the document has a DOCTYPE and validateOnParse is on; a validity
//   error fails the load;
// - unless preserveWhiteSpace is on, whitespace-only text nodes are dropped (kept under
//   xml:space="preserve");
// - a declaration "<?xml ...?>" becomes the document's first child, a processing instruction
//   "xml" whose pseudo-attributes read as attributes; saving writes it back from that node;
// - entity references stay nodes; an entity-expansion bomb is refused; documents nested more
//   than 256 levels or with very large text nodes are parsed without those limits only when
//   they have no DOCTYPE (so no entities can expand);
// - a namespace name that is not a valid URI is accepted (the parser only warns about it);
// - loads for transformation (xsltDataModel) parse as the XSLT processor sees documents:
//   entities substituted, CDATA sections merged into the text around them, the DTD (internal
//   subset and local external file) read for attribute defaults, ID attributes and external
//   parsed entities. Loads for editing keep CDATA sections and entity references as nodes.
//
// A Document is a handle: copies share one document, which lives while a handle or a node
// of it does. Edits check names, the place of a node (one document element, no text at the
// top, the declaration first) and data that would not serialise well-formed, and throw
// DomError. One document must not be used by two threads at the same time; reading it from
// another thread while its owner waits is fine.
#include "xml/node.h"
#include "xml/parseerror.h"

#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

#include <libxml/tree.h>

namespace xmlx {

// Parse settings of one load.
struct ParseSettings {
    bool validateOnParse = true;
    bool resolveExternals = true;
    bool preserveWhiteSpace = false;
    // Keep whitespace-only text inside xsl:text (style sheets).
    bool keepXslText = false;
    // Parse into XSLT's data model (see above); implies reading local external DTDs.
    bool xsltDataModel = false;
    // Keep the dropped whitespace and the file's line ends as the document's layout: its
    // XML text and saved file show them again (the editor's loads). Copies and imports of
    // its nodes carry their part of it.
    bool keepLayout = false;
};

class Document {
public:
    // A new, empty document.
    Document();
    // Takes ownership of a libxml2 document (e.g. a transformation result).
    static Document adopt(xmlDocPtr doc);

    // Loading is always synchronous; kept for callers that set it.
    bool async() const { return false; }
    void setAsync(bool) {}
    bool validateOnParse() const;
    void setValidateOnParse(bool on);
    bool resolveExternals() const;
    void setResolveExternals(bool on);
    bool preserveWhiteSpace() const;
    void setPreserveWhiteSpace(bool on);
    ParseSettings parseSettings() const;
    void setParseSettings(const ParseSettings &settings);

    // Replace the content with a parsed file / text. On failure the document is empty and
    // parseError() tells why.
    bool load(const QString &path);
    // The text is Unicode: a declared encoding is ignored. baseUrl, when given, is where
    // the text's relative references (its DTD, external entities) resolve and becomes url().
    bool loadXML(const QString &text, const QString &baseUrl = {});
    // The same from the text in UTF-8, without a copy in UTF-16 beside it.
    bool loadXMLUtf8(QByteArrayView utf8, const QString &baseUrl = {});
    // Raw bytes, decoded by their BOM or declared encoding; url names them in errors and is
    // the base for relative references.
    bool loadBytes(QByteArrayView bytes, const QString &url = {});
    int readyState() const { return 4; }
    const ParseError &parseError() const;

    // The document's location (base for xsl:import / xsl:include / document()).
    QString url() const;
    void setUrl(const QString &url);

    Node documentElement() const;
    void setDocumentElement(const Node &element);
    // Writes the document in the encoding its declaration names (UTF-8 without one);
    // characters the encoding cannot hold become character references. Throws DomError.
    void save(const QString &path) const;
    // The same, stopping once *cancelled is set: the file is then left as it was (it is
    // replaced only once the whole text is written).
    void save(const QString &path, const std::atomic<bool> *cancelled) const;
    // Serialisation as text: each top-level node followed by CR LF.
    QString xml() const;
    // Read-only work over the document element's children that may share the threads which
    // write them: when several threads write an element, start gets it and the number of
    // runs its children are cut into, then each run's thread, one per run and all at once
    // (so visit may wait for the others), calls visit with the run's number and its
    // children first..end (end excluded) before writing them; nothing else touches their
    // subtrees meanwhile. Neither is called when one thread writes the text.
    struct ChildRuns {
        std::function<void(xmlNodePtr element, size_t runs)> start;
        std::function<void(size_t run, xmlNodePtr first, xmlNodePtr end)> visit;
    };
    // The same text in UTF-8, made without a detour through UTF-16; sizeHint reserves room.
    QByteArray xmlUtf8(qsizetype sizeHint = 0, const ChildRuns *alongside = nullptr) const;

    // "SelectionNamespaces": "xmlns:a='uri' xmlns:b='uri2'", prefixes for selections.
    void setProperty(const QString &name, const QString &value);
    QString getProperty(const QString &name) const;

    Node createElement(const QString &tagName);
    // Elements and attributes in a namespace (prefix taken from the qualified name); other
    // node types ignore the namespace URI.
    Node createNode(int type, const QString &name, const QString &namespaceURI);
    Node createAttribute(const QString &name);
    Node createTextNode(const QString &data);
    Node createComment(const QString &data);
    Node createCDATASection(const QString &data);
    Node createProcessingInstruction(const QString &target, const QString &data);
    Node createEntityReference(const QString &name);

    // The document node (type 9) and its tree.
    Node node() const;
    NodeList childNodes() const { return node().childNodes(); }
    Node firstChild() const { return node().firstChild(); }
    Node lastChild() const { return node().lastChild(); }
    Node appendChild(const Node &child) { return node().appendChild(child); }
    Node insertBefore(const Node &child, const Node &ref) { return node().insertBefore(child, ref); }
    Node removeChild(const Node &child) { return node().removeChild(child); }
    Node replaceChild(const Node &n, const Node &old) { return node().replaceChild(n, old); }
    NodeList selectNodes(const QString &expression) const { return node().selectNodes(expression); }
    Node selectSingleNode(const QString &expression) const
    {
        return node().selectSingleNode(expression);
    }
    // Imports a node of another document (deep copy owned by this document, not yet linked).
    Node importNode(const Node &node, bool deep);

    // Moves the document element of another document, which loses it, into this document
    // without copying it (names and layout carried over, namespaces settled for it to stand
    // at the top): the new node is not yet linked. The work is in the element's size; no
    // other thread may use either document meanwhile, though this one may be read.
    Node adoptDocumentElement(Document &from);
    // Puts an element adoptDocumentElement gave in the document element's place at once,
    // without going over it again; returns the element it replaced (parentless, kept until
    // discarded or the document goes), null when there was none.
    Node putDocumentElement(const Node &adopted);
    // Frees a parentless node of this document (removed or never inserted) and its subtree
    // now, instead of with the document: no handle to any of its nodes may be used after.
    void discard(const Node &detached);
    // A deep copy of the whole document (settings and selection namespaces included).
    Document clone() const;

    // The libxml2 document. It stays owned by this Document.
    xmlDocPtr raw() const;
    // Hands the libxml2 document over to the caller when no other handle, node or
    // loose node shares it; this Document is then empty. Null (and nothing changed)
    // otherwise.
    xmlDocPtr release();
    const std::shared_ptr<detail::DocData> &data() const { return m_data; }

private:
    explicit Document(std::shared_ptr<detail::DocData> data) : m_data(std::move(data)) {}
    friend class Node;
    std::shared_ptr<detail::DocData> m_data;
};


// Drops whitespace-only text nodes below node, except under xml:space="preserve" and, when
// keepXslText, inside xsl:text. This is the system's whitespace rule for every document it
// loads without preserveWhiteSpace, transformation inputs and style sheets included.
void stripWhitespace(xmlNodePtr node, bool keepXslText);
namespace detail {
struct Layout;
// The same, recording what it drops in the layout (when given).
void stripWhitespace(xmlNodePtr node, bool keepXslText, Layout *layout);
}

}  // namespace xmlx
