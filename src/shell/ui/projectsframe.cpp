/*
 * Builds the Projects panel: a tool bar whose actions call the TProjects service, and a tree view
 * over that service's own model, drawn through a delegate that gives each node a file-type or
 * folder picture. Every service call from a button, a double click or the New and Open commands
 * runs through guarded, which turns a thrown std::exception into an error box instead of letting
 * it leave the slot. RegisterProjectCommands makes the service and the panel, puts the panel in
 * the navigator group that shows only while a project is open, and binds New, Open and Close.
 */
#include "projectsframe.h"

#include "shell/boxes.h"
#include "shell/commands.h"
#include "shell/commandtable.h"
#include "shell/documentmanager.h"
#include "shell/modal.h"
#include "shell/navigators.h"
#include "shell/projects.h"
#include "shell/windowservices.h"

#include <QAction>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>

namespace {
// The filter of the project dialogs; chooseFile compares its first filter against this text to
// decide on the oprj suffix, so both project dialogs must build their lists from this constant.
const char kProjectFilter[] = "Orlenta project files (*.oprj)";

// Draws each member with the picture of its file type, as the navigators' trees do, and
// the project itself with a folder.
class TProjectItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base fills text and state first; the icon is then replaced by ProjectTreeIcon's, and the
    // decoration flag is added so the style draws that icon even when the base set none.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->icon = ProjectTreeIcon(index);
        if (!option->icon.isNull())
            option->features |= QStyleOptionViewItem::HasDecoration;
    }
};

// The chosen file of a dialog, or empty when it was cancelled.
QString chooseFile(QWidget *parent, QFileDialog::AcceptMode mode, const QStringList &filters)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                       : QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    // Only the project dialogs get a default suffix, so a save as "name" becomes "name.oprj".
    // constFirst needs a non-empty list; each caller here passes at least one filter.
    if (filters.constFirst() == QLatin1String(kProjectFilter))
        dialog.setDefaultSuffix(QStringLiteral("oprj"));
    // Accepted with no file selected counts as cancelled too, so an empty string is the one
    // no-choice result callers check.
    if (execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}
} // namespace

TframeProjects::TframeProjects(const TWindowServices &services, TProjects &projects,
                               QWidget *parent)
    : QWidget(parent), m_services(services), m_projects(projects)
{
    setObjectName(QStringLiteral("dxnavprj"));
    setWindowTitle(QStringLiteral("Projects"));
    TBProjects = new QToolBar(this);
    TBProjects->setObjectName(QStringLiteral("TBProjects"));
    // Each call adds a tool bar action with an object name and connects its trigger to the member
    // function given.
    const auto button = [this](const char *name, const char *text, void (TframeProjects::*fn)()) {
        QAction *action = TBProjects->addAction(QString::fromLatin1(text));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, fn);
        return action;
    };
    btnAdd = button("btnAdd", "Add", &TframeProjects::AddClick);
    btnDelete = button("btnDelete", "Delete", &TframeProjects::DeleteClick);
    btnSendMail = button("btnSendMail", "Send to mail", &TframeProjects::SendMailClick);
    btnDeleteProject =
        button("btnDeleteProject", "Delete project", &TframeProjects::DeleteProjectClick);

    trviProjects = new QTreeView(this);
    trviProjects->setObjectName(QStringLiteral("trviProjects"));
    trviProjects->setHeaderHidden(true);
    // The view shows the service's own model, so members added or removed through TProjects appear
    // without a refresh here.
    trviProjects->setModel(projects.tree());
    trviProjects->setItemDelegate(new TProjectItemDelegate(trviProjects));
    trviProjects->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(trviProjects, &QTreeView::doubleClicked, this, &TframeProjects::OpenNode);
    // The tree is refilled on open: its root shows expanded.
    connect(&projects, &TProjects::openChanged, trviProjects, &QTreeView::expandAll);
    // Rows inserted later are expanded as well, so a member added by Add shows without opening its
    // parent by hand.
    connect(projects.tree(), &QAbstractItemModel::rowsInserted, trviProjects,
            [this] { trviProjects->expandAll(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(TBProjects);
    layout->addWidget(trviProjects);
}

// Runs fn and shows a std::exception's message in the error box; that exception goes no further.
// Throws of other types are not caught here.
void TframeProjects::guarded(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const std::exception &e) {
        m_services.boxes->ShowError(QString::fromUtf8(e.what()));
    }
}

void TframeProjects::AddClick()
{
    // Add needs an open project; without one the click does nothing, not even the file dialog.
    if (!m_projects.isOpen())
        return;
    const QString path = chooseFile(this, QFileDialog::AcceptOpen,
                                    {QStringLiteral("Orlenta files (*.xml *.xsl)"),
                                     QStringLiteral("All files (*)")});
    if (!path.isEmpty())
        guarded([&] { m_projects.Add(path); });
}

void TframeProjects::DeleteClick()
{
    // With nothing selected the current index is invalid; it is passed to Delete as it is.
    guarded([&] { m_projects.Delete(trviProjects->currentIndex()); });
}

void TframeProjects::SendMailClick()
{
    guarded([&] { m_projects.SendToMail(); });
}

void TframeProjects::DeleteProjectClick()
{
    guarded([&] { m_projects.DeleteProject(); });
}

void TframeProjects::OpenNode(const QModelIndex &node)
{
    // Nodes for which memberPath gives an empty path are skipped, so no open is tried for them.
    const QString path = m_projects.memberPath(node);
    if (!path.isEmpty())
        guarded([&] { m_services.documents->OpenFile(path); });
}

void TframeProjects::NewProject()
{
    // New and Open parent their dialogs to the main widget: these commands run while no project is
    // open, when the panel's group is hidden.
    const QString path = chooseFile(m_services.mainWidget, QFileDialog::AcceptSave,
                                    {QString::fromLatin1(kProjectFilter)});
    if (!path.isEmpty())
        guarded([&] { m_projects.New(path); });
}

void TframeProjects::OpenProject()
{
    const QString path = chooseFile(m_services.mainWidget, QFileDialog::AcceptOpen,
                                    {QString::fromLatin1(kProjectFilter)});
    if (!path.isEmpty())
        guarded([&] { m_projects.Open(path); });
}

TframeProjects *RegisterProjectCommands(const TWindowServices &services)
{
    // The service is a child of the main widget and lives as long as it; the frame is made without
    // a parent.
    auto *projects = new TProjects(services.mainWidget);
    auto *frame = new TframeProjects(services, *projects);
    // The tree is the navigator bar's "Projects" group, shown while a project is open.
    INavigators *navigators = services.navigators;
    navigators->SetGroupContent(QStringLiteral("dxnavprj"), frame);
    // Hidden at first; from then on openChanged shows or hides the group with the project's open
    // state.
    navigators->SetGroupVisible(QStringLiteral("dxnavprj"), false);
    QObject::connect(projects, &TProjects::openChanged, frame, [navigators](bool open) {
        navigators->SetGroupVisible(QStringLiteral("dxnavprj"), open);
    });

    TCommandTable &commands = *services.commands;
    // The frame's methods supply the dialogs and guarded; Close needs neither and calls the
    // service directly.
    commands.bind(QString::fromLatin1(Cmd::actPrNew), [frame] { frame->NewProject(); });
    commands.bind(QString::fromLatin1(Cmd::actPrOpen), [frame] { frame->OpenProject(); });
    commands.bind(QString::fromLatin1(Cmd::actPrClose), [projects] { projects->Close(); });
    return frame;
}

// One provider serves every call. An invalid index gets a null icon; a node with no valid parent
// is the project and gets the folder; any other node gets the picture for the file path its
// PathRole holds.
QIcon ProjectTreeIcon(const QModelIndex &node)
{
    static const QFileIconProvider provider;
    if (!node.isValid())
        return QIcon();
    if (!node.parent().isValid())
        return provider.icon(QAbstractFileIconProvider::Folder);
    return provider.icon(QFileInfo(node.data(TProjects::PathRole).toString()));
}
