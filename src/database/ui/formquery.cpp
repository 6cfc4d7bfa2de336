/*
 * Implements the SQL-to-XML document window. The constructor builds the toolbar, editor frame,
 * schema tree and drop popup, and ties the editor text to the TDocument. F9 runs a statement
 * through m_runner into m_result for the shared grid. F8 either hands an XML resource to the
 * generator as a job, or first runs a statement into the grid and then wraps it as a one-row
 * DATAPACKET resource for the generator. startRun and endRun bracket each run by locking the
 * toolbar actions, editor and tree; runFinishedWith ends a run, chains the next step and emits
 * runFinished only when nothing is running or feeding.
 */
#include "database/ui/formquery.h"

#include "common/folders.h"
#include "database/connectionstate.h"
#include "database/dataseprovider.h"
#include "database/generatorport.h"
#include "database/ui/tablelists.h"
#include "database/objectlist.h"
#include "database/sqltext.h"
#include "database/ui/schematree.h"
#include "database/ui/settabledialog.h"
#include "shell/document.h"
#include "shell/documentmanager.h"
#include "shell/editortext.h"
#include "shell/guard.h"
#include "shell/highlighters.h"
#include "shell/keyrouter.h"
#include "shell/mainwindowintf.h"
#include "shell/modal.h"
#include "shell/outputpane.h"
#include "shell/storage.h"
#include "shell/waitprogress.h"
#include "shell/windowfactory.h"
#include "shell/windowkind.h"
#include "xml/document.h"
#include "xmleditor/ui/frameeditor.h"

#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QCursor>
#include <QDir>
#include <QDropEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

constexpr int kSqlHighlighter = 11;
constexpr char kNotConnected[] = "You aren't connected to any database";
constexpr char kNoResource[] = "you can't use a database resource";
// What the schema tree's drags carry, so the editor knows where a drop comes from.
constexpr char kSchemaNodeMime[] = "application/x-orlenta-schema-node";

// Counts parents up to the top level: a top-level node gives 0, its child 1 and a grandchild 2.
// The item must not be null.
int levelOf(const QTreeWidgetItem *item)
{
    int level = 0;
    for (; item->parent(); item = item->parent())
        ++level;
    return level;
}

// The F8 wrapper of a statement: a DATAPACKET whose one ROW holds it.
QString statementResource(const QString &statement)
{
    // For the statement "SELECT 1" the result is the xml declaration followed by a DATAPACKET
    // element holding one ROW whose text is SELECT 1.
    xmlx::Document document;
    document.appendChild(document.createProcessingInstruction(
        QStringLiteral("xml"), QStringLiteral("version='1.0' encoding='iso-8859-1'")));
    xmlx::Node packet = document.createElement(QStringLiteral("DATAPACKET"));
    document.appendChild(packet);
    xmlx::Node row = document.createElement(QStringLiteral("ROW"));
    row.appendChild(document.createTextNode(statement));
    packet.appendChild(row);
    return document.xml();
}

// The schema tree whose drags name their source.
class TDraggableSchemaTree : public TSchemaTree {
public:
    using TSchemaTree::TSchemaTree;

protected:
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override
    {
        // Only the first dragged item's text goes along. With no items the payload is empty but
        // the format is still set. The editor's drop handler reads the tree's current item, not
        // this payload, so the format alone marks where the drag came from.
        auto *data = new QMimeData;
        data->setData(QString::fromLatin1(kSchemaNodeMime),
                      items.isEmpty() ? QByteArray() : items.first()->text(0).toUtf8());
        return data;
    }
    // Declaring only this format makes it the one format the tree offers for its drags.
    QStringList mimeTypes() const override { return {QString::fromLatin1(kSchemaNodeMime)}; }
};

} // namespace

TformQuery::TformQuery(const TWindowServices &services, const TWindowRequest &request)
    : m_services(services)
    , m_host(*services.mainWindow)
    , m_document(new TDocument(*services.mainWindow, this))
{
    setObjectName(QStringLiteral("formQuery"));
    setWindowTitle(QStringLiteral("SQL to XML"));
    // StartDocument must run first, because the rest of the constructor reads the document's text,
    // path and modified state.
    StartDocument(*m_document, request);
    const TConnectionState &state = *services.connection;
    // m_lists is created before the editor frame and the tree, because the frame receives its
    // pointer and the tree a reference to it.
    m_lists =
        std::make_unique<TDatabaseTableLists>(state, services.generatorPort->queryFactory());

    TBToolbar = new QToolBar(this);
    TBToolbar->setObjectName(QStringLiteral("TBToolbar"));
    tobuNewScript = new QMenu(QStringLiteral("New"), this);
    tobuNewScript->setObjectName(QStringLiteral("tobuNewScript"));
    tobuNewScript->menuAction()->setToolTip(QStringLiteral("New"));
    tobuNewDbRes = tobuNewScript->addAction(QStringLiteral("Database resource"));
    tobuNewDbRes->setObjectName(QStringLiteral("tobuNewDbRes"));
    tobuNewDbRes->setToolTip(QStringLiteral("Database resource"));
    TBToolbar->addAction(tobuNewScript->menuAction());
    // InstantPopup makes a click on the New button open its menu at once. When no button is found
    // for the action, the step is skipped.
    if (auto *button = qobject_cast<QToolButton *>(
            TBToolbar->widgetForAction(tobuNewScript->menuAction())))
        button->setPopupMode(QToolButton::InstantPopup);
    // Each toolbar action is owned by the window and shows the same hint as its tooltip and its
    // status tip.
    const auto tool = [this](const char *name, const QString &caption, const QString &hint) {
        auto *action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(hint);
        action->setStatusTip(hint);
        TBToolbar->addAction(action);
        return action;
    };
    tobuExecQuery = tool("tobuExecQuery", QStringLiteral("Execute SQL Query"),
                         QStringLiteral("Execute Query (F9)"));
    tobuExecQuery->setShortcut(Qt::Key_F9);
    tobuExecQueryXML = tool("tobuExecQueryXML", QStringLiteral("Execute Query to XML"),
                            QStringLiteral("Execute Query to XML (F8)"));
    tobuExecQueryXML->setShortcut(Qt::Key_F8);
    tobuSettings = tool("tobuSettings", QStringLiteral("Set table"), QStringLiteral("Set table"));
    // F9 and F8 are the window's own: they take their keys before the main window's.
    AddKeyedAction(this, tobuExecQuery);
    AddKeyedAction(this, tobuExecQueryXML);
    // Each handler shows what it raises in the error box.
    const auto bind = [this](QAction *action, void (TformQuery::*handler)()) {
        connect(action, &QAction::triggered, this,
                [this, handler] { guarded(*m_services.boxes, [&] { (this->*handler)(); }); });
    };
    bind(tobuNewDbRes, &TformQuery::tobuNewDbResClick);
    bind(tobuExecQuery, &TformQuery::tobuExecQueryClick);
    bind(tobuExecQueryXML, &TformQuery::tobuExecQueryXMLClick);
    bind(tobuSettings, &TformQuery::tobuSettingsClick);

    fraEditor = new TfraEditor(services, this);
    fraEditor->setTypeEditor(2);
    fraEditor->setKeyTypes({QStringLiteral("1")});
    fraEditor->setTableProvider(m_lists.get());
    QsciScintilla &editor = *fraEditor->SynMemo;
    editor.setReadOnly(false);
    // Drops and mouse clicks on the editor are caught in eventFilter. The filter watches the
    // viewport, which is the widget that receives these events in a Qt scroll area.
    editor.viewport()->setAcceptDrops(true);
    editor.viewport()->installEventFilter(this);

    auto *paneRes = new QWidget(this);
    paneRes->setObjectName(QStringLiteral("paneRes"));
    cxPaCoOptions = new QTabWidget(paneRes);
    cxPaCoOptions->setObjectName(QStringLiteral("cxPaCoOptions"));
    treeView = new TDraggableSchemaTree(*m_lists, state, cxPaCoOptions);
    cxPaCoOptions->addTab(treeView, QStringLiteral("DB schema"));
    cxPaCoOptions->widget(0)->setObjectName(QStringLiteral("cxTabShSchema"));
    auto *paneLayout = new QVBoxLayout(paneRes);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->addWidget(cxPaCoOptions);

    dfsSplitter1 = new QSplitter(Qt::Horizontal, this);
    dfsSplitter1->setObjectName(QStringLiteral("dfsSplitter1"));
    dfsSplitter1->addWidget(fraEditor);
    dfsSplitter1->addWidget(paneRes);
    // The editor takes all extra width. The schema pane starts at a quarter of the split (600 to
    // 200) and keeps its size when the window grows.
    dfsSplitter1->setStretchFactor(0, 1);
    dfsSplitter1->setStretchFactor(1, 0);
    dfsSplitter1->setSizes({600, 200});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(TBToolbar);
    layout->addWidget(dfsSplitter1, 1);

    popMeDb = new QMenu(this);
    popMeDb->setObjectName(QStringLiteral("popMeDb"));
    tbField = popMeDb->addAction(QStringLiteral("Field"));
    tbField->setObjectName(QStringLiteral("tbField"));
    tbSelect = popMeDb->addAction(QStringLiteral("Select..."));
    tbSelect->setObjectName(QStringLiteral("tbSelect"));
    tbSelectSQLXML = popMeDb->addAction(QStringLiteral("SELECT (SQL/XML)..."));
    tbSelectSQLXML->setObjectName(QStringLiteral("tbSelectSQLXML"));
    bind(tbField, &TformQuery::tbFieldClick);
    bind(tbSelect, &TformQuery::tbSelectClick);
    bind(tbSelectSQLXML, &TformQuery::tbSelectSQLXMLClick);

    // The wait window copies the editor frame's wait settings, so both show the same caption, text
    // and size.
    WaitProgress = new TWaitProgress(this);
    WaitProgress->Caption = fraEditor->WaitProgress.Caption;
    WaitProgress->WindowText = fraEditor->WaitProgress.Text;
    WaitProgress->Width = fraEditor->WaitProgress.Width;
    WaitProgress->Height = fraEditor->WaitProgress.Height;

    // A file shows the connection's table-list statement in place of its placeholder; a
    // new document starts from its text as given.
    QString text = m_document->text();
    // Only a file gets the XML highlighter and the placeholder replacement here; an untitled
    // document keeps the default highlighter.
    if (!m_document->isUntitled()) {
        setHighlighter(kXMLHighlighter);
        text = SqlText::ReplaceSchemaQuery(text, state.sql);
    }
    editor.setEolMode(EditorEolMode(m_document->lineEnd()));
    SetEditorText(editor, text);
    // The editor's modified flag follows the document's. For example, a new resource from the
    // XMLDBRes command arrives already modified.
    editor.setModified(m_document->isModified());
    setWindowTitle(m_document->displayName());
    LoadSchemaTree();

    // The document reads its text from the editor through this source, and Save As goes through
    // this window so the start folder can be chosen.
    m_document->setTextSource([this] { return EditorText(*fraEditor->SynMemo); });
    m_document->setSaveAsAction([this] { return SaveDocumentAs(); });
    // This is connected only after the initial text is in, so loading a document does not mark it
    // modified.
    connect(&editor, &QsciScintilla::textChanged, m_document,
            [this] { m_document->setModified(true); });
    // After a save or rename the title shows the new name and the editor's flag is cleared;
    // changes in the other direction go through textChanged.
    connect(m_document, &TDocument::changed, this, [this] {
        setWindowTitle(m_document->displayName());
        if (!m_document->isModified())
            fraEditor->SynMemo->setModified(false);
    });

    // The result model is tied to the runner before any run can start, and every outcome of the
    // runner reaches runFinishedWith.
    m_result.follow(m_runner);
    connect(&m_runner, &TQueryRunner::finished, this, &TformQuery::runFinishedWith);

    // The window opens maximised once the document manager has framed it.
    QTimer::singleShot(0, this, [this] {
        if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
            frame->showMaximized();
    });
}

TformQuery::~TformQuery()
{
    // Cancel comes before endRun. Once endRun has reset m_run to None, a finished signal that
    // still arrives is ignored by runFinishedWith.
    m_runner.cancel();
    endRun();
}

QString TformQuery::PathFileName() const
{
    return m_document->path();
}

QTableView *TformQuery::GridDBTableView() const
{
    return m_services.output->resDBGrid();
}

bool TformQuery::connected() const
{
    return m_services.connection->isConnect;
}

bool TformQuery::warnIfOffline()
{
    if (connected())
        return false;
    // The warning joins the two texts with " and ". The caller then returns without running
    // anything.
    m_services.boxes->ShowWarning(QString::fromLatin1(kNotConnected) + QStringLiteral(" and ")
                                  + QString::fromLatin1(kNoResource));
    return true;
}

void TformQuery::setHighlighter(int position)
{
    ApplyHighlighter(fraEditor->SynMemo, position, SourceEditorFont());
}

// ---------------------------------------------------------------------------------------
// Schema tree, drops and the popup items

void TformQuery::LoadSchemaTree()
{
    treeView->LoadSchemaTree();
}

void TformQuery::msgConnectionChanged()
{
    fraEditor->viTaTemp().clear();
    LoadSchemaTree();
}

int TformQuery::selectedLevel() const
{
    const QTreeWidgetItem *item = treeView->currentItem();
    return item ? levelOf(item) : -1;
}

bool TformQuery::eventFilter(QObject *watched, QEvent *event)
{
    // Only the editor's viewport is handled here; every other watched object goes to the base
    // filter.
    if (watched != fraEditor->SynMemo->viewport())
        return QWidget::eventFilter(watched, event);
    QsciScintilla &editor = *fraEditor->SynMemo;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDropEvent *>(event);
        // Drags without the schema format are not consumed, so the editor's own handling of other
        // drags goes on.
        if (!drag->mimeData()->hasFormat(QString::fromLatin1(kSchemaNodeMime)))
            return false;
        // The caret follows the mouse over the text.
        const QPoint at = drag->position().toPoint();
        // The text position nearest the mouse becomes the caret, which is where a popup item will
        // later insert its text.
        const long position = long(editor.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINT,
                                                        at.x(), long(at.y())));
        editor.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, position);
        editor.SendScintilla(QsciScintillaBase::SCI_SCROLLCARET);
        editor.setFocus();
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (!drop->mimeData()->hasFormat(QString::fromLatin1(kSchemaNodeMime)))
            return false;
        drop->acceptProposedAction();
        // The popup depends on the tree's current item. Only a level 1 node (a table, as
        // tbSelectClick uses it) or a level 2 node (a field under its table) gets it, and the
        // Field item is captioned with that node's name. At other levels the drop is accepted and
        // nothing follows.
        const int level = selectedLevel();
        if (level == 1 || level == 2) {
            tbField->setText(treeView->currentItem()->text(0));
            popMeDb->popup(QCursor::pos());
        }
        return true;
    }
    case QEvent::MouseButtonPress:
        // Returning false lets the editor still take the click after the window has been
        // activated.
        activateWindow();
        return false;
    case QEvent::MouseButtonRelease:
        // This runs on release, after the editor has handled the click.
        editorClicked();
        return false;
    default:
        return false;
    }
}

void TformQuery::editorClicked()
{
    // The editor frame is told of the click, the main window updates its editor commands, and
    // status panel 0 shows the file path, which is empty while the document is untitled.
    fraEditor->SynMemoClick();
    m_host.ActEditorsExecute();
    TMesgStatusBar msg;
    msg.Panel = 0;
    msg.Text = PathFileName();
    m_host.msgStatusBarText(msg);
}

void TformQuery::insertAtCaret(const QString &text)
{
    QsciScintilla &editor = *fraEditor->SynMemo;
    int line = 0, index = 0;
    editor.getCursorPosition(&line, &index);
    QString current = editor.text(line);
    // Line ends are stripped so that the column clamp counts only the visible characters of the
    // line.
    while (current.endsWith(u'\n') || current.endsWith(u'\r'))
        current.chop(1);
    // Only the new text goes in: past the line's end it is appended, and an empty
    // document's one line takes it.
    const int column = int(qMin(qsizetype(index), current.size()));
    // For the line "SELECT " with the caret at index 7, inserting "id" puts it at column 7 and
    // moves the caret to column 9.
    editor.insertAt(text, line, column);
    editor.setCursorPosition(line, column + int(text.size()));
}

void TformQuery::tbFieldClick()
{
    const int level = selectedLevel();
    if (level == 1 || level == 2)
        insertAtCaret(treeView->currentItem()->text(0));
}

void TformQuery::tbSelectClick()
{
    const int level = selectedLevel();
    const QTreeWidgetItem *item = treeView->currentItem();
    // Level 1 inserts a select of the whole table, built from the connection and the factory.
    // Level 2 inserts a select of the field with its parent node as the table. Any other level
    // inserts nothing.
    if (level == 1)
        insertAtCaret(SqlText::BuildTableSelect(*m_services.connection,
                                                m_services.generatorPort->queryFactory(),
                                                item->text(0)));
    else if (level == 2)
        insertAtCaret(SqlText::FieldSelect(item->text(0), item->parent()->text(0)));
}

void TformQuery::tbSelectSQLXMLClick()
{
    const int level = selectedLevel();
    const QTreeWidgetItem *item = treeView->currentItem();
    // Same choice as tbSelectClick, with the statement passed through SqlText::InRow.
    if (level == 1)
        insertAtCaret(SqlText::InRow(SqlText::BuildTableSelect(
            *m_services.connection, m_services.generatorPort->queryFactory(), item->text(0))));
    else if (level == 2)
        insertAtCaret(SqlText::InRow(SqlText::FieldSelect(item->text(0), item->parent()->text(0))));
}

// ---------------------------------------------------------------------------------------
// Running

void TformQuery::prepareGrid()
{
    // The data page is shown and the old rows cleared before the grid is pointed at m_result. This
    // happens even when the statement is then refused.
    m_services.output->setActivePage(IOutputPane::tabData);
    m_result.clear();
    m_services.output->showModel(&m_result);
}

void TformQuery::startRun(RunKind kind)
{
    // A feed still filling the text page from an earlier F8 is stopped first, so isRunning no
    // longer counts it.
    m_feed.Cancel();
    m_run = kind;
    // The override cursor is pushed once here and popped once in endRun. The None check in endRun
    // keeps the pair balanced when endRun is called again.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    fraEditor->WaitProgress.Active = true;
    WaitProgress->SetActive(true);
    // The window takes no other command until the run ends.
    for (QAction *action : {tobuNewDbRes, tobuExecQuery, tobuExecQueryXML, tobuSettings})
        action->setEnabled(false);
    fraEditor->SynMemo->setReadOnly(true);
    treeView->setEnabled(false);
}

void TformQuery::endRun()
{
    if (m_run == RunKind::None)
        return;
    m_run = RunKind::None;
    // The pending statement is cleared here, which is why runFinishedWith copies it before calling
    // endRun.
    m_pendingStatement.clear();
    QApplication::restoreOverrideCursor();
    fraEditor->WaitProgress.Active = false;
    WaitProgress->SetActive(false);
    for (QAction *action : {tobuNewDbRes, tobuExecQuery, tobuExecQueryXML, tobuSettings})
        action->setEnabled(true);
    fraEditor->SynMemo->setReadOnly(false);
    treeView->setEnabled(true);
}

void TformQuery::tobuExecQueryClick()
{
    // A second F9 while a run goes is ignored, and so is F9 while offline, after a warning.
    if (m_runner.isRunning() || warnIfOffline())
        return;
    setHighlighter(kSqlHighlighter);
    const QString text = EditorText(*fraEditor->SynMemo);
    // Text that declares XML belongs to F8. The throw reaches the message boxes through the guard
    // set up in the constructor.
    if (SqlText::DeclaresXml(text))
        throw std::runtime_error(SqlText::kNotSqlQuery);
    prepareGrid();
    // Only reading statements are run. Others get a warning and leave an empty grid with nothing
    // running.
    if (!SqlText::IsReadingQuery(text)) {
        m_services.boxes->ShowWarning(QString::fromLatin1(SqlText::kOnlySelectOrShow));
        return;
    }
    startRun(RunKind::Grid);
    // The runner receives the settings of the window's session rather than the session itself.
    m_runner.runQuery(TSessionSettings::Of(m_services.generatorPort->queryFactory().session()),
                      text);
}

void TformQuery::tobuExecQueryXMLClick()
{
    if (m_runner.isRunning() || warnIfOffline())
        return;
    setHighlighter(kXMLHighlighter);
    QString text = EditorText(*fraEditor->SynMemo);
    // When NeedsTableOfJoin says so, the Set table dialog opens first, and its choice is the name
    // that runXml passes on.
    if (SqlText::NeedsTableOfJoin(text, m_tableOfJoin))
        tobuSettingsClick();
    xmlx::Document document;
    // Text that parses as XML goes straight to the generator.
    if (document.loadXML(text)) {
        runXml(text);
        return;
    }
    // Text that declares XML but does not parse raises an error with the parser's reason, line and
    // column. Text that neither parses nor declares XML is taken as a statement.
    if (SqlText::DeclaresXml(text)) {
        const xmlx::ParseError &error = document.parseError();
        throw std::runtime_error((QStringLiteral(" Loading XML - ") + error.reason
                                  + QStringLiteral(" Line ") + QString::number(error.line)
                                  + QStringLiteral(" Column ") + QString::number(error.linepos))
                                     .toStdString());
    }
    // Not XML: a statement, shown in the grid and then as the ROW of a resource.
    prepareGrid();
    if (!SqlText::IsReadingQuery(text)) {
        m_services.boxes->ShowWarning(QString::fromLatin1(SqlText::kOnlySelectOrShow));
        // A refused statement still empties the text page, so no earlier XML stays beside the
        // warning.
        showXml(QString());
        return;
    }
    // The statement is kept for runFinishedWith, which wraps it in a resource once the grid run is
    // done.
    m_pendingStatement = text;
    startRun(RunKind::SqlThenXml);
    m_runner.runQuery(TSessionSettings::Of(m_services.generatorPort->queryFactory().session()),
                      text);
}

void TformQuery::runXml(const QString &templateXml)
{
    // The name is copied now, so a later Set table does not change the job under way.
    const QString name = m_tableOfJoin;
    startRun(RunKind::Xml);
    // The generator gets its own document and working file on the worker's connection.
    IGeneratorPort &generator = *m_services.generatorPort;
    // The job captures only the port pointer and copies of the text and the name, never this.
    const IGeneratorPort *port = &generator;
    m_runner.runJob(TSessionSettings::Of(generator.queryFactory().session()),
                    [port, templateXml, name](TDataseProvider &provider, const std::atomic<bool> &) {
                        return port->XMLFromDatabase(provider, templateXml, name);
                    });
}

void TformQuery::showXml(const QString &text, const std::function<void()> &shown)
{
    IOutputPane *output = m_services.output;
    QsciScintilla *editor = output->synEdit();
    // Without an editor in the output pane, the text is set in one go, the page is shown at once,
    // and shown runs before the return.
    if (!editor) {
        output->setText(text);
        output->setActivePage(IOutputPane::tabText);
        output->SetOutputHighlighter(kXMLHighlighter);
        if (shown)
            shown();
        return;
    }
    // The highlighter goes on while the page is empty: put on afterwards, it would style
    // the whole text at once. A long text then goes in a piece at a time.
    output->setText(QString());
    output->SetOutputHighlighter(kXMLHighlighter);
    // The text page is shown only when the feed has finished. The callback holds its own copies of
    // output and shown, because it runs later.
    m_feed.Start(editor, text, [output, shown] {
        output->setActivePage(IOutputPane::tabText);
        if (shown)
            shown();
    });
}

void TformQuery::runFinishedWith(TQueryRunner::Outcome outcome, const QString &message)
{
    // m_run is read before endRun resets it, and this kind chooses the next step.
    const RunKind kind = m_run;
    if (kind == RunKind::None)
        return; // a run the window already ended (closing)
    const QString statement = m_pendingStatement;
    endRun();
    // Failed reports the message. A done SqlThenXml run chains into an Xml run on the wrapped
    // statement, which keeps isRunning true so runFinished is held back. A done Xml run shows the
    // message as XML. Any other outcome, such as a done Grid run, only ends the run.
    if (outcome == TQueryRunner::Outcome::Failed)
        m_services.boxes->ShowError(message);
    else if (outcome == TQueryRunner::Outcome::Done && kind == RunKind::SqlThenXml)
        runXml(statementResource(statement));
    else if (outcome == TQueryRunner::Outcome::Done && kind == RunKind::Xml) {
        // The run has finished once its XML is shown, which may take a few turns of the
        // event loop.
        showXml(message, [this] {
            // This may run several event-loop turns later; the check keeps runFinished back if
            // another run has started meanwhile.
            if (!isRunning())
                emit runFinished();
        });
        return;
    }
    if (!isRunning())
        emit runFinished();
}

// ---------------------------------------------------------------------------------------
// Set table, new resource, saving and closing

QString TformQuery::defaultResource() const
{
    // The path comes from the folder settings and the connected database's folder, which
    // ConnectDatabase sets to the protocol.
    const TFolderSettings &folders = *m_services.folders;
    return ObjectList::DefaultResourcePath(folders.path, folders.dirDBResources,
                                           m_services.connection->dirDatabase);
}

void TformQuery::tobuSettingsClick()
{
    // The dialog gets the trimmed editor text, the default resource path and the query factory.
    // After it closes, m_tableOfJoin takes SelectedTable whatever the way it was closed.
    TformOptionsXDB dialog(EditorText(*fraEditor->SynMemo).trimmed(), defaultResource(),
                           m_services.generatorPort->queryFactory(), this);
    execModal(dialog);
    m_tableOfJoin = dialog.SelectedTable;
}

void TformQuery::tobuNewDbResClick()
{
    setHighlighter(kXMLHighlighter);
    QsciScintilla &editor = *fraEditor->SynMemo;
    // One undo step covers both the select-all and the replacement, so a single undo brings back
    // the old text.
    editor.beginUndoAction();
    editor.selectAll();
    editor.replaceSelectedText(
        SqlText::ReplaceSchemaQuery(mxStorageText(siSqlToXml), m_services.connection->sql));
    editor.endUndoAction();
}

bool TformQuery::msgSaveAll()
{
    return m_document->save();
}

bool TformQuery::msgSaveAs()
{
    return SaveDocumentAs();
}

bool TformQuery::SaveDocumentAs()
{
    // A new resource is saved among the connected database's resources; the folder of
    // the database resources when that one does not exist yet.
    if (const TFolderSettings *folders = m_services.folders) {
        const QFileInfo resource(defaultResource());
        const QString resources = folders->path + u'/' + folders->dirDBResources;
        m_document->setStartFolder(resource.absoluteDir().exists() ? resource.absolutePath()
                                   : QFileInfo(resources).isDir() ? resources
                                                                  : folders->path);
    }
    return m_document->saveAs(QStringLiteral("XML Files (*.xdb)"), QStringLiteral("xdb"));
}

void TformQuery::closeEvent(QCloseEvent *event)
{
    // A close the document refuses leaves the run and the grid untouched.
    if (!m_document->queryClose()) {
        event->ignore();
        return;
    }
    // Cancelling and then ending the run makes any late finished signal a no-op before the window
    // goes away.
    m_runner.cancel();
    endRun();
    // The shared grid lets go of this window's result only while it shows it.
    if (QTableView *grid = GridDBTableView(); grid && grid->model() == &m_result)
        m_services.output->showModel(nullptr);
    event->accept();
}

void RegisterSqlToXmlEditor(const TWindowServices &services)
{
    // The window kind is registered under TDocumentKind::SqlToXmlEditor, the kind that the
    // database commands open.
    RegisterWindowKind<TformQuery>(services, TDocumentKind::SqlToXmlEditor);
}
