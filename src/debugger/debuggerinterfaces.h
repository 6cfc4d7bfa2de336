#pragma once
// The three interfaces that join a debugger workspace, its controller and the
// engine. Lifetimes are explicit: the workspace registry frees controllers and a
// controller frees its engines.
#include "common/debugrecords.h"

#include <QList>
#include <QString>

class TAutoResetEvent;
class IDbgController;
class TInternalScanner;

// A node list lent by the engine for the length of one controller call. The nodes
// belong to the running transformation: take a snapshot to keep them.
class IDbgNodes {
public:
    virtual ~IDbgNodes() = default;
    virtual int Count() const = 0;
    // The nodes without their location (firstNodePath stays empty).
    virtual TXmlNodeList Snapshot() const = 0;
    // The location path of the first node (costs a walk over preceding siblings);
    // empty for the nodes of a report, which are taken before the call.
    virtual QString FirstNodePath() const = 0;
};

// The engine's error record: a plain value, never thrown.
class TDebuggerException {
public:
    // Line feeds and then carriage returns are removed from the message.
    TDebuggerException(int line, QString fileName, QString message);
    int line;
    QString fileName;
    QString message;
};

// Implemented by the engine; called by the extension functions on the engine thread.
class IXSLDebugger {
public:
    virtual ~IXSLDebugger() = default;
    virtual QString GetSourceText(const QString &key) = 0;
    virtual int FindPosition(int id) = 0;
    virtual bool SetChunkAvailable(bool available) = 0;
    virtual TInternalScanner *Scanner() = 0;     // advanced on the engine thread
    virtual IDbgController *GetController() = 0; // calls are handed to the GUI thread
    virtual QString GetOutputChunk() = 0;
    virtual bool IsRunning() = 0;
    virtual void SetInputFile(const QString &path) = 0;
    virtual bool WaitGo() = 0; // false when the engine has been dropped
    virtual void SignalGo() = 0;
    virtual void Cleanup() = 0;
};

// Implemented by the controller; called by the engine. Every call is carried out on
// the GUI thread while the engine waits.
class IDbgController {
public:
    virtual ~IDbgController() = default;
    virtual void ReportError(const TDebuggerException &error) = 0;
    virtual void Enter(int position, int depth, const QString &key, const IDbgNodes &context) = 0;
    virtual void Leave(int position, int depth, const QString &key) = 0;
    virtual void ReportMessage(int position, const QString &key, const IDbgNodes &nodes) = 0;
    virtual void ReportValue(const QString &name, const IDbgNodes &nodes) = 0;
    virtual void BreakablePositions(const QString &key, QList<int> positions) = 0;
    virtual void SetOutputIsMarkup(bool markup) = 0;
    virtual void InputReady() = 0;
    virtual void Finished() = 0;
    virtual void TemplateEntered() = 0;
};

// Implemented by the controller; called by the workspace on the GUI thread.
class IGUIController {
public:
    virtual ~IGUIController() = default;
    virtual quint8 LineState(int line, bool executionColumn) = 0;
    virtual void SetXMLSource(const QString &path) = 0;
    virtual void ShowDocument(const QString &path, bool fromEngine, int tabIndex) = 0;
    virtual void LinesInserted(int firstLine, int count) = 0;
    virtual void LinesDeleted(int firstLine, int count) = 0;
    virtual void Stop(bool endOfRun) = 0;
    virtual void SetRunMode(quint8 mode) = 0;
    virtual void Start() = 0;
    virtual void Resume() = 0;
    virtual void SaveAll() = 0;
    // Returns false (and no nodes) when the expression cannot be evaluated.
    virtual bool EvaluateXPath(const QString &expression, TXmlNodeList &nodes) = 0;
    virtual bool ToggleBreakpoint(int line) = 0;
    virtual bool IsActive() = 0;
};

// Line states painted in the workspace's gutter.
enum : quint8 {
    LineCurrentStop = 0,
    LineError = 1,
    LineBreakable = 2,
    LineBreakpoint = 3,
    LineBreakpointNotBreakable = 4,
    LineNothing = 5,
    LineBreakpointStale = 6,
};

// Run modes.
enum : quint8 { RunModeRun = 0, RunModeStepIn = 1, RunModeStepOver = 2, RunModeStepOut = 3,
                RunModeStopped = 4 };
