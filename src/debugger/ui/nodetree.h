#pragma once
// TNodeTree: a two-column tree of XML nodes (a caption and a value of at most 511
// characters) as the workspace's Watch, XPath, All variables, Context and Messages pages
// show them, and the routines that fill it from node snapshots.
#include "common/debugrecords.h"

#include <QTreeWidget>

// The longest value a tree node keeps.
inline constexpr int MaxNodeValueLength = 511;

// "<name>" for an element, "@name" for an attribute, "&name" for an entity reference,
// "<!name!>" for an entity or document type, "<?name?>" for a processing instruction,
// the DOM name ("#text", "#comment", ...) for any other node.
QString NodeCaption(const TXmlNodeSnapshot &node);
// The text without TAB, LF and CR, cut to 511 characters.
QString NodeValueText(const QString &text);
// A node's value: its serialisation so cut, serialised only as far as that needs.
QString NodeValue(const TXmlNodeSnapshot &node);

class TNodeTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit TNodeTree(QWidget *parent = nullptr);

    static void SetNodeValue(QTreeWidgetItem *node, const QString &text);
    static QString NodeValue(const QTreeWidgetItem *node) { return node->text(1); }
    // The list's nodes under parent in document order, each with its attributes (first)
    // and child nodes, and its serialisation as value.
    static void AddNodeListToTree(QTreeWidgetItem *parent, const QList<TXmlNodeSnapshot> &nodes);
    // Deletes the node's children and clears its value.
    static void FreeNodeValues(QTreeWidgetItem *node);
    // The source's children copied, recursively, as the first children of destination.
    static QTreeWidgetItem *CopySubtree(QTreeWidgetItem *destination,
                                        const QTreeWidgetItem *source);
    // The last top-level node captioned prefix + name (case-sensitive); when there is
    // none and add is set, a new top-level node with that caption, else nullptr.
    QTreeWidgetItem *FindTopNode(const QString &name, bool add, const QString &prefix);
    QTreeWidgetItem *AddTopNode(const QString &caption);
    // Removes every node.
    void Empty();
    // Only the top-level nodes are the user's to edit (Watch and XPath).
    void setTopLevelEditable(bool editable) { m_editable = editable; }
    bool topLevelEditable() const { return m_editable; }
    // Starts editing the node's caption, when it may be edited.
    bool EditNode(QTreeWidgetItem *node);
    // The node being edited, or nullptr.
    QTreeWidgetItem *editedNode() const { return m_edited; }

signals:
    // A top-level node's caption was edited to text.
    void nodeEdited(QTreeWidgetItem *node, const QString &text);

protected:
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                 const QModelIndex &index) const override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_editable = false;
    QTreeWidgetItem *m_edited = nullptr;
};
