/*
 * Edits a generation scenario held in a control file, through three tabs of controls that are each
 * tagged with a control-file keyword. The constructors build the controls, wire their signals and,
 * when given a template, fill the controls from the scenario text or the control file, then adapt
 * them to the database connection. Toggles of radio buttons and check boxes reach one click
 * handler per control, either at once for user changes or queued by SetChecked for changes made in
 * code. The handlers enable the chosen source's controls, record the scenario number in FScenario
 * and throw EGeneratorError to reject a state; guardedCall is their boundary at every signal. OK
 * validates the pages and the source, then saves the document and accepts; done writes the URL
 * history however the dialog closes.
 */
#include "generator/ui/scenariodialog.h"

#include "common/apppath.h"
#include "common/constants.h"
#include "common/filefilter.h"
#include "common/folders.h"
#include "common/shellservices.h"
#include "common/xmlutils.h"
#include "database/connectionstate.h"
#include "generator/controlfile.h"
#include "database/generatorerror.h"
#include "generator/generatorservice.h"
#include "generator/ui/controlform.h"
#include "generator/ui/scenariorules.h"
#include "shell/guard.h"
#include "shell/modal.h"
#include "xml/document.h"
#include "xmleditor/ui/frametree.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Initial edit text of the URL combo; restoreScenario keeps whatever text is shown when it swaps
// in the saved history list.
constexpr char kExampleUrl[] = "http://localhost/examples/orders.xml";
// Pipe-separated filter that QtFileFilter turns into the name filter of the XML file dialog.
constexpr char kXmlFileFilter[] = "XML Files (*.xml;*xdb)|*.xml;*xdb |All files (*.*)|*.*";
// File under the log folder that replaces every resource path while the XML log option is on.
constexpr char kWizardLog[] = "log-wizard.xlog";
// File under the log folder that carries the URL combo's items from one session to the next.
constexpr char kHistoryFile[] = "history.dat";

// Tags the control with its control-file keyword and returns it, so creating and tagging fit in
// one expression; controls made without it carry no keyword.
template <class W>
W *keyed(W *control, const char *keyword)
{
    SetControlKeyword(control, QLatin1String(keyword));
    return control;
}

// A grid over a model whose columns are named for the control file; it shows the rows
// sorted by its first column and keeps them in the model in the order they were entered.
// The editor of a path cell: the path as text, and a "..." button that chooses a file in a
// dialog opened at the column's folder.
class TPathChooser : public QStyledItemDelegate {
public:
    // The root is the folder that the file dialog opens at.
    TPathChooser(QString root, QObject *parent)
        : QStyledItemDelegate(parent), m_root(std::move(root)) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &) const override
    {
        auto *edit = new QLineEdit(parent);
        QAction *choose = edit->addAction(QIcon(), QLineEdit::TrailingPosition);
        choose->setText(QStringLiteral("..."));
        choose->setObjectName(QStringLiteral("choosePath"));
        // The root is copied into the lambda so the connection needs nothing from the delegate; it
        // uses the edit as context and so ends when the edit is destroyed.
        const QString root = m_root;
        QObject::connect(choose, &QAction::triggered, edit, [edit, root] {
            QFileDialog dialog(edit);
            dialog.setFileMode(QFileDialog::ExistingFile);
            dialog.setDirectory(root);
            // Only an existing file is accepted; cancelling or an empty selection leaves the typed
            // text as it was.
            if (execModal(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
                edit->setText(dialog.selectedFiles().constFirst());
        });
        return edit;
    }

private:
    QString m_root;
};

// Header data holds the control-file name under UserRole and the caption under DisplayRole, so
// names and captions must have the same length. The view shows a sorting proxy while the source
// model keeps rows in the order they were added, and only column 0 gets the path editor.
QTableView *makeGrid(QWidget *parent, const char *keyword, const QStringList &names,
                     const QStringList &captions, Qt::SortOrder order, const QString &root)
{
    auto *view = keyed(new QTableView(parent), keyword);
    auto *model = new QStandardItemModel(0, int(names.size()), view);
    for (int i = 0; i < names.size(); ++i) {
        model->setHeaderData(i, Qt::Horizontal, names[i], Qt::UserRole);
        model->setHeaderData(i, Qt::Horizontal, captions[i], Qt::DisplayRole);
    }
    auto *sorted = new QSortFilterProxyModel(view);
    sorted->setSourceModel(model);
    // Sorting happens only in the proxy, so column() and the row handlers still see the entry
    // order; for example, paths added as B then A show as A, B in ascending order but read back as
    // B, A.
    sorted->sort(0, order);
    view->setModel(sorted);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->horizontalHeader()->setStretchLastSection(true);
    // Only the path column gets the chooser; the object-name column keeps the default text editor.
    view->setItemDelegateForColumn(0, new TPathChooser(root, view));
    return view;
}

// Relies on the grid's model being the proxy set by makeGrid; the cast is not checked, so it holds
// only for grids made there.
QStandardItemModel *sourceOf(const QTableView *grid)
{
    return qobject_cast<QStandardItemModel *>(
        static_cast<QSortFilterProxyModel *>(grid->model())->sourceModel());
}

// Reads the source model, so the list follows entry order rather than the shown sort; an empty
// grid gives an empty list.
QStringList column(const QTableView *grid, int col)
{
    const QStandardItemModel *model = sourceOf(grid);
    QStringList cells;
    for (int row = 0; row < model->rowCount(); ++row)
        cells << model->index(row, col).data().toString();
    return cells;
}

// Enabled in its own right, whatever its page.
bool ownEnabled(const QWidget *w)
{
    // Qt sets WA_ForceDisabled only when setEnabled(false) is called on the widget itself, so a
    // grid on a disabled tab still counts as enabled here, unlike with isEnabled.
    return !w->testAttribute(Qt::WA_ForceDisabled);
}

QPushButton *button(QWidget *parent, const char *caption)
{
    // With auto-default off, Enter does not press these buttons and reaches the default OK button
    // instead.
    auto *b = new QPushButton(QLatin1String(caption), parent);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// FExeFolder is the root of every built path; m_provider points at the generator's provider, which
// LoadFileObjects uses to run the object query.
TformXSLSetting::TformXSLSetting(const TWindowServices &services, QWidget *owner)
    : QDialog(owner), m_services(services)
{
    FExeFolder = services.folders->path;
    m_provider = &services.generator->dataseProvider;
    buildControls();
}

// FLoading is cleared only after restoreScenario, so handlers that test it during the restore skip
// their object loading and the empty-resource error of RaBuLocalDbResClick.
TformXSLSetting::TformXSLSetting(const TWindowServices &services, QWidget *owner,
                                 const QString &templatePath, const QString &scenarioText)
    : TformXSLSetting(services, owner)
{
    FScenarioXML = scenarioText;
    // The derived control file is read when scenarioText is empty and is written on save.
    FControlFileName = ControlFileName(templatePath);
    restoreScenario(scenarioText);
    FLoading = false;
    // Sized before its window exists: showing pumps events while it loads the objects,
    // which would otherwise hand the window's unsized first geometry back to the dialog.
    adjustSize();
}

TformXSLSetting::~TformXSLSetting() = default;

// Path is <exe folder>/<log folder>/history.dat.
QString TformXSLSetting::historyFileName() const
{
    return FExeFolder + u'/' + QLatin1String(kLogFolder) + u'/' + QLatin1String(kHistoryFile);
}

// Controls get their initial checked states before any signal is connected, so those first
// setChecked calls run no click handler.
void TformXSLSetting::buildControls()
{
    setWindowTitle(QStringLiteral("Scenario Properties"));
    cxPageControl = new QTabWidget(this);
    tsTestOptions = new QWidget;
    tsGeneration = new QWidget;
    tsTemplateImport = new QWidget;
    cxPageControl->addTab(tsTestOptions, QStringLiteral("Test Options  "));
    cxPageControl->addTab(tsGeneration, QStringLiteral("Generation options "));
    cxPageControl->addTab(tsTemplateImport, QStringLiteral("Template import  "));

    // Each group's controls are made in the order that saving them last to first gives the
    // control file's element order.
    cxGrBoSchema = new QGroupBox(QStringLiteral("  Database resource  "), tsTestOptions);
    // The keywords tie each control to its element of the control file for RestoreFormFromXML and
    // BuildControlDocument.
    coboTables = keyed(new QComboBox(cxGrBoSchema), "TABLE_JOIN");
    RaBuLocalDbRes = keyed(new TRadioButton(QStringLiteral("First database resource configured"),
                                            cxGrBoSchema), "TYPE_FIRST_DB_RESOURCE");
    RaBuDefaultDbRes = keyed(new TRadioButton(QStringLiteral("Default database resource"),
                                              cxGrBoSchema), "TYPE_DEFAULT_DB_RESOURCE");
    edFirstDbRes = keyed(new QLineEdit(cxGrBoSchema), "XML_FILE.1");
    edObjectName = keyed(new QLineEdit(cxGrBoSchema), "OBJECT_NAME");
    laTableJoin = new QLabel(QStringLiteral("of join"), cxGrBoSchema);
    // Default database resource is the starting scenario; no handler runs yet, so no objects are
    // loaded here.
    RaBuDefaultDbRes->setChecked(true);
    // These two fields are never shown and only carry their keyed values through the control file;
    // BuOkClick fills edFirstDbRes from the first resource row.
    edFirstDbRes->hide();
    edObjectName->hide();
    edFirstDbRes->setEnabled(false);
    edObjectName->setEnabled(false);
    auto *schemaLayout = new QGridLayout(cxGrBoSchema);
    schemaLayout->addWidget(RaBuLocalDbRes, 0, 0, 1, 2);
    schemaLayout->addWidget(RaBuDefaultDbRes, 1, 0, 1, 2);
    schemaLayout->addWidget(laTableJoin, 2, 0);
    schemaLayout->addWidget(coboTables, 2, 1);
    schemaLayout->setColumnStretch(1, 1);

    cxgroBoResource = new QGroupBox(QStringLiteral("  General resources   "), tsTestOptions);
    FiLiBoxMetadata = keyed(new TFileListBox(cxgroBoResource), "XML_FILE.5");
    edDbRes = keyed(new QLineEdit(cxgroBoResource), "TEXT_EDIT_DB_RESOURCE");
    cbURL = keyed(new QComboBox(cxgroBoResource), "XML_FILE.4");
    edXMLFile = keyed(new QLineEdit(cxgroBoResource), "XML_FILE.3");
    RaBuXMLFile = keyed(new TRadioButton(QStringLiteral("XML file"), cxgroBoResource),
                        "TYPE_XML_FILE");
    RaBuInternetFile = keyed(new TRadioButton(QStringLiteral("Internet file"), cxgroBoResource),
                             "TYPE_INTERNET_FILE");
    RaBuOtherDbRes = keyed(new TRadioButton(QStringLiteral("Other database resource"),
                                            cxgroBoResource), "TYPE_OTHER_DB_RESOURCE");
    BitBtnXMLFile = button(cxgroBoResource, "Browse...");
    btnGo = button(cxgroBoResource, "Test...");
    fraTree = new TfraTree(cxgroBoResource);
    BitBtnBrowse = button(cxgroBoResource, "Browse...");
    // The metadata list shows only .xdb files of its current directory.
    FiLiBoxMetadata->setMask(QStringLiteral("*.xdb"));
    cbURL->setEditable(true);
    // Starting URL, kept as the edit text even after restoreScenario replaces the items with the
    // history.
    cbURL->setEditText(QLatin1String(kExampleUrl));
    auto *resLayout = new QGridLayout(cxgroBoResource);
    resLayout->addWidget(RaBuXMLFile, 0, 0, 1, 3);
    resLayout->addWidget(edXMLFile, 1, 0, 1, 2);
    resLayout->addWidget(BitBtnXMLFile, 1, 2);
    resLayout->addWidget(RaBuInternetFile, 2, 0, 1, 3);
    resLayout->addWidget(cbURL, 3, 0, 1, 2);
    resLayout->addWidget(btnGo, 3, 2);
    resLayout->addWidget(fraTree, 4, 0, 1, 3);
    resLayout->addWidget(RaBuOtherDbRes, 5, 0, 1, 3);
    resLayout->addWidget(edDbRes, 6, 0, 1, 2);
    resLayout->addWidget(BitBtnBrowse, 6, 2);
    resLayout->addWidget(FiLiBoxMetadata, 7, 0, 1, 3);
    resLayout->setColumnStretch(0, 1);
    auto *testLayout = new QVBoxLayout(tsTestOptions);
    testLayout->addWidget(cxGrBoSchema);
    testLayout->addWidget(cxgroBoResource, 1);

    RaGrtypeGeneration = new QGroupBox(QStringLiteral("  Type generation  "), tsGeneration);
    raBuMultipleFile = new TRadioButton(QStringLiteral("Multiple files for each table"),
                                        RaGrtypeGeneration);
    raBuSingleFile = new TRadioButton(QStringLiteral("Only a file for each XML resource"),
                                      RaGrtypeGeneration);
    raBuMultipleFile->setChecked(true);
    auto *typeLayout = new QVBoxLayout(RaGrtypeGeneration);
    typeLayout->addWidget(raBuMultipleFile);
    typeLayout->addWidget(raBuSingleFile);

    RaGrObjectOptions = new QGroupBox(QStringLiteral("  Properties file  "), tsGeneration);
    cxTextEdPrefix = keyed(new QLineEdit(RaGrObjectOptions), "PREFIX");
    cxTextEdSuffix = keyed(new QLineEdit(RaGrObjectOptions), "SUFFIX");
    cxTextEdExt = keyed(new QLineEdit(RaGrObjectOptions), "FILE_EXT");
    // Hidden field holding kTrue or kFalse for the generation mode: BuOkClick writes it and
    // restoreScenario maps it back to the radio buttons.
    edOnlyFile = keyed(new QLineEdit(RaGrObjectOptions), "ONLY_FILE");
    edOnlyFile->hide();
    auto *propsLayout = new QGridLayout(RaGrObjectOptions);
    int row = 0;
    // Lays out the three label and edit pairs on rows 0 to 2 of the properties grid.
    for (auto [caption, edit] : {std::pair{"Prefix", cxTextEdPrefix}, {"Suffix", cxTextEdSuffix},
                                 {"Extension", cxTextEdExt}}) {
        propsLayout->addWidget(new QLabel(QLatin1String(caption), RaGrObjectOptions), row, 0);
        propsLayout->addWidget(edit, row++, 1);
    }

    cxGrBoDbRes = new QGroupBox(QStringLiteral("  Database resource  "), tsGeneration);
    // The resource grid's paths sort ascending, and its path editor opens at <exe
    // folder>/<database resources folder>.
    cxGridDbRes = makeGrid(cxGrBoDbRes, "DB_RESOURCE", {QStringLiteral("PATH"),
                           QStringLiteral("OBJECT_NAME")}, {QStringLiteral("Path file"),
                           QStringLiteral("Object name")}, Qt::AscendingOrder,
                           FExeFolder + u'/' + dbResourcesName());
    cxChBoDefaultDbRes = keyed(new QCheckBox(QStringLiteral("Default database resource"),
                                             cxGrBoDbRes), "DEFAULT_DB_RESOURCE");
    cxChBoUseXMLLog = keyed(new QCheckBox(
        QStringLiteral("Use XML log generated in the bulk generation"), cxGrBoDbRes),
        "USE_XML_LOG");
    spbuadd = button(cxGrBoDbRes, "Add row");
    spbuDelete = button(cxGrBoDbRes, "Delete row");
    // Disabled grid and hidden object-name column match the multiple-files default;
    // raBuSingleFileClick reverses both.
    cxGridDbRes->setEnabled(false);
    cxGridDbRes->setColumnHidden(1, true);
    cxChBoDefaultDbRes->setChecked(true);
    cxChBoUseXMLLog->setEnabled(false);
    auto *dbResLayout = new QGridLayout(cxGrBoDbRes);
    dbResLayout->addWidget(cxGridDbRes, 0, 0, 1, 2);
    dbResLayout->addWidget(spbuadd, 1, 0);
    dbResLayout->addWidget(spbuDelete, 1, 1);
    dbResLayout->addWidget(cxChBoDefaultDbRes, 2, 0, 1, 2);
    dbResLayout->addWidget(cxChBoUseXMLLog, 3, 0, 1, 2);
    auto *genLayout = new QVBoxLayout(tsGeneration);
    genLayout->addWidget(RaGrtypeGeneration);
    genLayout->addWidget(RaGrObjectOptions);
    genLayout->addWidget(cxGrBoDbRes, 1);

    cxGrBoPsXsl = new QGroupBox(QStringLiteral("  XSL to Pascal Script (psxsl)  "),
                                tsTemplateImport);
    // Both script grids sort descending, and their path editors open at the scripts folder.
    cxGridPsXsl = makeGrid(cxGrBoPsXsl, "PSXSL", {QStringLiteral("PSXPATH")},
                           {QStringLiteral("Path file")}, Qt::DescendingOrder,
                           FExeFolder + u'/' + scriptsName());
    spbuXslAdd = button(cxGrBoPsXsl, "Add row");
    spbuXslDelete = button(cxGrBoPsXsl, "Delete row");
    cxGrBoPs = new QGroupBox(QStringLiteral("  Pascal Script (ps)  "), tsTemplateImport);
    cxGridPs = makeGrid(cxGrBoPs, "PS", {QStringLiteral("PSPATH")},
                        {QStringLiteral("Path file")}, Qt::DescendingOrder,
                        FExeFolder + u'/' + scriptsName());
    spbuPsAdd = button(cxGrBoPs, "Add row");
    spbuPsDelete = button(cxGrBoPs, "Delete row");
    auto *importLayout = new QVBoxLayout(tsTemplateImport);
    for (auto [group, grid, add, del] : {std::tuple{cxGrBoPsXsl, cxGridPsXsl, spbuXslAdd,
                                                     spbuXslDelete},
                                         {cxGrBoPs, cxGridPs, spbuPsAdd, spbuPsDelete}}) {
        auto *layout = new QGridLayout(group);
        layout->addWidget(grid, 0, 0, 1, 2);
        layout->addWidget(add, 1, 0);
        layout->addWidget(del, 1, 1);
        importLayout->addWidget(group);
    }

    // OK is the only default button, so Enter in any field ends in BuOkClick.
    BuOk = new QPushButton(QStringLiteral("&OK"), this);
    BuCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    BuOk->setDefault(true);
    BuCancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BuOk);
    buttons->addWidget(BuCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(cxPageControl, 1);
    layout->addLayout(buttons);

    // All source controls start disabled; each scenario's handler enables just its own.
    DisableSourceControls();

    // Each toggle goes through onToggled, which either runs the click handler or queues it for
    // SetChecked.
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{
             RaBuLocalDbRes, RaBuDefaultDbRes, RaBuXMLFile, RaBuInternetFile, RaBuOtherDbRes,
             raBuMultipleFile, raBuSingleFile, cxChBoDefaultDbRes, cxChBoUseXMLLog})
        connect(b, &QAbstractButton::toggled, this, [this, b](bool on) { onToggled(b, on); });
    // Every button handler runs inside guardedCall, so an EGeneratorError thrown by validation
    // stops the handler and does not leave the slot.
    const std::pair<QPushButton *, void (TformXSLSetting::*)()> clicks[] = {
        {BuOk, &TformXSLSetting::BuOkClick}, {BuCancel, &TformXSLSetting::BuCancelClick},
        {spbuadd, &TformXSLSetting::spbuaddClick}, {spbuDelete, &TformXSLSetting::spbuDeleteClick},
        {spbuXslAdd, &TformXSLSetting::spbuXslAddClick},
        {spbuXslDelete, &TformXSLSetting::spbuXslDeleteClick},
        {spbuPsAdd, &TformXSLSetting::spbuPsAddClick},
        {spbuPsDelete, &TformXSLSetting::spbuPsDeleteClick},
        {BitBtnXMLFile, &TformXSLSetting::BitBtnXMLFileClick},
        {BitBtnBrowse, &TformXSLSetting::BitBtnBrowseClick}, {btnGo, &TformXSLSetting::btnGoClick}};
    for (auto [b, handler] : clicks)
        connect(b, &QPushButton::clicked, this, [this, handler] { guardedCall([&] {
                    (this->*handler)(); }); });
    // A click on a list item loads the objects of the chosen resource file.
    connect(FiLiBoxMetadata, &QListWidget::itemClicked, this,
            [this] { guardedCall([&] { FiLiBoxMetadataClick(); }); });
    // showPage sets m_changingPage while it switches tabs and then validates once itself, so this
    // slot skips those switches; currentChanged fires after the new tab is current.
    connect(cxPageControl, &QTabWidget::currentChanged, this, [this] {
        if (!m_changingPage)
            guardedCall([&] { cxPageControlChange(); });
    });
}

// Runs fn under guarded with the dialog's message boxes; the handlers throw EGeneratorError on
// purpose and depend on this wrapper at every signal boundary.
template <typename Fn>
void TformXSLSetting::guardedCall(Fn &&fn)
{
    guarded(*m_services.boxes, std::forward<Fn>(fn));
}

// Each step has its own guardedCall, so a failure while restoring the controls does not skip the
// history, mode or connection steps after it.
void TformXSLSetting::restoreScenario(const QString &scenarioText)
{
    guardedCall([&] {
        if (!scenarioText.isEmpty()) {
            try {
                RestoreFormFromXML(this, ParseControlFile(ControlFileBytes(scenarioText)));
            } catch (const EGeneratorError &) {
                // A text that does not parse leaves the controls as designed.
            }
        } else if (QFile file(FControlFileName); file.open(QIODevice::ReadOnly)) {
            try {
                const TControlNode document = ParseControlFile(file.readAll());
                RestoreFormFromXML(this, document);
                // FScenarioXML then holds the file's content as ControlFileText renders it.
                FScenarioXML = ControlFileText(document);
            } catch (const EGeneratorError &) {
            }
        }
    });
    guardedCall([&] {
        // Restored resource rows mean explicit resources, so the default box is cleared;
        // SetChecked runs its handler, which enables the grid.
        if (resources()->rowCount() > 0)
            SetChecked(cxChBoDefaultDbRes, false);
    });
    // The history replaces the list and keeps the text shown.
    const QStringList history = ReadUrlHistory(historyFileName());
    if (!history.isEmpty()) {
        const QString text = cbURL->currentText();
        cbURL->clear();
        cbURL->addItems(history);
        cbURL->setEditText(text);
    }
    // Without another-resource folder the metadata list gets an empty directory.
    if (edDbRes->text().isEmpty())
        FiLiBoxMetadata->setDirectory(QString());
    // kFalse selects multiple files and kTrue selects a single file; an empty value unchecks the
    // single-file radio, which runs no handler because unchecked radios are skipped; any other
    // value leaves both radios as they are.
    guardedCall([&] {
        const QString onlyFile = edOnlyFile->text();
        if (onlyFile == QLatin1String(kFalse))
            SetChecked(raBuMultipleFile, true);
        else if (onlyFile == QLatin1String(kTrue))
            SetChecked(raBuSingleFile, true);
        else if (onlyFile.isEmpty())
            SetChecked(raBuSingleFile, false);
    });
    // Without a connection no database scenario can be used: the warning appears only if one was
    // restored, the database radios and the generation and import tabs are disabled, and the XML
    // file scenario is chosen, whose handler clears the database radios.
    if (!connected()) {
        if (RaBuOtherDbRes->isChecked() || RaBuLocalDbRes->isChecked()
            || RaBuDefaultDbRes->isChecked())
            m_services.boxes->ShowWarning(QLatin1String(kMsgNotConnected) + QLatin1String(" and ")
                                          + QLatin1String(kMsgCantUseResource));
        coboTables->setEnabled(false);
        cxPageControl->setTabEnabled(cxPageControl->indexOf(tsGeneration), false);
        cxPageControl->setTabEnabled(cxPageControl->indexOf(tsTemplateImport), false);
        for (QWidget *radio : {static_cast<QWidget *>(RaBuOtherDbRes),
                               static_cast<QWidget *>(RaBuLocalDbRes),
                               static_cast<QWidget *>(RaBuDefaultDbRes)})
            radio->setEnabled(false);
        guardedCall([&] { SetChecked(RaBuXMLFile, true); });
    }
}

// ---------------------------------------------------------------------------------------
// Checked state and click handlers

void TformXSLSetting::SetChecked(QAbstractButton *control, bool checked)
{
    // No change means no toggled signal, so there is nothing to run.
    if (control->isChecked() == checked)
        return;
    const qsizetype before = m_pendingClicks.size();
    // While the counter is above zero, onToggled queues toggles instead of running them, so the
    // handlers run below, after the state change and outside guardedCall, and any exception
    // reaches SetChecked's caller.
    ++m_codeChanges;
    control->setChecked(checked);
    --m_codeChanges;
    // Only the clicks queued by this call are taken; for example, SetChecked(cxChBoDefaultDbRes,
    // false) queues the check box, the slice holds it alone, and cxChBoDefaultDbResClick then
    // enables the grid.
    const QList<QAbstractButton *> clicks = m_pendingClicks.mid(before);
    m_pendingClicks.resize(before);
    for (QAbstractButton *clicked : clicks)
        clickHandler(clicked);
}

void TformXSLSetting::onToggled(QAbstractButton *control, bool checked)
{
    // A radio button's click handler runs when it becomes checked, a check box's on every
    // change.
    if (!checked && qobject_cast<QRadioButton *>(control))
        return;
    // Code changes are queued for SetChecked; user changes run at once under guardedCall, which
    // catches what the handler throws.
    if (m_codeChanges > 0)
        m_pendingClicks << control;
    else
        guardedCall([&] { clickHandler(control); });
}

void TformXSLSetting::clickHandler(QAbstractButton *control)
{
    // Maps each wired button to its handler; a control that is not in the table runs nothing.
    const std::pair<QAbstractButton *, void (TformXSLSetting::*)()> handlers[] = {
        {RaBuLocalDbRes, &TformXSLSetting::RaBuLocalDbResClick},
        {RaBuDefaultDbRes, &TformXSLSetting::RaBuDefaultDbResClick},
        {RaBuXMLFile, &TformXSLSetting::RaBuXMLFileClick},
        {RaBuInternetFile, &TformXSLSetting::RaBuInternetFileClick},
        {RaBuOtherDbRes, &TformXSLSetting::RaBuOtherDbResClick},
        {raBuMultipleFile, &TformXSLSetting::raBuMultipleFileClick},
        {raBuSingleFile, &TformXSLSetting::raBuSingleFileClick},
        {cxChBoDefaultDbRes, &TformXSLSetting::cxChBoDefaultDbResClick},
        {cxChBoUseXMLLog, &TformXSLSetting::cxChBoUseXMLLogClick}};
    for (auto [c, handler] : handlers)
        if (c == control)
            (this->*handler)();
}

void TformXSLSetting::DisableSourceControls()
{
    // Each source scenario's controls are disabled here; the scenario handlers call this first and
    // then enable only their own.
    for (QWidget *w : std::initializer_list<QWidget *>{
             edObjectName, edFirstDbRes, coboTables, BitBtnXMLFile, BitBtnBrowse, FiLiBoxMetadata,
             edXMLFile, cbURL, btnGo, fraTree, edDbRes})
        w->setEnabled(false);
}

// Scenario 1: the general resource radios are cleared. Outside loading, an empty resource grid
// switches back to the default resource, shows the generation page and throws, so FScenario keeps
// its old value.
void TformXSLSetting::RaBuLocalDbResClick()
{
    DisableSourceControls();
    for (QAbstractButton *b : {RaBuXMLFile, RaBuInternetFile, RaBuOtherDbRes})
        SetChecked(b, false);
    const int rows = resources()->rowCount();
    if (!FLoading && rows == 0) {
        SetChecked(RaBuDefaultDbRes, true);
        showPage(tsGeneration);
        throw EGeneratorError(QLatin1String(kMsgNotConfigured));
    }
    if (RaBuLocalDbRes->isChecked()) {
        edObjectName->setEnabled(true);
        edFirstDbRes->setEnabled(true);
    }
    // Objects come from the first resource row, and only in multiple-files mode; otherwise the
    // table combo stays disabled.
    if (!FLoading && multipleFiles() && rows > 0) {
        LoadResourceObjects(false);
        coboTables->setEnabled(true);
    } else {
        coboTables->setEnabled(false);
    }
    // FScenario is the number BuildControlDocument receives on save.
    FScenario = 1;
}

void TformXSLSetting::RaBuDefaultDbResClick()
{
    DisableSourceControls();
    for (QAbstractButton *b : {RaBuXMLFile, RaBuInternetFile, RaBuOtherDbRes})
        SetChecked(b, false);
    if (RaBuDefaultDbRes->isChecked()) {
        LoadResourceObjects(true);
        coboTables->setEnabled(true);
    } else {
        coboTables->setEnabled(false);
    }
    FScenario = 2;
}

// The general resources' radio buttons: the database scenarios' radios off, the
// scenario's own controls on.
void TformXSLSetting::chooseGeneralResource(int scenario,
                                            std::initializer_list<QWidget *> controls)
{
    // The callers pass scenario 3 for the XML file, 4 for the internet file and 5 for another
    // database resource.
    DisableSourceControls();
    SetChecked(RaBuLocalDbRes, false);
    SetChecked(RaBuDefaultDbRes, false);
    for (QWidget *control : controls)
        control->setEnabled(true);
    FScenario = scenario;
}

void TformXSLSetting::RaBuXMLFileClick()
{
    chooseGeneralResource(3, {edXMLFile, BitBtnXMLFile});
}

void TformXSLSetting::RaBuInternetFileClick()
{
    chooseGeneralResource(4, {cbURL, btnGo, fraTree});
}

void TformXSLSetting::RaBuOtherDbResClick()
{
    chooseGeneralResource(5, {edDbRes, BitBtnBrowse, FiLiBoxMetadata});
    FiLiBoxMetadata->setDirectory(FiLiBoxMetadata->directory());
    // Only when no folder is set and the protocol's resource folder exists is that folder filled
    // in and a file picked from it.
    if (edDbRes->text().isEmpty() && QFileInfo(dbResourceFolder()).isDir()) {
        edDbRes->setText(dbResourceFolder());
        FiLiBoxMetadata->setDirectory(dbResourceFolder());
        selectResourceFile();
    }
}

// The first file of the list, or the protocol's own resource when the list holds it; the
// objects of the selected file are then loaded.
void TformXSLSetting::selectResourceFile()
{
    if (FiLiBoxMetadata->count() == 0)
        return;
    // The first item is the fallback selection, replaced by the first item whose lower-cased name
    // equals protocol plus the .xdb extension.
    FiLiBoxMetadata->setItemIndex(0);
    const QString own = protocol() + QLatin1String(kExtXdb);
    for (int i = 0; i < FiLiBoxMetadata->count(); ++i)
        if (FiLiBoxMetadata->item(i)->text().toLower() == own) {
            FiLiBoxMetadata->setItemIndex(i);
            break;
        }
    // The selection loads objects by the same path as a user click.
    FiLiBoxMetadataClick();
}

void TformXSLSetting::FiLiBoxMetadataClick()
{
    // With nothing selected, the table combo keeps its current items.
    const QString name = FiLiBoxMetadata->selectedName();
    if (name.isEmpty())
        return;
    coboTables->clear();
    LoadFileObjects(FiLiBoxMetadata->directory() + u'/' + name);
    // The combo is enabled only when at least one object was loaded.
    coboTables->setEnabled(coboTables->count() >= 1);
}

void TformXSLSetting::LoadResourceObjects(bool useDefault)
{
    // The default resource is the protocol's own file; otherwise the first resource row in entry
    // order, with the application path expanded and the result made portable.
    QString file;
    if (useDefault) {
        file = FExeFolder + u'/' + dbResourcesName() + u'/' + protocol() + u'/' + protocol()
            + QLatin1String(kExtXdb);
    } else {
        file = PortablePath(ExpandAppPath(column(cxGridDbRes, 0).value(0)));
    }
    LoadFileObjects(file);
}

void TformXSLSetting::LoadFileObjects(const QString &resourceFile)
{
    try {
        xmlx::Document document;
        // A file that fails to load leaves the caption and the combo untouched, without an error.
        if (!document.load(resourceFile))
            return;
        const xmlx::Node type = document.selectSingleNode(QStringLiteral("/DATAPACKET/OBJECT_LIST/TYPE"));
        // The caption comes from the TYPE node, using "value" when the node is absent.
        laTableJoin->setText(ObjectTypeCaption(type ? type.text() : QStringLiteral("value"))
                             + QLatin1String(" of join"));
        const xmlx::Node sql =
            document.selectSingleNode(QStringLiteral("/DATAPACKET/OBJECT_LIST/SQL_QUERY/text()"));
        // No SQL node or no provider leaves the combo as it was.
        if (!sql || !m_provider)
            return;
        std::unique_ptr<TDataSet> records = m_provider->OpenQuery(sql.nodeValue());
        if (!records)
            return;
        coboTables->clear();
        // Events are pumped on rows 0, 1, 4, 8, 12 and so on, so the window repaints during long
        // queries while user input stays excluded.
        for (int i = 0; !records->Eof(); ++i, records->Next()) {
            coboTables->addItem(records->FieldText(0));
            if (i == 1 || i % 4 == 0)
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        // The first object is selected, or nothing (-1) when the query returned no rows.
        coboTables->setCurrentIndex(coboTables->count() > 0 ? 0 : -1);
        records->Close();
    } catch (const std::exception &e) {
        // Standard exceptions from loading or querying come back as EGeneratorError naming the
        // resource file.
        throw EGeneratorError(QStringLiteral("The database resource ") + resourceFile
                              + QStringLiteral(" not was loaded, error: ")
                              + QString::fromUtf8(e.what()));
    }
}

void TformXSLSetting::raBuMultipleFileClick()
{
    // Checking the default resource runs its handler, which loads the protocol's objects; the grid
    // is then emptied and locked, the default box forced on and the log option forced off.
    SetChecked(RaBuDefaultDbRes, true);
    cxGridDbRes->setColumnHidden(1, true);
    deleteAllResourceRows();
    cxGridDbRes->setEnabled(false);
    SetChecked(cxChBoDefaultDbRes, true);
    cxChBoDefaultDbRes->setEnabled(true);
    SetChecked(cxChBoUseXMLLog, false);
    cxChBoUseXMLLog->setEnabled(false);
}

void TformXSLSetting::raBuSingleFileClick()
{
    // Single-file mode opens the grid with its object-name column; clearing the default box runs
    // its handler, which also enables the grid.
    cxGridDbRes->setColumnHidden(1, false);
    cxGridDbRes->setEnabled(true);
    SetChecked(cxChBoDefaultDbRes, false);
    cxChBoDefaultDbRes->setEnabled(false);
    cxChBoUseXMLLog->setEnabled(true);
    coboTables->setEnabled(false);
}

void TformXSLSetting::cxChBoDefaultDbResClick()
{
    // The default resource empties and locks the grid; unchecked, the grid becomes editable again.
    if (cxChBoDefaultDbRes->isChecked()) {
        cxGridDbRes->setEnabled(false);
        deleteAllResourceRows();
    } else {
        cxGridDbRes->setEnabled(true);
    }
}

void TformXSLSetting::cxChBoUseXMLLogClick()
{
    // With the log option on, existing rows are dropped and path cells are locked; turning it off
    // unlocks them.
    if (cxChBoUseXMLLog->isChecked())
        deleteAllResourceRows();
    setPathReadOnly(cxChBoUseXMLLog->isChecked());
}

void TformXSLSetting::setPathReadOnly(bool readOnly)
{
    // Only path cells change; rows added later get editable items, so spbuaddClick locks them
    // again.
    QStandardItemModel *model = resources();
    for (int row = 0; row < model->rowCount(); ++row)
        if (QStandardItem *item = model->item(row, 0))
            item->setEditable(!readOnly);
}

void TformXSLSetting::spbuaddClick()
{
    QStandardItemModel *model = resources();
    // AddResourceRowRule decides from the log option, the grid's own enabled state, the mode and
    // the row count: two cases only inform and return, a disabled grid throws, and only Add
    // appends.
    switch (AddResourceRowRule(cxChBoUseXMLLog->isChecked(), ownEnabled(cxGridDbRes),
                               multipleFiles(), model->rowCount())) {
    case TAddRowRule::LogHoldsOne:
        m_services.boxes->ShowInformation(QLatin1String(kMsgUseLogOnlyOne));
        return;
    case TAddRowRule::GridDisabled:
        throw EGeneratorError(QLatin1String(kMsgDefaultSelected));
    case TAddRowRule::MultipleHoldsOne:
        m_services.boxes->ShowInformation(QLatin1String(kMsgMultipleOnlyOne));
        return;
    case TAddRowRule::Add:
        break;
    }
    // A new row starts with the protocol's own resource file and an empty object name.
    model->appendRow({new QStandardItem(FExeFolder + u'/' + dbResourcesName() + u'/' + protocol() + u'/'
                                        + protocol() + QLatin1String(kExtXdb)),
                      new QStandardItem});
    // With the log option on, every row's path becomes the wizard log file and is locked.
    if (cxChBoUseXMLLog->isChecked()) {
        for (int row = 0; row < model->rowCount(); ++row)
            model->item(row, 0)->setText(FExeFolder + u'/' + QLatin1String(kLogFolder) + u'/'
                                         + QLatin1String(kWizardLog));
        setPathReadOnly(true);
    }
}

void TformXSLSetting::spbuDeleteClick()
{
    deleteFocusedRow(cxGridDbRes);
    // Removing the last row falls back to the default resource handler, called directly and not by
    // checking the radio.
    if (resources()->rowCount() == 0)
        RaBuDefaultDbResClick();
}

void TformXSLSetting::spbuXslAddClick() { addScriptRow(cxGridPsXsl); }
void TformXSLSetting::spbuXslDeleteClick() { deleteFocusedRow(cxGridPsXsl); }
void TformXSLSetting::spbuPsAddClick() { addScriptRow(cxGridPs); }
void TformXSLSetting::spbuPsDeleteClick() { deleteFocusedRow(cxGridPs); }

void TformXSLSetting::addScriptRow(QTableView *grid)
{
    // New script rows start at the scripts folder, which the path chooser then refines.
    sourceOf(grid)->appendRow(new QStandardItem(FExeFolder + u'/' + scriptsName()));
}

void TformXSLSetting::deleteFocusedRow(QTableView *grid)
{
    // No current cell means nothing to delete.
    const QModelIndex current = grid->currentIndex();
    if (!current.isValid())
        return;
    // The current index belongs to the sorted proxy, so it is mapped to the source row before
    // removal.
    const QModelIndex source = static_cast<QSortFilterProxyModel *>(grid->model())
                                   ->mapToSource(current);
    sourceOf(grid)->removeRow(source.row());
}

void TformXSLSetting::deleteAllResourceRows()
{
    // Removes every row while keeping the columns and header names.
    resources()->setRowCount(0);
}

void TformXSLSetting::BitBtnXMLFileClick()
{
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The dialog opens at the control file's folder.
    dialog.setDirectory(QFileInfo(FControlFileName).absolutePath());
    dialog.setNameFilter(QtFileFilter(QLatin1String(kXmlFileFilter)));
    if (execModal(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        edXMLFile->setText(dialog.selectedFiles().constFirst());
}

void TformXSLSetting::BitBtnBrowseClick()
{
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // The dialog opens at the typed folder when it exists, otherwise at the protocol's resource
    // folder.
    const QString current = PortablePath(edDbRes->text());
    dialog.setDirectory(!current.isEmpty() && QFileInfo(current).isDir() ? current
                                                                          : dbResourceFolder());
    if (execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The list gets the cleaned folder while the edit stores it with a trailing slash; a file is
    // then picked and its objects loaded.
    const QString folder = QDir::cleanPath(dialog.selectedFiles().constFirst());
    FiLiBoxMetadata->setDirectory(folder);
    edDbRes->setText(folder + u'/');
    selectResourceFile();
}

void TformXSLSetting::btnGoClick()
{
    // The tree shows whatever text FetchURLText returns for the combo's current text.
    fraTree->loadXML(FetchURLText(cbURL->currentText()));
}

// ---------------------------------------------------------------------------------------
// Pages, OK, show and close

void TformXSLSetting::showPage(QWidget *page)
{
    // Returns without validating when the page is already shown. In a fault, cxPageControlChange
    // calls showPage for the faulty page; the nested check finds the same fault, reaches showPage
    // already there and throws.
    if (cxPageControl->currentWidget() == page)
        return;
    m_changingPage = true;
    cxPageControl->setCurrentWidget(page);
    m_changingPage = false;
    cxPageControlChange();
}

void TformXSLSetting::cxPageControlChange()
{
    // Gathers the mode, default flag and all grid columns in entry order; CheckScenarioPages
    // returns a fault naming the page and message, or nothing.
    TScenarioPagesState state;
    state.modeChosen = raBuMultipleFile->isChecked() || raBuSingleFile->isChecked();
    state.singleFile = raBuSingleFile->isChecked();
    state.defaultResource = cxChBoDefaultDbRes->isChecked();
    state.resourcePaths = column(cxGridDbRes, 0);
    state.objectNames = column(cxGridDbRes, 1);
    state.psxslPaths = column(cxGridPsXsl, 0);
    state.psPaths = column(cxGridPs, 0);
    if (const auto fault = CheckScenarioPages(state)) {
        showPage(fault->page == TScenarioPage::Generation ? tsGeneration : tsTemplateImport);
        throw EGeneratorError(fault->message);
    }
}

void TformXSLSetting::BuOkClick()
{
    // Two page switches force at least one validation whatever tab is current: starting on test
    // options, both switches validate; starting on generation, only the second one does.
    showPage(tsGeneration);
    showPage(tsTestOptions);
    // Multiple files store kFalse, matching restoreScenario's mapping back.
    edOnlyFile->setText(QLatin1String(multipleFiles() ? kFalse : kTrue));
    cxTextEdExt->setText(NormaliseExtension(cxTextEdExt->text()));
    if (resources()->rowCount() > 0)
        edFirstDbRes->setText(column(cxGridDbRes, 0).constFirst());
    // Any throw from validation stops before saving, so the dialog stays open.
    ValidateSource();
    SaveScenario();
    accept();
}

void TformXSLSetting::ValidateSource()
{
    // Only the three general sources are checked; the offending control gets focus before the
    // throw.
    if (RaBuOtherDbRes->isChecked() && FiLiBoxMetadata->selectedName().isEmpty()) {
        RaBuOtherDbRes->setFocus();
        throw EGeneratorError(QLatin1String(kMsgSelectResource));
    }
    if (RaBuInternetFile->isChecked() && TrimText(cbURL->currentText()).isEmpty()) {
        cbURL->setFocus();
        throw EGeneratorError(QLatin1String(kMsgFieldNull));
    }
    if (RaBuXMLFile->isChecked() && TrimText(edXMLFile->text()).isEmpty()) {
        edXMLFile->setFocus();
        throw EGeneratorError(QLatin1String(kMsgFieldNull));
    }
}

void TformXSLSetting::SaveScenario()
{
    // The scenario number and the pages' groups and grids form the document; the groups are saved
    // in the order their controls were created.
    const TControlNode document = BuildControlDocument(
        FScenario, {{cxGrBoSchema, cxgroBoResource},
                    {RaGrtypeGeneration, RaGrObjectOptions, cxGrBoDbRes},
                    {cxGridDbRes, cxGridPsXsl, cxGridPs}});
    // Without a control file name nothing is written, but FScenarioXML still gets the new text.
    if (!FControlFileName.isEmpty())
        SaveControlFile(FControlFileName, document);
    FScenarioXML = ControlFileText(document);
}

void TformXSLSetting::BuCancelClick()
{
    reject();
}

void TformXSLSetting::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only shows that come from code run FormShow; spontaneous ones from the window system, such
    // as restoring a minimised window, do not.
    if (!event->spontaneous())
        guardedCall([&] { FormShow(); });
}

void TformXSLSetting::FormShow()
{
    // Checked again now that loading is over, so the handler loads the objects.
    for (QAbstractButton *radio : {RaBuLocalDbRes, RaBuDefaultDbRes})
        if (radio->isChecked()) {
            // Unchecking a radio runs no handler, so only the recheck runs it; the break stops
            // after the first checked radio.
            SetChecked(radio, false);
            SetChecked(radio, true);
            break;
        }
    // Then loads the objects of the metadata list's selection, if there is one.
    FiLiBoxMetadataClick();
}

void TformXSLSetting::done(int result)
{
    // done is reached on OK, Cancel and close alike, so the combo's items are saved in every case.
    QStringList urls;
    for (int i = 0; i < cbURL->count(); ++i)
        urls << cbURL->itemText(i);
    // A history that can't be written is no reason to keep the dialog open.
    WriteUrlHistory(historyFileName(), urls);
    QDialog::done(result);
}

// ---------------------------------------------------------------------------------------

bool TformXSLSetting::connected() const
{
    return m_services.connection->isConnect;
}

QString TformXSLSetting::protocol() const
{
    return m_services.connection->protocol;
}

QString TformXSLSetting::dbResourcesName() const
{
    return m_services.folders->dirDBResources;
}

QString TformXSLSetting::scriptsName() const
{
    return m_services.folders->dirScripts;
}

QString TformXSLSetting::dbResourceFolder() const
{
    // Built from kFolderDbResource, unlike the resource file paths, which use the folders'
    // database resources name.
    return FExeFolder + u'/' + QLatin1String(kFolderDbResource) + u'/' + protocol();
}

bool TformXSLSetting::multipleFiles() const
{
    // The mode radio alone decides; with neither radio checked this counts as single-file mode.
    return raBuMultipleFile->isChecked();
}

QStandardItemModel *TformXSLSetting::resources() const
{
    // The resource grid's source model, in entry order.
    return sourceOf(cxGridDbRes);
}
