#pragma once
// TfraTree: a frame showing an XML document as a tree: "Doc", below it the elements by
// name, their attributes as "@" + name with the value below, and text content. Its popup
// collapses or expands the whole tree and copies a simple XPath of the selected node.
#include "xmleditor/frametreemodel.h"

#include <QWidget>

class QAction;
class QMenu;
class QTreeView;

class TfraTree : public QWidget {
    Q_OBJECT
public:
    explicit TfraTree(QWidget *parent = nullptr);

    // Shows an XML text, parsed from memory. Raises std::runtime_error as load does.
    void loadXML(const QString &text);
    // Shows an XML file; the file is only read. Raises std::runtime_error with
    // "Loading XML - " + reason + " Line " + line + " Column " + column when it does not
    // parse (the tree then holds "Doc" alone), or with the file error.
    void load(const QString &path);
    QString fileName() const { return m_fileName; }

    void TBCollapseClick();
    void TBExpandClick();
    // The selected node's path on the clipboard; nothing without a selection.
    void tbGenerateXPathClick();

    TFrameTreeModel *model() const { return m_model; }

    QTreeView *TreeView = nullptr;
    QMenu *treepop = nullptr;
    QAction *TBCollapse = nullptr;
    QAction *TBExpand = nullptr;
    QAction *tbGenerateXPath = nullptr;

private:
    void showDocument(xmlx::Document &document, bool loaded);

    TFrameTreeModel *m_model = nullptr;
    QString m_fileName;
};
