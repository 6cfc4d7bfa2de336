#include "debugger/controller.h"

#include "common/tempfile.h"
#include "debugger/dbgxml.h"
#include "debugger/debugger.h"
#include "debugger/debuggermessages.h"
#include "debugger/workspaceinterface.h"
#include "debugger/xpathimpl.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

#include <algorithm>
#include <deque>
#include <numeric>

static void initDebuggerResources()
{
    Q_INIT_RESOURCE(debugger);
}

namespace {

// Files named here are deleted when the program ends.
struct TTempFileList {
    QStringList files;
    ~TTempFileList()
    {
        for (const QString &f : files)
            QFile::remove(f);
    }
};

TTempFileList &tempFileList()
{
    static TTempFileList list;
    return list;
}

QString fileNamePart(const QString &path)
{
    return QFileInfo(path).fileName();
}

const QEvent::Type DeliverEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

// The controller's messages to the workspace, delivered in the order they were
// posted. During a run they come many to each turn of the event loop: one posted
// event then carries all that gathered since the last turn, instead of one posted
// event and one wake-up of the event loop each.
class TMessageOutbox : public QObject {
public:
    explicit TMessageOutbox(QObject *receiver) : m_receiver(receiver) {}
    ~TMessageOutbox() override
    {
        // What was not delivered yet still reaches the workspace, in order; the
        // notes of new output go, since the output goes with the controller.
        for (auto &m : m_queue)
            if (m_receiver && !m->output)
                QCoreApplication::postEvent(m_receiver, m.release());
    }
    void Post(TDebuggerMessage *message)
    {
        m_queue.emplace_back(message);
        if (!m_posted) {
            m_posted = true;
            QCoreApplication::postEvent(this, new QEvent(DeliverEvent));
        }
    }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != DeliverEvent)
            return QObject::event(e);
        m_posted = false;
        // A message's handler may post further messages (they join the queue), open
        // a nested event loop (which goes on with the queue in order) or end the
        // controller (which posts the rest).
        const QPointer<TMessageOutbox> alive(this);
        while (alive && !m_queue.empty()) {
            const std::unique_ptr<TDebuggerMessage> m = std::move(m_queue.front());
            m_queue.pop_front();
            if (m_receiver)
                QCoreApplication::sendEvent(m_receiver, m.get());
        }
        return true;
    }

private:
    const QPointer<QObject> m_receiver;
    std::deque<std::unique_ptr<TDebuggerMessage>> m_queue;
    bool m_posted = false;
};

QStringList &TempFiles()
{
    return tempFileList().files;
}

void ForgetTempFile(const QString &path)
{
    TempFiles().removeAll(path);
}

QString ReadHTMLResource(const QString &name)
{
    initDebuggerResources();
    QFile f(QStringLiteral(":/html/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.readAll());
}

TGUIController::TGUIController(IDbgWorkspace *workspace)
    : m_workspace(workspace),
      m_outbox(std::make_unique<TMessageOutbox>(workspace->MessageReceiver()))
{
    m_output = QStringLiteral("<HTML>");
    Post(WM_NEWOUTPUTARRIVE);
}

TGUIController::~TGUIController()
{
    DropEngine();
    m_dropped.clear(); // each waits for its thread, which a drop has released
}

TGUIControllerDataHolder *TGUIController::Document(const QString &path) const
{
    // The engine asks for the same key many times in a row.
    if (m_lastDocument && m_lastDocument->Path == path)
        return m_lastDocument;
    auto it = m_documents.find(path);
    m_lastDocument = it == m_documents.end() ? nullptr : it->second.get();
    return m_lastDocument;
}

bool TGUIController::AnyModified(const QString &except) const
{
    for (const auto &[path, d] : m_documents)
        if (d->Modified && path != except)
            return true;
    return false;
}

void TGUIController::Post(int number, qintptr lParam)
{
    auto *m = new TDebuggerMessage(number, lParam);
    if (number == WM_NEWOUTPUTARRIVE)
        m->output = &m_output;
    Post(m);
}

void TGUIController::Post(TDebuggerMessage *message)
{
    m_outbox->Post(message);
}

void TGUIController::DropEngine()
{
    // Finished engines from earlier stops can go now.
    std::erase_if(m_dropped, [](const std::unique_ptr<TDebugger> &e) { return e->isFinished(); });
    if (!m_engine)
        return;
    // Never waits here: a stop may come from a call the engine is waiting on.
    m_engine->Drop();
    m_dropped.push_back(std::move(m_engine));
    m_engineReady = false;
}

void TGUIController::NewEngine()
{
    DropEngine();
    m_engine = std::make_unique<TDebugger>(StyleSheetPath, this, &m_passFilter);
}

void TGUIController::SetRunMode(quint8 mode)
{
    RunMode = mode;
    PublishPassFilter();
}

void TGUIController::PublishPassFilter()
{
    auto table = std::make_shared<TPassTable>();
    table->running = RunMode == RunModeRun;
    if (table->running)
        for (const auto &[path, d] : m_documents) {
            if (!d->LineOfPosition)
                continue;
            QSet<int> &passing = table->positions[path];
            for (auto it = d->LineOfPosition->constBegin(); it != d->LineOfPosition->constEnd(); ++it)
                if (!(d->Breakpoints && d->Breakpoints->contains(it.value())))
                    passing.insert(it.key());
        }
    m_passFilter.Publish(std::move(table));
}

void TGUIController::OpenStyleSheet(const QString &path)
{
    if (!path.trimmed().isEmpty()) {
        StyleSheetPath = path;
        StyleSheetIsNew = false;
    } else {
        StyleSheetPath = CreateTempFile(QStringLiteral("dbg"));
        TempFiles().append(StyleSheetPath);
        StyleSheetIsNew = true;
        const QStringList lines = ReadHTMLResource(QStringLiteral("XSL_NEWXSL"))
                                      .split(QStringLiteral("\r\n"));
        QString text;
        for (const QString &l : lines)
            text += l + QStringLiteral("\r\n");
        QFile f(StyleSheetPath);
        if (f.open(QIODevice::WriteOnly))
            f.write(text.toLatin1());
    }
    m_workspace->SetCaption(fileNamePart(StyleSheetPath));
    NewEngine();
}

void TGUIController::SetXMLSource(const QString &path)
{
    if (!XMLSourcePath.isEmpty()) {
        auto it = m_documents.find(XMLSourcePath);
        if (it != m_documents.end()) {
            ReuseTab = it->second->TabIndex;
            if (CurrentDocument == it->second.get())
                CurrentDocument = nullptr;
            if (StopDocument == it->second.get())
                StopDocument = nullptr;
            m_lastDocument = nullptr;
            m_documents.erase(it);
        }
    }
    ShowDocument(path, false, -1);
    XMLSourcePath = path;
    if (CurrentDocument)
        CurrentDocument->Analysis = 1;
    if (m_engine) {
        State |= XMLSourceGiven | InputGiven;
        m_engine->SetInputFile(path);
    } else {
        State |= XMLSourceGiven;
    }
    ReuseTab = -1;
    UpdateActions();
}

void TGUIController::ShowDocument(const QString &pathGiven, bool fromEngine, int tabIndex)
{
    QString path = pathGiven;
    if (tabIndex != -1) {
        for (auto it = m_documents.rbegin(); it != m_documents.rend(); ++it)
            if (it->second->TabIndex == tabIndex) {
                path = it->second->Path;
                break;
            }
    }
    if (CurrentDocument) {
        if (CurrentDocument->Path == path)
            return;
        CurrentDocument->CaretLine = m_workspace->CaretLine();
        CurrentDocument->CaretColumn = m_workspace->CaretColumn();
        if (CurrentDocument->Modified)
            CurrentDocument->Text = m_workspace->EditorText();
    }
    TGUIControllerDataHolder *doc = Document(path);
    if (!doc) {
        auto rec = std::make_unique<TGUIControllerDataHolder>();
        doc = rec.get();
        if (ReuseTab == -1) {
            doc->TabIndex = m_workspace->AddTab(fileNamePart(path));
        } else {
            m_workspace->SetTabCaption(ReuseTab, fileNamePart(path));
            doc->TabIndex = ReuseTab;
        }
        if (StyleSheetIsNew && path == StyleSheetPath)
            doc->Modified = true;
        // A file the engine has not kept (yet) is read from disk.
        if (fromEngine && m_engine)
            doc->Text = m_engine->GetSourceText(path);
        if (doc->Text.isEmpty())
            doc->Text = ReadFileText(path);
        doc->Path = path;
        m_documents.emplace(path, std::move(rec));
    }
    CurrentDocument = doc;
    m_workspace->SetEditorText(doc->Text);
    m_workspace->FocusEditor();
    m_workspace->SetCaret(doc->CaretLine, doc->CaretColumn);
    m_workspace->SelectTab(doc->TabIndex);
    doc->Path = path;
    UpdateActions();
}

namespace {

// The line ends among the characters from..to-1 of t; every kind of line end counts.
int lineEnds(const QString &t, int from, int to)
{
    int n = 0;
    for (int i = from; i < qMin(to, int(t.size())); ++i) {
        const QChar c = t.at(i);
        if (c == QLatin1Char('\n'))
            ++n;
        else if (c == QLatin1Char('\r') && (i + 1 >= t.size() || t.at(i + 1) != QLatin1Char('\n')))
            ++n;
    }
    return n;
}

} // namespace

int TGUIController::PositionToLine(int position) const
{
    if (!CurrentDocument)
        return 0;
    // The position is taken as a 0-based index.
    return 1 + lineEnds(CurrentDocument->Text, 0, position);
}

quint8 TGUIController::LineState(int line, bool executionColumn)
{
    const TGUIControllerDataHolder *d = CurrentDocument;
    if (!d || d->Analysis == 2)
        return LineNothing;
    if (executionColumn) {
        if (line == d->ErrorLine)
            return LineError;
        if (RunMode == RunModeStopped && line == d->CurrentLine)
            return LineCurrentStop;
        return LineNothing;
    }
    if (d->Analysis == 1)
        return LineNothing;
    const bool isBreakpoint = d->Breakpoints && d->Breakpoints->contains(line);
    if ((State & StyleStale) || !d->BreakableLines)
        return isBreakpoint ? LineBreakpointStale : LineNothing;
    const bool breakable = d->BreakableLines->contains(line);
    if (isBreakpoint)
        return breakable ? LineBreakpoint : LineBreakpointNotBreakable;
    return breakable ? LineBreakable : LineNothing;
}

bool TGUIController::ToggleBreakpoint(int line)
{
    // Nothing is shown yet (the analysis is still running): nothing to toggle.
    if (!CurrentDocument || CurrentDocument->Analysis != 0)
        return false;
    if (!CurrentDocument->Breakpoints)
        CurrentDocument->Breakpoints.emplace();
    QList<int> &b = *CurrentDocument->Breakpoints;
    if (b.contains(line))
        b.removeAll(line);
    else
        b.append(line);
    PublishPassFilter();
    return true;
}

void TGUIController::LinesInserted(int firstLine, int count)
{
    if (!CurrentDocument || !CurrentDocument->Breakpoints)
        return;
    for (int &l : *CurrentDocument->Breakpoints)
        if (l >= firstLine)
            l += count;
    PublishPassFilter();
}

void TGUIController::LinesDeleted(int firstLine, int count)
{
    if (!CurrentDocument || !CurrentDocument->Breakpoints)
        return;
    QList<int> &b = *CurrentDocument->Breakpoints;
    b.removeIf([&](int l) { return l >= firstLine && l < firstLine + count; });
    for (int &l : b)
        if (l >= firstLine + count)
            l -= count;
    PublishPassFilter();
}

bool TGUIController::SaveText(const QString &path, const QString &text)
{
    // The text keeps the encoding it declares (and the file's byte-order mark); one
    // that cannot hold every character is refused before the file is touched, never
    // written with substitutes.
    QByteArray previous;
    if (QFile old(path); old.open(QIODevice::ReadOnly))
        previous = old.read(4);
    QString encodingError;
    const QByteArray bytes = dbgxml::EncodeXmlText(text, &encodingError, previous);
    bool ok = encodingError.isEmpty();
    if (ok) {
        QSaveFile f(path);
        ok = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
    }
    if (!ok) {
        QString message = QStringLiteral("Unable to save file - %1").arg(path);
        if (!encodingError.isEmpty())
            message += QStringLiteral(": ") + encodingError;
        auto *m = new TDebuggerMessage(WM_LOGADD);
        m->record = std::make_unique<TLogRecordHolder>(1, path, TLogRecordHolder::TextEntry,
                                                       message);
        Post(m);
    }
    return ok;
}

QString TGUIController::ReadFileText(const QString &path)
{
    bool ok = false;
    QString text = dbgxml::ReadXmlText(path, &ok);
    if (!ok)
        return QString();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')) && !text.endsWith(QLatin1Char('\r')))
        text += text.contains(QLatin1String("\r\n")) || !text.contains(QLatin1Char('\n'))
                    ? QStringLiteral("\r\n") : QStringLiteral("\n");
    return text;
}

void TGUIController::SaveAll()
{
    // Visit each document once: a renamed one changes its place in the map.
    std::vector<TGUIControllerDataHolder *> docs;
    for (auto &[path, d] : m_documents)
        docs.push_back(d.get());
    for (TGUIControllerDataHolder *d : docs) {
        if (!d->Modified)
            continue;
        if (m_workspace->SelectedTab() == d->TabIndex && CurrentDocument)
            CurrentDocument->Text = m_workspace->EditorText();
        QString newName;
        bool keepModified = false;
        if (StyleSheetIsNew) {
            if (d->Path == StyleSheetPath) {
                QString chosen;
                if (m_workspace->AskStyleSheetFileName(chosen))
                    newName = chosen;
                else
                    keepModified = true; // written to its temporary file, still new
            }
        }
        if (newName.isEmpty() || newName == StyleSheetPath) {
            // The document stays modified when it could not be written.
            const bool written = SaveText(d->Path, d->Text);
            if (written && !keepModified)
                d->Modified = false;
            continue;
        }
        if (!SaveText(newName, d->Text))
            continue;
        const QString oldPath = d->Path;
        StyleSheetIsNew = false;
        d->Modified = false;
        m_lastDocument = nullptr;
        auto node = m_documents.extract(oldPath);
        node.key() = newName;
        m_documents.insert(std::move(node));
        m_workspace->SetTabCaption(d->TabIndex, newName);
        ForgetTempFile(oldPath);
        StyleSheetPath = newName;
        d->Path = newName;
        m_workspace->SetCaption(newName);
    }
    PublishPassFilter();
}

bool TGUIController::EvaluateXPath(const QString &expression, TXmlNodeList &nodes)
{
    nodes = TXmlNodeList();
    if (XMLSourcePath.isEmpty())
        return false;
    // The expression is evaluated as written: "[text()]" keeps its meaning.
    const auto sheet = CompileXPathStyleSheet(expression);
    if (!sheet)
        return false;
    ShowDocument(XMLSourcePath, true, -1);
    if (!CurrentDocument)
        return false;
    // The input as the user sees it: edits not yet taken into the record count.
    if (CurrentDocument->Modified)
        CurrentDocument->Text = m_workspace->EditorText();
    std::optional<TXmlNodeList> selected =
        RunXPathStyleSheet(sheet, CurrentDocument->Text, XMLSourcePath);
    if (!selected)
        return false;
    nodes = std::move(*selected);
    return true;
}

void TGUIController::UpdateActions()
{
    // Run and Start Debugging wait for the analysis's report; Start Debugging then needs
    // an input, unless the workspace makes one when debugging starts.
    const bool reported = AnalysisReported();
    const bool run = reported
                     && (((State & (XMLSourceGiven | XMLStale)) && (State & (StyleAnalysed | StyleStale)))
                         || m_workspace->PreparesInput());
    m_workspace->SetActionEnabled(QStringLiteral("aTest"), reported);
    m_workspace->SetActionEnabled(QStringLiteral("aRun"), run);
    const bool active = IsActive();
    for (const char *a : {"aStop", "aStepIn", "aStepOver", "aStepOut"})
        m_workspace->SetActionEnabled(QLatin1String(a), active);
    m_workspace->SetActionEnabled(QStringLiteral("aToggle"),
                                  CurrentDocument && CurrentDocument->Analysis == 0);
    m_workspace->SetActionEnabled(QStringLiteral("aSave"), !active);
    m_workspace->RepaintGutter();
}

void TGUIController::Start()
{
    if (State & InputGiven) {
        State &= ~InputGiven;
        return;
    }
    if (m_engine) {
        // Only an engine that has its input and waits for the run can start; one
        // that is still analysing or waiting for its input is left alone.
        if (!m_engineReady || !(State & XMLSourceGiven))
            return;
        StopDepth = 0;
        State = XMLSourceGiven | StyleAnalysed | Executing;
        UpdateActions();
        if (auto *d = Document(XMLSourcePath))
            d->ErrorLine = 0;
        m_engineReady = false;
        m_engine->SignalGo();
        return;
    }
    SaveAll();
    const bool isNew = StyleSheetIsNew;
    OpenStyleSheet(StyleSheetPath);
    StyleSheetIsNew = isNew;
    m_engine->SetInputFile(XMLSourcePath);
}

void TGUIController::InputReady()
{
    m_engineReady = true;
    Start();
}

void TGUIController::Resume()
{
    // Go is given only to an engine held at a stop: while the pass runs, a new run
    // mode takes effect at the next entry by itself.
    // The run goes on from now: a second Resume before the engine has moved on
    // must not leave a Go behind for the next stop.
    if (m_engine && (State & Paused)) {
        State = (State & ~Paused) | Executing;
        m_engine->SignalGo();
    }
}

void TGUIController::Stop(bool endOfRun)
{
    if (StopDocument)
        StopDocument->CurrentLine = 0;
    DropEngine();
    if (endOfRun) {
        State = XMLSourceGiven | StyleAnalysed;
    } else {
        State &= ~(Executing | Paused);
        // Without a document shown (analysis not reported yet) there is nothing
        // to mark stale.
        if (CurrentDocument) {
            if (CurrentDocument->Analysis == 1)
                State |= XMLSourceGiven | XMLStale;
            else
                State |= StyleAnalysed | StyleStale;
            CurrentDocument->Modified = true;
            CurrentDocument->BreakableLines.reset();
            CurrentDocument->LineOfPosition.reset();
        }
        Post(WM_XSLCANCELED);
    }
    PublishPassFilter();
    Post(WM_STOPPED);
    UpdateActions();
}

void TGUIController::Enter(int position, int depth, const QString &key, const IDbgNodes &context)
{
    const bool modePasses = RunMode == RunModeRun
                            || (RunMode == RunModeStepOver && depth > StopDepth)
                            || (RunMode == RunModeStepOut && depth >= StopDepth);
    if (modePasses && CanPass(position, key)) {
        m_engine->SignalGo();
    } else {
        Post(WM_NEWOUTPUTARRIVE);
        auto *m = new TDebuggerMessage(WM_NEWCONTEXTARRIVE);
        m->context = std::make_unique<TXmlNodeList>(context.Snapshot());
        m->context->firstNodePath = context.FirstNodePath();
        Post(m);
        ShowDocument(key, true, -1);
        const int line = PositionToLine(position);
        RunMode = RunModeStopped;
        PublishPassFilter();
        StopDepth = depth;
        State = (State & ~Executing) | Paused;
        if (CurrentDocument)
            CurrentDocument->CurrentLine = line;
        m_workspace->ShowExecutionLine(line);
        m_workspace->RepaintGutter();
        UpdateActions();
    }
    StopDocument = CurrentDocument;
}

bool TGUIController::CanPass(int position, const QString &key) const
{
    const TGUIControllerDataHolder *d = Document(key);
    if (!d || !d->LineOfPosition)
        return false;
    auto it = d->LineOfPosition->constFind(position);
    if (it == d->LineOfPosition->constEnd())
        return false;
    return !(d->Breakpoints && d->Breakpoints->contains(it.value()));
}

void TGUIController::Leave(int, int, const QString &)
{
    m_engine->AppendOutputChunk(m_output);
    State = (State & ~Paused) | Executing;
}

void TGUIController::Finished()
{
    m_engine->AppendOutputChunk(m_output);
    Post(WM_NEWOUTPUTARRIVE);
    Post(WM_STOPSESSION);
}

void TGUIController::ReportError(const TDebuggerException &error)
{
    ShowDocument(error.fileName, false, -1);
    TGUIControllerDataHolder *d = CurrentDocument;
    if (error.fileName != XMLSourcePath) {
        State |= StyleAnalysed | StyleStale;
        if (d && d->Analysis == 2) {
            d->BreakableLines.emplace();
            d->LineOfPosition.emplace();
            if (!d->Breakpoints)
                d->Breakpoints.emplace();
            d->Analysis = 0;
        }
    } else {
        State |= XMLStale;
        if (d && d->Analysis == 2)
            d->Analysis = 1;
    }
    if (d)
        d->ErrorLine = error.line;
    PublishPassFilter();
    auto *m = new TDebuggerMessage(WM_LOGADD);
    m->record = std::make_unique<TLogRecordHolder>(error.line, error.fileName,
                                                   TLogRecordHolder::TextEntry, error.message);
    Post(m);
    Stop(false);
}

void TGUIController::ReportMessage(int position, const QString &key, const IDbgNodes &nodes)
{
    auto *m = new TDebuggerMessage(WM_LOGADD);
    m->record = std::make_unique<TLogRecordHolder>(
        position, key, TLogRecordHolder::MessageEntry,
        std::make_unique<TVariableHolder>(QString(), nodes.Snapshot()));
    Post(m);
}

void TGUIController::ReportValue(const QString &name, const IDbgNodes &nodes)
{
    auto *m = new TDebuggerMessage(WM_UPDATEVARIABLE);
    m->variable = std::make_unique<TVariableHolder>(name, nodes.Snapshot());
    Post(m);
}

void TGUIController::BreakablePositions(const QString &key, QList<int> positions)
{
    ShowDocument(key, true, -1);
    TGUIControllerDataHolder *d = CurrentDocument;
    if (d) {
        d->Analysis = 0;
        d->CurrentLine = 0;
        d->ErrorLine = 0;
        if (!d->Breakpoints)
            d->Breakpoints.emplace();
        d->LineOfPosition.emplace();
    }
    UpdateActions();
    if (d) {
        // The lines of all positions (as PositionToLine gives them) in one walk over
        // the text, taking the positions in ascending order.
        std::vector<qsizetype> order(size_t(positions.size()));
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](qsizetype a, qsizetype b) { return positions[a] < positions[b]; });
        int line = 1;
        int walked = 0;
        for (qsizetype k : order) {
            const int p = positions[k];
            if (p > walked) {
                line += lineEnds(d->Text, walked, p);
                walked = p;
            }
            d->LineOfPosition->insert(p, line);
            positions[k] = line;
        }
        d->BreakableLines = std::move(positions);
    }
    State = (State & ~StyleStale) | StyleAnalysed;
    PublishPassFilter();
    Post(WM_XSLREADY);
}

void TGUIController::SetOutputIsMarkup(bool markup)
{
    m_workspace->SetOutputHighlighter(markup);
    if (!markup) {
        m_output += QStringLiteral("<PRE>");
        Post(WM_SKIP, SkipPreLength);
    }
}

void TGUIController::TemplateEntered()
{
    Post(WM_NEWTEMPLATEARRIVE);
}
