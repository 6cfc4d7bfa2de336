/*
 * Builds the knowledge-base browser: a top bar of site pages, the HTML view, and a bottom bar with
 * back and forward drop-downs, refresh, stop, home, an address box and a search box. Every
 * navigation the window starts goes through openAddress or NavigateToAddress, which mark it as the
 * user's. The view's navigationRequested, loadStarted and loadFinished signals then drive
 * beforeNavigate, downloadBegin and downloadComplete, which feed TBrowserHistory and refresh the
 * address box, title and button states. While closing is not allowed, close events are refused
 * unless the main window is shutting down, and the MDI frame is stripped of its buttons and kept
 * maximised.
 */
#include "kbbrowser.h"

#include "shell/documentmanager.h"
#include "shell/mdiarrange.h"
#include "shell/htmlview.h"
#include "shell/mainwindowintf.h"
#include "shell/ui/webhtmlview.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Gives the window's starting title; downloadComplete replaces it with the page title once history
// accepts a finished load.
QString Caption()
{
    return QStringLiteral("Web browser knowledge base");
}
} // namespace

TformWebBrowser::TformWebBrowser(const TWindowServices &services, bool canClose,
                                 THtmlView *view, QWidget *parent)
    : QWidget(parent), m_services(services), m_base(KnowledgeBase::BaseUrl()),
      m_canClose(canClose)
{
    setObjectName(QStringLiteral("formWebBrowser"));
    setWindowTitle(Caption());
    // No context menu over the page.
    setContextMenuPolicy(Qt::NoContextMenu);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    TopToolbar = new QToolBar(QStringLiteral("TopToolbar"), this);
    TopToolbar->setObjectName(QStringLiteral("TopToolbar"));
    TopToolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each entry is object name, button text and site path; the comment and question buttons share
    // the contact path, so both open the same page.
    const std::pair<const char *, std::pair<const char *, const char *>> pages[] = {
        {"btnArticle", {"Suggest article", KnowledgeBase::kSuggestArticle}},
        {"btnCategory", {"Suggest category", KnowledgeBase::kSuggestCategory}},
        {"btnTip", {"Suggest tip", KnowledgeBase::kSuggestTip}},
        {"btnComment", {"Send comment", KnowledgeBase::kContactUs}},
        {"bntQuestion", {"Ask question", KnowledgeBase::kContactUs}},
        {"btnLogin", {"Login", KnowledgeBase::kLogin}},
        {"btnSignUp", {"Sign up as a writer", KnowledgeBase::kSignUp}},
        {"btnNewsletter", {"Newsletter", KnowledgeBase::kNewsletter}},
    };
    for (const auto &[name, page] : pages) {
        QAction *action = TopToolbar->addAction(QLatin1String(page.first));
        action->setObjectName(QLatin1String(name));
        const QString path = QLatin1String(page.second);
        // The path is captured by value but m_base is read when the button fires, so a later
        // setBaseUrl changes where every site button goes.
        connect(action, &QAction::triggered, this, [this, path] { openAddress(m_base + path); });
    }
    layout->addWidget(TopToolbar);

    // A view passed in is reparented into this widget, so the window owns it either way.
    wbContent = view ? view : CreateHtmlView(this);
    wbContent->setParent(this);
    wbContent->setObjectName(QStringLiteral("wbContent"));
    wbContent->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(wbContent, 1);

    BottomToolbar = new QToolBar(QStringLiteral("BottomToolbar"), this);
    BottomToolbar->setObjectName(QStringLiteral("BottomToolbar"));
    const auto action = [this](const char *name, const char *text) {
        auto *a = new QAction(QLatin1String(text), this);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    actBack = action("actBack", "Back");
    actForward = action("actForward", "Forward");
    actRefresh = action("actRefresh", "Refresh");
    actStop = action("actStop", "Stop");
    actSearch = action("actSearch", "Search");
    BottomToolbar->addAction(actBack);
    backMenu = new QMenu(this);
    btnSubBack = new QToolButton(BottomToolbar);
    btnSubBack->setObjectName(QStringLiteral("btnSubBack"));
    btnSubBack->setArrowType(Qt::DownArrow);
    btnSubBack->setMenu(backMenu);
    btnSubBack->setPopupMode(QToolButton::InstantPopup);
    BottomToolbar->addWidget(btnSubBack);
    BottomToolbar->addAction(actForward);
    forwardMenu = new QMenu(this);
    btnSubForward = new QToolButton(BottomToolbar);
    btnSubForward->setObjectName(QStringLiteral("btnSubForward"));
    btnSubForward->setArrowType(Qt::DownArrow);
    btnSubForward->setMenu(forwardMenu);
    btnSubForward->setPopupMode(QToolButton::InstantPopup);
    BottomToolbar->addWidget(btnSubForward);
    BottomToolbar->addAction(actRefresh);
    BottomToolbar->addAction(actStop);
    // widgetForAction returns the button the tool bar made for actStop; the cast yields null if
    // that widget is not a QToolButton.
    btnStop = qobject_cast<QToolButton *>(BottomToolbar->widgetForAction(actStop));
    QAction *home = BottomToolbar->addAction(QStringLiteral("Home"));
    home->setObjectName(QStringLiteral("btnHome"));
    bcoboURL = new QComboBox(BottomToolbar);
    bcoboURL->setObjectName(QStringLiteral("bcoboURL"));
    bcoboURL->setEditable(true);
    // NoInsert keeps typed addresses out of the list, whose items are rebuilt only from history in
    // beforeNavigate.
    bcoboURL->setInsertPolicy(QComboBox::NoInsert);
    bcoboURL->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bcoboURL->setCompleter(nullptr);
    bcoboURL->lineEdit()->installEventFilter(this);
    BottomToolbar->addWidget(bcoboURL);
    QAction *go = BottomToolbar->addAction(QStringLiteral("Go"));
    go->setObjectName(QStringLiteral("btnGo"));
    coboSearch = new QComboBox(BottomToolbar);
    coboSearch->setObjectName(QStringLiteral("coboSearch"));
    coboSearch->setEditable(true);
    coboSearch->setInsertPolicy(QComboBox::NoInsert);
    coboSearch->setMinimumWidth(150);
    BottomToolbar->addWidget(coboSearch);
    BottomToolbar->addAction(actSearch);
    animation = new QProgressBar(BottomToolbar);
    animation->setObjectName(QStringLiteral("JvGIFAnimator"));
    // A 0..0 range turns the bar into an endless busy indicator, shown only between loadStarted
    // and loadFinished.
    animation->setRange(0, 0);
    animation->setMaximumWidth(60);
    animation->setTextVisible(false);
    animation->setVisible(false);
    BottomToolbar->addWidget(animation);
    layout->addWidget(BottomToolbar);

    connect(home, &QAction::triggered, this,
            [this] { openAddress(m_base + QLatin1String(KnowledgeBase::kIndex)); });
    connect(go, &QAction::triggered, this, &TformWebBrowser::NavigateToAddress);
    // Refresh re-navigates to whatever is in the address box, which may differ from the loaded
    // page if the user has edited it.
    connect(actRefresh, &QAction::triggered, this, &TformWebBrowser::NavigateToAddress);
    connect(bcoboURL->lineEdit(), &QLineEdit::returnPressed, this,
            &TformWebBrowser::NavigateToAddress);
    connect(actStop, &QAction::triggered, wbContent, &THtmlView::stop);
    // Every search, including an empty or repeated query, appends the text as a new item and
    // selects it, since NoInsert stops the box adding it on Enter.
    connect(actSearch, &QAction::triggered, this, [this] {
        const QString query = coboSearch->currentText();
        coboSearch->addItem(query);
        coboSearch->setCurrentIndex(coboSearch->count() - 1);
        openAddress(KnowledgeBase::SearchUrl(m_base, query));
    });
    connect(coboSearch->lineEdit(), &QLineEdit::returnPressed, actSearch, &QAction::trigger);
    // Back opens the entry just before the history's current index, e.g. at index 2 it opens entry
    // 1's URL, as a new user navigation.
    connect(actBack, &QAction::triggered, this, [this] {
        if (m_history.canGoBack())
            openAddress(m_history.entries().at(m_history.index() - 1).URL);
    });
    connect(actForward, &QAction::triggered, this, [this] {
        if (m_history.canGoForward())
            openAddress(m_history.entries().at(m_history.index() + 1).URL);
    });
    // The drop-downs are rebuilt each time they open, so they list the history as it stands at
    // that moment.
    connect(backMenu, &QMenu::aboutToShow, this,
            [this] { fillHistoryMenu(backMenu, m_history.backList()); });
    connect(forwardMenu, &QMenu::aboutToShow, this,
            [this] { fillHistoryMenu(forwardMenu, m_history.forwardList()); });

    connect(wbContent, &THtmlView::navigationRequested, this, &TformWebBrowser::beforeNavigate);
    connect(wbContent, &THtmlView::loadStarted, this, &TformWebBrowser::downloadBegin);
    connect(wbContent, &THtmlView::loadFinished, this, &TformWebBrowser::downloadComplete);

    actStop->setEnabled(false);
    updateActions();
    // The article index opens once the window is up.
    QTimer::singleShot(0, this,
                       [this] { openAddress(m_base + QLatin1String(KnowledgeBase::kIndex)); });
}

// When the widget already sits in an MDI sub-window, the frame's buttons change at once.
void TformWebBrowser::SetCanClose(bool canClose)
{
    m_canClose = canClose;
    applyFrameButtons();
}

void TformWebBrowser::applyFrameButtons()
{
    // While it may not close, the frame offers no close, minimise or maximise button.
    auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
    if (!sub)
        return;
    // Without CustomizeWindowHint the default frame buttons would appear; with it and only the
    // title hint, the frame shows a bare title bar.
    Qt::WindowFlags flags = Qt::SubWindow;
    if (m_canClose)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    else
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    sub->setWindowFlags(flags);
}

// Frame setup happens on show because OpenKnowledgeBase builds the window before putting it in a
// sub-window; the kbFramed property marks a sub-window already handled, so repeated shows do not
// install the filter twice.
void TformWebBrowser::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) {
        if (!sub->property("kbFramed").toBool()) {
            sub->setProperty("kbFramed", true);
            sub->installEventFilter(this);
            applyFrameButtons();
        }
    }
}

void TformWebBrowser::NavigateToAddress()
{
    // The flag tells beforeNavigate that this navigation came from the window, not from a link in
    // the page.
    m_userNavigation = true;
    wbContent->navigate(bcoboURL->currentText());
}

void TformWebBrowser::openAddress(const QString &url)
{
    bcoboURL->setEditText(url);
    NavigateToAddress();
}

// When history rejects the address nothing changes and a pending user flag stays set. For accepted
// user navigations the address list is refilled from history with the box's signals blocked, so
// clearing and refilling emit no index changes; page-driven navigations only update the edit text.
void TformWebBrowser::beforeNavigate(const QString &url)
{
    const bool user = m_userNavigation;
    if (!m_history.beforeNavigate(url, user))
        return;
    if (user) {
        m_userNavigation = false;
        const QSignalBlocker block(bcoboURL);
        bcoboURL->clear();
        bcoboURL->addItems(m_history.addresses());
    }
    bcoboURL->setEditText(url);
    updateActions();
}

void TformWebBrowser::downloadBegin()
{
    actStop->setEnabled(true);
    animation->setVisible(true);
}

void TformWebBrowser::downloadComplete()
{
    actStop->setEnabled(false);
    animation->setVisible(false);
    const QString title = wbContent->title();
    // The page title becomes the window title only when history reports that it accepted the
    // finished load.
    if (m_history.downloadComplete(wbContent->url(), title))
        setWindowTitle(title);
    updateActions();
}

// The arrow actions follow whether a step is possible, while the drop-down buttons follow whether
// the back and forward lists hold any entries.
void TformWebBrowser::updateActions()
{
    actBack->setEnabled(m_history.canGoBack());
    actForward->setEnabled(m_history.canGoForward());
    btnSubBack->setEnabled(!m_history.backList().isEmpty());
    btnSubForward->setEnabled(!m_history.forwardList().isEmpty());
}

// The indexes point into m_history.entries(); each item keeps its index as data and its URL by
// copy, and choosing it navigates as if the address had been typed.
void TformWebBrowser::fillHistoryMenu(QMenu *menu, const QList<int> &indexes)
{
    menu->clear();
    for (int i : indexes) {
        const TURLDataHolder &entry = m_history.entries().at(i);
        QAction *item = menu->addAction(entry.Title);
        item->setData(i);
        const QString url = entry.URL;
        connect(item, &QAction::triggered, this, [this, url] { openAddress(url); });
    }
}

void TformWebBrowser::closeEvent(QCloseEvent *event)
{
    // Closing waits for the main window's permission, which its shut-down gives.
    const bool shuttingDown =
        m_services.mainWindow->closeFlags().shuttingDown;
    if (!m_canClose && !shuttingDown) {
        event->ignore();
        return;
    }
    event->accept();
}

void TformWebBrowser::keyPressEvent(QKeyEvent *event)
{
    // Alt alone with Left or Right opens the back or forward drop-down.
    if (event->modifiers() == Qt::AltModifier
        && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        // Only a bare Alt matches, e.g. Alt+Shift+Left goes on to the base handler.
        QToolButton *button = event->key() == Qt::Key_Left ? btnSubBack : btnSubForward;
        if (button->isEnabled())
            button->showMenu();
        // The key is consumed even when the button is disabled and no menu opens.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TformWebBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == bcoboURL->lineEdit()
        && (event->type() == QEvent::MouseButtonRelease
            || event->type() == QEvent::MouseButtonDblClick)) {
        // Selecting is deferred to the next event-loop pass so it runs after the line edit has
        // placed the cursor for this click; returning false lets the click through.
        QTimer::singleShot(0, bcoboURL->lineEdit(), &QLineEdit::selectAll);
        return false;
    }
    // This branch sees the sub-window because showEvent installed the filter on the parent.
    if (watched == parentWidget() && event->type() == QEvent::WindowStateChange && !m_canClose) {
        // Minimised or restored anyway (the Window menu): back to maximised. Another window
        // becoming active also restores this one; it then stays behind that window.
        auto *sub = static_cast<QMdiSubWindow *>(watched);
        // Sub-windows carrying kArrangingProperty are left alone; the re-maximise is deferred and
        // re-checked, so only a frame that is still active and still unmaximised is maximised
        // again.
        if (!sub->isMaximized() && !sub->property(kArrangingProperty).toBool())
            QTimer::singleShot(0, sub, [sub] {
                QMdiArea *area = sub->mdiArea();
                if (!sub->isMaximized() && area && area->activeSubWindow() == sub)
                    sub->showMaximized();
            });
    }
    return QWidget::eventFilter(watched, event);
}

// The window starts unclosable, so SetCanClose(true) is needed before the user can close it.
TformWebBrowser *OpenKnowledgeBase(const TWindowServices &services)
{
    auto *browser = new TformWebBrowser(services, false);
    QMdiSubWindow *sub = services.documents->addDocumentWindow(browser);
    sub->showMaximized();
    return browser;
}
