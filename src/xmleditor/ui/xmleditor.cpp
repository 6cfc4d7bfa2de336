/*
 * Builds the XML editor window: a tool bar, the source editor with a tab bar under it, the
 * attribute list above either the child list or a text pane, and the element tree. All of it is
 * wired to a TXMLEditorModel, which holds the document and calls back through the IXMLEditorView
 * methods this class implements. Every user command goes through run(), which refuses while
 * loading and first commits an open label edit. Large node sources go into the editor in pieces on
 * timers, with workers preparing the buffer. Long work runs on the thread pool behind a delayed
 * progress window.
 */
#include "xmleditor/ui/xmleditor.h"

#include "shell/windowkind.h"
#include "xmleditor/ui/frameeditor.h"
#include "xmleditor/ui/longlineview.h"
#include "xmleditor/ui/namevaluedialogs.h"
#include "xmleditor/ui/xmleditordocument.h"

#include "common/filefilter.h"
#include "shell/editortext.h"
#include "shell/htmlview.h"
#include "shell/keyrouter.h"
#include "shell/mainwindowintf.h"
#include "shell/modal.h"
#include "shell/outputpane.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QEventLoop>
#include <QPromise>
#include <QThreadPool>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <utility>

namespace {

// Grey marks a pane that is out of use: empty lists, and the source editor while the text pane is
// being edited. It also colours list rows flagged elementMark.
const QColor kSilver(192, 192, 192);

// The pictures of the small image list by index.
QIcon smallImage(int index)
{
    // An index not listed here gets an empty icon, so the row shows no picture.
    QStyle *style = QApplication::style();
    switch (index) {
    case imgElement: return style->standardIcon(QStyle::SP_DirClosedIcon);
    case imgElementOpen: return style->standardIcon(QStyle::SP_DirOpenIcon);
    case imgCharacterData: return style->standardIcon(QStyle::SP_FileIcon);
    case imgInstruction: return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    case imgAttributeName: return style->standardIcon(QStyle::SP_ArrowRight);
    case imgAttributeValue: return style->standardIcon(QStyle::SP_FileDialogContentsView);
    default: return {};
    }
}

// The tool bar's "Edit document" pictures: editable and read-only.
QIcon editImage(bool readOnly)
{
    // Read-only shows the "No" picture and editable shows the "Yes" picture.
    return QApplication::style()->standardIcon(readOnly ? QStyle::SP_DialogNoButton
                                                        : QStyle::SP_DialogYesButton);
}

} // namespace

// The element tree as the view shows it: labels editable below node 0, images by the
// expanded state, and element nodes dragged onto others (the move is the window's).
class TXMLTreeProxy : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Set by the window. When it is unset, every element shows the closed picture.
    std::function<bool(const QModelIndex &)> isExpanded;
    // Renames the node; false when the rename was refused.
    std::function<bool(int absolute, const QString &label)> labelEdited;

    // An identity proxy's index carries its source index's internal id, which is the node's
    // absolute index: read without mapping (the tree asks for each row as it expands).
    int absolute(const QModelIndex &index) const
    {
        return index.isValid() ? int(index.internalId()) : -1;
    }

    bool hasChildren(const QModelIndex &parent) const override
    {
        // The invisible root asks the base class. Any other index has children only in column 0,
        // and only when the source model counts children for its node.
        if (!parent.isValid())
            return QIdentityProxyModel::hasChildren(parent);
        return parent.column() == 0
               && static_cast<TXMLTreeModel *>(sourceModel())->childCountOf(absolute(parent)) > 0;
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = QIdentityProxyModel::flags(index);
        // Node 0 can neither be renamed nor dragged. Every valid index accepts drops, and the
        // window's DragDrop decides whether the move is allowed.
        if (index.isValid() && absolute(index) > 0)
            f |= Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
        if (index.isValid())
            f |= Qt::ItemIsDropEnabled;
        return f;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DecorationRole && index.isValid()) {
            const int a = absolute(index);
            // Node 0 gets the instruction picture. Every other node gets an open or closed folder,
            // depending on the view's expanded state.
            if (a == 0)
                return smallImage(imgInstruction);
            return smallImage(isExpanded && isExpanded(index) ? imgElementOpen : imgElement);
        }
        return QIdentityProxyModel::data(index, role);
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        // Only edits of a valid index are taken. Any other role is refused with no effect.
        if (role != Qt::EditRole || !index.isValid())
            return false;
        // The rename rebuilds the tree; it runs once the editor has closed, unless a command
        // takes it first.
        pendingLabel = {absolute(index), value.toString()};
        QTimer::singleShot(0, this, [this] { applyPendingLabel(); });
        // Returning false leaves the source model untouched: the label changes only through the
        // rename's rebuild.
        return false;
    }
    // A label committed by the editor whose rename has not run yet.
    std::optional<std::pair<int, QString>> pendingLabel;
    // Runs the pending rename, if any; false when the rename was refused.
    bool applyPendingLabel()
    {
        // Nothing pending counts as success, so run() lets the command through.
        if (!pendingLabel)
            return true;
        const auto [a, label] = *pendingLabel;
        // Cleared before the call, so the rename cannot run a second time if a command's
        // commitLabelEdit comes back in here during it.
        pendingLabel.reset();
        // Without a handler, the rename is taken as accepted.
        return !labelEdited || labelEdited(a, label);
    }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override
    {
        return {QStringLiteral("application/x-orlenta-xmlnode")};
    }
    QMimeData *mimeData(const QModelIndexList &indexes) const override
    {
        auto *data = new QMimeData;
        // The payload is the first dragged node's absolute index as decimal text; dragging node 42
        // carries "42". An empty drag carries "-1".
        data->setData(QStringLiteral("application/x-orlenta-xmlnode"),
                      QByteArray::number(indexes.isEmpty() ? -1 : absolute(indexes.first())));
        return data;
    }
    bool canDropMimeData(const QMimeData *data, Qt::DropAction, int, int,
                         const QModelIndex &) const override
    {
        // Any payload of this node type may be dropped. Whether the move is legal is left to the
        // model.
        return data->hasFormat(QStringLiteral("application/x-orlenta-xmlnode"));
    }
    std::function<void(int s, int d)> dropped;
    bool dropMimeData(const QMimeData *data, Qt::DropAction, int, int,
                      const QModelIndex &parent) override
    {
        const int s = data->data(QStringLiteral("application/x-orlenta-xmlnode")).toInt();
        // A drop on empty space below the rows has no parent and gives -1 as the target.
        const int d = parent.isValid() ? absolute(parent) : -1;
        // The move rebuilds the tree: after the view has finished the drop.
        QTimer::singleShot(0, this, [this, s, d] {
            if (dropped)
                dropped(s, d);
        });
        // False here means the view removes no source row itself; the model's move and the tree
        // rebuild do the work.
        return false;
    }
};

// The tree's selection: a change the user makes is asked about first, so invalid source
// keeps its node selected.
class TXMLTreeSelection : public QItemSelectionModel {
public:
    using QItemSelectionModel::QItemSelectionModel;

    // Asks the model whether the current node may be left. The index asked about is not passed on
    // to the model.
    std::function<bool(const QModelIndex &)> allowChange;
    // Set around selections the window makes itself. Those bypass the question.
    bool fromCode = false;

    void setCurrentIndex(const QModelIndex &index, SelectionFlags command) override
    {
        // A refused change returns before the base class runs, so the old node stays current and
        // selected.
        if (!allowed(index))
            return;
        QItemSelectionModel::setCurrentIndex(index, command);
    }
    void select(const QModelIndex &index, SelectionFlags command) override
    {
        if (!allowed(index))
            return;
        QItemSelectionModel::select(index, command);
    }
    void select(const QItemSelection &selection, SelectionFlags command) override
    {
        // Only the first index of a selection is asked about; an empty selection passes unasked.
        if (!selection.isEmpty() && !allowed(selection.indexes().value(0)))
            return;
        QItemSelectionModel::select(selection, command);
    }

private:
    bool allowed(const QModelIndex &index)
    {
        // Selections made from code, invalid indexes and re-selecting the current node go through
        // without asking the model.
        if (fromCode || !allowChange || !index.isValid() || index == currentIndex())
            return true;
        return allowChange(index);
    }
};

namespace {

// Gives the model its tree-view interface over the QTreeView. Focus is taken with fromCode set, so
// the row the view makes current on focus-in is not vetoed.
class TreeAdapter : public TXMLTreeView {
public:
    TreeAdapter(QTreeView *tree, TXMLTreeSelection *selection)
        : m_tree(tree), m_selection(selection)
    {
    }
    void setUpdatesEnabled(bool on) override { m_tree->setUpdatesEnabled(on); }
    bool canFocus() const override { return m_tree->isVisible() && m_tree->isEnabled(); }
    void setFocus() override
    {
        // Taking the focus makes the first row current; the loader selects its node itself.
        const bool wasFromCode = m_selection->fromCode;
        m_selection->fromCode = true;
        m_tree->setFocus();
        // The earlier value is put back, so a focus change inside selectNode leaves its fromCode
        // flag set.
        m_selection->fromCode = wasFromCode;
    }

private:
    QTreeView *m_tree;
    TXMLTreeSelection *m_selection;
};

} // namespace

// The model gets this window as its view before any widget exists, so it must not call back into
// the view while it is being built.
TformXMLEditor::TformXMLEditor(const TWindowServices &services, const TWindowRequest &request)
    : m_services(services)
    , m_requestCaption(request.caption)
    , m_model(std::make_unique<TXMLEditorModel>(static_cast<IXMLEditorView &>(*this)))
    , m_document(new Document(*services.mainWindow, *this, request.path))
{
    setObjectName(QStringLiteral("formXMLEditor"));
    setWindowTitle(QString::fromLatin1(kXmlEditorCaption));
    m_model->PathFileName = request.path;
    // A request without text starts with an empty source.
    m_model->xmlText = request.text.value_or(QString());
    // Actions come first, because buildLayout puts them on the tool bar and the tree's key table.
    // buildMenus then places them in menus over the lists that buildLayout made.
    buildActions();
    buildLayout();
    buildMenus();
    // The adapter needs the tree and the selection model, which buildLayout makes.
    m_treeAdapter = std::make_unique<TreeAdapter>(TreeViewXML, m_selection);
    m_model->setTreeView(m_treeAdapter.get());
    // The commands ask yes/no questions and report errors through this window's boxes.
    m_model->commands().setBoxes(TXMLCommandBoxes{
        [this](const QString &q) { return askYesNo(q); },
        [this](const QString &t) { showError(t); }});
}

TformXMLEditor::~TformXMLEditor()
{
    // The view's models go before the tree model they read.
    TreeViewXML->setModel(nullptr);
    // A large document takes a while to free: its last handle goes on a worker.
    m_model->treeModel()->clear();
    // std::exchange leaves an empty document in the model and moves the loaded one into the task's
    // capture. Assigning an empty document inside the task then drops that handle on a pool
    // thread, not in the destructor.
    QThreadPool::globalInstance()->start(
        [document = std::exchange(m_model->document(), xmlx::Document())]() mutable {
            document = xmlx::Document();
        });
}

// --- construction ------------------------------------------------------------------------

void TformXMLEditor::run(const std::function<void()> &command)
{
    // Refused during a load, a fill or a wait, and when a pending rename is refused. In those
    // cases the command does not run at all.
    if (loading() || !commitLabelEdit())
        return;
    runAnyway(command);
}

bool TformXMLEditor::commitLabelEdit()
{
    // A label editor still open (a key pressed in it runs a tree command) is committed:
    // the rename replaces the element, which the command would otherwise take before it.
    const QModelIndex index = TreeViewXML->currentIndex();
    // The view's index widget is the label editor. It is null when no edit is open on the current
    // row.
    if (QWidget *editor = index.isValid() ? TreeViewXML->indexWidget(index) : nullptr) {
        QAbstractItemDelegate *delegate = TreeViewXML->itemDelegateForIndex(index);
        // commitData calls the proxy's setData, which records the label as pending. closeEditor
        // then shuts the editor the way Enter would. The rename itself runs just below instead of
        // waiting for the proxy's timer.
        emit delegate->commitData(editor);
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    // False when the model refused the rename; run() then drops the command.
    return m_proxy->applyPendingLabel();
}

void TformXMLEditor::runAnyway(const std::function<void()> &command)
{
    // An exception derived from std::exception becomes an error box. The status refresh below
    // still runs after it.
    try {
        command();
    } catch (const std::exception &e) {
        showError(QString::fromLocal8Bit(e.what()));
    }
    // The command may have changed the document or saved it.
    fraEditor->SynMemoStatusChange(StatusChange::Modified);
}

// Makes a named action. With a command, triggering it runs that model member through run(). With a
// null command, the caller connects its own handler.
QAction *TformXMLEditor::treeAction(const char *name, const QString &caption, const QString &hint,
                                    const QKeySequence &key,
                                    void (TXMLEditorModel::*command)())
{
    auto *action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty())
        action->setToolTip(hint);
    // Keyed tree actions take their keys in the tree only (below): Ctrl+C in the source pane
    // copies text.
    if (!key.isEmpty())
        action->setShortcut(key);
    if (command)
        connect(action, &QAction::triggered, this, [this, command] {
            // Calls the model member through the pointer, inside run(), so it gets the same
            // loading and rename checks as every other command.
            run([this, command] { ((*m_model).*command)(); });
        });
    return action;
}

void TformXMLEditor::buildActions()
{
    // The window's own keys come before the main window's commands while it has the focus;
    // one without a handler leaves its key to them.
    const auto fileAction = [this](const char *name, const QString &caption,
                                   const QKeySequence &key, bool handled = true) {
        auto *action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        AddKeyedAction(this, action, handled);
        return action;
    };
    FileNew = fileAction("FileNew", QStringLiteral("&New"), QKeySequence(Qt::CTRL | Qt::Key_N));
    FileSave = fileAction("FileSave", QStringLiteral("FileSave"), QKeySequence(Qt::CTRL | Qt::Key_S));
    FileSaveAs = fileAction("FileSaveAs", QStringLiteral("Save &As"), QKeySequence());
    FileExit = fileAction("FileExit", QStringLiteral("FileExit"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Files are opened through the main window: this one has no handler.
    FileOpen = fileAction("FileOpen", QStringLiteral("&Open"), QKeySequence(Qt::CTRL | Qt::Key_O),
                          false);
    connect(FileNew, &QAction::triggered, this, [this] { run([this] { m_model->FileNewExecute(); }); });
    connect(FileSave, &QAction::triggered, this, [this] { msgSaveAll(); });
    connect(FileSaveAs, &QAction::triggered, this, [this] { msgSaveAs(); });
    // When the window is hosted in an MDI sub-window, the frame is closed, which closes this
    // widget with it.
    connect(FileExit, &QAction::triggered, this, [this] {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
            sub->close();
        else
            close();
    });

    actEditDocument = new QAction(editImage(false), QStringLiteral("Edit document"), this);
    actEditDocument->setObjectName(QStringLiteral("actEditDocument"));
    VlidateXML = new QAction(QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton),
                             QStringLiteral("Validate XML"), this);
    VlidateXML->setObjectName(QStringLiteral("VlidateXML"));
    FormatXML = new QAction(QApplication::style()->standardIcon(QStyle::SP_FileDialogListView),
                            QStringLiteral("Format XML"), this);
    FormatXML->setObjectName(QStringLiteral("FormatXML"));
    connect(actEditDocument, &QAction::triggered, this, [this] {
        // Flips the source editor between editable and read-only. The icon then shows the new
        // state.
        const bool readOnly = !fraEditor->SynMemo->isReadOnly();
        fraEditor->SynMemo->setReadOnly(readOnly);
        actEditDocument->setIcon(editImage(readOnly));
    });
    connect(VlidateXML, &QAction::triggered, this,
            [this] { run([this] { m_model->VlidateXMLExecute(); }); });
    connect(FormatXML, &QAction::triggered, this,
            [this] { run([this] { m_model->FormatXMLExecute(); }); });

    using M = TXMLEditorModel;
    // Adds Ctrl: key(Qt::Key_R) gives Ctrl+R.
    const auto key = [](int k) { return QKeySequence(Qt::CTRL | k); };
    actInsAttribute = treeAction("actInsAttribute", QStringLiteral("&Attribute"),
                                 QStringLiteral("Insert attribute"), key(Qt::Key_R), nullptr);
    connect(actInsAttribute, &QAction::triggered, this, [this] {
        // The model is told whether the attribute list has the focus when the attribute is
        // inserted.
        run([this] { m_model->actInsAttributeExecute(ListViewXMLAttr->hasFocus()); });
    });
    actInsCDATASection = treeAction("actInsCDATASection", QStringLiteral("CDATA&Section"),
                                    QStringLiteral("Insert CDATA&Section"), {},
                                    &M::actInsCDATASectionExecute);
    actInsComment = treeAction("actInsComment", QStringLiteral("&Comment"),
                               QStringLiteral("Insert comment"), {}, &M::actInsCommentExecute);
    // Inserting a document type is not offered: the command does nothing.
    actInsDTD = treeAction("actInsDTD", QStringLiteral("&DTD"), QStringLiteral("Insert DTD"), {},
                           nullptr);
    actInsNewElement = treeAction("actInsNewElement", QStringLiteral("&Element"),
                                  QStringLiteral("Insert element"), key(Qt::Key_E),
                                  &M::actInsNewElementExecute);
    actInsEntityRef = treeAction("actInsEntityRef", QStringLiteral("Entity &Reference"),
                                 QStringLiteral("Insert entity &Reference"), {},
                                 &M::actInsEntityRefExecute);
    actinsPI = treeAction("actinsPI", QStringLiteral("&Processing Instruction"),
                          QStringLiteral("Insert processing instruction"), {},
                          &M::actinsPIExecute);
    actInsText = treeAction("actInsText", QStringLiteral("&Text"), QStringLiteral("Insert text"),
                            key(Qt::Key_T), &M::actInsTextExecute);
    DelElement = treeAction("DelElement", QStringLiteral("&Element"), {}, key(Qt::Key_D),
                            &M::DelElementExecute);
    DelText = treeAction("DelText", QStringLiteral("Child &Text"), {}, {}, &M::DelTextExecute);
    actTreeXMLDuplicate = treeAction("actTreeXMLDuplicate", QStringLiteral("Duplicate"),
                                     QStringLiteral("Duplicate"), {},
                                     &M::actTreeXMLDuplicateExecute);
    RenameElement = treeAction("RenameElement", QStringLiteral("&Rename"), {}, {}, nullptr);
    connect(RenameElement, &QAction::triggered, this, [this] {
        // Renaming starts only with a document loaded and a node above 0, the same rule the
        // proxy's flags apply.
        if (m_model->hasDocument() && selectedIndex() > 0)
            editLabel(selectedIndex());
    });
    // Binds an action to one TXMLCommands conversion, which ChangeTypeExecute applies to the
    // selected node inside run().
    const auto change = [this](QAction *action, bool (TXMLCommands::*op)(xmlx::Document &,
                                                                         const xmlx::Node &)) {
        connect(action, &QAction::triggered, this,
                [this, op] { run([this, op] { m_model->ChangeTypeExecute(op); }); });
    };
    ChAttribute = treeAction("ChAttribute", QStringLiteral("&Attribute"), {}, {}, nullptr);
    change(ChAttribute, &TXMLCommands::ToAttribute);
    ChCDATASection = treeAction("ChCDATASection", QStringLiteral("C&DATASection"), {}, {}, nullptr);
    change(ChCDATASection, &TXMLCommands::ToCDATASection);
    ChComment = treeAction("ChComment", QStringLiteral("&Comment"), {}, {}, nullptr);
    change(ChComment, &TXMLCommands::ToComment);
    ChText = treeAction("ChText", QStringLiteral("&Text"), {}, {}, nullptr);
    change(ChText, &TXMLCommands::ToText);
    TreeXMLCommentOut = treeAction("TreeXMLCommentOut", QStringLiteral("Comment Out"), {}, {},
                                   &M::TreeXMLCommentOutExecute);
    TreeXMLCut = treeAction("TreeXMLCut", QStringLiteral("&Cut"), {}, key(Qt::Key_X),
                            &M::TreeXMLCutExecute);
    TreeXMLCopy = treeAction("TreeXMLCopy", QStringLiteral("&Copy"), {}, key(Qt::Key_C),
                             &M::TreeXMLCopyExecute);
    TreeXMLCopyStructure = treeAction("TreeXMLCopyStructure", QStringLiteral("Copy &Structure"),
                                      {}, {}, &M::TreeXMLCopyStructureExecute);
    TreeXMLPaste = treeAction("TreeXMLPaste", QStringLiteral("&Paste"), {}, key(Qt::Key_V),
                              &M::TreeXMLPasteExecute);

    const auto listAction = [this](const char *name, const QString &caption) {
        auto *action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    AttrEdit = listAction("AttrEdit", QStringLiteral("&Edit"));
    AttrDelete = listAction("AttrDelete", QStringLiteral("&Delete"));
    AttrChangeToEle = listAction("AttrChangeToEle", QStringLiteral("&Element"));
    EleEdit = listAction("EleEdit", QStringLiteral("&Edit"));
    EleDelete = listAction("EleDelete", QStringLiteral("&Delete"));
    // Without a handler: they do nothing.
    EleChangeToComment = listAction("EleChangeToComment", QStringLiteral("&Comment"));
    EleChangeToText = listAction("EleChangeToText", QStringLiteral("&Text"));
    EleChangeToCDATA = listAction("EleChangeToCDATA", QStringLiteral("C&DATA Section"));
    EleMoveUp = listAction("EleMoveUp", QStringLiteral("&Up"));
    EleMoveDown = listAction("EleMoveDown", QStringLiteral("&Down"));
    // The list is captured by the address of its member pointer, because the lists are made later,
    // in buildLayout. The pointer is read only when the action fires.
    const auto onRow = [this](QAction *action, QTreeWidget *const *list,
                              void (TXMLEditorModel::*command)(int)) {
        connect(action, &QAction::triggered, this, [this, list, command] {
            // With no row selected in that list, nothing runs.
            const int row = selectedRow(*list);
            if (row >= 0)
                run([this, command, row] { ((*m_model).*command)(row); });
        });
    };
    onRow(AttrEdit, &ListViewXMLAttr, &M::AttrEditExecute);
    onRow(AttrDelete, &ListViewXMLAttr, &M::AttrDeleteExecute);
    onRow(AttrChangeToEle, &ListViewXMLAttr, &M::AttrChangeToEleExecute);
    onRow(EleEdit, &ListViewXMLEle, &M::EleEditExecute);
    onRow(EleDelete, &ListViewXMLEle, &M::EleDeleteExecute);
}

void TformXMLEditor::buildLayout()
{
    TBToolbar = new QToolBar(this);
    TBToolbar->setObjectName(QStringLiteral("TBToolbar"));
    TBToolbar->setIconSize(QSize(24, 24));
    TBToolbar->addAction(actEditDocument);
    TBToolbar->widgetForAction(actEditDocument)->setObjectName(QStringLiteral("tbEdit"));
    TBToolbar->addAction(VlidateXML);
    TBToolbar->addAction(FormatXML);
    auto *insertMenu = new QMenu(QStringLiteral("Insert"), this);
    insertMenu->addActions({actInsAttribute, actInsCDATASection, actInsComment, actInsDTD,
                            actInsNewElement, actInsEntityRef, actinsPI, actInsText});
    // With InstantPopup, a click opens the insert menu at once. The button itself runs no command.
    auto *tbInsertNode = new QToolButton(TBToolbar);
    tbInsertNode->setObjectName(QStringLiteral("tbInsertNode"));
    tbInsertNode->setText(QStringLiteral("Insert"));
    tbInsertNode->setMenu(insertMenu);
    tbInsertNode->setPopupMode(QToolButton::InstantPopup);
    TBToolbar->addWidget(tbInsertNode);
    TBToolbar->addAction(actInsNewElement);
    TBToolbar->addAction(actInsText);
    TBToolbar->addAction(actTreeXMLDuplicate);

    TreeViewXML = new QTreeView;
    TreeViewXML->setObjectName(QStringLiteral("TreeViewXML"));
    TreeViewXML->setHeaderHidden(true);
    TreeViewXML->setIndentation(19);
    // Labels are edited only through the platform's edit key or a click on the row that is already
    // selected.
    TreeViewXML->setEditTriggers(QAbstractItemView::EditKeyPressed
                                 | QAbstractItemView::SelectedClicked);
    TreeViewXML->setDragEnabled(true);
    TreeViewXML->setAcceptDrops(true);
    TreeViewXML->setDropIndicatorShown(true);
    // Drags inside the tree move nodes. The proxy turns each drop into a queued DragDrop call.
    TreeViewXML->setDragDropMode(QAbstractItemView::DragDrop);
    TreeViewXML->setDefaultDropAction(Qt::MoveAction);
    TreeViewXML->setContextMenuPolicy(Qt::CustomContextMenu);
    TreeViewXML->setMinimumWidth(1);
    // Every row is one line with a small picture: the view need not measure each of the
    // many rows an element of a large document expands into.
    TreeViewXML->setUniformRowHeights(true);
    // The view reads the model through the proxy. The selection model sits on the proxy, so its
    // indexes are the proxy's.
    m_proxy = new TXMLTreeProxy(this);
    m_proxy->setSourceModel(m_model->treeModel());
    TreeViewXML->setModel(m_proxy);
    m_selection = new TXMLTreeSelection(m_proxy, this);
    TreeViewXML->setSelectionModel(m_selection);
    m_proxy->isExpanded = [this](const QModelIndex &i) { return TreeViewXML->isExpanded(i); };
    m_proxy->labelEdited = [this](int a, const QString &label) {
        return TreeViewXMLEdited(a, label);
    };
    // Drops go through run(), so a drop made during a load or with a rename refused does nothing.
    m_proxy->dropped = [this](int s, int d) { run([this, s, d] { m_model->DragDrop(s, d); }); };
    // The target index is ignored. Only the model's state decides whether the selection may move.
    m_selection->allowChange = [this](const QModelIndex &) { return m_model->SelectionChanging(); };
    connect(m_selection, &QItemSelectionModel::currentChanged, this, [this] {
        // A selection made from code shows its node itself.
        if (m_selection->fromCode)
            return;
        // A change made by the user updates the model's selection and then redraws all panes for
        // the new node.
        m_model->setSelected(selectedIndex());
        showSelectedNode();
    });
    // Expanding or collapsing only repaints the viewport. The proxy's folder picture depends on
    // the expanded state, and the proxy sends no change notice for it.
    connect(TreeViewXML, &QTreeView::expanded, TreeViewXML->viewport(),
            qOverload<>(&QWidget::update));
    connect(TreeViewXML, &QTreeView::collapsed, TreeViewXML->viewport(),
            qOverload<>(&QWidget::update));
    connect(TreeViewXML, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = TreeViewXML->indexAt(pos);
        // A right click on a row first selects that node. If the model refuses the change, no menu
        // opens. A click on empty space opens the menu for the current node.
        if (index.isValid() && !selectByUser(m_proxy->absolute(index)))
            return;
        openNodeMenu(TreeViewXML->viewport()->mapToGlobal(pos));
    });

    fraEditor = new TfraEditor(m_services);
    fraEditor->setTypeEditor(0);
    fraEditor->SynMemo->setReadOnly(false);
    connect(fraEditor->SynMemo, &QsciScintilla::textChanged, this, [this] {
        // Text put in by the window runs with m_filling set, so only the user's typing marks the
        // source as changed.
        if (!m_filling && m_model->hasDocument())
            m_model->sourceChanged = true;
    });
    // Back at the text the node showed (its edits undone): nothing to take in.
    connect(fraEditor->SynMemo, &QsciScintilla::modificationChanged, this, [this](bool on) {
        if (!on && !m_filling)
            m_model->sourceChanged = false;
    });
    // The editor frame asks the model for the modified state, not its own editor.
    fraEditor->setOwnerModified([this] { return m_model->modified(); });
    TabSet1 = new QTabBar;
    TabSet1->setObjectName(QStringLiteral("TabSet1"));
    TabSet1->addTab(QStringLiteral("   XML   "));
    TabSet1->addTab(QStringLiteral("   XSLT  "));
    TabSet1->setShape(QTabBar::RoundedSouth);
    // The tab bar stays hidden until setStyleSheetTabs shows it.
    TabSet1->hide();
    connect(TabSet1, &QTabBar::currentChanged, this, &TformXMLEditor::TabSet1Change);
    auto *panelSource = new QWidget;
    panelSource->setObjectName(QStringLiteral("PanelSource"));
    panelSource->setMinimumHeight(1);
    auto *sourceLayout = new QVBoxLayout(panelSource);
    sourceLayout->setContentsMargins(0, 0, 0, 0);
    sourceLayout->setSpacing(0);
    sourceLayout->addWidget(fraEditor, 1);
    sourceLayout->addWidget(TabSet1);

    // Makes a two-column list: whole rows are selected, nothing is edited in place, and the header
    // does not react to clicks.
    const auto makeList = [](const char *name, const QString &c0, const QString &c1) {
        auto *list = new QTreeWidget;
        list->setObjectName(QString::fromLatin1(name));
        list->setColumnCount(2);
        list->setHeaderLabels({c0, c1});
        list->setRootIsDecorated(false);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->header()->setSectionsClickable(false);
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        list->setAutoFillBackground(true);
        return list;
    };
    ListViewXMLAttr = makeList("ListViewXMLAttr", QStringLiteral("Attribute Name"),
                               QStringLiteral("Attribute Value"));
    ListViewXMLAttr->setMinimumHeight(1);
    ListViewXMLEle = makeList("ListViewXMLEle", QStringLiteral("Node Name"),
                              QStringLiteral("Node Value"));
    RichEditXML = new QPlainTextEdit;
    RichEditXML->setObjectName(QStringLiteral("RichEditXML"));
    RichEditXML->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEditXML->setTabChangesFocus(false);
    // Typing counts as a pending text edit only while the text pane is active and the text was not
    // set by code.
    connect(RichEditXML, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_filling && m_model->hasDocument() && m_model->textPaneActive)
            m_model->textEditPending = true;
    });
    // The middle panel shows either the child list or the text pane, as showSelectedNode decides.
    PanelMiddleTop = new QStackedWidget;
    PanelMiddleTop->setObjectName(QStringLiteral("PanelMiddleTop"));
    PanelMiddleTop->addWidget(ListViewXMLEle);
    PanelMiddleTop->addWidget(RichEditXML);

    Splitter2 = new QSplitter(Qt::Vertical);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setHandleWidth(5);
    Splitter2->addWidget(ListViewXMLAttr);
    Splitter2->addWidget(PanelMiddleTop);
    Splitter2->setSizes({71, 103});
    Splitter2->setObjectName(QStringLiteral("PanelData"));

    SplitterBottom = new QSplitter(Qt::Vertical);
    SplitterBottom->setObjectName(QStringLiteral("SplitterBottom"));
    SplitterBottom->setHandleWidth(8);
    SplitterBottom->addWidget(panelSource);
    SplitterBottom->addWidget(Splitter2);
    // The source pane cannot be collapsed, and it takes any extra height or width when the window
    // grows.
    SplitterBottom->setCollapsible(0, false);
    SplitterBottom->setStretchFactor(0, 1);
    SplitterBottom->setSizes({300, 179});

    dfsSplitter = new QSplitter(Qt::Horizontal);
    dfsSplitter->setObjectName(QStringLiteral("dfsSplitter"));
    dfsSplitter->setHandleWidth(8);
    dfsSplitter->addWidget(SplitterBottom);
    dfsSplitter->addWidget(TreeViewXML);
    dfsSplitter->setCollapsible(0, false);
    dfsSplitter->setStretchFactor(0, 1);
    dfsSplitter->setSizes({500, 218});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(TBToolbar);
    layout->addWidget(dfsSplitter, 1);

    // The lists are filtered for Enter, the tree for its menu key, and both editors for focus
    // changes that apply their edits.
    for (QTreeWidget *list : {ListViewXMLAttr, ListViewXMLEle})
        list->installEventFilter(this);
    // Filters go in once every widget they compare against exists.
    TreeViewXML->installEventFilter(this);
    fraEditor->SynMemo->installEventFilter(this);
    RichEditXML->installEventFilter(this);
    // These keyed actions live on the tree only, so they fire only while the tree has the focus.
    for (QAction *a : {actInsAttribute, actInsNewElement, actInsText, DelElement, TreeXMLCut,
                       TreeXMLCopy, TreeXMLPaste})
        AddKeyedAction(TreeViewXML, a);
    connect(ListViewXMLEle, &QTreeWidget::itemDoubleClicked, this, [this] {
        // A double click on a row runs the edit action, but only with a document loaded, a node
        // selected and a row under the selection.
        if (m_model->hasDocument() && selectedIndex() >= 0 && selectedRow(ListViewXMLEle) >= 0)
            EleEdit->trigger();
    });
    connect(ListViewXMLAttr, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (m_model->hasDocument() && selectedIndex() >= 0 && selectedRow(ListViewXMLAttr) >= 0)
            AttrEdit->trigger();
    });
    // The empty lists start out grey.
    fillList(ListViewXMLAttr, {});
    fillList(ListViewXMLEle, {});
}

void TformXMLEditor::buildMenus()
{
    PopupMenuTreeViewXML = new QMenu(this);
    PopupMenuTreeViewXML->setObjectName(QStringLiteral("PopupMenuTreeViewXML"));
    PopInsert = PopupMenuTreeViewXML->addMenu(QStringLiteral("&Insert"));
    PopInsert->setObjectName(QStringLiteral("PopInsert"));
    PopInsert->addActions({actInsAttribute, actInsCDATASection, actInsComment, actInsDTD,
                           actInsNewElement, actInsEntityRef});
    // The item's own key: it works while the menu is open.
    const auto menuOnly = [this](QMenu *menu, QAction *action, const QKeySequence &key) {
        auto *item = new QAction(action->text(), menu);
        item->setObjectName(QStringLiteral("Pop") + action->objectName());
        item->setShortcut(key);
        item->setShortcutContext(Qt::WidgetShortcut);
        connect(item, &QAction::triggered, action, &QAction::trigger);
        // The copy is enabled and disabled along with the original.
        connect(action, &QAction::enabledChanged, item, &QAction::setEnabled);
        menu->addAction(item);
        return item;
    };
    menuOnly(PopInsert, actinsPI, QKeySequence(Qt::CTRL | Qt::Key_P));
    PopInsert->addAction(actInsText);
    PopDelete = PopupMenuTreeViewXML->addMenu(QStringLiteral("&Delete"));
    PopDelete->setObjectName(QStringLiteral("PopDelete"));
    PopDelete->addActions({DelElement, DelText});
    PopupMenuTreeViewXML->addSeparator();
    PopupMenuTreeViewXML->addAction(actTreeXMLDuplicate);
    PopupMenuTreeViewXML->addAction(RenameElement);
    PopChangeNodeType = PopupMenuTreeViewXML->addMenu(QStringLiteral("Change Node &Type"));
    PopChangeNodeType->setObjectName(QStringLiteral("PopChangeNodeType"));
    PopChangeNodeType->addActions({ChAttribute, ChCDATASection, ChComment, ChText});
    PopupMenuTreeViewXML->addAction(TreeXMLCommentOut);
    PopupMenuTreeViewXML->addSeparator();
    PopupMenuTreeViewXML->addActions({TreeXMLCut, TreeXMLCopy, TreeXMLCopyStructure,
                                      TreeXMLPaste});

    PopupMenuLvwXMLEle = new QMenu(this);
    PopupMenuLvwXMLEle->setObjectName(QStringLiteral("PopupMenuLvwXMLEle"));
    PopupMenuLvwXMLEle->addAction(EleEdit);
    QMenu *changeTo = PopupMenuLvwXMLEle->addMenu(QStringLiteral("Change Node Type"));
    changeTo->setObjectName(QStringLiteral("PopChangeTo"));
    changeTo->addAction(QStringLiteral("&CDATA"));
    changeTo->addAction(QStringLiteral("&Comment"));
    changeTo->addAction(QStringLiteral("&Text"));
    QMenu *goTo = PopupMenuLvwXMLEle->addMenu(QStringLiteral("Move"));
    goTo->setObjectName(QStringLiteral("PopEleGoTo"));
    goTo->addAction(QStringLiteral("Up"));
    goTo->addAction(QStringLiteral("Down"));
    PopupMenuLvwXMLEle->addSeparator();
    PopupMenuLvwXMLEle->addAction(EleDelete);

    PopupMenuLvwXMLAttr = new QMenu(this);
    PopupMenuLvwXMLAttr->setObjectName(QStringLiteral("PopupMenuLvwXMLAttr"));
    PopupMenuLvwXMLAttr->addAction(AttrEdit);
    QMenu *attrChange = PopupMenuLvwXMLAttr->addMenu(QStringLiteral("Change Node Type"));
    attrChange->setObjectName(QStringLiteral("PopAttrChangeTo"));
    attrChange->addAction(AttrChangeToEle);
    PopupMenuLvwXMLAttr->addSeparator();
    PopupMenuLvwXMLAttr->addAction(AttrDelete);

    connect(ListViewXMLEle, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // The entries' states are set just before each popup, from the row that is selected at
        // that moment.
        PopupMenuLvwXMLElePopup();
        PopupMenuLvwXMLEle->popup(ListViewXMLEle->viewport()->mapToGlobal(p));
    });
    connect(ListViewXMLAttr, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        PopupMenuLvwXMLAttrPopup();
        PopupMenuLvwXMLAttr->popup(ListViewXMLAttr->viewport()->mapToGlobal(p));
    });
}

// --- menus -------------------------------------------------------------------------------

void TformXMLEditor::PopupMenuTreeViewXMLPopup()
{
    // With no document, -1 selects no node, and the state turns off the entries that need one.
    const int selected = m_model->hasDocument() ? selectedIndex() : -1;
    const xmlx::Node e = m_model->element(selected);
    // The state comes from the selected node, whether the document has a root element, and whether
    // the clipboard holds a node.
    const TTreeMenuState s =
        TreeMenuState(selected, e, m_model->hasDocument() && !m_model->document().documentElement().isNull(),
                      m_model->clipboardSet());
    PopInsert->menuAction()->setEnabled(s.insert);
    PopDelete->menuAction()->setEnabled(s.del);
    actTreeXMLDuplicate->setEnabled(s.duplicate);
    RenameElement->setEnabled(s.rename);
    PopChangeNodeType->menuAction()->setEnabled(s.changeType);
    TreeXMLCommentOut->setEnabled(s.commentOut);
    TreeXMLCut->setEnabled(s.cut);
    TreeXMLCopy->setEnabled(s.copy);
    TreeXMLCopyStructure->setEnabled(s.copyStructure);
    TreeXMLPaste->setEnabled(s.paste);
    actInsAttribute->setEnabled(s.insAttribute);
    actInsCDATASection->setEnabled(s.insCDATA);
    actInsComment->setEnabled(s.insComment);
    actInsDTD->setEnabled(s.insDTD);
    actInsNewElement->setEnabled(s.insElement);
    actInsEntityRef->setEnabled(s.insEntityRef);
    actinsPI->setEnabled(s.insPI);
    actInsText->setEnabled(s.insText);
    DelElement->setEnabled(s.delElement);
    DelText->setEnabled(s.delText);
    ChAttribute->setEnabled(s.chAttribute);
    ChCDATASection->setEnabled(s.chCDATA);
    ChComment->setEnabled(s.chComment);
    ChText->setEnabled(s.chText);
}

void TformXMLEditor::PopupMenuLvwXMLElePopup()
{
    const int row = selectedRow(ListViewXMLEle);
    const TElementMenuState s =
        ElementMenuState(row < 0 ? QString() : m_model->childKind(row), selectedIndex() == 0);
    EleEdit->setEnabled(s.edit);
    EleDelete->setEnabled(s.del);
    // The change-type and move submenus are not stored in fields, so they are found by object
    // name.
    for (QMenu *menu : PopupMenuLvwXMLEle->findChildren<QMenu *>()) {
        if (menu->objectName() == QLatin1String("PopChangeTo"))
            menu->menuAction()->setEnabled(s.changeType);
        else if (menu->objectName() == QLatin1String("PopEleGoTo"))
            menu->menuAction()->setEnabled(s.move);
    }
}

void TformXMLEditor::PopupMenuLvwXMLAttrPopup()
{
    // Every attribute entry is on exactly when a row is selected.
    const bool on = selectedRow(ListViewXMLAttr) >= 0;
    AttrEdit->setEnabled(on);
    AttrDelete->setEnabled(on);
    AttrChangeToEle->setEnabled(on);
    for (QMenu *menu : PopupMenuLvwXMLAttr->findChildren<QMenu *>())
        menu->menuAction()->setEnabled(on);
}

void TformXMLEditor::openNodeMenu(const QPoint &globalPos)
{
    // No menu opens without a document or a selected node.
    if (!m_model->hasDocument() || selectedIndex() < 0)
        return;
    PopupMenuTreeViewXMLPopup();
    PopupMenuTreeViewXML->popup(globalPos);
}

// --- document window ---------------------------------------------------------------------

TDocument &TformXMLEditor::document() const
{
    return *m_document;
}

QString TformXMLEditor::PathFileName() const
{
    return m_document->path();
}

bool TformXMLEditor::msgSaveAll()
{
    // Saving is left to the document object. Its result is returned as is.
    return m_document->save();
}

bool TformXMLEditor::msgSaveAs()
{
    bool saved = false;
    // False when the command threw, was refused by run(), or the model did not save.
    run([this, &saved] { saved = m_model->FileSaveAsExecute(); });
    return saved;
}

void TformXMLEditor::OpenDocument()
{
    // FormShow runs once, whether the show event or this call comes first.
    if (!m_formShown) {
        m_formShown = true;
        m_model->FormShow();
    }
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->showMaximized();
    // runAnyway skips run()'s loading check but still reports exceptions and refreshes the status.
    runAnyway([this] { m_model->OpenDocument(); });
    // A document made from a template is captioned as the main window asked.
    if (m_model->PathFileName.isEmpty() && !m_requestCaption.isEmpty())
        setCaption(m_requestCaption);
}

void TformXMLEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_formShown) {
        m_formShown = true;
        m_model->FormShow();
    }
}

void TformXMLEditor::closeEvent(QCloseEvent *event)
{
    // While runAndWait's work is running, the close is ignored.
    if (m_waiting) {
        // A save is being written: the window stays until it is done.
        event->ignore();
        return;
    }
    if (!m_document->queryClose()) {
        event->ignore();
        return;
    }
    // Runs only once the document has agreed to close.
    m_services.mainWindow->TrimWorkingSet();
    event->accept();
}

void TformXMLEditor::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Both lists take their widths from the attribute list's width. For a width of 300, the
    // columns are 100 and 168 (300/7 = 42, times 4).
    const int width = ListViewXMLAttr->width();
    for (QTreeWidget *list : {ListViewXMLAttr, ListViewXMLEle}) {
        list->setColumnWidth(0, width / 3);
        list->setColumnWidth(1, (width / 7) * 4);
    }
}

bool TformXMLEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == TreeViewXML && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (m_model->hasDocument() && selectedIndex() >= 0) {
            // Shift+F10 opens the node menu at the tree's top-left corner, with a document loaded
            // and a node selected.
            if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
                openNodeMenu(TreeViewXML->mapToGlobal(QPoint(0, 0)));
                return true;
            }
            // Ctrl+Alt+A is consumed in the tree and goes nowhere.
            if (key->key() == Qt::Key_A
                && key->modifiers() == (Qt::ControlModifier | Qt::AltModifier))
                return true;
        }
    } else if ((watched == ListViewXMLEle || watched == ListViewXMLAttr)
               && event->type() == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && m_model->hasDocument() && selectedIndex() >= 0) {
            // Enter in a list runs that list's edit action for the selected row. It reacts on the
            // key's release.
            auto *list = static_cast<QTreeWidget *>(watched);
            if (selectedRow(list) >= 0)
                (list == ListViewXMLEle ? EleEdit : AttrEdit)->trigger();
        }
    } else if (watched == fraEditor->SynMemo && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Losing the focus to a popup or to another window keeps the edit pending. Any other focus
        // change applies it.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            sourceExit();
    } else if (watched == RichEditXML && event->type() == QEvent::FocusIn) {
        textPaneEnter();
    } else if (watched == RichEditXML && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            textPaneExit();
    }
    // Nothing is consumed here except the two tree keys above.
    return QWidget::eventFilter(watched, event);
}

// --- panes -------------------------------------------------------------------------------

int TformXMLEditor::selectedIndex() const
{
    const QModelIndex current = m_selection->currentIndex();
    // The current index's node number, or -1 when nothing is current.
    return current.isValid() ? m_proxy->absolute(current) : -1;
}

// Selects as the user would, without fromCode, so the model may refuse. Returns true only if the
// node actually became current.
bool TformXMLEditor::selectByUser(int absolute)
{
    const QModelIndex index =
        m_proxy->mapFromSource(m_model->treeModel()->indexOfAbsolute(absolute));
    if (!index.isValid())
        return false;
    m_selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    return m_selection->currentIndex() == index;
}

int TformXMLEditor::selectedRow(QTreeWidget *list) const
{
    const QList<QTreeWidgetItem *> items = list->selectedItems();
    // The top-level position of the first selected item, or -1 when nothing is selected.
    return items.isEmpty() ? -1 : list->indexOfTopLevelItem(items.first());
}

void TformXMLEditor::fillList(QTreeWidget *list, const std::vector<TNodeRow> &rows)
{
    // Painting stays off while the list is refilled, so the rows show all at once.
    list->setUpdatesEnabled(false);
    list->clear();
    for (const TNodeRow &row : rows) {
        auto *item = new QTreeWidgetItem(list, {row.caption, row.value});
        // A negative image index means no picture.
        if (row.image >= 0)
            item->setIcon(0, smallImage(row.image));
        // Every attribute row also shows the value picture in its second column.
        if (list == ListViewXMLAttr)
            item->setIcon(1, smallImage(imgAttributeValue));
        if (row.elementMark) {
            item->setForeground(0, kSilver);
            item->setForeground(1, kSilver);
        }
    }
    QPalette palette = list->palette();
    // An empty list gets a grey background, and a filled one gets the application's normal base
    // colour.
    palette.setColor(QPalette::Base, rows.empty() ? kSilver
                                                  : QApplication::palette().color(QPalette::Base));
    list->setPalette(palette);
    list->setUpdatesEnabled(true);
}

void TformXMLEditor::setSourceText(const QString &text)
{
    // A fill still running would add its rest to this text.
    ++m_fillGeneration;
    // A running fill is ended first, so its change mask and undo state are restored before the new
    // text goes in.
    if (m_fill)
        endSourceFill();
    m_filling = true;
    // m_filling keeps the editor's change signals from marking the source as edited.
    SetEditorText(*fraEditor->SynMemo, text);
    // Switches the long-line view to match the new text.
    fraEditor->fitLongLines();
    // The node's own text is no edit: the editor is told it stands unmodified.
    fraEditor->SynMemo->setModified(false);
    m_filling = false;
}

namespace {

// The size of a piece of source text put into the editor between two events.
constexpr qsizetype kFillPiece = 1 << 20;
// How often the pane looks whether a worker has done its part.
constexpr int kWorkerWaitMs = 2;

}  // namespace

// Starts a piece-by-piece fill of size bytes. The caller sets m_fill's file or bytes afterwards,
// and the steps are driven by scheduleFillStep.
void TformXMLEditor::beginSourceFill(qsizetype size)
{
    QsciScintilla *memo = fraEditor->SynMemo;
    // The editor is emptied first, and any earlier fill is ended.
    setSourceText(QString());
    // Filled without undo, without drawing (a long line is laid out once, at the end) and
    // without change notices (the widget's handling of each costs time in the text's size).
    m_fill = std::make_unique<SourceFill>();
    // The current mask is kept so that endSourceFill can restore it.
    m_fill->eventMask = int(memo->SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK));
    memo->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, 0UL);
    memo->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0UL);
    // Room for the whole text at once, and more than a piece to spare at its end: growing the
    // buffer would copy it again and again. The memory is cleared page by page as the system
    // hands it out, which would stop the window: the document is made on a worker.
    m_fill->maker = std::make_unique<QsciScintillaBase>();
    // A worker makes the buffer through a widget of its own, which is held by the fill and not
    // taken from the pane. For a 5 MiB text it asks for 7 MiB: the size plus two pieces.
    m_fill->buffer = std::async(
        std::launch::async,
        [maker = m_fill->maker.get(), bytes = size + 2 * kFillPiece,
         options = memo->SendScintilla(QsciScintillaBase::SCI_GETDOCUMENTOPTIONS)] {
            return TEditorBuffer::make(*maker, bytes, options);
        });
    // Painting stays off until the end of the fill, or until a preview file has fully arrived.
    memo->setUpdatesEnabled(false);
    // The editor's read-only state is kept, because each append lifts it and then puts it back.
    m_fill->readOnly = memo->isReadOnly();
    updateLoadingState();
    // The first step runs on the next turn of the event loop.
    scheduleFillStep(0);
}

// Shows a file's raw bytes while its load runs on another path. This applies only to a UTF-8
// editor and a file larger than one piece; anything smaller waits for the loaded text.
void TformXMLEditor::previewSource(const QString &path)
{
    auto file = std::make_unique<QFile>(path);
    if (!fraEditor->SynMemo->isUtf8() || !file->open(QIODevice::ReadOnly)
        || file->size() <= kFillPiece)
        return;
    beginSourceFill(file->size());
    // The file is set after beginSourceFill, which replaces m_fill.
    m_fill->file = std::move(file);
}

void TformXMLEditor::setSourceBytes(const QByteArray &bytes)
{
    QsciScintilla *memo = fraEditor->SynMemo;
    // A preview is running: the loaded text is compared with the bytes already shown, so a match
    // can continue where the file left off.
    if (m_fill && m_fill->file) {
        // The file's own bytes are going in: they stand where the text is the same. The two
        // are compared on a worker while the pane takes in nothing more.
        const qsizetype done = m_fill->done;
        // The editor's own contiguous text, read without copying.
        const auto *shown = reinterpret_cast<const char *>(
            memo->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
        m_fill->file.reset();
        m_fill->bytes = bytes;
        // The worker compares the first done bytes. With 3 MiB shown and 10 MiB loaded, 3 MiB are
        // compared. A loaded text shorter than what is shown counts as different.
        m_fill->same = std::async(std::launch::async, [shown, bytes, done] {
            return done <= bytes.size()
                   && (done == 0 || (shown && std::memcmp(shown, bytes.constData(), size_t(done)) == 0));
        });
        // The step polls the comparison without blocking the window.
        scheduleFillStep(0);
        return;
    }
    // Small texts and non-UTF-8 editors take the whole text in one call.
    if (bytes.size() <= kFillPiece || !memo->isUtf8()) {
        setSourceText(QString::fromUtf8(bytes));
        return;
    }
    beginSourceFill(bytes.size());
    // The bytes are set after beginSourceFill, which replaces m_fill.
    m_fill->bytes = bytes;
}

void TformXMLEditor::scheduleFillStep(int delayMs)
{
    // Only one step is ever queued at a time.
    if (m_fill->stepScheduled)
        return;
    m_fill->stepScheduled = true;
    // The generation is captured, so a step queued before setSourceText changed the text is
    // dropped.
    const int generation = m_fillGeneration;
    QTimer::singleShot(delayMs, this, [this, generation] { fillSourceStep(generation); });
}

void TformXMLEditor::fillSourceStep(int generation)
{
    // Also stops when the fill has ended or been replaced.
    if (!m_fill || generation != m_fillGeneration)
        return;
    m_fill->stepScheduled = false;
    QsciScintilla *memo = fraEditor->SynMemo;
    if (m_fill->same.valid()) {
        // While the comparison is still running, the step checks again after kWorkerWaitMs.
        if (m_fill->same.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            scheduleFillStep(kWorkerWaitMs);
            return;
        }
        if (!m_fill->same.get()) {
            // The text differs from the file: it goes in from its start.
            const QByteArray bytes = m_fill->bytes;
            endSourceFill();
            setSourceBytes(bytes);
            return;
        }
    }
    if (m_fill->buffer.valid()) {
        // While the buffer is not ready, the step checks again later.
        if (m_fill->buffer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            scheduleFillStep(kWorkerWaitMs);
            return;
        }
        // Without memory for it, the pane's own document grows as the text comes.
        TEditorBuffer buffer = m_fill->buffer.get();
        m_fill->maker.reset();
        // The prepared buffer becomes the editor's document before any text is appended.
        buffer.show(*memo);
    }
    QByteArray piece;
    if (m_fill->file) {
        // The file as it is, until the load's own text is known; then the rest comes from it.
        piece = m_fill->file->read(kFillPiece);
        // The file is fully in and no further step is queued. The fill stays open until
        // setSourceBytes brings the loaded text or runInBackground clears it.
        if (piece.isEmpty()) {
            // The whole file is in. A text on a very long line paints at once (only what
            // shows of it), so it shows while the document loads.
            fraEditor->fitLongLines();
            if (fraEditor->longLines()->active())
                memo->setUpdatesEnabled(true);
            return;
        }
    } else {
        const QByteArray &bytes = m_fill->bytes;
        // The piece ends one piece past done, or at the text's end. The lines below may move it
        // further.
        qsizetype end = qMin(bytes.size(), m_fill->done + kFillPiece);
        // Cut between characters, and not inside a CR LF.
        while (end < bytes.size() && (uchar(bytes.at(end)) & 0xC0) == 0x80)
            ++end;
        // A cut between CR and LF moves past the LF, so the pair stays in one piece.
        if (end < bytes.size() && bytes.at(end) == '\n' && bytes.at(end - 1) == '\r')
            ++end;
        // fromRawData does not copy; it points into bytes, which the fill keeps.
        piece = QByteArray::fromRawData(bytes.constData() + m_fill->done, end - m_fill->done);
    }
    if (!piece.isEmpty()) {
        m_filling = true;
        // A read-only editor refuses appended text, so read-only is lifted for this one append
        // only.
        memo->setReadOnly(false);
        memo->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT,
                            static_cast<unsigned long>(piece.size()), piece.constData());
        memo->setReadOnly(m_fill->readOnly);
        m_filling = false;
        m_fill->done += piece.size();
    }
    // More steps follow while the file is open or bytes remain.
    if (m_fill->file || m_fill->done < m_fill->bytes.size()) {
        scheduleFillStep(0);
        return;
    }
    endSourceFill();
}

void TformXMLEditor::endSourceFill()
{
    QsciScintilla *memo = fraEditor->SynMemo;
    // The change notices switched off for the fill come back on.
    memo->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK,
                        static_cast<unsigned long>(m_fill->eventMask));
    // Undo is turned back on and the history is emptied, so the filled text cannot be undone.
    memo->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1UL);
    memo->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    m_filling = true;
    // Done under m_filling, so the modification signal does not clear or set the model's source
    // flag.
    memo->setModified(false);
    m_filling = false;
    // The gutter and the long-line view are fitted once, to the whole text.
    fraEditor->fitGutter();
    fraEditor->fitLongLines();
    memo->setUpdatesEnabled(true);
    m_fill.reset();
    updateLoadingState();
}

bool TformXMLEditor::loading() const
{
    // True while the model loads, a fill runs or runAndWait waits.
    return m_model->loading() || m_fill || m_waiting;
}

void TformXMLEditor::updateLoadingState()
{
    const bool busy = loading();
    // While busy, the tool bar and all panes are disabled and the busy cursor shows.
    TBToolbar->setEnabled(!busy);
    dfsSplitter->setEnabled(!busy);
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

// Runs work on the thread pool and then done on the window's thread. A promise's future, watched
// here, signals the end.
void TformXMLEditor::runInBackground(std::function<void()> work, std::function<void()> done)
{
    auto promise = std::make_shared<QPromise<void>>();
    auto *watcher = new QFutureWatcher<void>(this);
    // The generation is captured, so the cleanup below can tell whether new text replaced the
    // preview meanwhile.
    const int fillGeneration = m_fillGeneration;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, done, fillGeneration] {
        watcher->deleteLater();
        runAnyway(done);
        // A file shown while it loaded goes unless the load's text took it over.
        if (m_fill && m_fill->file && m_fillGeneration == fillGeneration)
            setSourceText(QString());
        updateLoadingState();
    });
    watcher->setFuture(promise->future());
    promise->start();
    updateLoadingState();
    // The pool's threads are waited for when the application ends; a window closed
    // meanwhile has taken its watcher along, and the work's result goes with the task.
    QThreadPool::globalInstance()->start([promise, work] {
        try {
            work();
        } catch (...) {
        }
        promise->finish();
    });
}

// Runs work on a pool thread and keeps the window's thread in a nested event loop until it ends.
// An exception from work is thrown again here.
void TformXMLEditor::runAndWait(const std::function<void()> &work)
{
    m_waiting = true;
    updateLoadingState();
    QEventLoop loop;
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::exception_ptr failure;
    // Capturing by reference holds because this function does not return until done is set.
    QThreadPool::globalInstance()->start([&work, &failure, &loop, done] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // done is set before the quit is queued, so the while test sees it after the loop returns.
        done->store(true);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Input goes to no window meanwhile; painting and timers go on. Once the progress
    // window shows, it takes input (for its Cancel) and, being modal, keeps it from the rest.
    m_waitLoop = &loop;
    // The progress timer also quits the loop. The loop is then entered again, taking every event
    // once the progress window shows.
    while (!done->load()) {
        const bool progressShown = m_progress && m_progress->isVisible();
        loop.exec(progressShown ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    }
    m_waitLoop = nullptr;
    m_waiting = false;
    updateLoadingState();
    // The worker's exception is thrown again on the window's thread, once the loading state is
    // cleared.
    if (failure)
        std::rethrow_exception(failure);
}

namespace {

// How long work runs before its progress shows: short work shows none.
constexpr int kProgressDelayMs = 300;

// Esc and the close button press its Cancel while that is enabled, and close nothing.
class TProgressWindow : public QDialog {
public:
    using QDialog::QDialog;
    QPushButton *cancel = nullptr;
    // Esc and the close button click Cancel only while it is enabled. Otherwise they do nothing.
    void reject() override
    {
        if (cancel->isEnabled())
            cancel->click();
    }
};

}  // namespace

QDialog *TformXMLEditor::progressWindow() const
{
    // Null while the window does not exist or is hidden.
    return m_progress && m_progress->isVisible() ? m_progress : nullptr;
}

void TformXMLEditor::beginProgress(const QString &text, std::function<void()> cancel)
{
    // The window is made on first use and reused afterwards.
    if (!m_progress) {
        auto *window = new TProgressWindow(this);
        window->setWindowTitle(QStringLiteral("Please Wait"));
        window->setWindowModality(Qt::ApplicationModal);
        auto *layout = new QVBoxLayout(window);
        m_progressLabel = new QLabel(window);
        layout->addWidget(m_progressLabel);
        auto *bar = new QProgressBar(window);
        bar->setRange(0, 0);  // how far along is not known: the bar moves to and fro
        bar->setMinimumWidth(300);
        layout->addWidget(bar);
        m_progressCancel = new QPushButton(QStringLiteral("Cancel"), window);
        m_progressCancel->setObjectName(QStringLiteral("cancelButton"));
        window->cancel = m_progressCancel;
        layout->addWidget(m_progressCancel, 0, Qt::AlignRight);
        // Cancel disables itself and changes the label before calling the callback, so it cannot
        // be pressed twice.
        connect(m_progressCancel, &QPushButton::clicked, this, [this] {
            m_progressCancel->setEnabled(false);
            m_progressLabel->setText(QStringLiteral("Cancelling..."));
            if (m_cancel)
                m_cancel();
        });
        m_progress = window;
        m_progressTimer = new QTimer(this);
        m_progressTimer->setSingleShot(true);
        // The window shows only if the work is still running after the delay.
        connect(m_progressTimer, &QTimer::timeout, this, [this] {
            m_progress->show();
            // The waiting loop takes the window's input from now on.
            if (m_waitLoop)
                m_waitLoop->quit();
        });
    }
    m_cancel = std::move(cancel);
    m_progressLabel->setText(text);
    // Cancel is enabled only when a callback was given.
    m_progressCancel->setEnabled(bool(m_cancel));
    // Restarted on each begin. Work that ends within 300 ms (200 ms, for example) shows no window.
    m_progressTimer->start(kProgressDelayMs);
}

void TformXMLEditor::setCancellable(bool on)
{
    // Does nothing unless a cancel callback was given.
    if (m_progressCancel && m_cancel)
        m_progressCancel->setEnabled(on);
}

void TformXMLEditor::endProgress()
{
    if (!m_progress)
        return;
    // Stopping the timer keeps a window that was due to show from appearing after the end.
    m_progressTimer->stop();
    m_progress->hide();
    m_cancel = nullptr;
}

void TformXMLEditor::setSourceSilver(bool silver)
{
    QsciScintilla *memo = fraEditor->SynMemo;
    // The highlighter's colours decide the editor's background: they are silvered and put
    // back style by style.
    if (QsciLexer *lexer = memo->lexer()) {
        // The 128 style colours are saved only once; a second silvering would otherwise save the
        // grey.
        if (silver && m_papers.isEmpty()) {
            for (int style = 0; style < 128; ++style)
                m_papers << lexer->paper(style);
            // Style -1 sets every style's paper to grey.
            lexer->setPaper(kSilver, -1);
        } else if (!silver && !m_papers.isEmpty()) {
            for (int style = 0; style < m_papers.size(); ++style)
                lexer->setPaper(m_papers[style], style);
            m_papers.clear();
        }
    } else {
        memo->setPaper(silver ? kSilver : QApplication::palette().color(QPalette::Base));
    }
    // The editor is also disabled while grey, so it takes no input.
    memo->setEnabled(!silver);
}

void TformXMLEditor::showSelectedNode()
{
    const TNodeDisplay display = m_model->ShowSelectedNode();
    const QByteArray source = m_model->ShowElementSourceUtf8();
    // The node shown again with the text the pane holds (its edit taken in by a save or on
    // leaving the pane) keeps the pane as it is, and with it the pane's undo history.
    QsciScintilla *memo = fraEditor->SynMemo;
    const int shown = selectedIndex();
    // The pane is kept only for the node already shown, with no fill running, and text no larger
    // than one piece. For such text, comparing the whole text is cheap.
    if (shown >= 0 && shown == m_sourceNode && !m_fill && source.size() <= kFillPiece
        && QString::fromUtf8(source) == EditorText(*memo)) {
        memo->setModified(false);
    } else {
        setSourceBytes(source);
    }
    // Remembered for the next call's comparison.
    m_sourceNode = shown;
    m_model->sourceChanged = false;
    // The source editor returns to its normal colours and comes back into use.
    setSourceSilver(false);
    fillList(ListViewXMLAttr, display.attributes);
    fillList(ListViewXMLEle, display.children);
    m_filling = true;
    RichEditXML->setPlainText(display.text);
    m_filling = false;
    // Text nodes show the text pane, and other nodes show the child list.
    PanelMiddleTop->setCurrentWidget(display.textPane ? static_cast<QWidget *>(RichEditXML)
                                                      : ListViewXMLEle);
    // Any earlier text edit is dropped: the new text was set by code.
    m_model->textEditPending = false;
    // The tree's keyed commands follow the node, as its menu does.
    PopupMenuTreeViewXMLPopup();
    fraEditor->SynMemoStatusChange(StatusChange::Modified);
}

void TformXMLEditor::selectNode(int absolute, bool expand)
{
    const QModelIndex index =
        m_proxy->mapFromSource(m_model->treeModel()->indexOfAbsolute(absolute));
    // Set around the change, so the model is not asked and the currentChanged handler returns at
    // once. The panes are then shown below.
    m_selection->fromCode = true;
    if (index.isValid()) {
        m_selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        TreeViewXML->scrollTo(index);
        if (expand)
            TreeViewXML->expand(index);
    } else {
        // An invalid index clears the current row, and the model gets -1.
        m_selection->clearCurrentIndex();
    }
    m_selection->fromCode = false;
    m_model->setSelected(index.isValid() ? absolute : -1);
    showSelectedNode();
}

void TformXMLEditor::editLabel(int absolute)
{
    const QModelIndex index =
        m_proxy->mapFromSource(m_model->treeModel()->indexOfAbsolute(absolute));
    // Opens the label editor only if the node is in the tree.
    if (index.isValid())
        TreeViewXML->edit(index);
}

void TformXMLEditor::ForDelay(int absolute)
{
    editLabel(absolute);
}

bool TformXMLEditor::TreeViewXMLEdited(int absolute, const QString &label)
{
    bool renamed = false;
    // The rename goes through run(), so it is refused while loading.
    run([&] { renamed = m_model->TreeViewXMLEdited(absolute, label); });
    if (!renamed) {
        // The old label stays; the editor opens again for a correction.
        QPointer<TformXMLEditor> self(this);
        // The editor is reopened on the next event turn, after the proxy's setData has returned.
        QTimer::singleShot(0, this, [this, absolute] { ForDelay(absolute); });
    }
    return renamed;
}

void TformXMLEditor::openTextPane(const QString &text)
{
    PanelMiddleTop->setCurrentWidget(RichEditXML);
    // The text set here does not count as an edit.
    m_filling = true;
    RichEditXML->setPlainText(text);
    m_filling = false;
    RichEditXML->setFocus();
}

void TformXMLEditor::focusTextPane()
{
    RichEditXML->setFocus();
}

void TformXMLEditor::focusSource()
{
    fraEditor->SynMemo->setFocus();
}

void TformXMLEditor::setSourceEnabled(bool on)
{
    fraEditor->SynMemo->setEnabled(on);
}

void TformXMLEditor::sourceExit()
{
    // Does nothing while an apply is already running, or when the source has not changed.
    if (m_applying || !m_model->sourceChanged)
        return;
    m_applying = true;
    bool ok = false;
    run([&] { ok = m_model->ApplySourceEdit(); });
    m_applying = false;
    // When applied, the node is shown again. When refused, the focus goes back to the source on
    // the next event turn.
    if (ok)
        showSelectedNode();
    else
        QTimer::singleShot(0, this, [this] { focusSource(); });
}

void TformXMLEditor::textPaneEnter()
{
    if (!m_model->hasDocument())
        return;
    m_model->textPaneActive = true;
    // The source editor turns grey while the text pane is in use.
    setSourceSilver(true);
}

void TformXMLEditor::textPaneExit()
{
    if (!m_model->hasDocument())
        return;
    // A pending text edit is taken in first. The node is then shown again, which also restores the
    // source.
    if (m_model->textEditPending)
        run([this] { m_model->ApplyTextEdit(); });
    m_model->textPaneActive = false;
    showSelectedNode();
}

void TformXMLEditor::TabSet1Change(int index)
{
    // Selecting the tab that is already current does nothing.
    if (index == m_tabIndex)
        return;
    if (m_model->textEditPending)
        run([this] { m_model->ApplyTextEdit(); });
    bool ok = true;
    if (m_model->sourceChanged)
        run([&] { ok = m_model->ApplySourceEdit(); });
    // A source edit that could not be applied returns to the old tab. Signals are blocked, so this
    // handler does not run again.
    if (!ok) {
        const QSignalBlocker block(TabSet1);
        TabSet1->setCurrentIndex(m_tabIndex);
        focusSource();
        return;
    }
    m_tabIndex = index;
    // Only the first tab shows the editor here.
    if (index == 0)
        fraEditor->show();
}

void TformXMLEditor::setStyleSheetTabs(bool visible)
{
    // Hiding the tabs returns to the first one without running TabSet1Change.
    if (!visible) {
        const QSignalBlocker block(TabSet1);
        TabSet1->setCurrentIndex(0);
        m_tabIndex = 0;
    }
    TabSet1->setVisible(visible);
}

QString TformXMLEditor::sourceText() const
{
    return EditorText(*fraEditor->SynMemo);
}

QByteArray TformXMLEditor::sourceUtf8() const
{
    QsciScintilla *memo = fraEditor->SynMemo;
    // Without UTF-8, the text is converted and returned as a copy.
    if (!memo->isUtf8())
        return sourceText().toUtf8();
    const long length = memo->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const auto *text = reinterpret_cast<const char *>(
        memo->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    // Returned without a copy, as a view on the editor's buffer. It is valid only until the
    // editor's text next changes.
    return text ? QByteArray::fromRawData(text, length) : QByteArray();
}

QString TformXMLEditor::textPaneText() const
{
    return RichEditXML->toPlainText();
}

// --- services ----------------------------------------------------------------------------

void TformXMLEditor::clearMessages()
{
    if (m_services.output->synEdit())
        m_services.output->synEdit()->clear();
}

void TformXMLEditor::appendMessage(const QString &line)
{
    // Does nothing when the output pane has no editor.
    if (!m_services.output->synEdit())
        return;
    QsciScintilla *memo = m_services.output->synEdit();
    QString text = EditorText(*memo);
    // Lines are joined with CR LF: "a" followed by "b" gives "a\r\nb". The whole text is written
    // back each time.
    if (!text.isEmpty())
        text += QStringLiteral("\r\n");
    SetEditorText(*memo, text + line);
}

bool TformXMLEditor::outputCollapsed() const
{
    return m_services.mainWindow->paneOuputCollapsed();
}

void TformXMLEditor::showError(const QString &text)
{
    m_services.boxes->ShowError(text);
}

void TformXMLEditor::showWarning(const QString &text)
{
    m_services.boxes->ShowWarning(text);
}

void TformXMLEditor::setStatus(const QString &text)
{
    m_services.mainWindow->msgStatusBarText(TMesgStatusBar{0, text});
}

void TformXMLEditor::setCaption(const QString &caption)
{
    setWindowTitle(caption);
}

void TformXMLEditor::navigate(const QString &url)
{
    if (m_services.output->web())
        m_services.output->web()->navigate(url);
}

void TformXMLEditor::showOutputText()
{
    m_services.output->setActivePage(IOutputPane::tabText);
}

IXMLEditorView::SaveAnswer TformXMLEditor::askSave(const QString &question)
{
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(kXmlEditorCaption), question,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("SaveQuestion"));
    execModal(box);
    // Esc or closing the box clicks neither Yes nor No, so it answers Cancel.
    QAbstractButton *clicked = box.clickedButton();
    if (clicked == box.button(QMessageBox::Yes))
        return Yes;
    if (clicked == box.button(QMessageBox::No))
        return No;
    return Cancel;
}

bool TformXMLEditor::confirm(const QString &question)
{
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(kXmlEditorCaption), question,
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    execModal(box);
    // Only an OK click counts. Esc or a close counts as Cancel.
    return box.clickedButton() == box.button(QMessageBox::Ok);
}

bool TformXMLEditor::askYesNo(const QString &question)
{
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(kXmlEditorCaption), question,
                    QMessageBox::Yes | QMessageBox::No, this);
    execModal(box);
    return box.clickedButton() == box.button(QMessageBox::Yes);
}

std::optional<QString> TformXMLEditor::askSaveFileName(const QString &proposal)
{
    QFileDialog dialog(this, QStringLiteral("Save As"), QString(),
                       QtFileFilter(QString::fromLatin1(kSaveXmlFilter)));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix gets .xml, and the proposal is preselected.
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    dialog.selectFile(proposal);
    // A cancelled dialog, or one with no file selected, gives no name.
    if (execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<std::pair<QString, QString>> TformXMLEditor::askNameValue(const QString &caption,
                                                                        const QString *name,
                                                                        const QString *value)
{
    std::unique_ptr<TFormDlgInsAttribute> own;
    TFormDlgInsAttribute *dialog = FormDlgInsAttribute();
    // Before the shared dialog exists, a dialog owned by this window is made and deleted on
    // return.
    if (!dialog) {
        own = std::make_unique<TFormDlgInsAttribute>(this);
        dialog = own.get();
    }
    dialog->setWindowTitle(caption);
    // A field is pre-filled only when a pointer is given; otherwise its text from the last use
    // stays.
    if (name)
        dialog->ComboBoxAttributeName->setCurrentText(*name);
    if (value)
        dialog->ComboBoxAttributeValue->setCurrentText(*value);
    execModal(*dialog);
    // An empty ResultName means the user did not confirm.
    if (dialog->ResultName.isEmpty())
        return std::nullopt;
    return std::make_pair(dialog->ResultName, dialog->ResultValue);
}

std::optional<QString> TformXMLEditor::askName(const QString &caption, const QString *name)
{
    std::unique_ptr<TFormDlgInsEntityRef> own;
    TFormDlgInsEntityRef *dialog = FormDlgInsEntityRef();
    if (!dialog) {
        own = std::make_unique<TFormDlgInsEntityRef>(this);
        dialog = own.get();
    }
    dialog->setWindowTitle(caption);
    if (name)
        dialog->ComboBoxEntityRef->setCurrentText(*name);
    // The result is cleared before the dialog runs, so a name left from an earlier use cannot
    // count as this answer.
    dialog->ResultName.clear();
    execModal(*dialog);
    if (dialog->ResultName.isEmpty())
        return std::nullopt;
    return dialog->ResultName;
}

void RegisterXMLEditor(const TWindowServices &services)
{
    // Registers this window class as the main window's XML editor kind.
    RegisterWindowKind<TformXMLEditor>(services, TDocumentKind::XmlEditor);
}
