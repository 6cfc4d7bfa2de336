/*
 * Loads a document into the owned model with the view's drawing suspended, building the document's
 * outline first when none is given, then focuses the view when it can take focus.
 */
#include "xmleditor/loadxmltree.h"

TLoadXMLTree::TLoadXMLTree(std::function<void(const QString &)> showMessage)
    : m_showMessage(std::move(showMessage))
{
}

void TLoadXMLTree::Load(const xmlx::Document &document)
{
    Load(document, TXMLTreeModel::outline(document));
}

void TLoadXMLTree::Load(const xmlx::Document &document, TXMLTreeModel::Outline outline)
{
    if (!m_treeView) {
        if (m_showMessage)
            m_showMessage(QString::fromUtf16(kTreeViewNotSetMessage));
        return;
    }
    m_treeView->setUpdatesEnabled(false);
    m_model.load(document, std::move(outline));
    if (m_treeView->canFocus())
        m_treeView->setFocus();
    m_treeView->setUpdatesEnabled(true);
}
