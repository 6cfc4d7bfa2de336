/*
 * Builds the output pane: a narrow tool strip and a QTabWidget with hidden tabs. The tabs hold a
 * read-only QsciScintilla, a TfraTree, an HTML view and a QTableView. Every page change first
 * writes the editor's bytes to the output file; a switch to the XML page then reloads the tree
 * from that file, so the XML page shows the text page's content. The grid gets its model through
 * showModel, fits its columns once rows arrive, and copies selections itself. Export runs through
 * a TDataExportRun held in m_export until it finishes. The save and export dialogs are replaceable
 * chooser functions, and write failures reach the message boxes as caught exceptions.
 */
#include "shell/ui/frameoutput.h"

#include "common/apppath.h"
#include "common/gridroles.h"
#include "shell/boxes.h"
#include "shell/dataexport.h"
#include "shell/highlighters.h"
#include "shell/htmlview.h"
#include "shell/ui/dataexportrun.h"
#include "shell/ui/webhtmlview.h"
#include "xmleditor/ui/frametree.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QItemSelectionModel>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QSaveFile>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <stdexcept>

namespace {

// Draws a NULL cell's text grey and slanted, so that it is not taken for the text "NULL".
class TNullAwareDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // A true kNullValueRole marks a NULL cell. The selected-row text colour is changed as
        // well, so a NULL stays distinct when its row is highlighted.
        if (index.data(kNullValueRole).toBool()) {
            option->font.setItalic(true);
            option->palette.setColor(QPalette::Text, Qt::gray);
            option->palette.setColor(QPalette::HighlightedText, Qt::lightGray);
        }
    }
};


// The caption and name arrays are parallel: entry i gives the menu item its caption and object
// name, and that item passes i to SetOutputHighlighter.
const char *const kHighlighterCaptions[kHighlighterCount] = {
    "C++", "HTML", "Pascal", "Java", "JavaScript", "PHP", "Visual Basic Script",
    "XML", "AWK", "PERL", "Python", "SQL", "ML"};
const char *const kHighlighterNames[kHighlighterCount] = {
    "TBCpp", "TBHtml", "TBPascal", "TBJava", "TBJs", "TBPhp", "TBVbs",
    "TBXml", "TBAwk", "TBPerl", "TBPython", "TBSql", "TBMl"};

QString chooseSaveFile(QWidget *parent, const QString &filter, const QString &folder,
                       const QString &suffix)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDirectory(folder);
    dialog.setDefaultSuffix(suffix);
    // The widgets' file dialog reads patterns separated by blanks.
    QString patterns = filter;
    // Everything from the "(" onward has its commas turned into blanks, so "Files
    // (*.xml,*.html,*.txt)" becomes "Files (*.xml *.html *.txt)"; a filter with no "(" is left as
    // it is.
    const qsizetype open = patterns.indexOf(u'(');
    if (open >= 0)
        patterns.replace(open, patterns.size() - open, patterns.mid(open).replace(u',', u' '));
    dialog.setNameFilter(patterns);
    // An empty string means cancelled; callers test isEmpty before writing.
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().constFirst() : QString();
}

// A file the user chose: written whole or not at all.
void writeFile(const QString &path, const char *data, qint64 size)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data, size) != size || !file.commit())
        ThrowCannotCreate(path, file.errorString());
}

// The output file, rewritten on every page change: overwritten in place.
void overwriteFile(const QString &path, const char *data, qint64 size)
{
    QFile file(path);
    // Truncate keeps a shorter text from leaving the old file's tail behind, and flush makes a
    // buffered write failure show up here too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data, size) != size
        || !file.flush())
        ThrowCannotCreate(path, file.errorString());
}

// The export's file chooser: the chosen format's extension is added to a name without one.
QString chooseExportFile(QWidget *parent, const QString &filters, const QString &folder,
                         const QString &suffix)
{
    QFileDialog dialog(parent, QStringLiteral("Export data"));
    dialog.setObjectName(QStringLiteral("QExport3Dialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDirectory(folder);
    dialog.setNameFilters(filters.split(QStringLiteral(";;")));
    dialog.setDefaultSuffix(suffix);
    // The default suffix follows the chosen filter. "HTML files (*.html *.htm)" gives "html
    // *.htm)"; the first blank-separated part is "html)", and dropping ")" leaves "html".
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &f) {
        // "Name (*.ext ...)": the first pattern's extension.
        const qsizetype dot = f.indexOf(QStringLiteral("(*."));
        if (dot >= 0)
            dialog.setDefaultSuffix(f.mid(dot + 3).section(u' ', 0, 0).remove(u')'));
    });
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().constFirst() : QString();
}

} // namespace

// The choosers start as the dialog functions above; the two setters replace them.
TfraOutput::TfraOutput(IMessageBoxes &boxes, THtmlView *web, QWidget *parent)
    : QWidget(parent), Web(web), m_boxes(boxes), m_chooseSaveFile(chooseSaveFile),
      m_chooseExportFile(chooseExportFile)
{
    setObjectName(QStringLiteral("fraOutput"));
    setToolTip(QStringLiteral("Output"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolBar();
    buildPages();
    layout->addWidget(paneToolBar);
    layout->addWidget(paneBottom, 1);
}

void TfraOutput::buildToolBar()
{
    paneToolBar = new QWidget(this);
    paneToolBar->setObjectName(QStringLiteral("paneToolBar"));
    // Mouse tracking on both the strip and the toolbar delivers moves with no button held. The
    // event filter turns those moves into toolBarMouseMoved.
    paneToolBar->setFixedWidth(27);
    paneToolBar->setMouseTracking(true);
    paneToolBar->installEventFilter(this);
    TBToolbar = new QToolBar(paneToolBar);
    TBToolbar->setObjectName(QStringLiteral("TBToolbar"));
    TBToolbar->setOrientation(Qt::Vertical);
    TBToolbar->setMovable(false);
    TBToolbar->setIconSize(QSize(16, 16));
    TBToolbar->setMouseTracking(true);
    TBToolbar->installEventFilter(this);
    auto *stripLayout = new QVBoxLayout(paneToolBar);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->addWidget(TBToolbar);

    QStyle *style = this->style();
    const auto item = [this](const char *name, const QString &caption, const QIcon &icon) {
        QAction *action = TBToolbar->addAction(icon, caption);
        action->setObjectName(QLatin1String(name));
        action->setToolTip(caption);
        return action;
    };
    tbTextTab = item("tbTextTab", QStringLiteral("Text"), style->standardIcon(QStyle::SP_FileIcon));
    tbXMLTab = item("tbXMLTab", QStringLiteral("XML"),
                    style->standardIcon(QStyle::SP_FileDialogDetailedView));
    tbHtmlTab = item("tbHtmlTab", QStringLiteral("HTML"),
                     style->standardIcon(QStyle::SP_DesktopIcon));
    tbDataTab = item("tbDataTab", QStringLiteral("Data"),
                     style->standardIcon(QStyle::SP_FileDialogListView));
    // These page numbers have to match the order buildPages adds the pages in, or an action would
    // show the wrong page.
    connect(tbTextTab, &QAction::triggered, this, [this] { setActivePage(IOutputPane::tabText); });
    connect(tbXMLTab, &QAction::triggered, this, [this] { setActivePage(IOutputPane::tabXml); });
    connect(tbHtmlTab, &QAction::triggered, this, [this] { setActivePage(IOutputPane::tabHtml); });
    connect(tbDataTab, &QAction::triggered, this, [this] { setActivePage(IOutputPane::tabData); });
    TBToolbar->addSeparator()->setObjectName(QStringLiteral("TBSeparatorItem1"));
    TBItemClear = item("TBItemClear", QStringLiteral("Clear"),
                       style->standardIcon(QStyle::SP_DialogResetButton));
    connect(TBItemClear, &QAction::triggered, this, &TfraOutput::TBItemClearClick);

    auto *highlighters = new QMenu(QStringLiteral("Highlighters"), this);
    for (int i = 0; i < kHighlighterCount; ++i) {
        QAction *choice = highlighters->addAction(QString::fromLatin1(kHighlighterCaptions[i]));
        choice->setObjectName(QLatin1String(kHighlighterNames[i]));
        // i is captured by value, so each menu entry passes its own position.
        connect(choice, &QAction::triggered, this, [this, i] { SetOutputHighlighter(i); });
    }
    TBSubHighlighters = new QToolButton(TBToolbar);
    TBSubHighlighters->setObjectName(QStringLiteral("TBSubHighlighters"));
    TBSubHighlighters->setText(QStringLiteral("Highlighters"));
    TBSubHighlighters->setToolTip(QStringLiteral("Highlighters"));
    TBSubHighlighters->setIcon(style->standardIcon(QStyle::SP_FileDialogContentsView));
    TBSubHighlighters->setMenu(highlighters);
    // InstantPopup opens the menu on any click; the button has no action of its own.
    TBSubHighlighters->setPopupMode(QToolButton::InstantPopup);
    TBToolbar->addWidget(TBSubHighlighters);
    TBItemExportData = item("TBItemExportData", QStringLiteral("Export data"),
                            style->standardIcon(QStyle::SP_DialogSaveButton));
    connect(TBItemExportData, &QAction::triggered, this, &TfraOutput::TBItemExportDataClick);
}

void TfraOutput::buildPages()
{
    paneBottom = new QWidget(this);
    paneBottom->setObjectName(QStringLiteral("paneBottom"));
    pagOutput = new QTabWidget(paneBottom);
    pagOutput->setObjectName(QStringLiteral("pagOutput"));
    // With the tab bar hidden, pages change only through setActivePage, so only the tool strip and
    // callers of IOutputPane switch them.
    pagOutput->tabBar()->hide();
    auto *bottomLayout = new QVBoxLayout(paneBottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addWidget(pagOutput);

    const auto page = [this](const char *name, const QString &caption, QWidget *content) {
        auto *tab = new QWidget(pagOutput);
        tab->setObjectName(QLatin1String(name));
        tab->setToolTip(caption);
        auto *pageLayout = new QVBoxLayout(tab);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        pageLayout->addWidget(content);
        pagOutput->addTab(tab, caption);
        return tab;
    };

    // Created without a parent; adding it to the page's layout in page() gives it one.
    m_synEdit = new QsciScintilla;
    m_synEdit->setObjectName(QStringLiteral("synEdit"));
    m_synEdit->setToolTip(QStringLiteral("Edit"));
    m_synEdit->setUtf8(true);
    m_synEdit->setReadOnly(true);
    m_synEdit->setFont(SourceEditorFont());
    m_synEdit->setTabWidth(2);
    m_synEdit->setIndentationsUseTabs(false);
    m_synEdit->setTabIndents(true);
    m_synEdit->setAutoIndent(true);
    m_synEdit->setMarginType(0, QsciScintilla::NumberMargin);
    m_synEdit->setMarginsFont(GutterFont());
    // The line-number margin is made as wide as six digits.
    m_synEdit->setMarginWidth(0, QStringLiteral("000000"));
    tPopOptions = new QMenu(this);
    tPopOptions->setObjectName(QStringLiteral("tPopOptions"));
    bSaveToFile = tPopOptions->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton),
                                         QStringLiteral("Save as..."));
    bSaveToFile->setObjectName(QStringLiteral("bSaveToFile"));
    connect(bSaveToFile, &QAction::triggered, this, &TfraOutput::bSaveToFileClick);
    m_synEdit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_synEdit, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        tPopOptions->popup(m_synEdit->mapToGlobal(at));
    });
    // Pages take indexes 0 to 3 in the order they are added: Text, XML, HTML, Data.
    tabText = page("tabText", QStringLiteral("Text"), m_synEdit);

    fraOutputTree = new TfraTree;
    fraOutputTree->setObjectName(QStringLiteral("fraOutputTree"));
    fraOutputTree->setToolTip(QStringLiteral("View XML"));
    tabXml = page("tabXml", QStringLiteral("XML"), fraOutputTree);

    // A view passed in is used as it is; only a null one makes the program's own through
    // CreateHtmlView.
    if (!Web)
        Web = CreateHtmlView(nullptr);
    Web->setObjectName(QStringLiteral("Web"));
    Web->setFocusPolicy(Qt::NoFocus);
    connect(Web, &THtmlView::loadFinished, this, &TfraOutput::WebDownloadComplete);
    tabHtml = page("tabHtml", QStringLiteral("HTML"), Web);

    ResDBGrid = new QTableView;
    ResDBGrid->setObjectName(QStringLiteral("ResDBGrid"));
    ResDBGrid->setItemDelegate(new TNullAwareDelegate(ResDBGrid));
    ResDBGrid->installEventFilter(this);
    // A four-column, zero-row model; the pane does not attach it to the grid and only hands it out
    // through viTable().
    m_viTable = new QStandardItemModel(0, 4, this);
    m_viTable->setObjectName(QStringLiteral("viTable"));
    m_viTable->setHorizontalHeaderLabels({QStringLiteral("ONLY_FILE"), QStringLiteral("TABLE"),
                                          QStringLiteral("TEMPLATE"),
                                          QStringLiteral("EXCEPTION")});
    tabData = page("tabData", QStringLiteral("Data"), ResDBGrid);

    // The start page is set before currentChanged is connected, so building the pane does not run
    // pagOutputChange and write the output file.
    pagOutput->setCurrentIndex(IOutputPane::tabXml);
    connect(pagOutput, &QTabWidget::currentChanged, this, &TfraOutput::pagOutputChange);
}

QString TfraOutput::outputPath() const
{
    // For example, with fileOutput empty and AppPath() "/opt/app", the text goes to
    // "/opt/app/log/output.xml".
    return fileOutput.isEmpty() ? AppPath() + QStringLiteral("/log/output.xml") : fileOutput;
}

void TfraOutput::setText(const QString &text)
{
    m_synEdit->setText(text);
}

void TfraOutput::showHtml(const QString &html)
{
    Web->setHtml(html);
}

void TfraOutput::showModel(QAbstractItemModel *model)
{
    // Cutting all of the old model's connections to the pane stops its fit handlers from resizing
    // columns for a model no longer shown.
    if (QAbstractItemModel *old = ResDBGrid->model())
        disconnect(old, nullptr, this, nullptr);
    ResDBGrid->setModel(model);
    if (!model)
        return;
    // The columns fit their names and first rows when they are first shown: when the
    // grid is given a model, and again when a new result's first rows come in.
    m_fitColumnsPending = true;
    // After a fit the flag stays set only while the model has no rows, so the first rowsInserted
    // fits again. Later inserts do not, until a modelReset sets the flag once more.
    const auto fitOnce = [this] {
        if (!m_fitColumnsPending || !ResDBGrid->model())
            return;
        fitGridColumns();
        m_fitColumnsPending = ResDBGrid->model()->rowCount() == 0;
    };
    connect(model, &QAbstractItemModel::modelReset, this, [this, fitOnce] {
        m_fitColumnsPending = true;
        fitOnce();
    });
    connect(model, &QAbstractItemModel::rowsInserted, this, fitOnce);
    fitOnce();
}

void TfraOutput::fitGridColumns()
{
    constexpr int kWidestFit = 400;
    QHeaderView *header = ResDBGrid->horizontalHeader();
    // The content fit samples 200 rows, not only the visible ones.
    header->setResizeContentsPrecision(200);
    for (int c = 0; c < header->count(); ++c) {
        ResDBGrid->resizeColumnToContents(c);
        // A column is as wide as the wider of its contents and its header, capped at 400 or the
        // header, whichever is wider. Contents 700 with a 120 px header give 400; a 500 px header
        // with 450 px contents gives 500.
        const int width = std::max(header->sectionSize(c), header->sectionSizeHint(c));
        header->resizeSection(c, std::min(width, std::max(kWidestFit, header->sectionSizeHint(c))));
    }
}

int TfraOutput::activePage() const
{
    return pagOutput->currentIndex();
}

void TfraOutput::setActivePage(int page)
{
    if (page < 0 || page >= pagOutput->count())
        return;
    pagOutput->setCurrentIndex(page);
}

void ShowOutputPage(IOutputPane *pane, int page)
{
    // Only the four page constants pass, and a null pane is ignored.
    if (pane && page >= IOutputPane::tabText && page <= IOutputPane::tabData)
        pane->setActivePage(page);
}

void TfraOutput::SetOutputHighlighter(int position)
{
    ApplyHighlighter(m_synEdit, position, SourceEditorFont());
}

void TfraOutput::saveText(const QString &path, bool overwrite) const
{
    // The editor's own bytes, without a copy of the text.
    const auto size = qint64(m_synEdit->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    const auto *bytes = reinterpret_cast<const char *>(
        m_synEdit->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    if (overwrite)
        overwriteFile(path, bytes, size);
    else
        writeFile(path, bytes, size);
}

void TfraOutput::pagOutputChange(int index)
{
    const QString path = outputPath();
    try {
        // A failed save stops the page change's work, so the XML tree is not reloaded from a stale
        // or partial file.
        saveText(path, true);
    } catch (const std::exception &e) {
        m_boxes.ShowError(QString::fromStdString(e.what()));
        return;
    }
    // Only the XML page reads the file back; the other pages just keep it up to date.
    if (index != IOutputPane::tabXml)
        return;
    try {
        fraOutputTree->load(path);
    } catch (const std::exception &) {
        // The tree keeps what the failed load left in it.
    }
}

void TfraOutput::TBItemClearClick()
{
    m_synEdit->clear();
    Web->navigate(QStringLiteral("about:blank"));
}

void TfraOutput::bSaveToFileClick()
{
    QString file = m_chooseSaveFile(this, QStringLiteral("Files (*.xml,*.html,*.txt)"),
                                    AppPath(), QStringLiteral("text"));
    if (file.isEmpty())
        return;
    // A chooser may return a bare name, so ".text" is added whenever the chosen name has no
    // extension.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".text");
    try {
        saveText(file, false);
    } catch (const std::exception &e) {
        m_boxes.ShowError(QString::fromStdString(e.what()));
    }
}

void TfraOutput::TBItemExportDataClick()
{
    setActivePage(IOutputPane::tabData);
    QAbstractItemModel *data = ResDBGrid->model();
    if (!data) {
        ResDBGrid->setModel(nullptr);
        m_boxes.ShowInformation(QStringLiteral("The grid not have data"));
        return;
    }
    // Only one export runs at a time; clicking again while one is going does nothing.
    if (m_export)
        return;
    const QString file = m_chooseExportFile(
        this,
        QStringLiteral("CSV files (*.csv);;Excel files (*.xlsx);;RTF files (*.rtf);;"
                       "HTML files (*.html *.htm)"),
        AppPath(), QStringLiteral("csv"));
    if (file.isEmpty())
        return;
    // ExportFormatOf picks the format from the chosen file's extension.
    m_export = new TDataExportRun(*data, ExportFormatOf(file), file, window(), this);
    connect(m_export, &TDataExportRun::finished, this, [this](bool, const QString &error) {
        // The run object sent this signal, so it is deleted later, not now. Clearing m_export
        // makes isExporting false and allows the next export.
        m_export->deleteLater();
        m_export = nullptr;
        if (!error.isEmpty())
            m_boxes.ShowError(error);
        emit exportFinished();
    });
    m_export->start();
}

void TfraOutput::ShowFileInBrowser(const QString &path)
{
    // A path that does not exist shows a blank page instead.
    Web->navigate(QFileInfo::exists(path) ? path : QStringLiteral("about:blank"));
}

void TfraOutput::WebDownloadComplete()
{
    // Each finished load scrolls to the bottom, where the latest output is.
    Web->scrollToBottom();
}

bool TfraOutput::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ResDBGrid) {
        // Copy in the grid takes the cells' whole values (the grid shows only the start of
        // a long one) and copies a NULL as nothing, not as the "NULL" it shows.
        if ((event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
            && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
            if (event->type() == QEvent::KeyPress)
                copyGridSelection();
            event->accept();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    // The remaining watched objects are the tool strip and its toolbar.
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter)
        emit toolBarMouseMoved();
    return QWidget::eventFilter(watched, event);
}

void TfraOutput::copyGridSelection()
{
    const QAbstractItemModel *model = ResDBGrid->model();
    if (!model)
        return;
    QModelIndexList cells = ResDBGrid->selectionModel() ? ResDBGrid->selectionModel()->selectedIndexes()
                                                         : QModelIndexList();
    // With nothing selected, the current cell alone is copied.
    if (cells.isEmpty() && ResDBGrid->currentIndex().isValid())
        cells << ResDBGrid->currentIndex();
    if (cells.isEmpty())
        return;
    // selectedIndexes comes in no guaranteed order, so cells are sorted by row, then column,
    // before they are joined.
    std::sort(cells.begin(), cells.end(), [](const QModelIndex &a, const QModelIndex &b) {
        return a.row() != b.row() ? a.row() < b.row() : a.column() < b.column();
    });
    // Rows on lines, cells of a row apart by tabs, as spreadsheets paste them.
    QString text;
    int row = cells.first().row();
    bool first = true;
    for (const QModelIndex &cell : std::as_const(cells)) {
        if (!first)
            text += cell.row() != row ? u'\n' : u'\t';
        row = cell.row();
        first = false;
        // EditRole gives the value behind the shown text, the whole value and not the shortened or
        // "NULL" display.
        text += model->data(cell, Qt::EditRole).toString();
    }
    QApplication::clipboard()->setText(text);
}
