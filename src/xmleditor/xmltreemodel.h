#pragma once
// The XML editor's element tree as a model read from the document on demand: a top node
// "XML Document" and below it the document element and every element under it, in document
// order, each labelled with its qualified name. Only elements are shown; nothing below a
// text, comment, processing instruction or entity reference is visited.
//
// Nodes are numbered in pre-order: the absolute index of "XML Document" is 0, and absolute
// index i >= 1 is element i - 1 of the element list the same walk yields, so the two always
// agree. The model keeps a few numbers per element, not an object: it reads names from the
// document when asked. It shows the document as it was at the last load: load again after
// an edit that adds, removes or moves elements.
#include "xml/document.h"

#include <QAbstractItemModel>

#include <barrier>
#include <cstdint>
#include <memory>
#include <vector>

class TXMLTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // Image list positions, for the view to map to pictures.
    enum Role {
        ImageIndexRole = Qt::UserRole + 1,  // absent where no image is set
        SelectedImageIndexRole,
    };
    static constexpr int kDocumentImage = 4;
    static constexpr int kRootElementImage = 0;
    static constexpr int kRootElementSelectedImage = 1;

    // The numbering of a document's elements. Building it reads the document only, so it
    // may run on any thread while nothing else uses that document.
    struct Outline {
        std::vector<xmlNodePtr> elements;  // absolute index i at i - 1
        // Per absolute index: the parent's absolute index (-1 for the top) and the row in it.
        std::vector<int32_t> parent;
        std::vector<int32_t> row;
        // The children of absolute index a are children[firstChild[a] .. firstChild[a+1]).
        std::vector<int32_t> firstChild;
        std::vector<int32_t> children;
    };
    static Outline outline(const xmlx::Document &document);
    // The same outline built while the document's text is written, a run of the document
    // element's children on each writing thread (runs() goes to xmlUtf8); join() gives it,
    // built whole when no run came.
    class OutlineInRuns {
    public:
        explicit OutlineInRuns(const xmlx::Document &document);
        const xmlx::Document::ChildRuns *runs() const { return &m_runs; }
        Outline join();

    private:
        // A run's elements numbered by itself from 1, the document element as 0.
        struct Piece {
            Outline outline;
            size_t rootChildren = 0;
            size_t base = 0, rowBase = 0, childBase = 0;  // where its numbers start
        };
        // Once every run is walked: where each run's numbers go, and room for them all.
        struct LayOut {
            OutlineInRuns *self;
            void operator()() noexcept;
        };
        void visit(size_t run, xmlNodePtr first, xmlNodePtr end);
        xmlx::Document m_document;
        xmlx::Document::ChildRuns m_runs;
        std::vector<Piece> m_pieces;
        std::unique_ptr<std::barrier<LayOut>> m_walked;
        Outline m_outline;
    };

    explicit TXMLTreeModel(QObject *parent = nullptr);

    // Rebuilds the tree from the document (an empty document gives "XML Document" alone).
    void load(const xmlx::Document &document);
    // The same with the document's outline built beforehand.
    void load(const xmlx::Document &document, Outline outline);
    // Leaves no node at all.
    void clear();

    // Elements below "XML Document".
    int elementCount() const { return int(m_elements.size()); }
    // Element i of the element list (i = absolute index - 1); null when out of range.
    xmlx::Node element(int i) const;
    int absoluteIndex(const QModelIndex &index) const;
    // The node of an absolute index; invalid when out of range.
    QModelIndex indexOfAbsolute(int absolute) const;
    // The number of child elements of the node of an absolute index (in range).
    int childCountOf(int absolute) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    // Adds the elements among first..end (end excluded) below the tree node, and the
    // elements under them, in order.
    static void AddElementChildren(Outline &outline, int treeNode, xmlNodePtr first,
                                   xmlNodePtr end = nullptr);
    static void indexChildren(Outline &outline);

    xmlx::Document m_document;
    xmlx::Node m_top;  // the document node as loaded: keeps the walked nodes alive
    bool m_loaded = false;
    Outline m_outline;
    // Short names for the outline's parts.
    std::vector<xmlNodePtr> &m_elements = m_outline.elements;
    std::vector<int32_t> &m_parent = m_outline.parent;
    std::vector<int32_t> &m_row = m_outline.row;
    std::vector<int32_t> &m_firstChild = m_outline.firstChild;
    std::vector<int32_t> &m_children = m_outline.children;
};
