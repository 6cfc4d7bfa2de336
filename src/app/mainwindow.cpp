/*
 * Builds the application's main window: a horizontal splitter with a navigation tab page on the
 * left and, on the right, an MDI area for document windows above an output pane, plus menus, tool
 * bars and a two-panel status bar. Every command is a QAction from the shared command table: the
 * window puts them in menus and tool bars, binds handlers for window arranging, tool bars and the
 * output pane, and enables Save and Save As only while the active window holds a document. The
 * caption, status panels and Editors tool bar follow the active document window through QMdiArea
 * signals. View state (placement, recent lists, tool bar checks and visibility) is read from the
 * user registry on first show and written back when the window closes. Construction order matters:
 * createLayout makes the MDI area that the document manager, the menus and bindCommands all use.
 */
#include "mainwindow.h"

#include "common/constants.h"
#include "common/debugrecords.h"
#include "common/registry.h"
#include "common/xmlparseexception.h"
#include "database/ui/databasecommands.h"
#include "shell/aboutbox.h"
#include "shell/artwork.h"
#include "shell/commands.h"
#include "shell/documentcommands.h"
#include "shell/guard.h"
#include "shell/keyrouter.h"
#include "shell/maincaption.h"
#include "shell/mdiarrange.h"
#include "shell/modal.h"
#include "shell/projects.h"
#include "shell/shellcommands.h"
#include "shell/ui/frameoutput.h"

#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Registry subkey used for every view-state value of this window; readBool, readView and writeView
// all pass it.
constexpr char kViewStateKey[] = "frmppal\\";

// Writes the uppercase words that readBool accepts, so a saved state reads back unchanged.
QString boolText(bool value)
{
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

// The stored Boolean words; anything else leaves the default.
bool readBool(const QString &name, bool def)
{
    // The text is uppercased first, so "true", "Yes" and "y" all match; a missing value comes back
    // as the empty default and matches neither list.
    const QString text = ReadUserRegString(name, QString(), QString::fromLatin1(kViewStateKey))
                             .toUpper();
    if (text == QLatin1String("TRUE") || text == QLatin1String("YES") || text == QLatin1String("Y"))
        return true;
    if (text == QLatin1String("FALSE") || text == QLatin1String("NO") || text == QLatin1String("N"))
        return false;
    // Any other word, such as "1" or "on", keeps the caller's default.
    return def;
}

void writeView(const QString &name, const QString &value)
{
    WriteUserRegString(name, value, QString::fromLatin1(kViewStateKey));
}

// A missing value comes back as an empty string; readList's toInt turns that into a count of 0.
QString readView(const QString &name)
{
    return ReadUserRegString(name, QString(), QString::fromLatin1(kViewStateKey));
}

// A list is stored as its count under the name itself and each item under name.N. For example "X"
// holding two items writes X=2, X.0 and X.1. Higher-numbered entries left by an earlier, longer
// list stay in the registry but are never read, because the count bounds reading.
void writeList(const QString &name, const QStringList &items)
{
    writeView(name, QString::number(items.size()));
    for (int i = 0; i < items.size(); ++i)
        writeView(name + QLatin1Char('.') + QString::number(i), items[i]);
}

QStringList readList(const QString &name, int max)
{
    QStringList items;
    // A missing or non-numeric count gives 0 and an empty list; a stored count of 12 with max 8
    // reads only items 0 to 7.
    const int count = qMin(readView(name).toInt(), max);
    for (int i = 0; i < count; ++i) {
        const QString item = readView(name + QLatin1Char('.') + QString::number(i));
        // Empty entries are dropped, so the result can be shorter than the stored count.
        if (!item.isEmpty())
            items << item;
    }
    return items;
}

// A disabled, centred, word-wrapped label that stands in for a panel; its object name lets other
// code find it later.
QLabel *placeholder(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setEnabled(false);
    return label;
}
} // namespace

// The window registers itself in services.window before anything else, so that parts built later
// can reach it through the services.
Tfrmppal::Tfrmppal(TAppServices &services, QWidget *parent)
    : QMainWindow(parent), services(services), commands(services.commands),
      connection(services.connection)
{
    setObjectName(QStringLiteral("frmppal"));
    SetMainCaption(this, QString::fromLatin1(kAppTitle));
    setWindowIcon(OrlentaIcon());
    services.window.mainWidget = this;
    services.window.mainWindow = this;
    services.boxes.setParent(this);

    // The commands' shortcuts work anywhere in the window, those added later too; a document
    // window's own action of the same key goes first (keyrouter.h).
    new TKeyRouter(this);
    // Existing commands are added to the window so their shortcuts fire; commandAdded does the
    // same for later commands and also files them under their menu title.
    QMainWindow::addActions(commands.actions());
    connect(&commands, &TCommandTable::commandAdded, this, [this](QAction *act) {
        QMainWindow::addAction(act);
        placeCommand(act);
    });

    createLayout();
    // The document manager is given the MDI area, so createLayout has to run first.
    m_documents = new TDocumentManager(services.window, *m_mdiArea, this);
    services.window.documents = m_documents;
    // Every document window hears of a changed connection, the last opened first.
    connect(&connection, &TConnectionState::changed, m_documents, [this] {
        m_documents->broadcast([](IDocumentWindowMessages &doc) { doc.msgConnectionChanged(); });
    });
    connect(m_documents, &TDocumentManager::windowAdded, this, &Tfrmppal::documentWindowAdded);
    connect(m_documents, &TDocumentManager::fileOpened, this, &Tfrmppal::fileOpened);
    // Menus come before tool bars: createToolBars finds the New submenu by its object name among
    // the menu bar's children.
    createMenus();
    createToolBars();
    bindCommands();

    // Started by FormCreate; its first timeout is handled once and then afterShowTimer stops it.
    afterShow = new QTimer(this);
    afterShow->setObjectName(QStringLiteral("afterShow"));
    afterShow->setInterval(1000);
    connect(afterShow, &QTimer::timeout, this, &Tfrmppal::afterShowTimer);

    // Used only until restoreViewState finds a stored placement that restoreGeometry accepts.
    resize(942, 585 + menuBar()->sizeHint().height() + 60);
}

Tfrmppal::~Tfrmppal()
{
    // The caption, status and Save follow the document windows only while the window
    // lives: the area's own destruction sends window-state and activation signals from a
    // half-destroyed area, and the commands outlive the window.
    disconnect(m_mdiArea, &QMdiArea::subWindowActivated, this, &Tfrmppal::updateCaption);
    disconnect(m_mdiArea, &QMdiArea::subWindowActivated, this, &Tfrmppal::showWindowStatus);
    disconnect(m_mdiArea, &QMdiArea::subWindowActivated, this, &Tfrmppal::updateSaveCommands);
    // m_windowRules is bindCommands' queued connection; once it is dropped, no further
    // applyEnabledRules calls are queued from this window's activations.
    disconnect(m_windowRules);
    // Each sub-window was connected in documentWindowAdded.
    for (QMdiSubWindow *sub : m_mdiArea->subWindowList())
        disconnect(sub, &QMdiSubWindow::windowStateChanged, this, &Tfrmppal::updateCaption);
    // The Save and Save As actions outlive the window, and their enabledChanged lambdas capture
    // this; every connection from them to this window is dropped.
    for (QAction *act : m_saveWanted.keys())
        disconnect(act, nullptr, this, nullptr);
    // The document windows go while this is still the main window: their last signals
    // reach its slots, not a half-destroyed object.
    delete takeCentralWidget();
    // The commands outlive the window: they stop pointing at it.
    commands.setUnboundHandler({});
    // The shared actions are taken off this window but not destroyed.
    for (QAction *act : commands.actions())
        QMainWindow::removeAction(act);
    // The shared pointers are cleared only while they still name this window, so a registration
    // made by another main window is left alone.
    if (services.window.mainWidget.is(this)) {
        services.window.mainWidget = nullptr;
        services.window.mainWindow = nullptr;
        services.window.documents = nullptr;
        services.window.output = nullptr;
    }
}

// ---------------------------------------------------------------- layout

// A menu item bound to an action under its own caption; it follows the action's state.
QAction *Tfrmppal::menuItem(QAction *target, const QString &caption)
{
    // A separate action that forwards triggered to the target and mirrors only its enabled state,
    // not its text or check. This lets one command appear under different captions, as actSkin
    // does twice under Skin.
    auto *item = new QAction(caption, this);
    item->setObjectName(target->objectName() + QStringLiteral("Item"));
    item->setEnabled(target->isEnabled());
    connect(target, &QAction::changed, item, [item, target] {
        item->setEnabled(target->isEnabled());
    });
    connect(item, &QAction::triggered, target, &QAction::trigger);
    return item;
}

void Tfrmppal::createMenus()
{
    // Looks up a command by object name in the shared table.
    const auto act = [this](const char *name) { return commands.action(name); };
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("TBTobaMenu"));

    auto *newMenu = new QMenu(QStringLiteral("New"), bar);
    // newMenu is parented to the menu bar but added under File. The New tool button finds it by
    // this object name, so the name must stay.
    newMenu->setObjectName(QStringLiteral("mnuNew"));
    newMenu->addAction(act("actXMLDoc"));
    newMenu->addAction(act("actXMLSchema"));
    newMenu->addAction(act("actXSLTStyle"));
    newMenu->addAction(menuItem(act("actXMLDBRes"), QStringLiteral("DB to XML Data Source")));
    newMenu->addAction(act("ActEmpty"));
    // The XML-to-HTML item is hidden in the menus; the command stays reachable.

    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    file->addMenu(newMenu);
    file->addAction(act("actOpen"));
    // Kept as members so rebuildRecentMenu can refill and enable them.
    m_recentFilesMenu = file->addMenu(QStringLiteral("Recent files"));
    m_recentFilesMenu->setObjectName(QStringLiteral("TBMRUListFiles"));
    m_recentProjectsMenu = file->addMenu(QStringLiteral("Recent projects"));
    m_recentProjectsMenu->setObjectName(QStringLiteral("TBMRUListProjects"));
    file->addSeparator();
    file->addAction(act("actSave"));
    file->addAction(act("actSaveAs"));
    file->addSeparator();
    for (const char *name : {"ActPageSetup", "actPrintSetup", "actPrintPreview", "actPrint"})
        file->addAction(act(name));
    file->addSeparator();
    file->addAction(act("actExit"));

    QMenu *edit = bar->addMenu(QStringLiteral("&Edit"));
    for (const char *name : {"actUndo", "actRedo", "actCut", "actCopy", "actPasteSpecial",
                             "actDelete", "actSelectAll", "actFind", "actFindNext",
                             "actFindPrev", "actFindReplace", "actGoto"})
        edit->addAction(act(name));

    QMenu *view = bar->addMenu(QStringLiteral("&View"));
    QMenu *libraries = view->addMenu(QStringLiteral("Libraries"));
    for (const char *name :
         {"actLibrary", "actIncludes", "actDatabaseRes", "actMetadata", "actLangGenerated"})
        libraries->addAction(act(name));
    QMenu *skin = view->addMenu(QStringLiteral("Skin"));
    skin->addAction(menuItem(act("actSkin"), QStringLiteral("Office XP")));
    skin->addAction(menuItem(act("actSkin"), QStringLiteral("Windows XP")));
    QMenu *toolbars = view->addMenu(QStringLiteral("Toolbars"));
    for (const char *name : {"actTooEdit", "actTooFind", "ActTooApp"})
        toolbars->addAction(act(name));
    view->addAction(act("actOutput"));
    view->addAction(act("actFullScreen"));

    QMenu *database = bar->addMenu(QStringLiteral("&Database"));
    database->addAction(act("actConnect"));
    database->addAction(act("actDisconnect"));

    QMenu *projects = bar->addMenu(QStringLiteral("Projects"));
    for (const char *name : {"actPrNew", "actPrOpen", "actPrClose"})
        projects->addAction(act(name));

    QMenu *generate = bar->addMenu(QStringLiteral("&Generate"));
    // actOption's item is hidden.
    for (const char *name : {"actWizard", "actPsEditor", "actSqlToXML", "ActMapping"})
        generate->addAction(act(name));

    m_windowMenu = bar->addMenu(QStringLiteral("&Window"));
    // The Window menu is rebuilt each time it opens: the fixed commands, then one checkable item
    // per sub-window with the active one checked. clear deletes the per-window items made on
    // earlier openings, which the menu owns; the shared command actions are only removed from it.
    connect(m_windowMenu, &QMenu::aboutToShow, this, [this] {
        m_windowMenu->clear();
        for (const char *name : {"WindowClose1", "actCloseAll", "WindowCascade1",
                                 "WindowMinimizeAll1", "WindowTileVertical1",
                                 "WindowTileHorizontal1"})
            m_windowMenu->addAction(commands.action(name));
        const QList<QMdiSubWindow *> windows = m_mdiArea->subWindowList();
        if (!windows.isEmpty())
            m_windowMenu->addSeparator();
        for (QMdiSubWindow *sub : windows) {
            QAction *item = m_windowMenu->addAction(sub->windowTitle());
            item->setCheckable(true);
            item->setChecked(sub == m_mdiArea->activeSubWindow());
            connect(item, &QAction::triggered, m_mdiArea,
                    [this, sub] { m_mdiArea->setActiveSubWindow(sub); });
        }
    });
    // Fills the menu at once, so it holds its items before it is first opened.
    emit m_windowMenu->aboutToShow();

    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    for (const char *name : {"actContents", "ActTip", "actWebSite", "actWebUpdate", "actAbout"})
        help->addAction(act(name));

    // Disables the still-empty recent submenus at start, then files every command that names a
    // menu title.
    rebuildRecentMenu();
    for (QAction *a : commands.actions())
        placeCommand(a);
}

// Finds the top-level menu whose text without '&' equals the command's menu title, so "Edit"
// matches "&Edit". If several match, the last one wins. With no match, a new menu is inserted just
// before Window. Commands with an empty title are left where createMenus put them.
void Tfrmppal::placeCommand(QAction *act)
{
    const QString title = TCommandTable::menu(act);
    if (title.isEmpty())
        return;
    QMenu *target = nullptr;
    for (QAction *item : menuBar()->actions())
        if (item->menu() && item->text().remove(QLatin1Char('&')) == title)
            target = item->menu();
    if (!target) {
        target = new QMenu(title, menuBar());
        menuBar()->insertMenu(m_windowMenu->menuAction(), target);
    }
    target->addAction(act);
}

void Tfrmppal::createToolBars()
{
    const auto act = [this](const char *name) { return commands.action(name); };
    TBToolApp = addToolBar(QStringLiteral("Toolbar app"));
    TBToolApp->setObjectName(QStringLiteral("TBToolApp"));
    for (const char *name : {"actConnect", "actDisconnect", "actWizard", "ActMapping",
                             "actSqlToXML", "actPsEditor", "actOutput", "actAbout"})
        TBToolApp->addAction(act(name));

    TBTobaEdit = addToolBar(QStringLiteral("Toolbar edit"));
    TBTobaEdit->setObjectName(QStringLiteral("TBTobaEdit"));
    auto *newButton = new QToolButton(TBTobaEdit);
    newButton->setText(QStringLiteral("New"));
    newButton->setPopupMode(QToolButton::InstantPopup);
    // findChild searches the menu bar's children, where createMenus parented newMenu.
    newButton->setMenu(menuBar()->findChild<QMenu *>(QStringLiteral("mnuNew")));
    TBTobaEdit->addWidget(newButton);
    for (const char *name : {"actOpen", "actSave", "actUndo", "actRedo", "actPasteSpecial",
                             "actCopy", "actCut"})
        TBTobaEdit->addAction(act(name));

    TBToolbarSearch = addToolBar(QStringLiteral("Toolbar find"));
    TBToolbarSearch->setObjectName(QStringLiteral("TBToolbarSearch"));
    for (const char *name : {"actFind", "actFindNext", "actFindPrev", "actFindReplace", "actGoto"})
        TBToolbarSearch->addAction(act(name));

    // Starts empty; rebuildEditorsBar fills it with one button per document window.
    TBEditors = addToolBar(QStringLiteral("Editors"));
    TBEditors->setObjectName(QStringLiteral("TBEditors"));
}

void Tfrmppal::createLayout()
{
    auto *horizontal = new QSplitter(Qt::Horizontal, this);
    horizontal->setObjectName(QStringLiteral("splitterLeft"));

    pgcNavigation = new QTabWidget(horizontal);
    pgcNavigation->setObjectName(QStringLiteral("pgcNavigation"));
    // The navigator bar takes this page when the navigators register; until then it holds
    // a named placeholder.
    pgcNavigation->addTab(placeholder(QStringLiteral("inspectorBar"),
                                      QStringLiteral("Navigator panels"), pgcNavigation),
                          QStringLiteral("Object navigator"));

    m_bottomSplitter = new QSplitter(Qt::Vertical, horizontal);
    m_bottomSplitter->setObjectName(QStringLiteral("splitterBottom"));
    m_mdiArea = new QMdiArea(m_bottomSplitter);
    m_mdiArea->setObjectName(QStringLiteral("mdiArea"));
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // The output pane (text, XML, HTML and data pages) below the document windows.
    auto *outputRow = new QWidget(m_bottomSplitter);
    m_outputRow = outputRow;
    auto *outputLayout = new QHBoxLayout(outputRow);
    outputLayout->setContentsMargins(0, 0, 0, 0);
    outputLayout->setSpacing(0);
    // The title strip comes and goes inside a slot of its full width, so that the output
    // pane's buttons beside it stay where they are when the mouse reaches them.
    auto *paneTitleSlot = new QWidget(outputRow);
    paneTitleSlot->setObjectName(QStringLiteral("paneTitleSlot"));
    // The slot keeps this width all the time; only paneTitle inside it changes width, between 0
    // and kPaneTitleWidth.
    paneTitleSlot->setFixedWidth(kPaneTitleWidth);
    auto *slotLayout = new QHBoxLayout(paneTitleSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    slotLayout->setSpacing(0);
    paneTitle = new QWidget(paneTitleSlot);
    paneTitle->setObjectName(QStringLiteral("paneTitle"));
    paneTitle->setFixedWidth(0);
    slotLayout->addWidget(paneTitle);
    slotLayout->addStretch();
    auto *outputPane = new TfraOutput(services.boxes, nullptr, outputRow);
    services.window.output = outputPane;
    fraOutput = outputPane;
    outputLayout->addWidget(paneTitleSlot);
    outputLayout->addWidget(fraOutput, 1);
    // A repeating timer that hides the pane title. A mouse move over the pane's tool bar shows the
    // title and restarts the timer at 18 seconds. For example, a move at t=0 keeps the title until
    // t=18 s, when timerTimer hides it and goes back to 10 seconds.
    timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("timer"));
    timer->setInterval(10000);
    connect(timer, &QTimer::timeout, this, &Tfrmppal::timerTimer);
    timer->start();
    connect(outputPane, &TfraOutput::toolBarMouseMoved, this, &Tfrmppal::paneToolBarMouseMove);

    // The MDI area takes all extra height; the output pane starts at 120 pixels.
    m_bottomSplitter->setStretchFactor(0, 1);
    m_bottomSplitter->setSizes({465, 120});
    horizontal->setStretchFactor(1, 1);
    horizontal->setSizes({241, 701});
    setCentralWidget(horizontal);

    // Panel 0 stretches on the left. Panel 1 is a permanent right-aligned panel that
    // msgStatusBarText widens to fit its texts.
    for (int i = 0; i < 2; ++i) {
        m_statusPanels[i] = new QLabel(this);
        m_statusPanels[i]->setObjectName(QStringLiteral("statusPanel%1").arg(i));
    }
    m_statusPanels[0]->setMinimumWidth(200);
    m_statusPanels[1]->setMinimumWidth(60);
    m_statusPanels[1]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    statusBar()->addWidget(m_statusPanels[0], 1);
    statusBar()->addPermanentWidget(m_statusPanels[1]);

    // Each activation rebuilds the Editors bar, recomposes the caption and restores that window's
    // own status texts; the destructor undoes the last three.
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &Tfrmppal::rebuildEditorsBar);
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &Tfrmppal::updateCaption);
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &Tfrmppal::showWindowStatus);
    // Save and Save As act on the active document: over a window that holds none (the
    // knowledge base) they are disabled, whatever enabled their category.
    for (const char *name : {Cmd::actSave, Cmd::actSaveAs}) {
        QAction *act = commands.action(name);
        // m_saveWanted holds the state the command table asked for; updateSaveCommands shows that
        // state ANDed with whether a document is active. m_gatingSave keeps this class's own
        // setEnabled calls from being recorded as wanted. For example, with Save's category
        // enabled while the knowledge base is active, Save shows disabled; activating a document
        // enables it.
        m_saveWanted[act] = act->isEnabled();
        connect(act, &QAction::enabledChanged, this, [this, act](bool enabled) {
            if (m_gatingSave)
                return;
            m_saveWanted[act] = enabled;
            updateSaveCommands();
        });
    }
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &Tfrmppal::updateSaveCommands);
    updateSaveCommands();
}

// The status panels show the activated window's own texts: those it reported last, or
// nothing where another window's text stood.
void Tfrmppal::showWindowStatus(QMdiSubWindow *sub)
{
    // A null window, as when the last window closes, leaves the panels as they are.
    if (!sub)
        return;
    const auto remembered = m_panelMemory.constFind(sub);
    for (int i = 0; i < 2; ++i) {
        // A null entry means the window never reported that panel. An empty text it did report
        // counts as reported and is shown again.
        if (remembered != m_panelMemory.cend() && !remembered->at(i).isNull()) {
            m_statusPanels[i]->setText(remembered->at(i));
            m_panelOwner[i] = sub;
        } else if (m_panelOwner[i] && m_panelOwner[i] != sub) {
            m_statusPanels[i]->clear();
            m_panelOwner[i] = nullptr;
        }
    }
}

void Tfrmppal::updateSaveCommands()
{
    // Save is allowed with no manager, with no windows open, or when the active window holds a
    // document. Two open windows with the knowledge base active give false.
    const bool document = !m_documents || m_documents->windows().isEmpty()
                          || m_documents->activeDocument() != nullptr;
    m_gatingSave = true;
    for (auto it = m_saveWanted.cbegin(); it != m_saveWanted.cend(); ++it)
        it.key()->setEnabled(it.value() && document);
    m_gatingSave = false;
}

// A maximised document window writes the caption it found when it was maximised, with its
// name after it, over the main window's; the main caption is kept in a property instead,
// and every change of the title is put back to that caption and the active window's name.
bool Tfrmppal::event(QEvent *event)
{
    // The base class handles the event first; a change of the title or of the stored main caption
    // then recomposes the caption.
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::WindowTitleChange
        || (event->type() == QEvent::DynamicPropertyChange
            && static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName()
                   == kMainCaptionProperty))
        updateCaption();
    return handled;
}

void Tfrmppal::updateCaption()
{
    // m_composingCaption stops the WindowTitleChange that this method's own setWindowTitle sends
    // from recursing back in.
    if (m_composingCaption || !m_mdiArea)
        return;
    // The caption is the stored main caption, plus " - [name]" only while the active window is
    // maximised and has a title. For example, "Main" with a maximised "a.xml" gives "Main -
    // [a.xml]".
    QString caption = property(kMainCaptionProperty).toString();
    QMdiSubWindow *active = m_mdiArea->activeSubWindow();
    if (active && (active->windowState() & Qt::WindowMaximized) && !active->windowTitle().isEmpty())
        caption += QStringLiteral(" - [") + active->windowTitle() + QLatin1Char(']');
    // Skipping an unchanged title also ends the cycle when the event comes from a title that is
    // already correct.
    if (windowTitle() == caption)
        return;
    m_composingCaption = true;
    setWindowTitle(caption);
    m_composingCaption = false;
}

// ---------------------------------------------------------------- commands

void Tfrmppal::bindCommands()
{
    const auto bind = [this](const char *name, std::function<void()> fn) {
        commands.bind(QString::fromLatin1(name), std::move(fn));
    };
    bind(Cmd::WindowClose1, [this] { m_mdiArea->closeActiveSubWindow(); });
    bind(Cmd::WindowCascade1, [this] { m_mdiArea->cascadeSubWindows(); });
    bind(Cmd::WindowTileHorizontal1, [this] { tileSubWindows(Qt::Horizontal); });
    bind(Cmd::WindowTileVertical1, [this] { tileSubWindows(Qt::Vertical); });
    bind(Cmd::WindowMinimizeAll1, [this] {
        for (QMdiSubWindow *sub : m_mdiArea->subWindowList())
            sub->showMinimized();
    });
    // The window commands are there while a window is open, whatever their category's state.
    const QPointer<QMdiArea> area = m_mdiArea;
    for (const char *name : {Cmd::WindowClose1, Cmd::WindowCascade1, Cmd::WindowTileHorizontal1,
                             Cmd::WindowTileVertical1, Cmd::WindowMinimizeAll1})
        commands.setEnabledRule(QString::fromLatin1(name),
                                [area] { return area && !area->subWindowList().isEmpty(); });
    // Queued: a closing window leaves the list only after the activation moved on.
    m_windowRules = connect(
        m_mdiArea, &QMdiArea::subWindowActivated, this, [this] { commands.applyEnabledRules(); },
        Qt::QueuedConnection);

    bind(Cmd::actOutput, [this] { actOutputExecute(); });

    bind(Cmd::actTooFind, [this] {
        toggleToolBar(commands.action(Cmd::actTooFind), TBToolbarSearch);
    });
    bind(Cmd::actTooEdit, [this] {
        toggleToolBar(commands.action(Cmd::actTooEdit), TBTobaEdit);
    });
    bind(Cmd::ActTooApp, [this] {
        toggleToolBar(commands.action(Cmd::ActTooApp), TBToolApp);
    });

    // Commands whose windows and services are built elsewhere say so when used.
    commands.setUnboundHandler([this](QAction *act) {
        // Only actions that have text and no submenu report themselves, and ActEditors stays
        // silent. A command captioned "&Save" would report as "Save".
        if (act->menu() == nullptr && !act->text().isEmpty()
            && act->objectName() != QLatin1String(Cmd::ActEditors))
            ShowInformation(QStringLiteral("\"%1\" is not available in this version yet.")
                                .arg(act->text().remove(QLatin1Char('&'))));
    });
}

// Hides the title and goes back to the 10-second interval after an 18-second extension. The timer
// keeps repeating, so later timeouts just hide it again.
void Tfrmppal::timerTimer()
{
    timer->setInterval(10000);
    paneTitle->setFixedWidth(0);
}

void Tfrmppal::paneToolBarMouseMove()
{
    // Every move restarts the countdown, so the title stays until 18 seconds after the last move.
    timer->setInterval(18000);
    paneTitle->setFixedWidth(kPaneTitleWidth);
    timer->start();
}

void Tfrmppal::actOutputExecute()
{
    // The pane counts as closed when it is hidden or has been dragged to zero height.
    const QList<int> sizes = m_bottomSplitter->sizes();
    const bool closed = m_outputRow->isHidden() || sizes.value(1) == 0;
    if (closed) {
        paneTitle->setFixedWidth(kPaneTitleWidth);
        m_outputRow->show();
        // A pane dragged shut reopens at its design height.
        if (m_bottomSplitter->sizes().value(1) == 0) {
            // The sizes are taken before showing. For example, {585, 0} becomes {465, 120}; a
            // total under 120 gives the MDI area 0.
            const int total = sizes.value(0) + sizes.value(1);
            m_bottomSplitter->setSizes({qMax(0, total - 120), 120});
        }
        timer->start();
    } else {
        paneTitle->setFixedWidth(0);
        m_outputRow->hide();
    }
}

void Tfrmppal::setOutputPaneOpen(bool open)
{
    // Toggles only when the current state differs from the one asked for: a request to open while
    // collapsed, or to close while open.
    if (open == paneOuputCollapsed())
        actOutputExecute();
}

bool Tfrmppal::paneOuputCollapsed() const
{
    // A missing output row counts as collapsed.
    return !m_outputRow || m_outputRow->isHidden() || m_bottomSplitter->sizes().value(1) == 0;
}

void Tfrmppal::EnableCategory(const QString &category, bool enabled)
{
    commands.EnableCategory(category, enabled);
}

void Tfrmppal::DisableAllActions()
{
    commands.DisableAllActions();
}

void Tfrmppal::EnableAllActions()
{
    commands.EnableAllActions();
}

void Tfrmppal::actDisconnectExecute()
{
    DisconnectDatabase(services.window);
}

void Tfrmppal::NotifyConnectionChanged()
{
    connection.notifyChanged();
}

void Tfrmppal::toggleToolBar(QAction *item, QToolBar *bar)
{
    // The action has already inverted its check.
    bar->setVisible(item->isChecked());
}

void Tfrmppal::ActEditorsExecute()
{
    // The Edit and Print categories follow whether the focus is in a QsciScintilla editor.
    const bool editor = qobject_cast<QsciScintilla *>(QApplication::focusWidget()) != nullptr;
    EnableCategory(QStringLiteral("Edit"), editor);
    EnableCategory(QStringLiteral("Print"), editor);
}

// Minimised windows keep their place; the rest share the viewport evenly. Horizontal stacks
// full-width rows from top to bottom, and Vertical places full-height columns. Integer division
// can leave a few pixels unused: three windows in 700 pixels get 233 each.
void Tfrmppal::tileSubWindows(Qt::Orientation orientation)
{
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *sub : m_mdiArea->subWindowList())
        if (!sub->isMinimized())
            windows << sub;
    if (windows.isEmpty())
        return;
    const QRect area = m_mdiArea->viewport()->rect();
    const int n = int(windows.size());
    for (int i = 0; i < n; ++i) {
        // A window that keeps itself maximised (the knowledge base) lets the Window
        // menu's arranging restore it.
        windows[i]->setProperty(kArrangingProperty, true);
        windows[i]->showNormal();
        windows[i]->setProperty(kArrangingProperty, QVariant());
        if (orientation == Qt::Horizontal) {
            const int h = area.height() / n;
            windows[i]->setGeometry(0, i * h, area.width(), h);
        } else {
            const int w = area.width() / n;
            windows[i]->setGeometry(i * w, 0, w, area.height());
        }
    }
}

// ---------------------------------------------------------------- documents

void Tfrmppal::documentWindowAdded(QMdiSubWindow *sub)
{
    // A title change relabels the Editors bar at once and recomposes the caption through the event
    // queue, after the change has been handled.
    connect(sub->widget(), &QWidget::windowTitleChanged, this, &Tfrmppal::rebuildEditorsBar);
    connect(sub, &QMdiSubWindow::windowStateChanged, this, &Tfrmppal::updateCaption);
    connect(sub->widget(), &QWidget::windowTitleChanged, this, &Tfrmppal::updateCaption,
            Qt::QueuedConnection);
    // Queued: by the time these run, the destroyed window has left subWindowList, so the bar and
    // the enabled rules see only the windows that remain.
    connect(sub, &QObject::destroyed, this, &Tfrmppal::rebuildEditorsBar, Qt::QueuedConnection);
    connect(
        sub, &QObject::destroyed, this, [this] { commands.applyEnabledRules(); },
        Qt::QueuedConnection);
    // Run at once so the new window's button and the window commands appear without waiting for an
    // activation.
    rebuildEditorsBar();
    commands.applyEnabledRules();
}

void Tfrmppal::fileOpened(const QString &file)
{
    EnableCategory(QStringLiteral("Edit"), true);
    EnableCategory(QStringLiteral("Window"), true);
    addRecentFile(file);
}

void Tfrmppal::OpenCommandLineFile(const QString &path)
{
    // An empty path opens nothing.
    if (!path.isEmpty())
        guarded(*this, [&] { OpenFile(path); });
}

void Tfrmppal::NewDocumentFromStore(int index, const QString &extension)
{
    ::NewDocumentFromStore(services.window, index, extension);
}

// Moves the file to the front without duplicates, then trims the list to kRecentFilesMax. Opening
// a into [b, a, c] gives [a, b, c]. Matching is by exact string, so the same file spelled
// differently takes two entries.
void Tfrmppal::addRecentFile(const QString &file)
{
    m_recentFiles.removeAll(file);
    m_recentFiles.prepend(file);
    while (m_recentFiles.size() > kRecentFilesMax)
        m_recentFiles.removeLast();
    rebuildRecentMenu();
}

void Tfrmppal::rebuildRecentMenu()
{
    // An empty list is not offered: a submenu popped up with no items gets no size, and
    // its window would then stay hidden once items arrive.
    m_recentFilesMenu->menuAction()->setEnabled(!m_recentFiles.isEmpty());
    const QStringList projects = m_projects ? m_projects->recent() : QStringList();
    m_recentProjectsMenu->menuAction()->setEnabled(!projects.isEmpty());
    m_recentFilesMenu->clear();
    for (const QString &file : std::as_const(m_recentFiles)) {
        QAction *item = m_recentFilesMenu->addAction(file);
        // Each item captures its path by value and checks actOpen when triggered, so a recent
        // entry obeys the same gate as Open.
        connect(item, &QAction::triggered, this, [this, file] {
            if (commands.action(Cmd::actOpen)->isEnabled())
                guarded(*this, [&] { OpenFile(file); });
        });
    }
    m_recentProjectsMenu->clear();
    for (const QString &project : projects) {
        QAction *item = m_recentProjectsMenu->addAction(project);
        connect(item, &QAction::triggered, this, [this, project] {
            if (m_projects && commands.action(Cmd::actOpen)->isEnabled())
                guarded(*this, [&] { m_projects->Open(project); });
        });
    }
}

void Tfrmppal::setProjects(TProjects *projects)
{
    m_projects = projects;
    // Opening rebuilds the menu from inside an entry's own signal: the rebuild waits.
    connect(projects, &TProjects::recentChanged, this, &Tfrmppal::rebuildRecentMenu,
            Qt::QueuedConnection);
    rebuildRecentMenu();
}

void Tfrmppal::rebuildEditorsBar()
{
    // Window activation arrives in the middle of focus changes and closes; the bar is
    // rebuilt once afterwards.
    if (m_editorsBarPending || !TBEditors)
        return;
    m_editorsBarPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_editorsBarPending = false;
            // The previous buttons are deleted and the bar is rebuilt in creation order, so button
            // order stays the same whichever window is active.
            qDeleteAll(m_editorButtons);
            m_editorButtons.clear();
            for (QMdiSubWindow *sub : m_mdiArea->subWindowList(QMdiArea::CreationOrder)) {
                auto *button = new QAction(sub->windowTitle(), TBEditors);
                button->setCheckable(true);
                button->setChecked(sub == m_mdiArea->activeSubWindow());
                connect(button, &QAction::triggered, m_mdiArea,
                        [this, sub = QPointer<QMdiSubWindow>(sub)] {
                            if (sub)
                                m_mdiArea->setActiveSubWindow(sub);
                        });
                TBEditors->addAction(button);
                m_editorButtons << button;
            }
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------- messages

// The document window holding the widget, if any.
QMdiSubWindow *Tfrmppal::documentWindowOf(QWidget *widget) const
{
    // Walks up the parent chain and returns the first sub-window of this window's own MDI area. A
    // sub-window of another area is passed over, and the walk continues upward.
    for (; widget; widget = widget->parentWidget())
        if (auto *sub = qobject_cast<QMdiSubWindow *>(widget))
            if (sub->mdiArea() == m_mdiArea)
                return sub;
    return nullptr;
}

void Tfrmppal::msgStatusBarText(const TMesgStatusBar &msg)
{
    // Panel 0 is the left panel; any other number goes to the right one.
    const int index = msg.Panel == 0 ? 0 : 1;
    QLabel *panel = m_statusPanels[index];
    panel->setText(msg.Text);
    // The text belongs to the window the user works in (the one holding the focus); it is
    // shown again when that window comes back, and goes when another one comes.
    QMdiSubWindow *owner = documentWindowOf(QApplication::focusWidget());
    m_panelOwner[index] = owner;
    if (owner) {
        // The destroyed hook is connected only on a window's first remembered text, so each window
        // is hooked once and its memory goes with it.
        if (!m_panelMemory.contains(owner))
            connect(owner, &QObject::destroyed, this,
                    [this, owner] { m_panelMemory.remove(owner); });
        m_panelMemory[owner][index] = msg.Text;
    }
    if (panel == m_statusPanels[1]) {
        // The right panel is as wide as its widest text so far ("  Ln 1051746 Col 52",
        // "Not modified"), at least its first 60 pixels: it grows instead of cutting the
        // text's start and does not jump back as the caret moves.
        const int needed = panel->fontMetrics().horizontalAdvance(msg.Text)
                           + 2 * panel->margin() + 2 * panel->frameWidth() + 8;
        if (needed > panel->minimumWidth())
            panel->setMinimumWidth(needed);
    }
}

QString Tfrmppal::statusText(int panel) const
{
    // Uses the same mapping as msgStatusBarText: 0 is the left panel, anything else the right.
    return m_statusPanels[panel == 0 ? 0 : 1]->text();
}

void Tfrmppal::msgShowInfo(const TMesgInfo &msg)
{
    // Other kinds of info message are ignored.
    if (msg.Kind == MESG_INFO_SHOW)
        ShowInformation(msg.Text);
}

// ---------------------------------------------------------------- life cycle

void Tfrmppal::FormCreate()
{
    guarded(*this, [this] {
        filemanager = nullptr;
        // The search tool bar starts hidden; the stored view state may show it again.
        commands.action(Cmd::actTooFind)->trigger();
        toolBarsShown = true;
        projectFiles.clear();
        connection.isConnect = false;

        // Starts in the disconnected state whatever the connection held before.
        actDisconnectExecute();

        {
            // The about box runs modally inside its own scope, so it is gone before afterShow
            // starts.
            TfrmAboutBox splash(this);
            splash.timer->start();
            execModal(splash);
        }

        m_flags = TCloseProtocolFlags{};
        commands.action(Cmd::actWizard)->setVisible(true);
        afterShow->start();
    });
}

void Tfrmppal::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Only the first show restores view state; later shows, such as restoring from minimised,
    // leave the layout as it is.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void Tfrmppal::FormShow()
{
    guarded(*this, [this] {
        // The navigators, their file-change watcher and the knowledge-base browser are
        // built by their own frames and windows.
        restoreViewState();
    });
}

void Tfrmppal::afterShowTimer()
{
    // Together with stopping the timer, the flag lets the start-up tip run at most once.
    if (firstShowDone)
        return;
    firstShowDone = true;
    afterShow->stop();
    guarded(*this, [this] {
        // A missing setting reads as kTrue, so the tip shows until a different value is stored.
        if (ReadUserRegString(QString::fromLatin1(kRegShowTip), QString::fromLatin1(kTrue))
            == QLatin1String(kTrue))
            showTipDialog(true);
    });
}

void Tfrmppal::showTipDialog(bool startUp)
{
    ShowTipOfTheDay(this, startUp);
}

void Tfrmppal::restoreViewState()
{
    // Placement holds saveGeometry's bytes in base64. If it is missing or restoreGeometry rejects
    // it, the window is centred on its current screen instead.
    const QByteArray placement =
        QByteArray::fromBase64(readView(QStringLiteral("Placement")).toLatin1());
    if (placement.isEmpty() || !restoreGeometry(placement)) {
        if (QScreen *screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
    }
    // The recent lists are read before the menus are rebuilt, so the submenus' enabled state
    // matches them.
    m_recentFiles = readList(QStringLiteral("TBMRUListFiles.Items"), kRecentFilesMax);
    if (m_projects)
        m_projects->setRecent(
            readList(QStringLiteral("TBMRUListProjects.Items"), TProjects::kMaxRecent));
    rebuildRecentMenu();

    const auto restoreCheck = [](QAction *act, const QString &name) {
        // setChecked does not emit triggered, so the tool bar handlers do not run here; tool bar
        // visibility is restored separately from its own keys below.
        act->setChecked(readBool(name, act->isChecked()));
    };
    restoreCheck(commands.action(Cmd::ActTooApp), QStringLiteral("TBToApp.Checked"));
    restoreCheck(commands.action(Cmd::actTooEdit), QStringLiteral("TBToEdit.Checked"));
    restoreCheck(commands.action(Cmd::actTooFind), QStringLiteral("TBToFind.Checked"));
    restoreCheck(commands.action(Cmd::actLibrary), QStringLiteral("tbLibrary.Checked"));
    restoreCheck(commands.action(Cmd::actIncludes), QStringLiteral("tbIncludes.Checked"));
    restoreCheck(commands.action(Cmd::actDatabaseRes), QStringLiteral("tbDatabaseRes.Checked"));
    restoreCheck(commands.action(Cmd::actMetadata), QStringLiteral("tbMetadata.Checked"));
    restoreCheck(commands.action(Cmd::actLangGenerated),
                 QStringLiteral("tbLangGenerated.Checked"));
    const auto restoreVisible = [](QWidget *bar, const QString &name) {
        bar->setVisible(readBool(name, !bar->isHidden()));
    };
    restoreVisible(TBTobaEdit, QStringLiteral("TBTobaEdit.Visible"));
    restoreVisible(menuBar(), QStringLiteral("TBTobaMenu.Visible"));
    restoreVisible(TBToolApp, QStringLiteral("TBToolApp.Visible"));
    restoreVisible(TBToolbarSearch, QStringLiteral("TBToolbarSearch.Visible"));
    QAction *appItem = commands.action(Cmd::ActTooApp);
    appItem->setVisible(readBool(QStringLiteral("TBToApp.Visible"), appItem->isVisible()));
}

void Tfrmppal::saveViewState()
{
    // Stored as Latin-1 base64 text, the form restoreViewState decodes.
    writeView(QStringLiteral("Placement"), QString::fromLatin1(saveGeometry().toBase64()));
    writeList(QStringLiteral("TBMRUListFiles.Items"), m_recentFiles);
    if (m_projects)
        writeList(QStringLiteral("TBMRUListProjects.Items"), m_projects->recent());
    const auto checked = [this](const char *name) {
        return boolText(commands.action(name)->isChecked());
    };
    // Each key mirrors the one restoreViewState reads, so a value saved here comes back on the
    // next start.
    writeView(QStringLiteral("TBToApp.Checked"), checked("ActTooApp"));
    writeView(QStringLiteral("TBToEdit.Checked"), checked("actTooEdit"));
    writeView(QStringLiteral("TBToFind.Checked"), checked("actTooFind"));
    writeView(QStringLiteral("TBTobaEdit.Visible"), boolText(!TBTobaEdit->isHidden()));
    writeView(QStringLiteral("TBTobaMenu.Visible"), boolText(!menuBar()->isHidden()));
    writeView(QStringLiteral("TBToolApp.Visible"), boolText(!TBToolApp->isHidden()));
    writeView(QStringLiteral("tbLibrary.Checked"), checked("actLibrary"));
    writeView(QStringLiteral("tbIncludes.Checked"), checked("actIncludes"));
    writeView(QStringLiteral("tbDatabaseRes.Checked"), checked("actDatabaseRes"));
    writeView(QStringLiteral("tbMetadata.Checked"), checked("actMetadata"));
    writeView(QStringLiteral("tbLangGenerated.Checked"), checked("actLangGenerated"));
    writeView(QStringLiteral("TBToolbarSearch.Visible"), boolText(!TBToolbarSearch->isHidden()));
    writeView(QStringLiteral("TBToApp.Visible"),
              boolText(commands.action(Cmd::ActTooApp)->isVisible()));
}

void Tfrmppal::closeEvent(QCloseEvent *event)
{
    // The close goes ahead only when FormClose reports that every document window closed.
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

bool Tfrmppal::FormClose()
{
    // Starts false, so the close is refused unless closeAll returns true.
    bool closed = false;
    guarded(*this, [this, &closed] {
        // View state is saved before the documents close, so it is written even when a document
        // refuses to close and the window stays open.
        saveViewState();
        closed = m_documents->closeAll();
    });
    return closed;
}
