#pragma once
// The controller between a debugger workspace and its engine: per-document state,
// breakpoints, saving, run state and the stepping rule. It runs on the GUI thread
// only; the engine's calls are handed to it there.
#include "debugger/debuggerinterfaces.h"
#include "debugger/passfilter.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class IDbgWorkspace;
class TDebugger;
class TDebuggerMessage;
class TMessageOutbox;

// One document the workspace's editor shows.
class TGUIControllerDataHolder {
public:
    int CaretLine = 1;
    int CaretColumn = 1;
    int ErrorLine = 0;
    int CurrentLine = 0;
    int TabIndex = -1;
    bool Modified = false;
    std::optional<QHash<int, int>> LineOfPosition;
    std::optional<QList<int>> BreakableLines;
    std::optional<QList<int>> Breakpoints;
    quint8 Analysis = 2; // 2 not analysed, 1 not breakable (input), 0 breakable
    QString Path;
    QString Text;
};

// Run state flags.
enum TControllerFlag : quint8 {
    XMLSourceGiven = 1 << 0,
    StyleAnalysed = 1 << 1,
    StyleStale = 1 << 2,
    XMLStale = 1 << 3,
    Executing = 1 << 4,
    InputGiven = 1 << 5,
    Paused = 1 << 6,
};

class TGUIController : public IGUIController, public IDbgController {
public:
    explicit TGUIController(IDbgWorkspace *workspace);
    ~TGUIController() override;

    void OpenStyleSheet(const QString &path);
    void UpdateActions();
    // Whether the analysis has reported on the main style sheet (its document holds
    // the first tab): before that, a run would give the input the sheet's place.
    bool AnalysisReported() const { return Document(StyleSheetPath) != nullptr; }
    bool CanPass(int position, const QString &key) const;
    int PositionToLine(int position) const;
    // Writes text to path in the encoding it declares; a failure (a character that
    // encoding cannot hold included) posts an error entry, leaves the file as it was
    // and returns false.
    bool SaveText(const QString &path, const QString &text);
    static QString ReadFileText(const QString &path);

    // IGUIController
    quint8 LineState(int line, bool executionColumn) override;
    void SetXMLSource(const QString &path) override;
    void ShowDocument(const QString &path, bool fromEngine, int tabIndex) override;
    void LinesInserted(int firstLine, int count) override;
    void LinesDeleted(int firstLine, int count) override;
    void Stop(bool endOfRun) override;
    void SetRunMode(quint8 mode) override;
    void Start() override;
    void Resume() override;
    void SaveAll() override;
    bool EvaluateXPath(const QString &expression, TXmlNodeList &nodes) override;
    bool ToggleBreakpoint(int line) override;
    bool IsActive() override { return State & (Executing | Paused); }

    // IDbgController
    void ReportError(const TDebuggerException &error) override;
    void Enter(int position, int depth, const QString &key, const IDbgNodes &context) override;
    void Leave(int position, int depth, const QString &key) override;
    void ReportMessage(int position, const QString &key, const IDbgNodes &nodes) override;
    void ReportValue(const QString &name, const IDbgNodes &nodes) override;
    void BreakablePositions(const QString &key, QList<int> positions) override;
    void SetOutputIsMarkup(bool markup) override;
    void InputReady() override;
    void Finished() override;
    void TemplateEntered() override;

    // State, readable for the workspace and tests.
    TGUIControllerDataHolder *Document(const QString &path) const;
    TGUIControllerDataHolder *CurrentDocument = nullptr;
    TGUIControllerDataHolder *StopDocument = nullptr;
    quint8 State = 0;
    quint8 RunMode = RunModeStopped;
    int StopDepth = 0;
    int ReuseTab = -1;
    QString XMLSourcePath;
    QString StyleSheetPath;
    bool StyleSheetIsNew = true;
    const QString &Output() const { return m_output; }
    // The output stream itself: the workspace cuts it back to "<HTML>" before a run.
    QString &OutputStream() { return m_output; }
    // Whether a document other than the one at except has changes not yet written.
    bool AnyModified(const QString &except = QString()) const;
    TDebugger *Engine() const { return m_engine.get(); }

private:
    void Post(int number, qintptr lParam = 0);
    // Posts a message to the workspace, after those posted before it.
    void Post(TDebuggerMessage *message);
    void DropEngine();
    void NewEngine();
    // Tells the engine which positions a run passes without asking: called whenever
    // the run mode, a breakpoint or a document's positions change.
    void PublishPassFilter();

    IDbgWorkspace *m_workspace;
    TPassFilter m_passFilter; // outlives the engines that read it
    std::unique_ptr<TMessageOutbox> m_outbox;
    std::map<QString, std::unique_ptr<TGUIControllerDataHolder>> m_documents;
    std::unique_ptr<TDebugger> m_engine;
    bool m_engineReady = false; // the engine has loaded its input and waits for the run
    // Engines that were stopped and whose threads may still be ending.
    std::vector<std::unique_ptr<TDebugger>> m_dropped;
    QString m_output;
    mutable TGUIControllerDataHolder *m_lastDocument = nullptr;
};

// Temporary files of new style sheets, deleted at program end.
QStringList &TempFiles();
void ForgetTempFile(const QString &path);
// The text of a new style sheet (resource "XSL_NEWXSL").
QString ReadHTMLResource(const QString &name);
