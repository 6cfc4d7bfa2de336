/*
 * Builds the mapper form: a vertical command bar and a tool bar, the query view above a pages pane
 * (Columns grid, read-only SQL, hidden Data tab), and a right pane with the object name edit and
 * the map grid. Every command goes through run(), which hands it to guarded with the owner's
 * message boxes. Model commands (new, open, save, build and run SQL) act on the form core. Mapping
 * commands build the SQL, map it to XML in the owner's output pane, and feed that text to the
 * XML-from-database generator or to an XSL template. A TQueryRunner fills m_result, which the
 * output grid shows; closing the form cancels the runner and tells the owner.
 */
#include "generator/ui/oqbform.h"

#include "common/apppath.h"
#include "common/xmlutils.h"
#include "database/queryrunner.h"
#include "database/generatorerror.h"
#include "generator/sqlbuilder.h"
#include "generator/xmlcatalogue.h"
#include "generator/xmlquery.h"
#include "generator/xsltransform.h"
#include "generator/ui/oqbdialog.h"
#include "generator/ui/oqbview.h"
#include "shell/boxes.h"
#include "shell/guard.h"
#include "shell/keyrouter.h"
#include "shell/modal.h"
#include "shell/outputpane.h"
#include "xml/document.h"
#include "xml/node.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace {

const QString kNoTemplate = QStringLiteral("XSL template selected: None");

// "Text (*.x)|*.x|All (*.*)|*.*" as the file dialog's name filters.
QStringList nameFilters(const QString &filter)
{
    // Parts are taken in pairs of caption and pattern, and a last part without a pattern is
    // dropped; "Models|*.a;*.b" gives "Models (*.a *.b)", while a caption that already has "("
    // stays as it is.
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // The input separates patterns with semicolons, and the file dialog's filter separates
        // them with spaces.
        const QString pattern = QString(parts[i + 1]).replace(u';', u' ');
        filters << (parts[i].contains(u'(') ? parts[i] : parts[i] + QStringLiteral(" (")
                                                             + pattern + u')');
    }
    return filters;
}

// The file dialog's title, filters and default suffix, put back when the scope ends.
struct TDialogState {
    QFileDialog &dialog;
    // The default initialisers read the dialog when the struct is built, so the destructor puts
    // back the state from before the caller changed it; dialog must stay the first member because
    // members are initialised in order.
    QString title = dialog.windowTitle();
    QStringList filters = dialog.nameFilters();
    QString suffix = dialog.defaultSuffix();
    QFileDialog::AcceptMode mode = dialog.acceptMode();
    ~TDialogState()
    {
        dialog.setWindowTitle(title);
        dialog.setNameFilters(filters);
        dialog.setDefaultSuffix(suffix);
        dialog.setAcceptMode(mode);
    }
};

// The chosen file, or empty when the dialog was cancelled.
QString chooseFile(QFileDialog &dialog)
{
    // A cancel and an accept with no selection both give an empty path, and every caller stops on
    // empty.
    if (execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

// The visibility cell's editor: a list of the three visibilities.
class TVisibilityDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &) const override
    {
        auto *box = new QComboBox(parent);
        // The editor offers TOQBMapGrid::Visibilities(), so an edit can only store one of those
        // texts.
        box->addItems(TOQBMapGrid::Visibilities());
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // A non-editable QComboBox ignores a text that matches none of its items, so an unknown
        // stored value leaves the first item selected.
        static_cast<QComboBox *>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        model->setData(index, static_cast<QComboBox *>(editor)->currentText());
    }
};

// The hourglass while a command runs.
struct TWaitCursor {
    // The destructor restores the cursor, so a command that throws still clears the hourglass as
    // the stack unwinds.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

// Resets the XML-from-database generator's template and working file when the scope ends.
struct TQueryRestore {
    TXMLQuery &query;
    // The working file is read at construction; in the destructor Reset runs first, so the saved
    // working file is the last value written.
    QString workingFile = query.workingFile();
    ~TQueryRestore()
    {
        query.Reset();
        query.setWorkingFile(workingFile);
    }
};

} // namespace

// Dereferences the owner's engine, so the owner must have one; Execute builds a form only when it
// does.
TOQBForm::TOQBForm(TOQBuilderDialog &owner, QWidget *parent)
    : QWidget(parent), m_owner(owner), m_core(*owner.OQBEngine())
{
    setObjectName(QStringLiteral("TOQBForm"));
    setWindowTitle(TOQBFormCore::Caption);
    m_mapGrid.follow(m_core.model());

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    buildBar();
    outer->addWidget(QBBar);

    auto *body = new QVBoxLayout;
    outer->addLayout(body, 1);
    buildToolBar();
    body->addWidget(TBToolbar);

    auto *split = new QSplitter(Qt::Horizontal, this);
    body->addWidget(split, 1);
    splitMain = new QSplitter(Qt::Vertical, split);
    splitMain->setObjectName(QStringLiteral("QBSplitter"));
    // The view gets run as its guard, so errors from the query area are shown the same way as
    // those of the buttons.
    QBPanel = new TOQBView(
        m_core, [this](const std::function<void()> &work) { run(work); }, splitMain);
    QBPanel->setObjectName(QStringLiteral("QBPanel"));
    paneGrids = new QWidget(splitMain);
    paneGrids->setObjectName(QStringLiteral("paneGrids"));
    auto *grids = new QVBoxLayout(paneGrids);
    grids->setContentsMargins(0, 0, 0, 0);
    Pages = new QTabWidget(paneGrids);
    Pages->setObjectName(QStringLiteral("Pages"));
    QBGrid = new TOQBColumnGrid(m_core, Pages);
    Pages->addTab(QBGrid, QStringLiteral("Columns"));
    memoSQL = new QPlainTextEdit(Pages);
    memoSQL->setObjectName(QStringLiteral("memoSQL"));
    memoSQL->setReadOnly(true);
    Pages->addTab(memoSQL, QStringLiteral("SQL"));
    // The result shows in the output pane's data grid, not on this page.
    Pages->addTab(new QWidget(Pages), QStringLiteral("Data"));
    // Index 2 is the Data tab; the result shows in the output pane instead.
    Pages->setTabVisible(2, false);
    grids->addWidget(Pages);
    splitMain->setCollapsible(1, true);
    // Sizes {1, 0} start the pages pane collapsed; showPage and applyOptions open it.
    splitMain->setSizes({1, 0});

    auto *paneRight = new QWidget(split);
    paneRight->setObjectName(QStringLiteral("paneRight"));
    auto *right = new QVBoxLayout(paneRight);
    right->setContentsMargins(0, 0, 0, 0);
    // The edit starts with the prompt as its text; eventFilter clears it on focus, and
    // requireObjectName checks the text before mapping.
    cxTextObjectName = new QLineEdit(QString::fromLatin1(OQBMap::NamePrompt), paneRight);
    cxTextObjectName->setObjectName(QStringLiteral("cxTextObjectName"));
    cxTextObjectName->setToolTip(QString::fromLatin1(OQBMap::NamePrompt));
    cxTextObjectName->installEventFilter(this);
    right->addWidget(cxTextObjectName);
    tvMapData = new QTableView(paneRight);
    tvMapData->setObjectName(QStringLiteral("tvMapData"));
    tvMapData->setModel(&m_mapGrid);
    tvMapData->setItemDelegateForColumn(TOQBMapGrid::colVisibility,
                                        new TVisibilityDelegate(tvMapData));
    // Any trigger opens the editor, so a single click on a visibility cell shows its list.
    tvMapData->setEditTriggers(QAbstractItemView::AllEditTriggers);
    tvMapData->horizontalHeader()->setStretchLastSection(true);
    right->addWidget(tvMapData, 1);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);

    optionBar = new QStatusBar(this);
    optionBar->setObjectName(QStringLiteral("optionBar"));
    optionBar->setSizeGripEnabled(false);
    optionBar->showMessage(kNoTemplate);
    body->addWidget(optionBar);

    // Both dialogs are reused with other titles, filters and suffixes under TDialogState, which
    // needs the widget dialog's own state.
    DlgOpen = new QFileDialog(this, QString::fromLatin1(QBFile::OpenTitle));
    DlgOpen->setObjectName(QStringLiteral("DlgOpen"));
    DlgOpen->setOption(QFileDialog::DontUseNativeDialog);
    DlgOpen->setFileMode(QFileDialog::ExistingFile);
    DlgOpen->setDefaultSuffix(QString::fromLatin1(QBFile::Extension));
    DlgOpen->setNameFilters(nameFilters(QString::fromLatin1(QBFile::Filter)));
    DlgSave = new QFileDialog(this, QString::fromLatin1(QBFile::SaveTitle));
    DlgSave->setObjectName(QStringLiteral("DlgSave"));
    DlgSave->setOption(QFileDialog::DontUseNativeDialog);
    DlgSave->setAcceptMode(QFileDialog::AcceptSave);
    DlgSave->setDefaultSuffix(QString::fromLatin1(QBFile::Extension));
    DlgSave->setNameFilters(nameFilters(QString::fromLatin1(QBFile::Filter)));

    connect(&m_core, &TOQBFormCore::captionChanged, this,
            [this] { setWindowTitle(m_core.caption()); });
    // Only an emptied SQL clears the memo; a new SQL is written there by btnSQLClick.
    connect(&m_core, &TOQBFormCore::sqlChanged, this, [this] {
        if (m_core.sql().isEmpty())
            memoSQL->clear();
    });
}

TOQBForm::~TOQBForm() = default;

bool TOQBForm::running() const
{
    // m_runner stays null until the first Run SQL.
    return m_runner && m_runner->isRunning();
}

void TOQBForm::buildBar()
{
    QBBar = new QToolBar(this);
    QBBar->setObjectName(QStringLiteral("QBBar"));
    QBBar->setOrientation(Qt::Vertical);
    QBBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const auto add = [this](const char *name, const char *caption, const char *hint,
                            void (TOQBForm::*handler)()) {
        QAction *a = QBBar->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        // An empty hint leaves the tool tip unset.
        if (*hint)
            a->setToolTip(QString::fromLatin1(hint));
        // Actions with a null handler get no connection here; btnSQLClick returns bool, so it
        // cannot be passed as a void member pointer and is connected by its own lambda.
        if (handler)
            connect(a, &QAction::triggered, this, [this, handler] { run([this, handler] { (this->*handler)(); }); });
        return a;
    };
    btnNew = add("btnNew", "New Model", "", &TOQBForm::btnNewClick);
    btnOpen = add("btnOpen", "Open Model", "", &TOQBForm::btnOpenClick);
    btnSave = add("btnSave", "Save Model", "Save model", &TOQBForm::btnSaveClick);
    btnSQL = add("btnSQL", "Build SQL", "Build current model", nullptr);
    connect(btnSQL, &QAction::triggered, this, [this] { run([this] { btnSQLClick(); }); });
    btnResults = add("btnResults", "Run SQL", "Run current SQL", &TOQBForm::btnResultsClick);
    btnOK = add("btnOK", "OK", "", nullptr);
    btnTables = add("btnTables", "Tables", "", nullptr);
    btnPages = add("btnPages", "Pages", "", nullptr);
    // OK, Tables and Pages exist with no handler and are hidden.
    for (QAction *hidden : {btnOK, btnTables, btnPages})
        hidden->setVisible(false);
}

void TOQBForm::buildToolBar()
{
    TBToolbar = new QToolBar(this);
    TBToolbar->setObjectName(QStringLiteral("TBToolbar"));
    TBToolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const auto add = [this](const char *name, const char *caption, const char *hint,
                            const char *key, void (TOQBForm::*handler)()) {
        QAction *a = TBToolbar->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(QString::fromLatin1(hint));
        connect(a, &QAction::triggered, this,
                [this, handler] { run([this, handler] { (this->*handler)(); }); });
        if (*key) {
            // The keys work wherever the focus is inside the form.
            a->setShortcut(QKeySequence(QString::fromLatin1(key)));
            AddKeyedAction(this, a);
        }
        return a;
    };
    TBMapToXML = add("TBMapToXML", "Map to XML", "Map to XML (F9)", "F9", &TOQBForm::TBMapToXMLClick);
    TBItemDbRes = add("TBItemDbRes", "Run the embed database resource",
                      "Run the embed database resource (F8)", "F8", &TOQBForm::TBItemDbResClick);
    tobuTest = add("tobuTest", "Test XML with a template", "Test XML (F7)", "F7",
                   &TOQBForm::tobuTestClick);
    TBSaveAs = add("TBSaveAs", "Save as...", "XML Save as...", "", &TOQBForm::TBSaveAsClick);
    tobuSettings = add("tobuSettings", "Set XSL template", "Set XSL template", "",
                       &TOQBForm::tobuSettingsClick);
}

void TOQBForm::run(const std::function<void()> &work)
{
    guarded(m_owner.boxes(), work);
}

void TOQBForm::showPage(QWidget *page)
{
    Pages->setCurrentWidget(page);
    // A page shown to the user opens the grids pane when it is closed.
    const QList<int> sizes = splitMain->sizes();
    // Only a collapsed pane is opened: sizes {600, 0} become {400, 200}, and {150, 0} become {100,
    // 120} because the pages pane gets at least 120.
    if (sizes.value(1) == 0)
        splitMain->setSizes({std::max(1, sizes.value(0) * 2 / 3), std::max(120, sizes.value(0) / 3)});
}

void TOQBForm::setOutput(const QString &text)
{
    if (m_owner.Output)
        m_owner.Output->setText(text);
}

QString TOQBForm::outputText() const
{
    QsciScintilla *edit = m_owner.OutputSynEdit();
    return edit ? edit->text() : QString();
}

void TOQBForm::requireObjectName()
{
    if (OQBMap::HasObjectName(cxTextObjectName->text()))
        return;
    // Focus moves to the edit before the throw, so the user lands where the name is missing.
    cxTextObjectName->setFocus();
    throw EGeneratorError(QString::fromLatin1(OQBMap::NoNameText));
}

bool TOQBForm::eventFilter(QObject *watched, QEvent *event)
{
    // Entering the name edit clears its prompt.
    if (watched == cxTextObjectName && event->type() == QEvent::FocusIn
        && cxTextObjectName->text() == QLatin1String(OQBMap::NamePrompt))
        cxTextObjectName->clear();
    // The filter never consumes the event, so the edit still receives its focus.
    return QWidget::eventFilter(watched, event);
}

void TOQBForm::closeEvent(QCloseEvent *event)
{
    // The output grid is unbound only when it shows this form's result.
    if (m_runner)
        m_runner->cancel();
    // GridDBTableView is null when there is no Output, so a non-null grid also means Output can be
    // used below.
    QTableView *grid = m_owner.GridDBTableView();
    if (grid && grid->model() == &m_result)
        m_owner.Output->showModel(nullptr);
    // The owner closes the engine's result and forgets this form.
    m_owner.formClosed(this);
    QWidget::closeEvent(event);
}

// ---------------------------------------------------------------- model commands

void TOQBForm::LoadTables(bool clearModel)
{
    // True takes the session's database and lets the user choose tables; false reloads the tables
    // of the engine's current database.
    if (clearModel) {
        TOQBEngineGBL &engine = m_core.engine();
        engine.setDatabaseName(engine.SessionName().databaseName());
        m_core.ChooseAndLoadTables();
    } else {
        m_core.LoadTables();
    }
    QBPanel->refreshTables();
}

void TOQBForm::btnNewClick()
{
    m_core.ClearModel();
    memoSQL->clear();
    Pages->setCurrentWidget(QBGrid);
}

void TOQBForm::applyOptions()
{
    const TQBOptions &o = m_core.options;
    auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget());
    // Inside an MDI sub-window, the frame carries the geometry that the options describe.
    QWidget *window = frame ? static_cast<QWidget *>(frame) : this;
    if (o.maximised) {
        window->showMaximized();
    } else {
        window->showNormal();
        window->setGeometry(o.left, o.top, o.width, o.height);
    }
    // The tables pane is found by its object name inside the view.
    QWidget *tables = QBPanel->findChild<QWidget *>(QStringLiteral("paneLeft"));
    tables->setVisible(o.tablesShown);
    if (o.tablesWidth > 0)
        tables->resize(o.tablesWidth, tables->height());
    const QList<int> sizes = splitMain->sizes();
    const int total = std::max(2, sizes.value(0) + sizes.value(1));
    // The pages height is capped to leave the query view at least 1: sizes {500, 100} give a total
    // of 600, and a pagesHeight of 800 becomes 599; with pages hidden the sizes are {600, 0}.
    const int pages = o.pagesShown ? std::min(o.pagesHeight, total - 1) : 0;
    splitMain->setSizes({total - pages, pages});
}

void TOQBForm::storeOptions()
{
    TQBOptions &o = m_core.options;
    auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget());
    const QWidget *window = frame ? static_cast<QWidget *>(frame) : this;
    o.maximised = window->isMaximized();
    // The geometry is stored even while the window is maximised.
    const QRect g = window->geometry();
    o.top = g.top();
    o.left = g.left();
    o.height = g.height();
    o.width = g.width();
    const QWidget *tables = QBPanel->findChild<QWidget *>(QStringLiteral("paneLeft"));
    o.tablesShown = !tables->isHidden();
    o.tablesWidth = tables->width();
    o.pagesHeight = splitMain->sizes().value(1);
    // Shown is derived from the stored height, so a collapsed pane is saved as hidden.
    o.pagesShown = o.pagesHeight > 0;
    o.databaseName = m_core.engine().databaseName();
    o.showSystemTables = m_core.engine().showSystemTables;
}

void TOQBForm::btnOpenClick()
{
    const QString path = chooseFile(*DlgOpen);
    if (path.isEmpty())
        return;
    // Only EQBNotQueryFile is shown as information and stops the command; other errors go up to
    // run's guard.
    try {
        m_core.OpenModel(path);
    } catch (const EQBNotQueryFile &e) {
        m_owner.boxes().ShowInformation(e.message());
        return;
    }
    // The old SQL is dropped and the layout saved in the file is applied once the new model is
    // loaded.
    memoSQL->clear();
    Pages->setCurrentWidget(QBGrid);
    QBPanel->refreshTables();
    applyOptions();
}

void TOQBForm::btnSaveClick()
{
    // Clears the previously chosen name, so each save asks afresh.
    DlgSave->selectFile(QString());
    const QString path = chooseFile(*DlgSave);
    if (path.isEmpty())
        return;
    // Options are stored first, so the saved file keeps the current layout.
    storeOptions();
    m_core.SaveModel(path);
}

bool TOQBForm::btnSQLClick()
{
    m_owner.activePage(IOutputPane::tabText);
    const std::optional<QString> sql = m_core.BuildSql();
    // No SQL means the model has no columns; the memo is cleared so stale SQL is not shown, and
    // false tells Run SQL and MapToXML to stop.
    if (!sql) {
        memoSQL->clear();
        m_owner.boxes().ShowInformation(QString::fromLatin1(QBSql::NoColumnsText));
        return false;
    }
    memoSQL->setPlainText(*sql);
    setOutput(*sql);
    showPage(memoSQL);
    return true;
}

void TOQBForm::btnResultsClick()
{
    // Each run first builds fresh SQL from the model.
    if (!btnSQLClick())
        return;
    m_owner.activePage(IOutputPane::tabData);
    TOQBEngineGBL &engine = m_core.engine();
    // A running query is cancelled, and deleteLater frees its runner from the event loop rather
    // than inside this call.
    if (m_runner) {
        m_runner->cancel();
        m_runner.release()->deleteLater();
    }
    // The result is emptied and bound to the output grid before the new runner starts filling it.
    m_result.clear();
    if (m_owner.Output)
        m_owner.Output->showModel(&m_result);
    engine.CloseResult();
    engine.SetQueryText(memoSQL->toPlainText());
    m_runner = std::make_unique<TQueryRunner>();
    m_result.follow(*m_runner);
    // Only a failed outcome is reported; a cancelled or finished run stays silent.
    connect(m_runner.get(), &TQueryRunner::finished, this,
            [this](TQueryRunner::Outcome outcome, const QString &message) {
                if (outcome == TQueryRunner::Outcome::Failed)
                    m_owner.boxes().ShowError(message);
            });
    m_runner->runQuery(TSessionSettings::Of(engine.SessionName()), memoSQL->toPlainText());
}

// ---------------------------------------------------------------- mapping commands

bool TOQBForm::MapToXML()
{
    // The output is cleared first, so a throw below leaves no stale XML behind.
    setOutput(QString());
    requireObjectName();
    // Every table of the model must be linked; the name of an unlinked one goes into the error.
    const QString unlinked = OQBMap::UnlinkedTable(m_core.model());
    if (!unlinked.isEmpty())
        throw EGeneratorError(OQBMap::UnlinkedText(unlinked));
    if (!btnSQLClick())
        return false;
    // The SQL is collapsed to one line, and that same line is shown in the memo and embedded in
    // the XML.
    const QString line = OQBMap::OneLineSql(memoSQL->toPlainText());
    memoSQL->setPlainText(line);
    const QString xml = OQBMap::MapToXML(m_core.model(), m_mapGrid, cxTextObjectName->text(),
                                         line, m_owner.XmlDbResource,
                                         m_core.engine().useTableAliases);
    setOutput(xml);
    return true;
}

void TOQBForm::TBMapToXMLClick()
{
    const TWaitCursor wait;
    m_owner.activePage(IOutputPane::tabText);
    MapToXML();
}

void TOQBForm::TBItemDbResClick()
{
    const TWaitCursor wait;
    m_owner.activePage(IOutputPane::tabText);
    // A false return means the no-columns message was already shown, so the command just stops.
    if (!MapToXML())
        return;
    if (!m_owner.DbXMLCatalogue || !m_owner.DbXMLCatalogue->xmlDataSet)
        throw EGeneratorError(QStringLiteral("The generator has no XML-from-database generator"));
    TXMLQuery &query = *m_owner.DbXMLCatalogue->xmlDataSet;
    // The generator's template and working file are reset when the scope ends, even when Execute
    // throws.
    const TQueryRestore reset{query};
    xmlx::Document resource;
    // The mapped XML in the output pane becomes the generator's template; a parse error's reason
    // is thrown as the message.
    if (!resource.loadXML(outputText()))
        throw EGeneratorError(resource.parseError().reason.trimmed());
    query.templateDocument = resource;
    query.Execute(QStringLiteral("DummyTest"));
    setOutput(IndentXML(query.GetXML()));
}

void TOQBForm::tobuTestClick()
{
    const TWaitCursor wait;
    m_owner.activePage(IOutputPane::tabText);
    if (!MapToXML())
        return;
    // With no template set, the user is told and asked to choose one; cancelling that choice ends
    // the test.
    if (m_xslTemplate.isEmpty()) {
        m_owner.boxes().ShowError(QStringLiteral("*xsl file is not set up"));
        tobuSettingsClick();
        if (m_xslTemplate.isEmpty())
            return;
    }
    // The chosen file may have been removed since it was picked.
    if (!QFileInfo::exists(m_xslTemplate))
        throw EGeneratorError(QStringLiteral("Please, verify the chosen *.xsl file, file not found ")
                              + m_xslTemplate);
    TXMLCatalogue *catalogue = m_owner.DbXMLCatalogue;
    if (!catalogue || !catalogue->xmlDataSet)
        throw EGeneratorError(QStringLiteral("The generator has no XML-from-database generator"));

    const QString mapped = outputText();
    xmlx::Document doc;
    if (!doc.loadXML(mapped))
        throw EGeneratorError(doc.parseError().reason.trimmed());
    // The object name comes from the mapped XML's OBJECT_NAME node and is passed to CheckFileName
    // before the request uses it.
    const QString objectName
        = doc.selectSingleNode(QStringLiteral("/DATAPACKET/RESOURCE/MAP_DB_XML/OBJECT_NAME")).text();
    OQBMap::CheckFileName(objectName);

    // The run writes into a private folder that goes with everything in it.
    QTemporaryDir folder;
    if (!folder.isValid())
        throw EGeneratorError(QStringLiteral("Cannot create a temporary folder: ")
                              + folder.errorString());
    // The mapped XML is written into the folder as the database resource of the generation.
    const QString metadata = folder.filePath(QStringLiteral("file1.temp"));
    WriteTextLines(metadata, mapped);
    TXMLQuery &query = *catalogue->xmlDataSet;
    // Declared after the folder, so the query's working file is put back before the folder and its
    // files are removed.
    const TQueryRestore restoreQuery{query};
    query.setWorkingFile(folder.filePath(QStringLiteral("bxmldb.xml")));
    TGenerationRequest request;
    request.templatePath = m_xslTemplate;
    request.objectName = objectName;
    request.extension = QStringLiteral(".temp");
    request.outputFolder = folder.path();
    request.xmlFolder = AppPath();
    request.dbResource = metadata;
    request.reloadResource = true;
    // Generate returns a file that is read back into the output while the folder still exists.
    setOutput(ReadTextLines(catalogue->Generate(request)));
}

void TOQBForm::tobuSettingsClick()
{
    // The Open dialog is borrowed for the template and returns to the model file settings
    // afterwards.
    const TDialogState keep{*DlgOpen};
    DlgOpen->setWindowTitle(QStringLiteral("Choose a file for test the XML"));
    DlgOpen->setNameFilters(nameFilters(QStringLiteral("XML Files (*.xsl)|*.xsl")));
    DlgOpen->setDefaultSuffix(QString());
    if (!m_owner.WorkingPath.isEmpty())
        DlgOpen->setDirectory(m_owner.WorkingPath);
    const QString path = chooseFile(*DlgOpen);
    if (path.isEmpty())
        return;
    const QFileInfo file(path);
    // A file with another suffix is rejected and the previous template stays.
    if (file.suffix().compare(QLatin1String("xsl"), Qt::CaseInsensitive) != 0)
        throw EGeneratorError(QStringLiteral("Only choose files with extension .xsl"));
    m_xslTemplate = path;
    QString folder = file.absolutePath();
    // The application folder is cut from the front, case-insensitively: with AppPath "/app",
    // "/app/xsl/a.xsl" shows as "xsl/a.xsl"; a folder outside it shows in full.
    folder.replace(AppPath() + u'/', QString(), Qt::CaseInsensitive);
    optionBar->showMessage(QStringLiteral("XSL template selected: ") + folder + u'/'
                           + file.fileName());
}

void TOQBForm::TBSaveAsClick()
{
    if (!MapToXML())
        return;
    requireObjectName();
    const TDialogState keep{*DlgSave};
    DlgSave->setWindowTitle(QStringLiteral("Mapped database to XML, Save as"));
    DlgSave->setNameFilters(nameFilters(QStringLiteral("XML Files (*.xdb)|*.xdb")));
    DlgSave->setDefaultSuffix(QStringLiteral("xdb"));
    // The dialog opens in the database resource's folder and proposes the object name with ".xdb".
    DlgSave->setDirectory(QFileInfo(m_owner.XmlDbResource).absolutePath());
    DlgSave->selectFile(cxTextObjectName->text().trimmed() + QStringLiteral(".xdb"));
    const QString path = chooseFile(*DlgSave);
    if (path.isEmpty())
        return;
    // Writes the output pane's text, which MapToXML has just filled with the mapped XML.
    WriteTextLines(path, outputText());
}
