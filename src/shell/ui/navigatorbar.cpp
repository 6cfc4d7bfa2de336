/*
 * Builds the navigator side bar: named, collapsible groups stacked in a vertical splitter, most
 * holding TFraNavigator file trees rooted under the application folder. RegisterNavigators
 * installs the bar as the host's first navigation tab, roots and builds every frame through
 * SetupNavigators, attaches TViewSwitches and then starts TNavigatorWatcher. The watcher reports
 * changed paths to RouteChange, which rebuilds the first frame that contains them.
 * connectionChanged adds the database folder to five frames or takes it away, and TViewSwitches
 * ties view commands to group visibility, skins and full screen.
 */
#include "shell/ui/navigatorbar.h"

#include "common/apppath.h"
#include "common/folders.h"
#include "database/connectionstate.h"
#include "shell/commands.h"
#include "shell/commandtable.h"
#include "shell/ui/navigatorframe.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMenuBar>
#include <QSet>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

// Watches every folder below the application folder (a watcher reports one folder, not
// its subfolders), notes what each holds, and after a burst of changes tells which entries
// came, went or changed, with links resolved to their targets.
class TNavigatorWatcher : public QObject {
public:
    // Each directoryChanged restarts the single-shot timer, so a burst is flushed once after
    // delayMs of quiet; e.g. with 500 ms and changes at 0, 200 and 400 ms, flush runs at 900 ms.
    TNavigatorWatcher(const QString &root, int delayMs, std::function<void(const QString &)> report,
                      QObject *parent)
        : QObject(parent), m_report(std::move(report))
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(delayMs);
        connect(&m_timer, &QTimer::timeout, this, &TNavigatorWatcher::flush);
        connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this,
                [this](const QString &folder) {
                    m_pending.insert(folder);
                    m_timer.start();
                });
        watchTree(root);
    }

    QStringList watched() const { return m_watcher.directories(); }

private:
    using Listing = QHash<QString, qint64>; // entry name -> modification time

    // Maps entry names to modification times in milliseconds; QDir::Hidden is not among the
    // filters, so hidden entries are not listed.
    static Listing listingOf(const QString &folder)
    {
        Listing listing;
        for (const QFileInfo &entry :
             QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
            listing.insert(entry.fileName(), entry.lastModified().toMSecsSinceEpoch());
        return listing;
    }

    // A folder already in m_listings is already watched, which stops repeated walks; each new
    // folder gets its listing before it is watched, so flush has something to compare against.
    void watchTree(const QString &folder)
    {
        if (m_listings.contains(folder))
            return;
        m_listings.insert(folder, listingOf(folder));
        m_watcher.addPath(folder);
        for (const QFileInfo &sub : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (!sub.isSymLink()) // a link to a folder is watched at its target, if at all
                watchTree(sub.filePath());
    }

    void flush()
    {
        // Taking the set leaves it empty, so changes that arrive while reporting wait for the next
        // timer round.
        const QSet<QString> folders = std::exchange(m_pending, {});
        for (const QString &folder : folders) {
            // A folder that no longer exists loses its listing and is reported by its own path.
            if (!QFileInfo(folder).isDir()) {
                m_listings.remove(folder);
                m_report(folder);
                continue;
            }
            const Listing before = m_listings.value(folder);
            const Listing now = listingOf(folder);
            m_listings.insert(folder, now);
            bool reported = false;
            // Only new entries and ones whose modification time moved are reported. E.g. before
            // {a:1, b:2} and now {a:3, b:2} reports folder/a; now {a:1} reports nothing here, so
            // the folder itself is reported below.
            for (auto it = now.constBegin(); it != now.constEnd(); ++it) {
                const auto old = before.constFind(it.key());
                if (old != before.constEnd() && old.value() == it.value())
                    continue;
                const QFileInfo entry(folder + u'/' + it.key());
                // A new folder is walked and watched together with its subfolders; watchTree skips
                // those it already knows.
                if (entry.isDir() && !entry.isSymLink())
                    watchTree(entry.filePath());
                // Links are reported at their resolved target, or at their own path when the
                // target cannot be resolved.
                m_report(entry.isSymLink() ? entry.canonicalFilePath().isEmpty()
                                                 ? entry.filePath()
                                                 : entry.canonicalFilePath()
                                           : entry.filePath());
                reported = true;
            }
            // So in a round with both removals and additions, only the added or changed entries of
            // that folder are reported.
            if (!reported)
                m_report(folder); // something went away
        }
    }

    std::function<void(const QString &)> m_report;
    QFileSystemWatcher m_watcher;
    // Holds the last listing taken for each watched folder; its keys are also the set of folders
    // already walked.
    QHash<QString, Listing> m_listings;
    QSet<QString> m_pending;
    QTimer m_timer;
};

// ---------------------------------------------------------------- groups

TNavigatorGroup::TNavigatorGroup(const QString &name, const QString &caption, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(name);
    m_header = new QToolButton(this);
    m_header->setObjectName(name + QStringLiteral("Header"));
    m_header->setText(caption);
    // The checkable header is the group's expand switch; its toggled signal drives setExpanded.
    m_header->setCheckable(true);
    m_header->setChecked(true);
    m_header->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    connect(m_header, &QToolButton::toggled, this, &TNavigatorGroup::setExpanded);
}

// deleteLater removes the old content once control returns to the event loop; the new content
// starts shown or hidden to match the header.
void TNavigatorGroup::setContent(QWidget *content)
{
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (content) {
        layout()->addWidget(content);
        content->setVisible(m_header->isChecked());
    }
}

// When called from the header's toggled signal, setChecked sees no change and emits nothing, so
// there is no loop.
void TNavigatorGroup::setExpanded(bool expanded)
{
    m_header->setChecked(expanded);
    if (m_content)
        m_content->setVisible(expanded);
}

// ---------------------------------------------------------------- the bar

TNavigatorBar::TNavigatorBar(const TWindowServices &services, QWidget *parent)
    : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("inspectorBar"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Vertical, this);
    // The splitter cannot drag a group down to nothing.
    m_splitter->setChildrenCollapsible(false);
    layout->addWidget(m_splitter);

    // Frames are made without a parent; adding them to a layout or a tab takes ownership.
    const auto frame = [this](const char *name) {
        auto *f = new TFraNavigator(m_services);
        f->setObjectName(QString::fromLatin1(name));
        return f;
    };
    // The Projects group is made and registered but starts hidden, so SetGroupVisible can show it
    // later.
    addGroup(QStringLiteral("dxnavprj"), QStringLiteral("Projects"))->hide();

    TNavigatorGroup *library = addGroup(QStringLiteral("dxnavgLibrary"), QStringLiteral("Library"));
    pgcLibrary = new QTabWidget;
    pgcLibrary->setObjectName(QStringLiteral("pgcLibrary"));
    auto *code = new QWidget;
    auto *codeLayout = new QVBoxLayout(code);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    codeLayout->setSpacing(0);
    TBLibrary = new QToolBar(code);
    TBLibrary->setObjectName(QStringLiteral("TBLibrary"));
    btnUnCheck = TBLibrary->addAction(QStringLiteral("UnCheck"));
    btnUnCheck->setObjectName(QStringLiteral("btnUnCheck"));
    btnCheck = TBLibrary->addAction(QStringLiteral("Check"));
    btnCheck->setObjectName(QStringLiteral("btnCheck"));
    btnWizard = TBLibrary->addAction(QStringLiteral("Wizard"));
    btnWizard->setObjectName(QStringLiteral("btnWizard"));
    fraLibrary = frame("fraLibrary");
    codeLayout->addWidget(TBLibrary);
    codeLayout->addWidget(fraLibrary);
    pgcLibrary->addTab(code, QStringLiteral("Code"));
    fraTemplate = frame("fraTemplate");
    pgcLibrary->addTab(fraTemplate, QStringLiteral("Template"));
    fraScript = frame("fraScript");
    pgcLibrary->addTab(fraScript, QStringLiteral("Script"));
    library->setContent(pgcLibrary);
    // Check and UnCheck act on the Code tab's frame only.
    connect(btnCheck, &QAction::triggered, fraLibrary, &TFraNavigator::CheckAll);
    connect(btnUnCheck, &QAction::triggered, fraLibrary, &TFraNavigator::UncheckAll);
    // Wizard just fires the shared command, so it behaves like that command anywhere else.
    connect(btnWizard, &QAction::triggered, this, [this] {
        m_services.commands->action(Cmd::actWizard)->trigger();
    });

    fraIncludes = frame("fraIncludes");
    addGroup(QStringLiteral("dxnavgIncludes"), QStringLiteral("Includes"))->setContent(fraIncludes);
    fraDbRes = frame("fraDbRes");
    addGroup(QStringLiteral("dxnavgdbresources"), QStringLiteral("Database resources"))
        ->setContent(fraDbRes);
    fraDbMetadata = frame("fraDbMetadata");
    addGroup(QStringLiteral("dxnavgdbmetadata"), QStringLiteral("Database metadata"))
        ->setContent(fraDbMetadata);
    fraLangGen = frame("fraLangGen");
    addGroup(QStringLiteral("dxnavglng"), QStringLiteral("Languaje generated"))
        ->setContent(fraLangGen);
    fraExamples = frame("fraExamples");
    addGroup(QStringLiteral("dxnavExamples"), QStringLiteral("Examples"))->setContent(fraExamples);

    connect(m_services.connection, &TConnectionState::changed, this, [this] {
        // Disconnect tells before it clears the flag: read the state once it settled.
        QMetaObject::invokeMethod(this, [this] { connectionChanged(); }, Qt::QueuedConnection);
    });
}

TNavigatorBar::~TNavigatorBar() = default;

// The group goes into the splitter below earlier groups and into m_groups by name; a repeated name
// would replace the earlier map entry.
TNavigatorGroup *TNavigatorBar::addGroup(const QString &name, const QString &caption)
{
    auto *group = new TNavigatorGroup(name, caption);
    m_splitter->addWidget(group);
    m_groups.insert(name, group);
    return group;
}

void TNavigatorBar::SetupNavigators()
{
    const TFolderSettings &f = *m_services.folders;
    struct Setup {
        TFraNavigator *frame;
        QStringList extensions; // empty: all files
        QString folderFilter;
        QString folder;
        int stateIndex;
        int images[3]; // file, folder, folder selected; 0 leaves the frame's own
    };
    // Of these frames only the library passes a state index, 3; the rest pass -1.
    const QList<Setup> setups = {
        {fraExamples, {}, {}, f.examplesFolder, -1, {4, 0, 5}},
        {fraLibrary, {QStringLiteral(".xsl")}, f.commonFolder, f.dirLibrary, 3, {0, 0, 0}},
        {fraTemplate, {QStringLiteral(".xsl")}, {}, f.templateFolder, -1, {4, 0, 0}},
        {fraScript,
         {QStringLiteral(".psxsl"), QStringLiteral(".psc"), QStringLiteral(".jsxsl"),
          QStringLiteral(".vbxsl")},
         {}, f.dirScripts, -1, {4, 0, 0}},
        {fraIncludes, {}, f.commonFolder, f.includesFolder, -1, {4, 0, 5}},
        {fraDbRes, {QStringLiteral(".xdb")}, {}, f.dirDBResources, -1, {0, 0, 5}},
        {fraDbMetadata, {QStringLiteral(".xml")}, f.commonFolder, f.metadataFolder, -1, {0, 0, 5}},
        {fraLangGen, {}, f.commonFolder, f.dirOutput, -1, {4, 0, 5}},
    };
    // Every frame gets the same sequence: images, extensions, folder filter, then root and build,
    // so Build runs with all of them set.
    for (const Setup &s : setups) {
        s.frame->FileImage = s.images[0];
        s.frame->FolderImage = s.images[1];
        s.frame->FolderSelectedImage = s.images[2];
        if (s.extensions.isEmpty())
            s.frame->AddExtension(QString());
        for (const QString &e : s.extensions)
            s.frame->AddExtension(e);
        if (!s.folderFilter.isEmpty())
            s.frame->AddFolder(s.folderFilter);
        // The root is the application folder joined with the frame's folder, e.g. /opt/app and
        // examples give /opt/app/examples.
        s.frame->RootPath = f.path + u'/' + s.folder;
        s.frame->SetRoot(s.frame->RootPath);
        s.frame->Build(s.folder, 6, s.stateIndex);
    }
    // Per-frame extras come after every frame is built; only Examples is expanded at its root.
    fraExamples->ShowDeleteItems();
    fraExamples->TreeView->expand(fraExamples->IndexOf(fraExamples->RootPath));
    fraLibrary->ShowCheckItems();
    fraDbMetadata->ShowDeleteItems();
    fraLangGen->ShowDeleteItems();
}

// Order matters: RouteChange gives a path to the first frame here that contains it, so a path
// inside two frames goes to the one listed first.
QList<TFraNavigator *> TNavigatorBar::routingOrder() const
{
    return {fraLibrary, fraTemplate, fraScript, fraDbMetadata, fraDbRes, fraLangGen, fraIncludes,
            fraExamples};
}

// Returns the frame that took the path, or nullptr when none contains it; the watcher ignores the
// result.
TFraNavigator *TNavigatorBar::RouteChange(const QString &path)
{
    for (TFraNavigator *frame : routingOrder()) {
        if (frame->Contains(path)) {
            frame->Rebuild(path);
            return frame;
        }
    }
    return nullptr;
}

// Deleting the previous watcher ends its watches and pending reports before the new one walks the
// folder tree.
void TNavigatorBar::WatchAppFolder(int delayMs)
{
    delete m_watcher;
    m_watcher = new TNavigatorWatcher(m_services.folders->path, delayMs,
                                      [this](const QString &path) { RouteChange(path); }, this);
}

TLibraryNode TNavigatorBar::LibraryTree() const
{
    return fraLibrary->Snapshot();
}

// Only these four frames are rebuilt here; the protocol-folder calls rebuild the library
// themselves.
void TNavigatorBar::RefreshNavigators()
{
    for (TFraNavigator *frame : {fraIncludes, fraDbRes, fraDbMetadata, fraLangGen})
        frame->Rebuild();
}

// QTabWidget keeps its pages in an inner stacked widget, so the tab widget holding this bar is its
// grandparent; if that is not a QTabWidget, only the group and the tab inside the bar change.
void TNavigatorBar::ShowLibraryGroup()
{
    SetGroupVisible(QStringLiteral("dxnavgLibrary"), true);
    m_groups.value(QStringLiteral("dxnavgLibrary"))->setExpanded(true);
    pgcLibrary->setCurrentIndex(0);
    if (auto *pages = qobject_cast<QTabWidget *>(parentWidget() ? parentWidget()->parentWidget()
                                                                : nullptr))
        pages->setCurrentWidget(this);
}

// These are the frames that receive the database folder; Template, Script and Examples never do.
QList<TFraNavigator *> TNavigatorBar::protocolNavigators() const
{
    return {fraLangGen, fraDbMetadata, fraLibrary, fraIncludes, fraDbRes};
}

void TNavigatorBar::AddProtocolFolder(const QString &folder)
{
    for (TFraNavigator *frame : protocolNavigators())
        frame->AddFolder(folder);
    fraLibrary->Rebuild();
    RefreshNavigators();
}

void TNavigatorBar::RemoveProtocolFolder(const QString &folder)
{
    for (TFraNavigator *frame : protocolNavigators())
        frame->RemoveFolder(folder);
    fraLibrary->Rebuild();
    RefreshNavigators();
}

// The wanted folder is the database folder while connected and empty otherwise; switching from
// database A to B removes A and then adds B, giving two rebuild rounds, and an unchanged folder
// does nothing.
void TNavigatorBar::connectionChanged()
{
    const TConnectionState &state = *m_services.connection;
    const QString wanted = state.isConnect ? state.dirDatabase : QString();
    if (wanted == m_protocolFolder)
        return;
    if (!m_protocolFolder.isEmpty())
        RemoveProtocolFolder(std::exchange(m_protocolFolder, QString()));
    if (!wanted.isEmpty()) {
        m_protocolFolder = wanted;
        AddProtocolFolder(wanted);
    }
}

// Both setters ignore names that are not in m_groups.
void TNavigatorBar::SetGroupContent(const QString &group, QWidget *content)
{
    if (TNavigatorGroup *g = m_groups.value(group))
        g->setContent(content);
}

void TNavigatorBar::SetGroupVisible(const QString &group, bool visible)
{
    if (TNavigatorGroup *g = m_groups.value(group))
        g->setVisible(visible);
}

// ---------------------------------------------------------------- view switches

namespace {

// Our two skins: colours in the spirit of their names, on the bars they dress.
const char kOfficeXpSheet[] =
    "QMenuBar, QToolBar { background: #f7f6f3; border: none; }"
    "QMenuBar::item:selected, QToolButton:hover { background: #c1d2ee; border: 1px solid #316ac5; }";
const char kWindowsXpSheet[] =
    "QMenuBar, QToolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fefefe, "
    "stop:1 #ece9d8); border: none; }"
    "QMenuBar::item:selected, QToolButton:hover { background: #316ac5; color: white; }";

} // namespace

// Parented to the bar, so it is deleted along with the bar.
TViewSwitches::TViewSwitches(const TWindowServices &services, TNavigatorBar &bar,
                             TNavigatorHost host)
    : QObject(&bar), m_services(services), m_bar(bar), m_host(std::move(host))
{
    TCommandTable &commands = *services.commands;
    const QList<std::pair<const char *, const char *>> groups = {
        {Cmd::actLibrary, "dxnavgLibrary"},
        {Cmd::actIncludes, "dxnavgIncludes"},
        {Cmd::actDatabaseRes, "dxnavgdbresources"},
        {Cmd::actMetadata, "dxnavgdbmetadata"},
        {Cmd::actLangGenerated, "dxnavglng"}};
    for (const auto &[command, group] : groups) {
        QAction *act = commands.action(QString::fromLatin1(command));
        const QString name = QString::fromLatin1(group);
        // The check and the group's visibility end equal, whether the user switches it
        // or the stored view state sets it.
        const auto apply = [this, act, name] { m_bar.SetGroupVisible(name, act->isChecked()); };
        connect(act, &QAction::toggled, this, apply);
        commands.bind(QString::fromLatin1(command), apply);
        // Calling it once now makes each group match its command's check before any toggle
        // happens.
        apply();
    }
    commands.bind(QString::fromLatin1(Cmd::actSkin), [this] { actSkinExecute(); });
    commands.bind(QString::fromLatin1(Cmd::actFullScreen), [this] { actFullScreenExecute(); });

    // Skin menu items are found by object name and told apart by text; any that is not found stays
    // null and is skipped.
    if (m_host.menuBar) {
        for (QAction *item : m_host.menuBar->findChildren<QAction *>(QStringLiteral("actSkinItem"))) {
            if (item->text() == QLatin1String("Office XP"))
                m_officeItem = item;
            else if (item->text() == QLatin1String("Windows XP"))
                m_windowsItem = item;
        }
    }
    for (QAction *item : {m_officeItem, m_windowsItem})
        if (item)
            item->setCheckable(true);
    applySkin();
}

// The command flips between the two skins rather than choosing one, whichever item was clicked.
void TViewSwitches::actSkinExecute()
{
    m_windowsSkin = !m_windowsSkin;
    applySkin();
}

void TViewSwitches::applySkin()
{
    // A menu item toggles itself when clicked: both checks are set from the skin.
    if (m_officeItem)
        m_officeItem->setChecked(!m_windowsSkin);
    if (m_windowsItem)
        m_windowsItem->setChecked(m_windowsSkin);
    const QString sheet = QString::fromLatin1(m_windowsSkin ? kWindowsXpSheet : kOfficeXpSheet);
    for (QWidget *w : {static_cast<QWidget *>(m_host.menuBar),
                       static_cast<QWidget *>(m_host.TBTobaEdit),
                       static_cast<QWidget *>(m_host.TBToolApp)})
        if (w)
            w->setStyleSheet(sheet);
    // The search and editors tool bars keep the Office XP skin.
    for (QWidget *w : {static_cast<QWidget *>(m_host.TBToolbarSearch),
                       static_cast<QWidget *>(m_host.TBEditors)})
        if (w)
            w->setStyleSheet(QString::fromLatin1(kOfficeXpSheet));
}

// Toggles full screen through the host's shared flag. Hiding first unchecks the find command by
// triggering it, then hides the three tool bars and closes the output. Showing brings back the
// bars and the output and checks the edit and application bar commands, but leaves find unchecked.
void TViewSwitches::actFullScreenExecute()
{
    TCommandTable &commands = *m_services.commands;
    bool &shown = *m_host.toolBarsShown;
    const QList<QToolBar *> bars = {m_host.TBToolApp, m_host.TBTobaEdit, m_host.TBEditors};
    if (shown) {
        QAction *find = commands.action(Cmd::actTooFind);
        if (find->isChecked())
            find->trigger();
        for (QToolBar *b : bars)
            if (b)
                b->hide();
        if (m_host.setOutputOpen)
            m_host.setOutputOpen(false);
        shown = false;
    } else {
        for (QToolBar *b : bars)
            if (b)
                b->show();
        if (m_host.setOutputOpen)
            m_host.setOutputOpen(true);
        shown = true;
        commands.action(Cmd::actTooEdit)->setChecked(true);
        commands.action(Cmd::ActTooApp)->setChecked(true);
    }
}

// The bar replaces the host's first navigation tab, and services learn of it before the frames are
// built; the watcher starts last, after every frame has its root, so routed changes find rooted
// frames.
TNavigatorBar *RegisterNavigators(TWindowServices &services, const TNavigatorHost &host)
{
    auto *bar = new TNavigatorBar(services);
    if (host.pgcNavigation) {
        QWidget *old = host.pgcNavigation->widget(0);
        host.pgcNavigation->removeTab(0);
        host.pgcNavigation->insertTab(0, bar, QStringLiteral("Object navigator"));
        host.pgcNavigation->setCurrentIndex(0);
        // The old first page is deleted only after the bar has taken its place.
        delete old;
    }
    services.navigators = bar;
    bar->SetupNavigators();
    // The switches object is owned by the bar, so its pointer need not be kept.
    new TViewSwitches(services, *bar, host);
    bar->WatchAppFolder();
    return bar;
}
