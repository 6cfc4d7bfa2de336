#pragma once
// The Projects panel: the open project's tree with its tool bar (Add, Delete, Send to mail,
// Delete project), a double click opening a member; and the Project commands New, Open and
// Close with their file dialogs. The panel shows while a project is open.
#include "shell/windowservices.h"

#include <QIcon>
#include <QModelIndex>
#include <QWidget>
#include <functional>

class QAction;
class QDockWidget;
class QToolBar;
class QTreeView;
class TProjects;

// The picture a node of the project tree shows: its file's type, a folder for the project.
QIcon ProjectTreeIcon(const QModelIndex &node);

class TframeProjects : public QWidget {
    Q_OBJECT
public:
    TframeProjects(const TWindowServices &services, TProjects &projects,
                   QWidget *parent = nullptr);

    TProjects &projects() const { return m_projects; }

    // Each shows its failure in the error box.
    void AddClick();
    void DeleteClick();
    void SendMailClick();
    void DeleteProjectClick();
    void OpenNode(const QModelIndex &node);
    void NewProject();
    void OpenProject();

    QTreeView *trviProjects;
    QToolBar *TBProjects;
    QAction *btnAdd;
    QAction *btnDelete;
    QAction *btnSendMail;
    QAction *btnDeleteProject;

private:
    void guarded(const std::function<void()> &fn);

    TWindowServices m_services;
    TProjects &m_projects;
};

// Makes the project service and its panel (docked in the main window when it is one) and
// binds actPrNew, actPrOpen and actPrClose. Returns the panel.
TframeProjects *RegisterProjectCommands(const TWindowServices &services);
