#pragma once
// The debugging engine: a worker thread that loads and instruments the style sheets
// of one run, reports their breakable positions, waits for the input and the start,
// and runs the transformation twice: the first pass produces the output with the
// place of every step marked, the second drives the controller step by step.
#include "debugger/autoresetevent.h"
#include "debugger/debuggerinterfaces.h"
#include "debugger/handover.h"
#include "debugger/instrumenter.h"
#include "debugger/scanpattern.h"

#include <QHash>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <deque>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include <libxml/tree.h>
#include <libxslt/xsltInternals.h>

// Every failure of a transformation, with the processor's message.
class TXSLSpecificException : public std::runtime_error {
public:
    explicit TXSLSpecificException(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// One loaded sheet: its document, the temporary file its instrumented copy goes to,
// its key, and the chain of sheets that led to it (for finding circular imports).
class TInterfaceHolder {
public:
    TInterfaceHolder(xmlDocPtr doc, QString tempPath, QString key, QStringList chain);
    ~TInterfaceHolder(); // frees the document and deletes the temporary file
    xmlDocPtr doc;
    QString tempPath;
    QString key;
    QStringList chain;
};

class TFunctionImpl;
struct TMarkerPlace;

class TDebugger : public QThread, public IXSLDebugger {
public:
    // Starts analysing at once. The controller's calls are handed to the thread
    // that creates the engine (the GUI thread).
    TDebugger(const QString &mainPath, IDbgController *controller);
    // Waits for the thread to end, then releases everything (Cleanup).
    ~TDebugger() override;

    // IXSLDebugger
    QString GetSourceText(const QString &key) override;
    int FindPosition(int id) override { return m_instrumenter.FindPosition(id); }
    bool SetChunkAvailable(bool available) override { return m_chunkAvailable = available; }
    TInternalScanner *Scanner() override { return m_scanner.get(); }
    IDbgController *GetController() override { return m_controller; }
    QString GetOutputChunk() override;
    bool IsRunning() override { return m_isRunning.load(std::memory_order_acquire); }
    void SetInputFile(const QString &path) override;
    bool WaitGo() override { return m_go.Wait(); }
    void SignalGo() override { m_go.Set(); }
    void Cleanup() override;

    // GetOutputChunk appended to out, without an intermediate copy.
    void AppendOutputChunk(QString &out)
    {
        if (m_chunkAvailable && m_scanner)
            m_scanner->AppendChunk(out);
    }

    // Hands a controller call to the GUI thread and waits until it has run there.
    // Returns false once the engine has been dropped: the call had no effect.
    template <class F>
    bool Hand(F &&call)
    {
        if (IsDropped())
            return false;
        // A call that can be copied byte by byte goes by value, to travel inside the
        // hand-over's request.
        if constexpr (std::is_trivially_copyable_v<std::remove_cvref_t<F>>) {
            return m_handOver.Invoke([this, call] {
                if (!IsDropped())
                    call(m_controller);
            }) && !IsDropped();
        } else {
            return m_handOver.Invoke([&] {
                if (!IsDropped())
                    call(m_controller);
            }) && !IsDropped();
        }
    }

    // Called on the GUI thread. From now on no controller call of this engine has any
    // effect, every wait is released, a running pass is abandoned, and the thread
    // ends without reporting anything. Never waits for the engine thread.
    void Drop();
    bool IsDropped() const { return m_dropped.load(std::memory_order_acquire); }
    // The input document of the run; it does not change while the passes run.
    xmlDocPtr InputDocument() const { return m_inputDoc; }

    const QString &MainPath() const { return m_mainPath; }

protected:
    void run() override;

private:
    struct TDropped {};
    void Execute();
    void Analyse();
    QString MakeTempFileName(const QString &prefix);
    xmlDocPtr LoadDocument(const QString &path, bool keepLines, bool input);
    QString QueueStyleSheet(const QString &href, xmlNodePtr element);
    QString NextQueuedSheet();
    QString SheetPathOf(const QString &name) const;
    // The text with every temporary copy's path replaced by its sheet's own path.
    QString WithSheetPaths(QString text) const;
    void FirstPass(xsltStylesheetPtr style);
    void SecondPass(xsltStylesheetPtr style);
    void TextOutputWithMarkers(xmlDocPtr res, const std::vector<TMarkerPlace> &places);
    xmlDocPtr RunPass(xsltStylesheetPtr style, TFunctionImpl &impl);
    void ReportFailure(int line, const QString &file, const QString &message);

    QString m_mainPath;
    QString m_inputPath;
    IDbgController *m_controller;
    THandOver m_handOver;
    TAutoResetEvent m_go;
    std::atomic<bool> m_dropped{false};
    std::atomic<bool> m_isRunning{false};
    bool m_chunkAvailable = false;
    bool m_markup = true;
    bool m_cleanedUp = false;

    TInstrumenter m_instrumenter;
    std::unique_ptr<TInternalScanner> m_scanner;
    mutable QMutex m_sourceMutex; // the GUI thread may read source texts during analysis
    QHash<QString, QString> m_sourceText;
    std::deque<std::unique_ptr<TInterfaceHolder>> m_sheetQueue;
    std::vector<std::unique_ptr<TInterfaceHolder>> m_processedSheets;
    TInterfaceHolder *m_current = nullptr;
    QString m_currentKey;
    xmlDocPtr m_inputDoc = nullptr;
    QByteArray m_markerToken;
};
