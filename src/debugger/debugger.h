#pragma once
// The debugging engine: a worker thread that loads and instruments the style sheets
// of one run, reports their breakable positions, waits for the input and the start,
// and runs the transformation twice: the first pass produces the output with the
// place of every step marked, the second drives the controller step by step.
#include "debugger/autoresetevent.h"
#include "debugger/debuggerinterfaces.h"
#include "debugger/handover.h"
#include "debugger/instrumenter.h"
#include "debugger/passfilter.h"
#include "debugger/scanpattern.h"

#include <QHash>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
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
// the one its first-pass copy goes to, its key, and the chain of sheets that led to
// it (for finding circular imports).
class TInterfaceHolder {
public:
    TInterfaceHolder(xmlDocPtr doc, QString tempPath, QString key, QStringList chain);
    ~TInterfaceHolder(); // frees the document and deletes the temporary files
    xmlDocPtr doc;
    QString tempPath;
    QString firstPassPath;
    QString key;
    QStringList chain;
};

class TFunctionImpl;
struct TMarkerPlace;
namespace xmlx {
class CompiledStyleSheet;
}

class TDebugger : public QThread, public IXSLDebugger {
public:
    // Starts analysing at once. The controller's calls are handed to the thread
    // that creates the engine (the GUI thread). The filter (when given) tells which
    // entries pass without asking the controller.
    TDebugger(const QString &mainPath, IDbgController *controller,
              const TPassFilter *passFilter = nullptr);
    // Waits for the thread to end, then releases everything (Cleanup).
    ~TDebugger() override;

    // IXSLDebugger
    QString GetSourceText(const QString &key) override;
    int FindPosition(int id) override
    {
        return id > 0 && size_t(id) < m_positionOfId.size() ? m_positionOfId[size_t(id)]
                                                             : m_instrumenter.FindPosition(id);
    }
    // The key of the sheet that holds the element of id, as an interned text.
    const QString &KeyOf(int id)
    {
        return id > 0 && size_t(id) < m_keyOfId.size() ? *m_keyOfId[size_t(id)]
                                                       : Intern(m_instrumenter.KeyOf(id).toStdString());
    }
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
        if (m_deliveredChunk) {
            if (m_deliveredChunk->available && m_scanner)
                out += m_scanner->Text(m_deliveredChunk->start, m_deliveredChunk->end);
        } else if (m_chunkAvailable && m_scanner) {
            m_scanner->AppendChunk(out);
        }
    }

    // Hands a controller call to the GUI thread and waits until it has run there,
    // after every call handed over before it. Returns false once the engine has been
    // dropped: the call had no effect.
    template <class F>
    bool Hand(F &&call)
    {
        if (IsDropped() || !FlushValues() || !FlushLeave())
            return false;
        m_handedSinceLeave = true;
        bool handed;
        // A call that can be copied byte by byte goes by value, to travel inside the
        // hand-over's slot.
        if constexpr (std::is_trivially_copyable_v<std::remove_cvref_t<F>>) {
            handed = m_handOver.Invoke([this, call] {
                if (!IsDropped())
                    call(m_controller);
            });
        } else {
            handed = m_handOver.Invoke([&] {
                if (!IsDropped())
                    call(m_controller);
            });
        }
        return handed && !IsDropped();
    }

    // A controller call whose answer the engine does not need (a report, a Leave
    // that follows no stop, the start of a template) travels with the next call
    // handed over and is carried out just before it, while the engine waits for
    // that one: the controller sees every call in the order the engine made them,
    // for a fraction of the hand-overs. The call must own all it uses: nothing of
    // the running transformation may be read by then. Returns false once dropped.
    template <class F>
    bool Defer(F &&call)
    {
        if (IsDropped() || !FlushLeave())
            return false;
        return m_handOver.Queue([this, call = std::forward<F>(call)]() mutable {
            if (!IsDropped())
                call(m_controller);
        });
    }

    // The controller's Leave, with the output chunk of this moment, and then after
    // (when given); it travels with the next call handed over (Defer). Leaves that
    // follow each other with nothing between them go as one, with their chunks
    // joined: the controller only appends the chunk. key is an interned text (Intern).
    bool Leave(int position, int depth, const QString &key,
               void (*after)(IDbgController *) = nullptr);
    // The controller's ReportValue and TemplateEntered, kept back until the next call
    // handed over: nothing shows them before that, and then only the last value of
    // each name counts, the ones reported before the last template start only for
    // the watches. Values superseded meanwhile never reach the window. Return false
    // once dropped.
    bool ReportValue(const QString &name, TXmlNodeList value);
    // A number (or a Boolean) reported: it is made text when handed over.
    bool ReportScalar(const QString &name, double value, bool boolean);
    bool TemplateEntered();
    // Whether the run passes the entry at position of key without a stop, as the
    // controller last told it; such an entry is not handed over.
    bool Passes(int position, const QString &key) { return m_passReader.Passes(position, key); }

    // Second pass, at an issue whose output is handed out: moves the scanner on, or
    // counts the step while there is no scanner yet.
    void AdvanceOutput()
    {
        if (m_scanner)
            m_scanner->Advance();
        else
            ++m_pendingAdvances;
    }
    // Second pass, before an entry is handed to the controller (which may stop
    // there and show the output so far). The first pass, which marks where each
    // step's output ends, runs only when it is first needed: a run that never stops
    // takes its output from the second pass. Returns false when the first pass
    // failed; the second is then to be abandoned.
    bool EnsureScanner();
    // On the GUI thread, right after the controller's Enter. A Go given there is
    // taken at once and travels back with the hand-over's answer, so the engine does
    // not fetch it from the event's cache line.
    void EnterAnswered()
    {
        if (m_go.TryTake())
            m_handOver.SetAnswer(GoTaken);
    }
    // After the hand-over of an Enter: waits for Go unless it came with the answer.
    bool WaitGoAfterEnter() { return m_handOver.Answer() == GoTaken || WaitGo(); }

    // The text, kept once for the engine's life: deferred calls refer to it.
    const QString &Intern(std::string_view utf8);

    // Called on the GUI thread. From now on no controller call of this engine has any
    // effect, every wait is released, a running pass is abandoned, and the thread
    // ends without reporting anything. Never waits for the engine thread.
    void Drop();
    bool IsDropped() const { return m_dropped.load(std::memory_order_acquire); }
    // The input document of the run; it does not change while the passes run.
    xmlDocPtr InputDocument() const { return m_inputDoc; }

    const QString &MainPath() const { return m_mainPath; }
    const TInstrumenter &Instrumenter() const { return m_instrumenter; }

protected:
    void run() override;

private:
    struct TDropped {};
    static constexpr int GoTaken = 1;
    // The part of the output a Leave hands out, taken when the call is made.
    struct TChunkRange {
        int start = 0;
        int end = 0;
        bool available = false;
    };
    void Execute();
    void Analyse();
    QString MakeTempFileName(const QString &prefix);
    xmlDocPtr LoadDocument(const QString &path, bool keepLines, bool input);
    QString QueueStyleSheet(const QString &href, xmlNodePtr element);
    QString NextQueuedSheet();
    QString SheetPathOf(const QString &name) const;
    // The text with every temporary copy's path replaced by its sheet's own path.
    QString WithSheetPaths(QString text) const;
    // The copy for the first pass: the reporting probes go, imports and includes
    // name the other sheets' first-pass copies.
    void WriteFirstPassCopy();
    // The compiled sheets (imported and included ones too) take the locations of the
    // sheets they were made from: relative URIs in document() resolve against those,
    // and document('') reads the sheet as written.
    void AtSheetLocations(xsltStylesheetPtr style);
    void FirstPass(xsltStylesheetPtr style, xmlDocPtr input);
    void SecondPass(xsltStylesheetPtr style);
    // The output with the markers taken out, and where they stood in it: from the
    // text nodes for the text method, else from a serialisation with markers put in.
    void TextOutputWithMarkers(xmlDocPtr res, const std::vector<TMarkerPlace> &places,
                               QString &output, QList<int> &offsets);
    void MarkedOutput(xmlDocPtr res, xsltStylesheetPtr style,
                      const std::vector<TMarkerPlace> &places, const QString &method,
                      const QString &encoding, QString &output, QList<int> &offsets);
    xmlDocPtr RunPass(xsltStylesheetPtr style, xmlDocPtr input, TFunctionImpl &impl);
    // Defers the Leave kept back, if any; false once dropped.
    bool FlushLeave();
    // Defers the value reports and the template start kept back; false once dropped.
    bool FlushValues();
    void ReportFailure(int line, const QString &file, const QString &message);

    QString m_mainPath;
    QString m_inputPath;
    IDbgController *m_controller;
    THandOver m_handOver;
    TAutoResetEvent m_go;
    std::atomic<bool> m_dropped{false};
    std::atomic<bool> m_isRunning{false};
    bool m_chunkAvailable = false;
    // Interned texts: fixed places, kept for the engine's life.
    struct TTextHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::unordered_map<std::string, std::unique_ptr<QString>, TTextHash, std::equal_to<>>
        m_interned;
    // Set on the GUI thread while a deferred Leave runs: the chunk it hands out. On a
    // line of its own, so that writing it does not take the engine's fields from
    // the engine's core.
    alignas(64) const TChunkRange *m_deliveredChunk = nullptr;
    alignas(64) bool m_markup = true;
    bool m_cleanedUp = false;
    // The Leave not deferred yet: later ones may still join it.
    struct TPendingLeave {
        bool kept = false;
        TChunkRange chunk;
        int position = 0;
        int depth = 0;
        const QString *key = nullptr;
    } m_pendingLeave;
    // A call was handed over (a stop, perhaps) since the last Leave: the next one goes
    // to the controller even without output.
    bool m_handedSinceLeave = true;
    struct TKeptValue {
        const QString *name;
        TXmlNodeList value;
        int scalar = 0; // XPATH_NUMBER or XPATH_BOOLEAN: the value is number, not text yet
        double number = 0;
    };
    TKeptValue &KeptValue(const QString &name);
    std::vector<TKeptValue> m_valuesBefore; // reported before the last template start
    std::vector<TKeptValue> m_valuesAfter;  // since then, in the order first reported
    bool m_templateEntered = false;
    TPassFilter::TReader m_passReader;

    TInstrumenter m_instrumenter;
    // By id, once every sheet is instrumented: the position and the interned key
    // that the probes' calls look up.
    std::vector<int> m_positionOfId;
    std::vector<const QString *> m_keyOfId;
    void TabulateIds();
    std::unique_ptr<TInternalScanner> m_scanner;
    mutable QMutex m_sourceMutex; // the GUI thread may read source texts during analysis
    QHash<QString, QString> m_sourceText;
    std::deque<std::unique_ptr<TInterfaceHolder>> m_sheetQueue;
    std::vector<std::unique_ptr<TInterfaceHolder>> m_processedSheets;
    QHash<QString, QString> m_firstPassPaths; // temporary path -> first-pass path
    TInterfaceHolder *m_current = nullptr;
    QString m_currentKey;
    xmlDocPtr m_inputDoc = nullptr;
    QByteArray m_markerToken;
    // The first pass's compiled copy, kept until the first pass has run.
    std::shared_ptr<xmlx::CompiledStyleSheet> m_firstPassSheet;
    int m_pendingAdvances = 0; // steps of the output counted before the scanner existed
    std::exception_ptr m_firstPassFailure;
};
