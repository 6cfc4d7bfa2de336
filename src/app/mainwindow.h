#pragma once
// Tfrmppal: the single MDI frame of the IDE: menus and tool bars built from the command
// table, the document windows, the status bar and the view state. Its document manager
// holds the open documents and the open-file list; the services it is made with hold the
// folder settings, the connection state, the generator's objects and the commands.
#include "app/appservices.h"
#include "shell/documentmanager.h"
#include "shell/mainwindowintf.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <array>
#include <memory>

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolBar;
class TProjects;
class TTipDialog;

class Tfrmppal : public QMainWindow, public IMainWindow {
    Q_OBJECT
public:
    explicit Tfrmppal(TAppServices &services, QWidget *parent = nullptr);
    ~Tfrmppal() override;

    // Start-up: the disconnected state, the splash. Every step runs under one guard: an
    // exception shows the error box and skips the rest; the window still opens.
    void FormCreate();

    // Documents: the document manager's, under the names other windows know them by.
    TDocumentManager &documents() { return *m_documents; }
    void OpenFile(const QString &path) { m_documents->OpenFile(path); }
    // The file named on the command line, opened as File > Open opens it (a failure shows
    // the error box); nothing for an empty path.
    void OpenCommandLineFile(const QString &path);
    bool IsFileOpen(const QString &path) { return m_documents->IsFileOpen(path); }
    void ForgetOpenFile(const QString &path) { m_documents->ForgetOpenFile(path); }
    const QStringList &openFiles() const { return m_documents->openFiles(); }
    TWindowFactoryRegistry &windowFactories() { return m_documents->windowFactories(); }
    QMdiSubWindow *addDocumentWindow(QWidget *window)
    {
        return m_documents->addDocumentWindow(window);
    }
    void NewDocumentFromStore(int index, const QString &extension);
    QMdiArea *mdiArea() const { return m_mdiArea; }
    QStringList recentFiles() const { return m_recentFiles; }
    // The project service whose recent list the Recent projects menu shows, opens and
    // stores with the view state; without one the menu stays empty and the stored list
    // is left as it is.
    void setProjects(TProjects *projects);

    // Commands: the command table's, by the names the windows use. An unknown name raises.
    QAction *action(const QString &name) const { return commands.action(name); }
    const QList<QAction *> &appActionList() const { return commands.actions(); }
    void EnableCategory(const QString &category, bool enabled);
    void DisableAllActions();
    void EnableAllActions();
    void actDisconnectExecute();
    void NotifyConnectionChanged();

    // Messages from the document windows.
    void msgStatusBarText(const TMesgStatusBar &msg) override;
    void msgShowInfo(const TMesgInfo &msg) override;
    QString statusText(int panel) const;

    // IMainWindow.
    QWidget *mainWidget() override { return this; }
    TCloseProtocolFlags &closeFlags() override { return m_flags; }
    void ActEditorsExecute() override;
    bool paneOuputCollapsed() const override;
    void ShowError(const QString &text) override { services.boxes.ShowError(text); }
    void ShowWarning(const QString &text) override { services.boxes.ShowWarning(text); }
    void ShowInformation(const QString &text) override { services.boxes.ShowInformation(text); }

    // Opens or closes the output pane below the document windows (full screen closes it).
    void setOutputPaneOpen(bool open);

    // The tip of the day, as start-up and the Help menu show it.
    void showTipDialog(bool startUp);
    // The afterShow timer's tick: the tip of the day on the first tick only.
    void afterShowTimer();
    bool firstShowDone = false;

    // The services, and the two the main window itself uses most.
    TAppServices &services;
    TCommandTable &commands;
    TConnectionState &connection;
    QWidget *filemanager = nullptr;
    QStringList projectFiles;
    bool toolBarsShown = true;

    // Parts of the layout.
    QToolBar *TBTobaEdit = nullptr;
    QToolBar *TBToolbarSearch = nullptr;
    QToolBar *TBToolApp = nullptr;
    QToolBar *TBEditors = nullptr;
    QTabWidget *pgcNavigation = nullptr;
    QWidget *fraOutput = nullptr;
    QWidget *paneTitle = nullptr;
    QTimer *afterShow = nullptr;
    // Hides the title strip beside the output pane a while after it was shown.
    QTimer *timer = nullptr;
    static constexpr int kPaneTitleWidth = 26;

    static constexpr int kRecentFilesMax = 10;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void createMenus();
    void createToolBars();
    void createLayout();
    void bindCommands();
    // Adds a command an area registered with a menu of its own choosing to that menu.
    void placeCommand(QAction *act);
    QAction *menuItem(QAction *target, const QString &caption);

    void FormShow();
    bool FormClose();
    void restoreViewState();
    void saveViewState();
    void addRecentFile(const QString &file);
    void rebuildRecentMenu();
    void rebuildEditorsBar();
    // Shows the main caption, followed by the maximised active document's name.
    void updateCaption();
    void updateSaveCommands();
    void showWindowStatus(QMdiSubWindow *sub);
    QMdiSubWindow *documentWindowOf(QWidget *widget) const;
    void toggleToolBar(QAction *item, QToolBar *bar);
    void documentWindowAdded(QMdiSubWindow *sub);
    void fileOpened(const QString &file);

    void tileSubWindows(Qt::Orientation orientation);
    // The title strip: a tick hides it, the mouse over the output pane's tool strip shows it
    // for longer; the Output command opens or closes the output pane with it.
    void timerTimer();
    void paneToolBarMouseMove();
    void actOutputExecute();

    QStringList m_recentFiles;
    TProjects *m_projects = nullptr;
    TCloseProtocolFlags m_flags;
    TDocumentManager *m_documents = nullptr;
    bool m_shown = false;
    bool m_editorsBarPending = false;
    QList<QAction *> m_editorButtons;

    QMdiArea *m_mdiArea = nullptr;
    bool m_composingCaption = false;
    // Whether Save and Save As would be enabled over a document window.
    QHash<QAction *, bool> m_saveWanted;
    QMetaObject::Connection m_windowRules;
    bool m_gatingSave = false;
    // The status panels' texts as each document window reported them, and whose text
    // each panel shows now.
    QHash<QMdiSubWindow *, std::array<QString, 2>> m_panelMemory;
    QPointer<QMdiSubWindow> m_panelOwner[2];
    QSplitter *m_bottomSplitter = nullptr;
    QWidget *m_outputRow = nullptr;
    QLabel *m_statusPanels[2] = {nullptr, nullptr};
    QMenu *m_recentFilesMenu = nullptr;
    QMenu *m_recentProjectsMenu = nullptr;
    QMenu *m_windowMenu = nullptr;
};
