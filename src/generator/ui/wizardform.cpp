/*
 * Builds and drives the bulk generation wizard: four pages in a stack, with clickable step shapes
 * on the left. A zero-delay timer after the window shows runs FormActivate, which loads a
 * TWizardSetup once and pumps events so its progress bar repaints; the feature, library, include
 * and object trees are then filled from it, grouped by category, topic and resource. Finish
 * gathers the setup's properties and the object checks as shown in the tree into a TBulkRun, which
 * reports back through the view methods at the end of the file. A cancel or close during the run
 * asks it to stop, and the dialog closes once Run returns.
 */
#include "generator/ui/wizardform.h"

#include "common/folders.h"
#include "database/connectionstate.h"
#include "generator/generatorservice.h"
#include "shell/boxes.h"
#include "shell/guard.h"
#include "shell/navigators.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <map>
#include <stdexcept>

namespace {

// A row's path (the template, the XSL or the resource) is kept under this role; group rows leave
// it null, which is how groupItem tells a group apart from a leaf with the same text.
constexpr int kPathRole = Qt::UserRole + 1;


QLabel *header(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAutoFillBackground(true);
    QPalette p = label->palette();
    p.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(p);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

QTreeView *view(const char *name, QStandardItemModel *model, QWidget *parent)
{
    auto *tree = new QTreeView(parent);
    tree->setObjectName(QString::fromLatin1(name));
    tree->setModel(model);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setUniformRowHeights(true);
    return tree;
}

QStandardItem *cell(const QString &text)
{
    auto *item = new QStandardItem(text);
    item->setEditable(false);
    return item;
}

// The group item named `caption` below parent, made when missing.
QStandardItem *groupItem(QStandardItem *parent, const QString &caption, int columns)
{
    // Only items with a null path role match, so a leaf with the same caption is never reused as a
    // group; repeated captions under one parent merge into the first match.
    for (int i = 0; i < parent->rowCount(); ++i)
        if (parent->child(i)->text() == caption && parent->child(i)->data(kPathRole).isNull())
            return parent->child(i);
    // Empty cells pad the group row so that it spans every column of the model.
    QList<QStandardItem *> row{cell(caption)};
    for (int c = 1; c < columns; ++c)
        row << cell(QString());
    parent->appendRow(row);
    return row.first();
}

} // namespace

std::unique_ptr<TformConfigGen> TformConfigGen::Create(const TWindowServices &services,
                                                       TLibraryNode libraryTree, bool connected,
                                                       const QString &resourceFolder,
                                                       QWidget *owner)
{
    // Both preconditions are checked before any dialog is built; on failure the error box is shown
    // here and the caller gets null.
    if (!connected) {
        services.boxes->ShowError(QStringLiteral("You aren't connected to any database"));
        return nullptr;
    }
    if (TWizardSetup::CountCheckedTemplates(libraryTree) == 0) {
        services.boxes->ShowError(QStringLiteral("Select an template to begin the generation"));
        return nullptr;
    }
    return std::unique_ptr<TformConfigGen>(
        new TformConfigGen(services, std::move(libraryTree), resourceFolder, owner));
}

TformConfigGen::TformConfigGen(const TWindowServices &services, TLibraryNode libraryTree,
                               const QString &resourceFolder, QWidget *owner)
    : QDialog(owner), PathDBResource(resourceFolder), m_services(services)
{
    setObjectName(QStringLiteral("formConfigGen"));
    setWindowTitle(QStringLiteral("Wizard - Bulk generation "));
    setToolTip(QStringLiteral("Massive generation "));
    // The shell's folder settings and the connection's database folder are copied into the setup,
    // which loads from them.
    TWizardFolders folders;
    const TFolderSettings &f = *services.folders;
    folders.appPath = f.path;
    folders.commonFolder = f.commonFolder;
    folders.codeLibraryFolder = f.dirLibrary;
    folders.outputFolder = f.dirOutput;
    folders.metadataFolder = f.metadataFolder;
    folders.databaseFolder = services.connection->dirDatabase;
    folders.resourceFolder = resourceFolder;
    m_setup = std::make_unique<TWizardSetup>(std::move(libraryTree), folders);
    m_provider = &services.generator->dataseProvider;
    m_catalogueGenerator = std::make_unique<TCatalogueGenerator>(services.generator->catalogue);
    // m_generator points into the catalogue generator the dialog owns, so it lives exactly as long
    // as the dialog.
    m_generator = m_catalogueGenerator.get();
    buildPages();
    ShowStep(0);
    // ShowStep(0) enables Next, so it is disabled again here; it stays off until FormActivate has
    // finished loading.
    cxBuNext->setEnabled(false);
    resize(760, 520);
}

TformConfigGen::~TformConfigGen() = default;

const TBulkTable &TformConfigGen::virtualTable() const
{
    // Before Finish there is no run, so the member table m_noErrors is returned instead.
    return m_run ? m_run->errors() : m_noErrors;
}

void TformConfigGen::buildPages()
{
    auto *outer = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    outer->addLayout(body, 1);

    // The steps on the left: a shape and a label each, tagged with the step.
    auto *steps = new QVBoxLayout;
    const QStringList captions = {QStringLiteral(" 1. Properties"), QStringLiteral("2. Library"),
                                  QStringLiteral("3. Includes"), QStringLiteral(" 4. Finish")};
    for (int i = 0; i < 4; ++i) {
        paStep[i] = new QFrame(this);
        paStep[i]->setObjectName(QStringLiteral("paStep%1").arg(i));
        paStep[i]->setProperty("step", i);
        paStep[i]->setFrameShape(QFrame::Box);
        paStep[i]->setAutoFillBackground(true);
        paStep[i]->setFixedSize(130, 34);
        laStep[i] = new QLabel(captions[i], paStep[i]);
        laStep[i]->setObjectName(QStringLiteral("laStep%1").arg(i));
        auto *l = new QHBoxLayout(paStep[i]);
        l->addWidget(laStep[i]);
        // Both the shape and its label are filtered, so a press on either of them selects the step
        // in eventFilter.
        paStep[i]->installEventFilter(this);
        laStep[i]->installEventFilter(this);
        steps->addWidget(paStep[i]);
    }
    steps->addStretch(1);
    body->addLayout(steps);

    pages = new QStackedWidget(this);
    pages->setObjectName(QStringLiteral("pagWizard"));
    body->addWidget(pages, 1);

    // Step 0: the properties.
    auto *tabFeature = new QWidget;
    tabFeature->setObjectName(QStringLiteral("tabFeature"));
    auto *lf = new QVBoxLayout(tabFeature);
    lf->addWidget(header(QStringLiteral(" Cartridge properties"), tabFeature));
    auto *memoFeatures = new QPlainTextEdit(tabFeature);
    memoFeatures->setObjectName(QStringLiteral("cxMemoFeatures"));
    memoFeatures->setReadOnly(true);
    memoFeatures->setMaximumHeight(60);
    memoFeatures->setPlainText(QStringLiteral(
        "With \"only file\" true one file is generated for each database resource configured; "
        "with false one file is generated for each database table. Both are set in the "
        "generation cartridge."));
    lf->addWidget(memoFeatures);
    // Six columns, matching the column count groupItem pads feature groups to in fillViews.
    featureModel = new QStandardItemModel(0, 6, this);
    featureModel->setHorizontalHeaderLabels({QStringLiteral("Template"), QStringLiteral("Prefix"),
                                             QStringLiteral("Object name"),
                                             QStringLiteral("Suffix"), QStringLiteral("File ext"),
                                             QStringLiteral("Only file")});
    tvFeature = view("tvFeature", featureModel, tabFeature);
    lf->addWidget(tvFeature, 1);
    paneProBar = new QWidget(tabFeature);
    paneProBar->setObjectName(QStringLiteral("paneProBar"));
    auto *lp = new QVBoxLayout(paneProBar);
    laLoading = new QLabel(QStringLiteral(" Loading configuration..."), paneProBar);
    cxProBar = new QProgressBar(paneProBar);
    cxProBar->setObjectName(QStringLiteral("cxProBar"));
    lp->addWidget(laLoading);
    lp->addWidget(cxProBar);
    lf->addWidget(paneProBar);
    pages->addWidget(tabFeature);

    // Step 1: the library.
    auto *tabLibrary = new QWidget;
    tabLibrary->setObjectName(QStringLiteral("tabLibrary"));
    auto *ll = new QVBoxLayout(tabLibrary);
    ll->addWidget(header(QStringLiteral(" Cartridge library"), tabLibrary));
    ll->addWidget(new QLabel(
        QStringLiteral("Database resource and output's directory (target) used in the generation."),
        tabLibrary));
    libraryModel = new QStandardItemModel(0, 2, this);
    libraryModel->setHorizontalHeaderLabels(
        {QStringLiteral("Database resource"), QStringLiteral("Output generation")});
    tvLibrary = view("tvLibrary", libraryModel, tabLibrary);
    ll->addWidget(tvLibrary, 1);
    pages->addWidget(tabLibrary);

    // Step 2: the includes.
    auto *tabInclude = new QWidget;
    tabInclude->setObjectName(QStringLiteral("tabInclude"));
    auto *li = new QVBoxLayout(tabInclude);
    li->addWidget(header(QStringLiteral(" Included files"), tabInclude));
    li->addWidget(new QLabel(
        QStringLiteral("Include files which have dependencies with generated code"), tabInclude));
    includeModel = new QStandardItemModel(0, 1, this);
    includeModel->setHorizontalHeaderLabels({QStringLiteral("Path")});
    tvInclude = view("tvInclude", includeModel, tabInclude);
    tvInclude->setRootIsDecorated(false);
    li->addWidget(tvInclude, 1);
    ChBoIncFiles = new QCheckBox(QStringLiteral(" Include files"), tabInclude);
    ChBoIncFiles->setObjectName(QStringLiteral("ChBoIncFiles"));
    ChBoIncFiles->setChecked(true);
    li->addWidget(ChBoIncFiles);
    pages->addWidget(tabInclude);

    // Step 3: the objects and the run.
    auto *tabTable = new QWidget;
    tabTable->setObjectName(QStringLiteral("tabTable"));
    auto *lt = new QVBoxLayout(tabTable);
    auto *top = new QHBoxLayout;
    headerObject = header(QStringLiteral(" Click here to see the explanation"), tabTable);
    headerObject->setObjectName(QStringLiteral("ShapeTopChoose"));
    headerObject->installEventFilter(this);
    ImageArrow = new QLabel(QStringLiteral("\u25BC"), tabTable);
    ImageArrow->setObjectName(QStringLiteral("ImageArrow"));
    ImageArrow->installEventFilter(this);
    top->addWidget(headerObject, 1);
    top->addWidget(ImageArrow);
    lt->addLayout(top);
    cxMemoObject = new QPlainTextEdit(tabTable);
    cxMemoObject->setObjectName(QStringLiteral("cxMemoObject"));
    cxMemoObject->setReadOnly(true);
    cxMemoObject->setMaximumHeight(70);
    cxMemoObject->setPlainText(QStringLiteral(
        "\"Only tables with primary Key\" generates only the tables that have a primary key; it "
        "applies to the default database resource only. \"Generate XML\" also writes the KIL "
        "(Kestrum Intermediate Language) of every object."));
    // The explanation starts hidden; a press on the header or on the arrow toggles it through
    // toggleMemo.
    cxMemoObject->hide();
    cxMemoObject->installEventFilter(this);
    lt->addWidget(cxMemoObject);
    objectModel = new QStandardItemModel(0, 3, this);
    objectModel->setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Check")});
    tvObject = view("tvObject", objectModel, tabTable);
    lt->addWidget(tvObject, 1);
    memoGenSimple = new QPlainTextEdit(tabTable);
    memoGenSimple->setObjectName(QStringLiteral("memoGenSimple"));
    memoGenSimple->setReadOnly(true);
    memoGenSimple->setMaximumHeight(50);
    memoGenSimple->setPlainText(QStringLiteral(
        "Press Finish to begin the generation. Only the cartridges whose \"only file\" is "
        "\"true\" will be processed."));
    memoGenSimple->installEventFilter(this);
    lt->addWidget(memoGenSimple);
    panebartop = new QWidget(tabTable);
    panebartop->setObjectName(QStringLiteral("panebartop"));
    auto *lo = new QHBoxLayout(panebartop);
    chkGenXML = new QCheckBox(QStringLiteral("Generate XML"), panebartop);
    chkGenXML->setObjectName(QStringLiteral("chkGenXML"));
    chkKeys = new QCheckBox(QStringLiteral("Only tables with primary Key"), panebartop);
    chkKeys->setObjectName(QStringLiteral("chkKeys"));
    // The keys-only option stays hidden until fillObjects shows it, when the setup says that keys
    // apply.
    chkKeys->hide();
    chkAll = new QCheckBox(QStringLiteral("Check all objects"), panebartop);
    chkAll->setObjectName(QStringLiteral("chkAll"));
    chkAll->setChecked(true);
    lo->addWidget(chkGenXML);
    lo->addWidget(chkKeys);
    lo->addWidget(chkAll);
    lo->addStretch(1);
    lt->addWidget(panebartop);
    cxLaProgreBar = new QLabel(tabTable);
    cxLaProgreBar->setObjectName(QStringLiteral("cxLaProgreBar"));
    cxLaProgreBar->hide();
    lt->addWidget(cxLaProgreBar);
    prgbGenStatus = new QProgressBar(tabTable);
    prgbGenStatus->setObjectName(QStringLiteral("prgbGenStatus"));
    lt->addWidget(prgbGenStatus);
    auto *status = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        statusPanels[i] = new QLabel(tabTable);
        statusPanels[i]->setObjectName(QStringLiteral("statusPanel%1").arg(i));
        statusPanels[i]->setFixedWidth(196);
        statusPanels[i]->setFrameShape(QFrame::StyledPanel);
        status->addWidget(statusPanels[i]);
    }
    status->addStretch(1);
    lt->addLayout(status);
    pages->addWidget(tabTable);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const auto button = [&](QPushButton *&b, const char *name, const QString &caption) {
        b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // Auto-default is off, so a focused wizard button doesn't become the default that Enter
        // presses.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    };
    button(cxBuBack, "cxBuBack", QStringLiteral("< &Back"));
    button(cxBuNext, "cxBuNext", QStringLiteral("&Next >"));
    button(BuFinish, "BuFinish", QStringLiteral("&Finish"));
    button(BuCancel, "BuCancel", QStringLiteral("&Cancel"));
    outer->addLayout(buttons);

    connect(cxBuNext, &QPushButton::clicked, this, &TformConfigGen::cxBuNextClick);
    connect(cxBuBack, &QPushButton::clicked, this, &TformConfigGen::cxBuBackClick);
    connect(BuFinish, &QPushButton::clicked, this, &TformConfigGen::BuFinishClick);
    connect(BuCancel, &QPushButton::clicked, this, &TformConfigGen::BuCancelClick);
    connect(chkAll, &QCheckBox::clicked, this, &TformConfigGen::chkAllClick);
    connect(chkKeys, &QCheckBox::clicked, this, &TformConfigGen::chkKeysClick);
    // Each check change updates the object counter; fillObjects and chkAllClick block this signal
    // while they set many checks at once.
    connect(objectModel, &QStandardItemModel::itemChanged, this,
            &TformConfigGen::objectCheckChanged);
}

void TformConfigGen::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The pages load once the window is on screen, so their progress shows.
    QTimer::singleShot(0, this, [this] { guarded(*m_services.boxes, [this] { FormActivate(); }); });
}

void TformConfigGen::pump()
{
    // Pumping lets the labels and bars repaint during the long synchronous loads; it also lets
    // clicks, such as Cancel, reach the dialog meanwhile.
    QCoreApplication::processEvents();
}

void TformConfigGen::FormActivate()
{
    pump();
    if (!m_loaded) {
        // The bar's first maximum is the checked template count; LoadWizard later resets its range
        // to the resource count.
        cxProBar->setMaximum(TWizardSetup::CountCheckedTemplates(m_setup->tree()));
        LoadWizard();
        if (m_setup->NeedsObjects()) {
            statusPanels[2]->setText(QStringLiteral("Objects ")
                                     + QString::number(m_setup->objects().size()));
        } else {
            // Nothing is generated per object: the page only finishes.
            headerObject->setText(QStringLiteral(" Finish"));
            // The filter is removed so that a press on the Finish header no longer toggles the
            // memo.
            headerObject->removeEventFilter(this);
            for (QWidget *w : {static_cast<QWidget *>(ImageArrow),
                               static_cast<QWidget *>(tvObject), static_cast<QWidget *>(chkKeys),
                               static_cast<QWidget *>(chkAll)})
                w->hide();
            cxMemoObject->setPlainText(QStringLiteral("\n  Finish."));
        }
        // m_loaded is set even when the load failed, so a failed load is never retried on a later
        // show.
        m_loaded = true;
        paneProBar->hide();
        cxBuNext->setEnabled(true);
    }
    // This is checked on every activation, so the failed state holds each time the window shows;
    // m_failureShown limits the box to one.
    if (m_setup->loadFailed()) {
        for (QWidget *w : {static_cast<QWidget *>(cxBuNext), static_cast<QWidget *>(cxBuBack),
                           static_cast<QWidget *>(BuFinish)})
            w->setEnabled(false);
        for (QFrame *shape : paStep)
            shape->setEnabled(false);
        BuCancel->setText(QStringLiteral("&Close"));
        if (!m_failureShown) {
            m_failureShown = true;
            m_services.boxes->ShowInformation(
                QStringLiteral("The bulk generation not can be executed"));
        }
    }
}

void TformConfigGen::LoadWizard()
{
    // Only the index is reset; ShowStep isn't called here, so the current page and the step paint
    // stay as they are.
    m_currentStep = 0;
    laLoading->setText(QStringLiteral(" Loading configuration..."));
    m_setup->LoadLibrary();
    m_setup->LoadTemplateProperties();
    m_setup->LoadIncludes();
    fillViews();
    laLoading->setText(QStringLiteral(" Loading data..."));
    cxProBar->setRange(0, int(m_setup->resources().size()));
    pump();
    int loaded = 0;
    const auto progress = [&] {
        // Clamped so that more callbacks than resources leave the bar full instead of past its
        // range; for example, with 3 resources the 4th call still sets 3.
        cxProBar->setValue(qMin(++loaded, cxProBar->maximum()));
        pump();
    };
    // Without a provider no objects are loaded, and fillObjects shows only what the setup already
    // holds.
    if (m_provider)
        m_setup->LoadObjects(*m_provider, progress);
    fillObjects();
    // All errors are shown in one box and all warnings in another, each joined line by line.
    if (!m_setup->loadErrors().isEmpty())
        m_services.boxes->ShowError(m_setup->loadErrors().join(u'\n'));
    if (!m_setup->loadWarnings().isEmpty())
        m_services.boxes->ShowWarning(m_setup->loadWarnings().join(u'\n'));
}

void TformConfigGen::fillViews()
{
    featureModel->removeRows(0, featureModel->rowCount());
    // std::map orders categories and topics by QString comparison, while rows within a topic keep
    // the setup's order.
    std::map<QString, std::map<QString, QList<const TFeatureRow *>>> features;
    for (const TFeatureRow &row : m_setup->features())
        features[row.category][row.topic] << &row;
    for (const auto &[category, topics] : features) {
        // For example, rows in category "A" with topics "X" and "Y" give a single A group with two
        // topic children, each holding its own rows.
        QStandardItem *c = groupItem(featureModel->invisibleRootItem(), category, 6);
        for (const auto &[topic, rows] : topics) {
            QStandardItem *t = groupItem(c, topic, 6);
            for (const TFeatureRow *row : rows) {
                QList<QStandardItem *> items{cell(row->templateName), cell(row->prefix),
                                             cell(row->objectName), cell(row->suffix),
                                             cell(row->fileExt), cell(row->onlyFile)};
                items.first()->setData(row->path, kPathRole);
                t->appendRow(items);
            }
        }
    }
    tvFeature->expandAll();

    libraryModel->removeRows(0, libraryModel->rowCount());
    // Library rows are nested three levels deep, by category, topic and template name, with one
    // leaf per row that shows its resource and output.
    std::map<QString, std::map<QString, std::map<QString, QList<const TLibraryRow *>>>> library;
    for (const TLibraryRow &row : m_setup->library())
        library[row.category][row.topic][row.templateName] << &row;
    for (const auto &[category, topics] : library) {
        QStandardItem *c = groupItem(libraryModel->invisibleRootItem(), category, 2);
        for (const auto &[topic, templates] : topics) {
            QStandardItem *t = groupItem(c, topic, 2);
            for (const auto &[name, rows] : templates) {
                QStandardItem *s = groupItem(t, name, 2);
                for (const TLibraryRow *row : rows) {
                    QList<QStandardItem *> items{cell(row->dbResource), cell(row->output)};
                    items.first()->setData(row->xslPath, kPathRole);
                    s->appendRow(items);
                }
            }
        }
    }
    tvLibrary->expandAll();
    // The resource names show whole at first sight; the output folders take what is left.
    tvLibrary->resizeColumnToContents(0);

    includeModel->removeRows(0, includeModel->rowCount());
    for (const QString &path : m_setup->includes())
        includeModel->appendRow(cell(path));
}

void TformConfigGen::fillObjects()
{
    chkKeys->setVisible(m_setup->keysApply());
    // Blocked so that rebuilding the rows doesn't run objectCheckChanged once for every new check
    // item.
    const QSignalBlocker block(objectModel);
    objectModel->removeRows(0, objectModel->rowCount());
    std::map<QString, QList<const TBulkObject *>> groups;
    for (const TBulkObject &object : m_setup->objects())
        groups[object.dbResource] << &object;
    for (auto &[resource, objects] : groups) {
        QStandardItem *g = groupItem(objectModel->invisibleRootItem(), resource, 3);
        // Sorted by name without regard to case; the sort is stable, so equal names keep the
        // setup's order.
        std::stable_sort(objects.begin(), objects.end(), [](const auto *a, const auto *b) {
            return a->name.compare(b->name, Qt::CaseInsensitive) < 0;
        });
        for (const TBulkObject *object : objects) {
            auto *check = cell(QString());
            check->setCheckable(true);
            check->setCheckState(object->checked ? Qt::Checked : Qt::Unchecked);
            QList<QStandardItem *> items{cell(object->name), cell(object->type), check};
            // The resource is stored on the name cell so that objectsFromView can rebuild each
            // object's dbResource.
            items.first()->setData(resource, kPathRole);
            g->appendRow(items);
        }
    }
    tvObject->expandAll();
}

QList<TBulkObject> TformConfigGen::objectsFromView() const
{
    QList<TBulkObject> objects;
    // The groups and their children are walked in display order, so the run gets its objects
    // grouped by resource and sorted by name, each one carrying the check state shown.
    for (int g = 0; g < objectModel->rowCount(); ++g) {
        const QStandardItem *group = objectModel->item(g);
        for (int r = 0; r < group->rowCount(); ++r)
            objects << TBulkObject{group->child(r, 0)->data(kPathRole).toString(),
                                   group->child(r, 0)->text(), group->child(r, 1)->text(),
                                   group->child(r, 2)->checkState() == Qt::Checked};
    }
    return objects;
}

int TformConfigGen::CheckedObjectCount() const
{
    const QList<TBulkObject> objects = objectsFromView();
    return int(std::count_if(objects.begin(), objects.end(),
                             [](const TBulkObject &o) { return o.checked; }));
}

QString TformConfigGen::statusText(int panel) const
{
    // Out-of-range panel numbers are clamped, so -1 reads panel 0 and 5 reads panel 2.
    return statusPanels[qBound(0, panel, 2)]->text();
}

void TformConfigGen::objectCheckChanged(QStandardItem *item)
{
    // Only the check column counts; edits to other columns are ignored.
    if (item->column() != 2)
        return;
    const int checked = CheckedObjectCount();
    statusPanels[2]->setText(QStringLiteral("Objects ") + QString::number(checked));
    // With no object left checked, the keys-only option is cleared too.
    if (checked == 0)
        chkKeys->setChecked(false);
}

void TformConfigGen::chkAllClick()
{
    const bool on = chkAll->isChecked();
    int rows = 0;
    {
        const QSignalBlocker block(objectModel);
        for (int g = 0; g < objectModel->rowCount(); ++g) {
            QStandardItem *group = objectModel->item(g);
            // rows counts every object across all groups as it is set.
            for (int r = 0; r < group->rowCount(); ++r, ++rows)
                group->child(r, 2)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        }
    }
    // The model's signals were blocked while the checks changed, so the viewport is repainted by
    // hand.
    tvObject->viewport()->update();
    // Checking gives the full count (12 objects in two groups show "Objects 12"); unchecking gives
    // 0.
    statusPanels[2]->setText(QStringLiteral("Objects ") + QString::number(on ? rows : 0));
    if (!on)
        chkKeys->setChecked(false);
}

void TformConfigGen::chkKeysClick()
{
    // The check is undone: keys-only can't apply when no object is chosen.
    if (chkKeys->isChecked() && CheckedObjectCount() == 0) {
        chkKeys->setChecked(false);
        m_services.boxes->ShowWarning(QStringLiteral("Choose a table"));
    }
}

void TformConfigGen::toggleMemo()
{
    cxMemoObject->setVisible(cxMemoObject->isHidden());
}

bool TformConfigGen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        for (int i = 0; i < 4; ++i) {
            // A disabled step shape ignores presses; the shapes are disabled after a load failure
            // and once Finish starts. Returning true swallows the press.
            if ((watched == paStep[i] || watched == laStep[i]) && paStep[i]->isEnabled()) {
                ShowStep(i);
                return true;
            }
        }
        if (watched == headerObject || watched == ImageArrow) {
            toggleMemo();
            return true;
        }
        // Presses on the memos move focus to Finish but aren't swallowed, so the memo still gets
        // the press.
        if (watched == memoGenSimple) {
            memoGenSimple->moveCursor(QTextCursor::Start);
            BuFinish->setFocus();
        } else if (watched == cxMemoObject) {
            BuFinish->setFocus();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TformConfigGen::ShowStep(int step)
{
    // Clamped to the four pages, 0 to 3.
    step = qBound(0, step, 3);
    const auto paint = [this](int i, QRgb colour, bool bold) {
        QPalette p = paStep[i]->palette();
        p.setColor(QPalette::Window, QColor::fromRgb(colour));
        paStep[i]->setPalette(p);
        QFont f = laStep[i]->font();
        f.setBold(bold);
        laStep[i]->setFont(f);
    };
    pages->setCurrentIndex(step);
    // The old step is painted plain before the new one is painted as current, so a press on the
    // current step leaves it painted as current.
    paint(m_currentStep, kStepColour, false);
    paint(step, kCurrentStepColour, true);
    m_currentStep = step;
    // Back is off on the first step, Next is off on the last, and only the last step enables
    // Finish.
    cxBuBack->setEnabled(step > 0);
    cxBuNext->setEnabled(step < 3);
    BuFinish->setEnabled(step == 3);
}

void TformConfigGen::cxBuNextClick()
{
    if (m_currentStep < 3)
        ShowStep(m_currentStep + 1);
}

void TformConfigGen::cxBuBackClick()
{
    if (m_currentStep > 0)
        ShowStep(m_currentStep - 1);
}

void TformConfigGen::BuFinishClick()
{
    panebartop->show();
    cxLaProgreBar->show();
    for (QFrame *shape : paStep)
        shape->setEnabled(false);
    // A pump here lets the shown panel and the disabled shapes repaint; a Cancel press can also
    // arrive during it.
    pump();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    prgbGenStatus->setRange(0, 1);
    for (QWidget *w : {static_cast<QWidget *>(cxBuBack), static_cast<QWidget *>(cxBuNext),
                       static_cast<QWidget *>(BuFinish)})
        w->setEnabled(false);

    TBulkRunInput input;
    input.properties = m_setup->properties();
    // The objects are taken from the tree rather than from the setup, so the user's checks and the
    // shown order apply.
    input.objects = objectsFromView();
    input.includes = m_setup->includes();
    input.onlyKeys = chkKeys->isChecked();
    input.generateXml = chkGenXML->isChecked();
    input.includeFiles = ChBoIncFiles->isChecked();
    input.defaultResource = m_setup->defaultResource();
    input.protocol = m_services.connection->protocol;
    input.appPath = m_services.folders->path;
    m_run = std::make_unique<TBulkRun>(std::move(input), *m_generator,
                                       static_cast<IBulkRunView &>(*this));
    // A cancel that arrived before the run object existed, for example during the pump above, is
    // passed on to the new run.
    if (m_stopRequested)
        m_run->requestStop();
    m_running = true;
    // Run blocks until the generation ends; guarded shows any error from it in a box.
    guarded(*m_services.boxes, [this] { m_run->Run(); });
    m_running = false;
    QApplication::restoreOverrideCursor();
    m_services.navigators->RefreshNavigators();
    // A cancel or close made during the run is carried out only here, after the cursor is restored
    // and the navigators are refreshed.
    if (m_closeAfterRun)
        QDialog::reject();
}

void TformConfigGen::BuCancelClick()
{
    // Set even when idle, so that BuFinishClick can pass on a stop that comes before the run
    // object exists.
    m_stopRequested = true;
    if (m_running) {
        // While running, only a stop is requested; BuFinishClick closes the dialog once Run
        // returns.
        m_run->requestStop();
        m_closeAfterRun = true;
        return;
    }
    QDialog::reject();
}

void TformConfigGen::reject()
{
    // Escape and every other reject go through the same stop-or-close logic as the Cancel button.
    BuCancelClick();
}

void TformConfigGen::closeEvent(QCloseEvent *event)
{
    // Closing the window during a run is refused and turned into a stop request; the dialog then
    // closes after the run.
    if (m_running) {
        BuCancelClick();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// ---------------------------------------------------------------- the run's view

void TformConfigGen::progressLabel(const QString &text)
{
    // A new label also shows the step count that progressStep may still be holding back.
    prgbGenStatus->setValue(m_progress);
    cxLaProgreBar->setText(text);
}

void TformConfigGen::progressRange(int maximum)
{
    // Each new range starts the count and the bar at 0 and restarts the display timer.
    m_progress = 0;
    prgbGenStatus->setRange(0, maximum);
    prgbGenStatus->setValue(0);
    m_progressShown.start();
}

void TformConfigGen::progressStep()
{
    m_progress = qMin(m_progress + 1, prgbGenStatus->maximum());
    // The bar paints itself at once on every change: with fast steps that painting would
    // cost more than the steps, so it shows the count a few times a second and at the end.
    constexpr qint64 kShowEveryMs = 40;
    // For example, with a maximum of 500 and a step every millisecond, the bar is set about every
    // 40 steps and always on the 500th.
    if (m_progress == prgbGenStatus->maximum() || !m_progressShown.isValid()
        || m_progressShown.elapsed() >= kShowEveryMs) {
        prgbGenStatus->setValue(m_progress);
        m_progressShown.start();
    }
}

void TformConfigGen::filterObjects(const QString &resource)
{
    for (int g = 0; g < objectModel->rowCount(); ++g) {
        QStandardItem *group = objectModel->item(g);
        // An empty resource shows every group and every object; a named resource shows only its
        // own group and hides that group's unchecked objects.
        const bool groupShown = resource.isEmpty() || group->text() == resource;
        tvObject->setRowHidden(g, QModelIndex(), !groupShown);
        for (int r = 0; r < group->rowCount(); ++r)
            tvObject->setRowHidden(r, group->index(),
                                   !resource.isEmpty()
                                       && group->child(r, 2)->checkState() != Qt::Checked);
    }
    tvObject->expandAll();
}

void TformConfigGen::finished(const TBulkSummary &summary)
{
    statusPanels[0]->setText(summary.generatedText);
    statusPanels[1]->setText(summary.timeText);
    // A stopped run gets its own message and leaves the progress label as it was; only a full run
    // sets the finished label.
    if (summary.stopped) {
        m_services.boxes->ShowInformation(QStringLiteral(" Stopped bulk generation"));
    } else {
        m_services.boxes->ShowInformation(
            QStringLiteral(" Generation has finished to process the cartridges"));
        cxLaProgreBar->setText(QStringLiteral(" Finished bulk generation"));
    }
    // Cancel becomes Close; since no run is active any more, its next press simply rejects the
    // dialog.
    BuCancel->setText(QStringLiteral("&Close"));
    BuCancel->setToolTip(QStringLiteral("Close"));
}
