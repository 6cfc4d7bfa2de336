#pragma once
// The "Web browser knowledge base" window: an MDI child browsing the makers' knowledge
// base through the HTML view, with the site's buttons, an address box, a search box and a
// back/forward history of its own. It refuses to close, minimise or maximise until the
// main window allows it at shut-down.
#include "shell/kbhistory.h"
#include "shell/windowservices.h"

#include <QWidget>

class QAction;
class QComboBox;
class QMenu;
class QProgressBar;
class QToolBar;
class QToolButton;
class THtmlView;

class TformWebBrowser : public QWidget {
    Q_OBJECT
public:
    // The view is made by the program's HTML view factory unless one is given.
    TformWebBrowser(const TWindowServices &services, bool canClose, THtmlView *view = nullptr,
                    QWidget *parent = nullptr);

    void SetCanClose(bool canClose);
    bool canClose() const { return m_canClose; }
    void NavigateToAddress();
    // Puts the address into the address box and navigates there.
    void openAddress(const QString &url);
    const TBrowserHistory &history() const { return m_history; }
    QString baseUrl() const { return m_base; }
    // The site's address, read from the settings when the window is made.
    void setBaseUrl(const QString &base) { m_base = base; }

    THtmlView *wbContent;
    QComboBox *bcoboURL;
    QComboBox *coboSearch;
    QProgressBar *animation;
    QToolBar *TopToolbar;
    QToolBar *BottomToolbar;
    QAction *actBack, *actForward, *actRefresh, *actStop, *actSearch;
    QToolButton *btnSubBack, *btnSubForward, *btnStop;
    QMenu *backMenu, *forwardMenu;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void beforeNavigate(const QString &url);
    void downloadBegin();
    void downloadComplete();
    void updateActions();
    void fillHistoryMenu(QMenu *menu, const QList<int> &indexes);
    void applyFrameButtons();

    TWindowServices m_services;
    QString m_base;
    TBrowserHistory m_history;
    bool m_userNavigation = false;
    bool m_canClose = false;
};

// Opens the knowledge-base window in the main window's MDI area, maximised; the main
// window opens it when first shown.
TformWebBrowser *OpenKnowledgeBase(const TWindowServices &services);
