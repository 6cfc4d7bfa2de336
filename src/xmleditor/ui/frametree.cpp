/*
 * Shows an XML file or text as a tree: the text is parsed into an xmlx::Document, which
 * TFrameTreeModel holds, and a QTreeView shows the model through a proxy that turns each node's
 * image index into a style icon. Each load first empties the model. A text that does not parse
 * leaves the tree with the empty document's root only and raises std::runtime_error from fail. The
 * tree's popup menu collapses or expands the whole tree, or copies the current node's XPath, which
 * the model builds, to the clipboard.
 */
#include "xmleditor/ui/frametree.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QMenu>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// imageListTree: the popup's images and those of nodes that received children.
QIcon treeImage(int index)
{
    // Indices 0 to 3 are the standard style icons that the popup and the nodes use; any other
    // index gives an empty icon, so an unknown index shows no picture.
    QStyle *style = QApplication::style();
    switch (index) {
    case 0: return style->standardIcon(QStyle::SP_ArrowUp);
    case 1: return style->standardIcon(QStyle::SP_DirOpenIcon);
    case 2: return style->standardIcon(QStyle::SP_DirIcon);
    case 3: return style->standardIcon(QStyle::SP_DialogSaveButton);
    default: return {};
    }
}

// Shows the model's image positions as pictures.
class TImageProxy : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The picture comes from the source's ImageIndexRole; a node without one gets no
        // decoration rather than a default icon.
        if (role == Qt::DecorationRole) {
            const QVariant image = QIdentityProxyModel::data(index,
                                                             TFrameTreeModel::ImageIndexRole);
            return image.isValid() ? QVariant(treeImage(image.toInt())) : QVariant();
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// Every load error leaves through here, so callers catch std::runtime_error, with the message
// converted to std::string.
[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// A file declaring UTF-16 whose bytes carry no UTF-16 mark is 8-bit text under a wrong label
// (text saved from an editor): it is read as Unicode text, so the label does not matter.
bool mislabelledUtf16(const QByteArray &head)
{
    // Matched byte for byte at the start, alone or after the three-byte UTF-8 byte order mark; any
    // other spelling, quoting or letter case of the declaration goes to the normal load.
    static const QByteArray label = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"");
    return head.startsWith(label) || head.startsWith(QByteArray("\xEF\xBB\xBF") + label);
}

} // namespace

TfraTree::TfraTree(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fraTree"));
    m_model = new TFrameTreeModel(this);
    TreeView = new QTreeView(this);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->header()->hide();
    TreeView->setUniformRowHeights(true);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view's model is this proxy, so indexes taken from the view must be mapped to the source
    // before m_model uses them.
    auto *proxy = new TImageProxy(this);
    proxy->setSourceModel(m_model);
    TreeView->setModel(proxy);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(TreeView);

    treepop = new QMenu(this);
    treepop->setObjectName(QStringLiteral("treepop"));
    // Each action gets the image, object name, caption, tool tip and status tip, and its triggered
    // signal runs the given member on this frame.
    const auto item = [this](const char *name, const QString &caption, const QString &hint,
                             int image, void (TfraTree::*handler)()) {
        auto *action = treepop->addAction(treeImage(image), caption);
        action->setObjectName(QLatin1String(name));
        action->setToolTip(hint);
        action->setStatusTip(hint);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    TBCollapse = item("TBCollapse", QStringLiteral("&Full collapse "),
                      QStringLiteral("Full collapse "), 0, &TfraTree::TBCollapseClick);
    TBExpand = item("TBExpand", QStringLiteral("&Full expand"), QStringLiteral("Full expand"), 1,
                    &TfraTree::TBExpandClick);
    tbGenerateXPath = item("tbGenerateXPath", QStringLiteral("&Copy to XPath Query to Clipboard"),
                           QStringLiteral("Copy to XPath Query to Clipboard"), 3,
                           &TfraTree::tbGenerateXPathClick);
    TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    // The request gives a point in viewport coordinates, which is mapped to the screen before the
    // menu opens.
    connect(TreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        treepop->popup(TreeView->viewport()->mapToGlobal(at));
    });
}

void TfraTree::showDocument(xmlx::Document &document, bool loaded)
{
    if (!loaded) {
        // The root alone, then the parse error.
        m_model->load(xmlx::Document());
        // fail never returns, so the load below runs only for a document that parsed.
        const xmlx::ParseError &error = document.parseError();
        fail(QStringLiteral("Loading XML - ") + error.reason + QStringLiteral(" Line ")
              + QString::number(error.line) + QStringLiteral(" Column ")
              + QString::number(error.linepos));
    }
    m_model->load(document);
}

void TfraTree::loadXML(const QString &text)
{
    // The old tree is dropped before parsing, as load also does.
    m_model->clear();
    xmlx::Document document;
    const bool loaded = document.loadXML(text);
    showDocument(document, loaded);
}

void TfraTree::load(const QString &path)
{
    // Stored before opening, so fileName() names the file even when this call throws.
    m_fileName = path;
    // The old tree goes first, so two documents are never held at once.
    m_model->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    xmlx::Document document;
    bool loaded;
    // peek does not move the read position, so readAll below still gets the whole file. The
    // declaration is 37 bytes, or 40 after the byte order mark, so 64 bytes always cover it.
    if (mislabelledUtf16(file.peek(64))) {
        loaded = document.loadXML(QString::fromUtf8(file.readAll()), path);
    } else {
        // Closed first, because document.load opens the file again by its path.
        file.close();
        loaded = document.load(path);
    }
    showDocument(document, loaded);
}

void TfraTree::TBCollapseClick()
{
    TreeView->collapseAll();
}

void TfraTree::TBExpandClick()
{
    TreeView->expandAll();
    // expandAll keeps the current node, which is set again and scrolled to, so the selection stays
    // in view after the tree grows.
    const QModelIndex current = TreeView->currentIndex();
    if (current.isValid()) {
        TreeView->setCurrentIndex(current);
        TreeView->scrollTo(current);
    }
}

void TfraTree::tbGenerateXPathClick()
{
    const QModelIndex current = TreeView->currentIndex();
    if (!current.isValid())
        return;
    // The constructor made a TImageProxy the view's model, so this cast holds.
    const auto *proxy = static_cast<const QIdentityProxyModel *>(TreeView->model());
    QApplication::clipboard()->setText(m_model->BuildXPath(proxy->mapToSource(current)));
}
