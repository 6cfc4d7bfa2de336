#include "mainwindow.h"

#include "scenariorunner.h"

#include "common/apppath.h"
#include "common/constants.h"
#include "common/debugrecords.h"
#include "common/filefilter.h"
#include "common/registry.h"
#include "common/xmlparseexception.h"
#include "shell/aboutbox.h"
#include "shell/artwork.h"
#include "shell/guard.h"
#include "shell/messageboxes.h"
#include "shell/modal.h"
#include "shell/storage.h"
#include "shell/tipdialog.h"

#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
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
constexpr char kViewStateKey[] = "frmppal\\";
constexpr char kCategory[] = "category";

QString boolText(bool value)
{
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

// The stored Boolean words; anything else leaves the default.
bool readBool(const QString &name, bool def)
{
    const QString text = ReadUserRegString(name, QString(), QString::fromLatin1(kViewStateKey))
                             .toUpper();
    if (text == QLatin1String("TRUE") || text == QLatin1String("YES") || text == QLatin1String("Y"))
        return true;
    if (text == QLatin1String("FALSE") || text == QLatin1String("NO") || text == QLatin1String("N"))
        return false;
    return def;
}

void writeView(const QString &name, const QString &value)
{
    WriteUserRegString(name, value, QString::fromLatin1(kViewStateKey));
}

QString readView(const QString &name)
{
    return ReadUserRegString(name, QString(), QString::fromLatin1(kViewStateKey));
}

void writeList(const QString &name, const QStringList &items)
{
    writeView(name, QString::number(items.size()));
    for (int i = 0; i < items.size(); ++i)
        writeView(name + QLatin1Char('.') + QString::number(i), items[i]);
}

QStringList readList(const QString &name, int max)
{
    QStringList items;
    const int count = qMin(readView(name).toInt(), max);
    for (int i = 0; i < count; ++i) {
        const QString item = readView(name + QLatin1Char('.') + QString::number(i));
        if (!item.isEmpty())
            items << item;
    }
    return items;
}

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

Tfrmppal::Tfrmppal(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmppal"));
    setWindowTitle(QString::fromLatin1(kAppTitle));
    setWindowIcon(OrlentaIcon());
    xmlQuery.dataSetProvider = &dataseProvider;
    catalogue.xmlDataSet = &xmlQuery;
    m_catalogueRunner = std::make_unique<TCatalogueScenarioRunner>(catalogue);
    m_scenarioRunner = m_catalogueRunner.get();
    path = AppPath();

    createActions();
    createLayout();
    m_documents = new TDocumentManager(*this, *m_mdiArea, this);
    connect(m_documents, &TDocumentManager::windowAdded, this, &Tfrmppal::documentWindowAdded);
    connect(m_documents, &TDocumentManager::fileOpened, this, &Tfrmppal::fileOpened);
    createMenus();
    createToolBars();
    bindCommands();

    afterShow = new QTimer(this);
    afterShow->setObjectName(QStringLiteral("afterShow"));
    afterShow->setInterval(1000);
    connect(afterShow, &QTimer::timeout, this, &Tfrmppal::afterShowTimer);

    resize(942, 585 + menuBar()->sizeHint().height() + 60);
}

Tfrmppal::~Tfrmppal()
{
    // The document windows go while this is still the main window: their last signals
    // reach its slots, not a half-destroyed object.
    delete takeCentralWidget();
}

// ---------------------------------------------------------------- layout

QAction *Tfrmppal::addAction(const QString &category, const QString &name,
                             const QString &caption, const QKeySequence &shortcut)
{
    auto *act = new QAction(caption, this);
    act->setObjectName(name);
    act->setProperty(kCategory, category);
    if (!shortcut.isEmpty())
        act->setShortcut(shortcut);
    m_actions << act;
    QMainWindow::addAction(act);
    return act;
}

QAction *Tfrmppal::action(const QString &name) const
{
    for (QAction *act : m_actions)
        if (act->objectName() == name)
            return act;
    return nullptr;
}

void Tfrmppal::createActions()
{
    const QString File = QStringLiteral("File"), Edit = QStringLiteral("Edit"),
                  New = QStringLiteral("New"), Print = QStringLiteral("Print"),
                  View = QStringLiteral("View"), Window = QStringLiteral("Window"),
                  Database = QStringLiteral("Database"), Project = QStringLiteral("Project"),
                  Generate = QStringLiteral("Generate"), Help = QStringLiteral("Help"),
                  General = QStringLiteral("General");
    struct Def {
        const QString &category;
        const char *name;
        const char *caption;
        const char *shortcut;
    };
    const Def defs[] = {
        {File, "actFile", "File", ""},
        {File, "actOpen", "Open", "Ctrl+O"},
        {File, "actSave", "Save", "Ctrl+S"},
        {File, "actSaveAs", "Save as...", ""},
        {File, "actExit", "Exit", ""},
        {Edit, "actEdit", "Edit", ""},
        {Edit, "actUndo", "Undo", "Ctrl+Z"},
        {Edit, "actRedo", "Redo", "Ctrl+Shift+Z"},
        {Edit, "actCut", "Cut", "Ctrl+X"},
        {Edit, "actCopy", "Copy", "Ctrl+C"},
        {Edit, "actPasteSpecial", "Paste", "Ctrl+V"},
        {Edit, "actDelete", "Delete", ""},
        {Edit, "actSelectAll", "Select all", "Ctrl+A"},
        {Edit, "actFind", "Find", "Ctrl+F"},
        {Edit, "actFindNext", "Find next", "F3"},
        {Edit, "actFindPrev", "Find previous", "Shift+F3"},
        {Edit, "actFindReplace", "Find and replace", "Ctrl+H"},
        {Edit, "actGoto", "Go to...", "Ctrl+G"},
        {New, "actSubNew", "actSubNew", ""},
        {New, "actXMLDoc", "XML document", ""},
        {New, "actXMLSchema", "XML schema", ""},
        {New, "actXSLTStyle", "XSLT stylesheet ", "Ctrl+N"},
        {New, "actXMLToHTMLStyle", "XML to HTML stylesheet ", ""},
        {New, "actXMLDBRes", "XML database resource", ""},
        {New, "ActEmpty", "Document empty", ""},
        {Print, "actSubPrint", "Print", ""},
        {Print, "ActPageSetup", "Page Setup...", ""},
        {Print, "actPrintSetup", "Print setup...", ""},
        {Print, "actPrintPreview", "Print Preview...", ""},
        {Print, "actPrint", "Print...", ""},
        {View, "ActView", "View", ""},
        {View, "actTooFind", "Find", ""},
        {View, "ActTooApp", "Application", ""},
        {View, "actTooEdit", "Edition", ""},
        {View, "actFullScreen", "Full screen", "F11"},
        {View, "actOutput", "Output", "Ctrl+Shift+O"},
        {View, "actSkin", "Skin", ""},
        {View, "actLibrary", "Code, templates and scripts", ""},
        {View, "actIncludes", "Includes", ""},
        {View, "actDatabaseRes", "Database resource", ""},
        {View, "actMetadata", "Database metadata", ""},
        {View, "actLangGenerated", "Language generated", ""},
        {View, "actProjects", "Projects", ""},
        {Window, "actCloseAll", "Close all", "Ctrl+Alt+F4"},
        {Window, "WindowClose1", "C&lose", "Ctrl+F4"},
        {Window, "WindowCascade1", "&Cascade", ""},
        {Window, "WindowTileHorizontal1", "Tile &Horizontally", ""},
        {Window, "WindowTileVertical1", "&Tile Vertically", ""},
        {Window, "WindowMinimizeAll1", "&Minimize All", ""},
        {Database, "actDatabase", "actDatabase", ""},
        {Database, "actConnect", "Connect", ""},
        {Database, "actDisconnect", "Disconnect", ""},
        {Project, "actProject", "actProject", ""},
        {Project, "actPrOpen", "Open", ""},
        {Project, "actPrNew", "New", ""},
        {Project, "actPrClose", "Close", ""},
        {Generate, "ActSubGenerate", "Generate", ""},
        {Generate, "actOption", "Options", ""},
        {Generate, "actWizard", "Wizard generation", ""},
        {Generate, "actSqlToXML", "SQL query to XML", ""},
        {Generate, "actPsEditor", "Pascal Script", ""},
        {Generate, "ActMapping", "Mapping database to XML", ""},
        {Help, "actContents", "Contents", "F1"},
        {Help, "actSearchHelp", "Search for help on", ""},
        {Help, "actWebUpdate", "Web update...", ""},
        {Help, "ActTip", "Tip of the day...", ""},
        {Help, "actWebSite", "WebSite", ""},
        {Help, "actAbout", "About...", ""},
        {General, "ActGeneral", "General", ""},
        {General, "ActEditors", "", ""},
    };
    for (const Def &d : defs)
        addAction(d.category, QString::fromLatin1(d.name), QString::fromLatin1(d.caption),
                  QKeySequence(QString::fromLatin1(d.shortcut)));
    action(QStringLiteral("WindowMinimizeAll1"))->setEnabled(false);
    // The View switches keep their menu item's check.
    for (const char *name : {"actTooFind", "ActTooApp", "actTooEdit", "actLibrary", "actIncludes",
                             "actDatabaseRes", "actMetadata", "actLangGenerated"}) {
        QAction *act = action(QString::fromLatin1(name));
        act->setCheckable(true);
        act->setChecked(true);
    }
}

// A menu item bound to an action under its own caption; it follows the action's state.
QAction *Tfrmppal::menuItem(QAction *target, const QString &caption)
{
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
    const auto act = [this](const char *name) { return action(QString::fromLatin1(name)); };
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("TBTobaMenu"));

    auto *newMenu = new QMenu(QStringLiteral("New"), bar);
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
    connect(m_windowMenu, &QMenu::aboutToShow, this, [this] {
        m_windowMenu->clear();
        for (const char *name : {"WindowClose1", "actCloseAll", "WindowCascade1",
                                 "WindowMinimizeAll1", "WindowTileVertical1",
                                 "WindowTileHorizontal1"})
            m_windowMenu->addAction(action(QString::fromLatin1(name)));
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
    emit m_windowMenu->aboutToShow();

    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    for (const char *name : {"actContents", "ActTip", "actWebSite", "actWebUpdate", "actAbout"})
        help->addAction(act(name));

    rebuildRecentMenu();
}

void Tfrmppal::createToolBars()
{
    const auto act = [this](const char *name) { return action(QString::fromLatin1(name)); };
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
    newButton->setMenu(menuBar()->findChild<QMenu *>(QStringLiteral("mnuNew")));
    TBTobaEdit->addWidget(newButton);
    for (const char *name : {"actOpen", "actSave", "actUndo", "actRedo", "actPasteSpecial",
                             "actCopy", "actCut"})
        TBTobaEdit->addAction(act(name));

    TBToolbarSearch = addToolBar(QStringLiteral("Toolbar find"));
    TBToolbarSearch->setObjectName(QStringLiteral("TBToolbarSearch"));
    for (const char *name : {"actFind", "actFindNext", "actFindPrev", "actFindReplace", "actGoto"})
        TBToolbarSearch->addAction(act(name));

    TBEditors = addToolBar(QStringLiteral("Editors"));
    TBEditors->setObjectName(QStringLiteral("TBEditors"));
}

void Tfrmppal::createLayout()
{
    auto *horizontal = new QSplitter(Qt::Horizontal, this);
    horizontal->setObjectName(QStringLiteral("splitterLeft"));

    pgcNavigation = new QTabWidget(horizontal);
    pgcNavigation->setObjectName(QStringLiteral("pgcNavigation"));
    // The navigator bar with its panels is built by the navigator frames; until then its
    // page holds a named placeholder.
    pgcNavigation->addTab(placeholder(QStringLiteral("inspectorBar"),
                                      QStringLiteral("Navigator panels"), pgcNavigation),
                          QStringLiteral("Object navigator"));

    m_bottomSplitter = new QSplitter(Qt::Vertical, horizontal);
    m_bottomSplitter->setObjectName(QStringLiteral("splitterBottom"));
    m_mdiArea = new QMdiArea(m_bottomSplitter);
    m_mdiArea->setObjectName(QStringLiteral("mdiArea"));
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // The output pane (text, XML, HTML and data pages) is built by its own frame; until
    // then a named placeholder keeps its place behind the bottom splitter.
    auto *outputRow = new QWidget(m_bottomSplitter);
    auto *outputLayout = new QHBoxLayout(outputRow);
    outputLayout->setContentsMargins(0, 0, 0, 0);
    outputLayout->setSpacing(0);
    paneTitle = new QWidget(outputRow);
    paneTitle->setObjectName(QStringLiteral("paneTitle"));
    paneTitle->setFixedWidth(0);
    fraOutput = placeholder(QStringLiteral("fraOutput"), QStringLiteral("Output"), outputRow);
    outputLayout->addWidget(paneTitle);
    outputLayout->addWidget(fraOutput, 1);

    m_bottomSplitter->setStretchFactor(0, 1);
    m_bottomSplitter->setSizes({465, 120});
    horizontal->setStretchFactor(1, 1);
    horizontal->setSizes({241, 701});
    setCentralWidget(horizontal);

    for (int i = 0; i < 2; ++i) {
        m_statusPanels[i] = new QLabel(this);
        m_statusPanels[i]->setObjectName(QStringLiteral("statusPanel%1").arg(i));
    }
    m_statusPanels[0]->setMinimumWidth(200);
    m_statusPanels[1]->setFixedWidth(60);
    m_statusPanels[1]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    statusBar()->addWidget(m_statusPanels[0], 1);
    statusBar()->addPermanentWidget(m_statusPanels[1]);

    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &Tfrmppal::rebuildEditorsBar);
}

// ---------------------------------------------------------------- commands

void Tfrmppal::bind(const QString &name, std::function<void()> fn)
{
    QAction *act = action(name);
    act->setProperty("bound", true);
    connect(act, &QAction::triggered, this, [this, fn = std::move(fn)] { guarded(*this, fn); });
}

void Tfrmppal::bindCommands()
{
    bind(QStringLiteral("actOpen"), [this] { actOpenExecute(); });
    bind(QStringLiteral("actSave"), [this] { actSaveExecute(false); });
    bind(QStringLiteral("actSaveAs"), [this] { actSaveExecute(true); });
    bind(QStringLiteral("actExit"), [this] { close(); });

    const auto newFromStore = [this](int index, const char *extension) {
        return [this, index, extension] {
            NewDocumentFromStore(index, QString::fromLatin1(extension));
            EnableCategory(QStringLiteral("Edit"), true);
        };
    };
    bind(QStringLiteral("actXMLDoc"), newFromStore(siDocXml, ".xml"));
    bind(QStringLiteral("actXMLSchema"), newFromStore(siDocXmlSchema, ".xsd"));
    bind(QStringLiteral("actXMLToHTMLStyle"), newFromStore(siDocXslToHtml, ".xsl"));
    bind(QStringLiteral("actXSLTStyle"), [this] {
        openNewWindow(TDocumentKind::DebuggerWorkspace, TWindowRequest{});
        EnableCategory(QStringLiteral("Edit"), true);
    });
    bind(QStringLiteral("actXMLDBRes"), [this] {
        TWindowRequest request;
        request.text = NewDatabaseResourceText(sql);
        request.modified = true;
        openNewWindow(TDocumentKind::SqlToXmlEditor, request);
        EnableCategory(QStringLiteral("Edit"), true);
    });
    bind(QStringLiteral("ActEmpty"), [this] {
        TWindowRequest request;
        request.caption = QString::fromLatin1(kMsgUntitled);
        request.modified = true;
        openNewWindow(TDocumentKind::TextEditor, request);
        EnableCategory(QStringLiteral("Edit"), true);
    });
    bind(QStringLiteral("actSqlToXML"),
         [this] { openNewWindow(TDocumentKind::SqlToXmlEditor, TWindowRequest{}); });
    bind(QStringLiteral("actPsEditor"), [this] {
        TWindowRequest request;
        request.caption = QString::fromLatin1(kMsgUntitled);
        openNewWindow(TDocumentKind::ScriptEditor, request);
    });

    bind(QStringLiteral("actCloseAll"), [this] { actCloseAllExecute(); });
    bind(QStringLiteral("WindowClose1"), [this] { m_mdiArea->closeActiveSubWindow(); });
    bind(QStringLiteral("WindowCascade1"), [this] { m_mdiArea->cascadeSubWindows(); });
    bind(QStringLiteral("WindowTileHorizontal1"), [this] { tileSubWindows(Qt::Horizontal); });
    bind(QStringLiteral("WindowTileVertical1"), [this] { tileSubWindows(Qt::Vertical); });
    bind(QStringLiteral("WindowMinimizeAll1"), [this] {
        for (QMdiSubWindow *sub : m_mdiArea->subWindowList())
            sub->showMinimized();
    });

    bind(QStringLiteral("actDisconnect"), [this] { actDisconnectExecute(); });
    bind(QStringLiteral("actTooFind"), [this] {
        toggleToolBar(action(QStringLiteral("actTooFind")), TBToolbarSearch);
    });
    bind(QStringLiteral("actTooEdit"), [this] {
        toggleToolBar(action(QStringLiteral("actTooEdit")), TBTobaEdit);
    });
    bind(QStringLiteral("ActTooApp"), [this] {
        toggleToolBar(action(QStringLiteral("ActTooApp")), TBToolApp);
    });
    bind(QStringLiteral("ActTip"), [this] { showTipDialog(false); });
    bind(QStringLiteral("actAbout"), [this] {
        TfrmAboutBox box(this);
        execModal(box);
    });

    // Commands whose windows and services are built elsewhere say so when used.
    for (QAction *act : m_actions) {
        if (act->property("bound").toBool() || act->isCheckable())
            continue;
        connect(act, &QAction::triggered, this, [this, act] {
            if (act->menu() == nullptr && !act->text().isEmpty()
                && act->objectName() != QLatin1String("ActEditors"))
                ShowInformation(QStringLiteral("\"%1\" is not available in this version yet.")
                                    .arg(act->text().remove(QLatin1Char('&'))));
        });
    }
}

void Tfrmppal::EnableCategory(const QString &category, bool enabled)
{
    for (QAction *act : m_actions)
        if (act->property(kCategory).toString() == category)
            act->setEnabled(enabled);
}

void Tfrmppal::DisableAllActions()
{
    for (QAction *act : m_actions)
        act->setEnabled(false);
}

void Tfrmppal::EnableAllActions()
{
    for (QAction *act : m_actions)
        act->setEnabled(true);
}

void Tfrmppal::actDisconnectExecute()
{
    guarded(*this, [this] {
        if (isConnect)
            setWindowTitle(QStringLiteral(" Orlenta disconnected "));
        DisableAllActions();
        for (const char *category : {"View", "New", "File", "Project", "Help"})
            EnableCategory(QString::fromLatin1(category), true);
        // Closing the session: no session exists until the connection manager opens one.
        if (isConnect)
            NotifyConnectionChanged();
        action(QStringLiteral("actConnect"))->setEnabled(true);
        action(QStringLiteral("actExit"))->setEnabled(true);
        isConnect = false;
    });
}

void Tfrmppal::NotifyConnectionChanged()
{
    m_documents->broadcast([](IDocumentWindowMessages &doc) { doc.msgConnectionChanged(); });
}

void Tfrmppal::toggleToolBar(QAction *item, QToolBar *bar)
{
    // The action has already inverted its check.
    bar->setVisible(item->isChecked());
}

void Tfrmppal::ActEditorsExecute()
{
    const bool editor = qobject_cast<QsciScintilla *>(QApplication::focusWidget()) != nullptr;
    EnableCategory(QStringLiteral("Edit"), editor);
    EnableCategory(QStringLiteral("Print"), editor);
}

void Tfrmppal::ShowError(const QString &text)
{
    ShowErrorBox(this, text);
}

void Tfrmppal::ShowWarning(const QString &text)
{
    ShowWarningBox(this, text);
}

void Tfrmppal::ShowInformation(const QString &text)
{
    ShowInformationBox(this, text);
}

void Tfrmppal::actSaveExecute(bool saveAs)
{
    if (IDocumentWindowMessages *doc = m_documents->activeDocument())
        saveAs ? doc->msgSaveAs() : doc->msgSaveAll();
}

void Tfrmppal::actOpenExecute()
{
    // "*xsl" without a dot also offers ".psxsl" and the other style-sheet kinds.
    QFileDialog dialog(this, QStringLiteral("Open"), path,
                       QtFileFilter(QStringLiteral("XML Files (*.xml;*xsl)|*.xml;*xsl|"
                                                   "HTML Files (*.html)|*.html|"
                                                   "All files (*.*)|*.*")));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (execModal(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        OpenFile(dialog.selectedFiles().constFirst());
}

void Tfrmppal::actCloseAllExecute()
{
    const QList<QMdiSubWindow *> windows = m_mdiArea->subWindowList(QMdiArea::CreationOrder);
    for (qsizetype i = windows.size() - 1; i >= 0; --i)
        windows[i]->close();
    action(QStringLiteral("actCloseAll"))->setEnabled(false);
}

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
        windows[i]->showNormal();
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
    connect(sub->widget(), &QWidget::windowTitleChanged, this, &Tfrmppal::rebuildEditorsBar);
    connect(sub, &QObject::destroyed, this, &Tfrmppal::rebuildEditorsBar, Qt::QueuedConnection);
    rebuildEditorsBar();
}

void Tfrmppal::openNewWindow(TDocumentKind kind, const TWindowRequest &request)
{
    m_documents->openNew(kind, request);
}

void Tfrmppal::fileOpened(const QString &file)
{
    EnableCategory(QStringLiteral("Edit"), true);
    EnableCategory(QStringLiteral("Window"), true);
    addRecentFile(file);
}

void Tfrmppal::NewDocumentFromStore(int index, const QString &extension)
{
    TWindowRequest request;
    request.text = mxStorageText(index);
    request.caption = QStringLiteral("Untitled") + extension;
    openNewWindow(TDocumentKind::XmlEditor, request);
}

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
    m_recentProjectsMenu->menuAction()->setEnabled(!m_recentProjects.isEmpty());
    m_recentFilesMenu->clear();
    for (const QString &file : std::as_const(m_recentFiles)) {
        QAction *item = m_recentFilesMenu->addAction(file);
        connect(item, &QAction::triggered, this, [this, file] {
            if (action(QStringLiteral("actOpen"))->isEnabled())
                guarded(*this, [&] { OpenFile(file); });
        });
    }
    m_recentProjectsMenu->clear();
    // Opening a recent project belongs to the project list; until it is built the entries
    // are listed and kept, not opened.
    for (const QString &project : std::as_const(m_recentProjects))
        m_recentProjectsMenu->addAction(project)->setEnabled(false);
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

void Tfrmppal::msgStatusBarText(const TMesgStatusBar &msg)
{
    m_statusPanels[msg.Panel == 0 ? 0 : 1]->setText(msg.Text);
}

QString Tfrmppal::statusText(int panel) const
{
    return m_statusPanels[panel == 0 ? 0 : 1]->text();
}

void Tfrmppal::setScenarioRunner(IScenarioRunner *runner)
{
    m_scenarioRunner = runner ? runner : m_catalogueRunner.get();
}

// The parser's reason as one line of the error list: the line end the parser closes its
// reason with is dropped.
static QString parseReason(const TXMLParseException &e)
{
    QString reason = e.message();
    while (!reason.isEmpty() && reason.back().isSpace())
        reason.chop(1);
    return reason;
}

QObject *Tfrmppal::logReceiver(const TMesgTransformXSL &msg) const
{
    if (msg.Requester)
        return msg.Requester;
    QMdiSubWindow *sub = m_mdiArea->activeSubWindow();
    return sub ? sub->widget() : nullptr;
}

void Tfrmppal::msgRunScenario(const TMesgTransformXSL &msg)
{
    try {
        const QString output = m_scenarioRunner->RunTestScenario(msg.ScenarioXML);
        if (msg.OutputEdit)
            msg.OutputEdit->setText(output);
    } catch (const TXMLParseException &e) {
        const QString text = parseReason(e) + QStringLiteral(" Column ") + QString::number(e.LinePos)
                             + QStringLiteral(" Line ") + QString::number(e.Line);
        postLogRecord(logReceiver(msg), std::make_unique<TLogRecordHolder>(
                                            e.Line, msg.XSLFileName, TLogRecordHolder::TextEntry,
                                            text));
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

void Tfrmppal::msgBuildScenarioXML(const TMesgTransformXSL &msg)
{
    try {
        m_scenarioRunner->BuildScenarioXML(msg.ScenarioXML);
    } catch (const TXMLParseException &e) {
        postLogRecord(logReceiver(msg),
                      std::make_unique<TLogRecordHolder>(e.Line, msg.XSLFileName,
                                                         TLogRecordHolder::TextEntry,
                                                         parseReason(e)));
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

void Tfrmppal::msgShowInfo(const TMesgInfo &msg)
{
    if (msg.Kind == MESG_INFO_SHOW)
        ShowInformation(msg.Text);
}

// ---------------------------------------------------------------- life cycle

void Tfrmppal::FormCreate()
{
    guarded(*this, [this] {
        filemanager = nullptr;
        // The search tool bar starts hidden; the stored view state may show it again.
        action(QStringLiteral("actTooFind"))->trigger();
        path = AppPath();
        toolBarsShown = true;
        projectFiles.clear();
        isConnect = false;

        RegisterFolderSettings();
        examplesFolder = ReadUserRegString(QString::fromLatin1(kFolderExamples),
                                           QString::fromLatin1(kFolderExamples));
        commonFolder = ReadUserRegString(QString::fromLatin1(kFolderCommon),
                                         QString::fromLatin1(kFolderCommon));
        dirLibrary = ReadUserRegString(QString::fromLatin1(kFolderCodeLibrary),
                                       QString::fromLatin1(kFolderCodeLibrary));
        templateFolder = ReadUserRegString(QString::fromLatin1(kFolderTemplateLibrary),
                                           QString::fromLatin1(kFolderTemplateLibrary));
        dirScripts = ReadUserRegString(QString::fromLatin1(kFolderScriptLibrary),
                                       QString::fromLatin1(kFolderScriptLibrary));
        dirOutput = ReadUserRegString(QString::fromLatin1(kFolderOutput),
                                      QString::fromLatin1(kFolderOutput));
        includesFolder = ReadUserRegString(QString::fromLatin1(kFolderIncludes),
                                           QString::fromLatin1(kFolderIncludes));
        dirDBResources = ReadUserRegString(QString::fromLatin1(kFolderDbResource),
                                           QString::fromLatin1(kFolderDbResource));
        metadataFolder = ReadUserRegString(QString::fromLatin1(kFolderMetadata),
                                           QString::fromLatin1(kFolderMetadata));

        actDisconnectExecute();
        QAction *mapping = action(QStringLiteral("ActMapping"));
        mapping->setVisible(false);
        mapping->setEnabled(false);

        {
            TfrmAboutBox splash(this);
            splash.timer->start();
            execModal(splash);
        }

        m_flags = TCloseProtocolFlags{};
        action(QStringLiteral("actWizard"))->setVisible(true);
        afterShow->start();
    });
}

void Tfrmppal::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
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
    if (firstShowDone)
        return;
    firstShowDone = true;
    afterShow->stop();
    guarded(*this, [this] {
        if (ReadUserRegString(QString::fromLatin1(kRegShowTip), QString::fromLatin1(kTrue))
            == QLatin1String(kTrue))
            showTipDialog(true);
    });
}

void Tfrmppal::showTipDialog(bool startUp)
{
    TTipDialog dialog(this);
    const bool showAtStartup =
        startUp || ReadUserRegString(QString::fromLatin1(kRegShowTip), QString::fromLatin1(kTrue))
                       == QLatin1String(kTrue);
    dialog.chkShowAtStartup->setChecked(showAtStartup);
    execModal(dialog);
    // A changed start-up box takes effect at the next start; an unchanged one leaves the
    // setting as it was (absent on a first start).
    if (dialog.chkShowAtStartup->isChecked() != showAtStartup)
        WriteUserRegString(QString::fromLatin1(kRegShowTip),
                           QString::fromLatin1(showAtStartup ? kFalse : kTrue));
}

void Tfrmppal::restoreViewState()
{
    const QByteArray placement =
        QByteArray::fromBase64(readView(QStringLiteral("Placement")).toLatin1());
    if (placement.isEmpty() || !restoreGeometry(placement)) {
        if (QScreen *screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
    }
    m_recentFiles = readList(QStringLiteral("TBMRUListFiles.Items"), kRecentFilesMax);
    m_recentProjects = readList(QStringLiteral("TBMRUListProjects.Items"), 4);
    rebuildRecentMenu();

    const auto restoreCheck = [](QAction *act, const QString &name) {
        act->setChecked(readBool(name, act->isChecked()));
    };
    restoreCheck(action(QStringLiteral("ActTooApp")), QStringLiteral("TBToApp.Checked"));
    restoreCheck(action(QStringLiteral("actTooEdit")), QStringLiteral("TBToEdit.Checked"));
    restoreCheck(action(QStringLiteral("actTooFind")), QStringLiteral("TBToFind.Checked"));
    restoreCheck(action(QStringLiteral("actLibrary")), QStringLiteral("tbLibrary.Checked"));
    restoreCheck(action(QStringLiteral("actIncludes")), QStringLiteral("tbIncludes.Checked"));
    restoreCheck(action(QStringLiteral("actDatabaseRes")), QStringLiteral("tbDatabaseRes.Checked"));
    restoreCheck(action(QStringLiteral("actMetadata")), QStringLiteral("tbMetadata.Checked"));
    restoreCheck(action(QStringLiteral("actLangGenerated")),
                 QStringLiteral("tbLangGenerated.Checked"));
    const auto restoreVisible = [](QWidget *bar, const QString &name) {
        bar->setVisible(readBool(name, !bar->isHidden()));
    };
    restoreVisible(TBTobaEdit, QStringLiteral("TBTobaEdit.Visible"));
    restoreVisible(menuBar(), QStringLiteral("TBTobaMenu.Visible"));
    restoreVisible(TBToolApp, QStringLiteral("TBToolApp.Visible"));
    restoreVisible(TBToolbarSearch, QStringLiteral("TBToolbarSearch.Visible"));
    QAction *appItem = action(QStringLiteral("ActTooApp"));
    appItem->setVisible(readBool(QStringLiteral("TBToApp.Visible"), appItem->isVisible()));
}

void Tfrmppal::saveViewState()
{
    writeView(QStringLiteral("Placement"), QString::fromLatin1(saveGeometry().toBase64()));
    writeList(QStringLiteral("TBMRUListFiles.Items"), m_recentFiles);
    writeList(QStringLiteral("TBMRUListProjects.Items"), m_recentProjects);
    const auto checked = [this](const char *name) {
        return boolText(action(QString::fromLatin1(name))->isChecked());
    };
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
              boolText(action(QStringLiteral("ActTooApp"))->isVisible()));
}

void Tfrmppal::closeEvent(QCloseEvent *event)
{
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

bool Tfrmppal::FormClose()
{
    bool closed = false;
    guarded(*this, [this, &closed] {
        saveViewState();
        closed = m_documents->closeAll();
    });
    return closed;
}
