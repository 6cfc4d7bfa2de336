#pragma once
// Fills the XML editor's element tree from its document (the tree's content is a
// TXMLTreeModel the loader owns; the window shows it in its tree view).
#include "xmleditor/xmltreemodel.h"

#include <QString>

#include <functional>

// Shown when a load is asked for before a tree view is set.
inline constexpr char16_t kTreeViewNotSetMessage[] = u"TreeViewが設定されていません。";

// What the loader needs of the tree view it fills; the window implements it.
class TXMLTreeView {
public:
    virtual ~TXMLTreeView() = default;
    // Drawing is suspended around a load.
    virtual void setUpdatesEnabled(bool on) = 0;
    virtual bool canFocus() const = 0;
    virtual void setFocus() = 0;
};

class TLoadXMLTree {
public:
    // showMessage shows a plain message box (OK).
    explicit TLoadXMLTree(std::function<void(const QString &text)> showMessage = {});

    TXMLTreeView *treeView() const { return m_treeView; }
    void setTreeView(TXMLTreeView *view) { m_treeView = view; }
    TXMLTreeModel *model() { return &m_model; }
    const TXMLTreeModel *model() const { return &m_model; }

    // Rebuilds the tree from the document: "XML Document", the document element and the
    // elements below it. Without a tree view it shows a message and does nothing more.
    void Load(const xmlx::Document &document);
    // The same with the document's outline built beforehand.
    void Load(const xmlx::Document &document, TXMLTreeModel::Outline outline);

private:
    std::function<void(const QString &)> m_showMessage;
    TXMLTreeView *m_treeView = nullptr;
    TXMLTreeModel m_model;
};
