#pragma once
// The script host: compiles and runs one script text, gives it the system's
// routines (placeholder values, output, input and message boxes, database
// queries), collects what it prints in debugOut and hands back the map of values
// it set. The script editor and the XSL preparation each have their own.
#include "common/object.h"
#include "database/generatorerror.h"
#include "scripting/scriptrunner.h"
#include "scripting/pascal/engine.h"
#include "scripting/scriptgui.h"
#include "scripting/scriptimports.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TStringList;
class tStringHash;
class TDataseProvider;

// A compile or run ended by TpsCompiler::abort().
class EScriptStopped : public EGeneratorError {
public:
    EScriptStopped() : EGeneratorError(QStringLiteral("Stopped")) {}
};

class TpsCompiler : public TObject, public TScriptRunner {
public:
    TpsCompiler();
    ~TpsCompiler() override;
    TpsCompiler(const TpsCompiler &) = delete;
    TpsCompiler &operator=(const TpsCompiler &) = delete;

    std::string className() const override { return "TpsCompiler"; }

    const QString &Script() const { return m_script; }
    void setScript(const QString &script) { m_script = script; }
    TStringList *debugOut() const { return m_debugOut.get(); }
    // The values set by the last run; replaced (and the old one freed) by the next run.
    tStringHash *stringHashTable() const { return m_stringHashTable.get(); }
    TDataseProvider *dataSetProvider() const { return m_dataSetProvider; }
    void setDataSetProvider(TDataseProvider *provider) { m_dataSetProvider = provider; }

    // Compiles and runs Script, appending to debugOut; failures raise EGeneratorError
    // with "Error compiling script: " and the compiler's or the run's text.
    void CompileAndRun();

    // For the XSL preparation: runs the script, empties debugOut, returns the map.
    tStringHash *RunScript(const QString &script) override;

    // Stops the compile or the run going on (from another thread, or a timer while a
    // dialog is up), or the next one when it comes before it: CompileAndRun then raises
    // EScriptStopped. It holds until clearAbort(), which the owner calls before it starts
    // the next run.
    void abort()
    {
        m_aborted = true;
        m_engine.abort();
        m_gui.cancel();
    }
    void clearAbort() { m_aborted = false; }

    void setBoxes(TScriptBoxes boxes) { m_boxes = std::move(boxes); }

private:
    void registerDeclarations();
    void newStringHashTable();
    void freeMapValues();
    void LogCompileMessages();
    [[noreturn]] void RaiseCompileErrors();
    void writeln(const QString &s);
    void endRun();

    QString m_script;
    QString m_writeBuffer;
    std::unique_ptr<TStringList> m_debugOut;
    std::unique_ptr<tStringHash> m_stringHashTable;
    std::vector<TObject *> m_replacedValues;  // old values of setValue, freed with the map
    TDataseProvider *m_dataSetProvider = nullptr;
    TScriptBoxes m_boxes;
    TScriptApplication m_application;
    TScriptLibraryImport m_library;
    TScriptGui m_gui;
    std::vector<std::unique_ptr<TScriptLibrary>> m_libraries;
    pascal::Engine m_engine;
    std::atomic<bool> m_aborted{false};
};
