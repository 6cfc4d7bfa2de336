#pragma once
// The navigator bar on the main window's "Object navigator" page: its groups of navigator
// panels over the application's library folders, the View switches of the groups, the two
// skins, full screen, the protocol folder that follows the database connection, and the
// watcher that rebuilds the panel holding a file that changed on disk.
#include "shell/navigators.h"
#include "shell/windowservices.h"

#include <QHash>
#include <QWidget>

#include <functional>

class QAction;
class QMenuBar;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class TFraNavigator;
class TNavigatorWatcher;

// What the main window lends the bar: the page that holds it, the menu bar and tool bars
// that skins and full screen switch, and its output pane.
struct TNavigatorHost {
    QTabWidget *pgcNavigation = nullptr; // the bar goes on its "Object navigator" page
    QMenuBar *menuBar = nullptr;
    QToolBar *TBToolApp = nullptr;
    QToolBar *TBTobaEdit = nullptr;
    QToolBar *TBToolbarSearch = nullptr;
    QToolBar *TBEditors = nullptr;
    std::function<void(bool)> setOutputOpen;
    bool *toolBarsShown = nullptr;
};

// One group of the bar: a caption button that folds its content away.
class TNavigatorGroup : public QWidget {
    Q_OBJECT
public:
    TNavigatorGroup(const QString &name, const QString &caption, QWidget *parent = nullptr);
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    QToolButton *header() const { return m_header; }
    void setExpanded(bool expanded);

private:
    QToolButton *m_header;
    QWidget *m_content = nullptr;
};

class TNavigatorBar : public QWidget, public INavigators {
    Q_OBJECT
public:
    TNavigatorBar(const TWindowServices &services, QWidget *parent = nullptr);
    ~TNavigatorBar() override;

    // Configures and builds the eight panels.
    void SetupNavigators();
    TNavigatorGroup *group(const QString &name) const { return m_groups.value(name); }
    // The panels in the order file changes ask them.
    QList<TFraNavigator *> routingOrder() const;
    // Rebuilds the first panel in routing order that holds the path; returns it (or none).
    TFraNavigator *RouteChange(const QString &path);
    // Watches the application folder; changes are coalesced for `delayMs`.
    void WatchAppFolder(int delayMs = 200);

    // INavigators.
    TLibraryNode LibraryTree() const override;
    void RefreshNavigators() override;
    void ShowLibraryGroup() override;
    void AddProtocolFolder(const QString &folder) override;
    void RemoveProtocolFolder(const QString &folder) override;
    void SetGroupContent(const QString &group, QWidget *content) override;
    void SetGroupVisible(const QString &group, bool visible) override;

    TFraNavigator *fraExamples = nullptr;
    TFraNavigator *fraLibrary = nullptr;
    TFraNavigator *fraTemplate = nullptr;
    TFraNavigator *fraScript = nullptr;
    TFraNavigator *fraIncludes = nullptr;
    TFraNavigator *fraDbRes = nullptr;
    TFraNavigator *fraDbMetadata = nullptr;
    TFraNavigator *fraLangGen = nullptr;
    QTabWidget *pgcLibrary = nullptr;
    QToolBar *TBLibrary = nullptr;
    QAction *btnUnCheck = nullptr;
    QAction *btnCheck = nullptr;
    QAction *btnWizard = nullptr;

private:
    TNavigatorGroup *addGroup(const QString &name, const QString &caption);
    QList<TFraNavigator *> protocolNavigators() const;
    void connectionChanged();

    TWindowServices m_services;
    QSplitter *m_splitter = nullptr;
    QHash<QString, TNavigatorGroup *> m_groups;
    TNavigatorWatcher *m_watcher = nullptr;
    QString m_protocolFolder;
};

// The View switches, skins and full screen over the host, bound to their commands.
class TViewSwitches : public QObject {
    Q_OBJECT
public:
    TViewSwitches(const TWindowServices &services, TNavigatorBar &bar, TNavigatorHost host);
    void actSkinExecute();
    void actFullScreenExecute();
    bool windowsSkin() const { return m_windowsSkin; }

private:
    void applySkin();

    TWindowServices m_services;
    TNavigatorBar &m_bar;
    TNavigatorHost m_host;
    bool m_windowsSkin = false;
    QAction *m_officeItem = nullptr;
    QAction *m_windowsItem = nullptr;
};

// Makes the bar on the host's page, builds its panels, binds the View switches, skins
// and full screen, watches the application folder and enters the bar in services.
TNavigatorBar *RegisterNavigators(TWindowServices &services, const TNavigatorHost &host);
