/*
 * Hosts one script at a time. The constructor registers the libraries, host variables and system
 * routines with the engine. Each CompileAndRun compiles m_script, runs it, and lets endRun close
 * what the run left behind. Every run starts with a fresh string map, deleting the previous map's
 * values along with those that setValue and the TStringHash import replaced. Write only buffers
 * text, and Writeln moves it to debugOut. An abort is checked after the compile and again after
 * the GUI reset, so an abort at either point ends in EScriptStopped rather than a generator error.
 */
#include "scripting/pscompiler.h"

#include "common/stringhash.h"
#include "common/stringlist.h"
#include "database/dataseprovider.h"
#include "scripting/scriptdataset.h"

#include <set>

using pascal::Call;
using pascal::Value;
using scripting::qstr;
using scripting::sstr;

TpsCompiler::TpsCompiler()
    : m_debugOut(std::make_unique<TStringList>()),
      m_stringHashTable(std::make_unique<tStringHash>(true, 10))
{
    registerDeclarations();
}

TpsCompiler::~TpsCompiler() { freeMapValues(); }

void TpsCompiler::registerDeclarations()
{
    pascal::Engine &e = m_engine;
    // The libraries in their order: classes, those registered (graphics, controls,
    // standard controls, forms), data sets.
    m_library.compileClasses(e);
    m_libraries = MakeScriptLibraries();
    for (auto &library : m_libraries)
        library->compileImport(e, m_gui, m_application);
    m_library.compileDataSets(e);
    // Without the forms library, the classes of Self and Application are bare.
    if (!e.registry().findClass("tform"))
        e.addClass("TForm", "TObject");
    if (!e.registry().findClass("tapplication"))
        e.addClass("TApplication", "TComponent");
    // Values the script replaces through the TStringHash class are queued here like those of
    // setValue, so freeMapValues deletes them together with the map.
    TPSImport_uKW_UTStringHash::compileImport(
        e, [this](TObject *old) { m_replacedValues.push_back(old); });

    // Self is the compiler itself unless a library reports a host form; when several do, the last
    // one in m_libraries wins.
    TObject *hostForm = this;
    for (auto &library : m_libraries)
        if (TObject *form = library->hostForm())
            hostForm = form;
    e.addVariable("Self", "TForm", hostForm);
    e.addVariable("Application", "TApplication", &m_application);
    e.addVariable("stringHash", "TStringHash", m_stringHashTable.get());

    e.addFunction("function getValue( key : string) : String;", [this](Call &c) {
        try {
            // The cast yields null for a value that is not a string list, which reads as an empty
            // string. Otherwise the list's text is trimmed at both ends, so setValue('k', ' a ')
            // then getValue('k') gives 'a'.
            auto *list = dynamic_cast<TStringList *>(m_stringHashTable->getValue(qstr(c.s(0))));
            return Value::ofStr(list ? sstr(list->text().trimmed()) : std::string());
        } catch (std::exception &) {
            return Value();
        }
    });
    e.addFunction("function setValue( key : string; value : String): boolean;", [this](Call &c) {
        QString key = qstr(c.s(0));
        TObject *old = m_stringHashTable->getValue(key);
        auto *list = new TScriptStringList;
        list->add(qstr(c.s(1)));
        bool isNew = m_stringHashTable->setValue(key, list);
        // The replaced value may still be held by the script: free it with the map.
        if (old && !isNew)
            m_replacedValues.push_back(old);
        return Value::ofInt(isNew);
    });
    e.addFunction("procedure Writeln(s: string);", [this](Call &c) {
        writeln(qstr(c.s(0)));
        return Value();
    });
    e.addFunction("procedure Write(s: string);", [this](Call &c) {
        // Write only appends to the buffer; its text reaches debugOut as a line of its own at the
        // next Writeln.
        m_writeBuffer += qstr(c.s(0));
        return Value();
    });
    e.addFunction("function inputBox(const ACaption, APrompt : String): string;", [this](Call &c) {
        const QString text = m_boxes.inputBox ? m_boxes.inputBox(qstr(c.s(0)), qstr(c.s(1)))
                                              : QString();
        return Value::ofStr(sstr(text));
    });
    e.addFunction("procedure showMessage(s: string);", [this](Call &c) {
        if (m_boxes.showMessage)
            m_boxes.showMessage(qstr(c.s(0)));
        return Value();
    });
    e.addFunction("function execQuery(const s: string):tdataset;", [this](Call &c) {
        if (!m_dataSetProvider) {
            writeln(QStringLiteral("Not connected to a database"));
            return Value();
        }
        std::unique_ptr<TDataSet> set;
        try {
            set = m_dataSetProvider->OpenQuery(qstr(c.s(0)));
        } catch (EGeneratorError &err) {
            pascal::raiseError("EDatabaseError", sstr(err.message()));
        }
        if (!set)
            return Value();
        // TScriptDataSet copies every remaining record, so the query's own data set can be freed
        // when set leaves scope here.
        TDataSet *ds = new TScriptDataSet(*set);
        c.engine().adopt(ds);  // the script frees the data set
        return Value::ofObj(ds);
    });
}

// The libraries close what the run left open (its forms first); then what the script
// made and did not free goes, field objects with it.
void TpsCompiler::endRun()
{
    for (auto &library : m_libraries)
        library->endRun();
    m_engine.freeOwnedObjects();
    m_library.endRun();
}

void TpsCompiler::writeln(const QString &s)
{
    // Pending Write text goes first as its own line: Write('a'); Writeln('b') adds 'a' then 'b'.
    // add receives the buffer even when it is empty.
    m_debugOut->add(m_writeBuffer);
    m_writeBuffer.clear();
    m_debugOut->add(s);
}

// Frees the map's values (each once) and the values setValue replaced.
void TpsCompiler::freeMapValues()
{
    // The std::set drops duplicates, so a value that was both replaced and is still in the map, or
    // is stored under two keys, is deleted once.
    std::set<TObject *> values(m_replacedValues.begin(), m_replacedValues.end());
    m_replacedValues.clear();
    for (auto i = m_stringHashTable->getIterator(); i->isValid(); i->next())
        if (TObject *v = i->getValue())
            values.insert(v);
    m_stringHashTable->clear();
    for (TObject *v : values)
        if (v != this && v != &m_application && v != m_stringHashTable.get())
            delete v;
}

void TpsCompiler::newStringHashTable()
{
    freeMapValues();
    m_stringHashTable = std::make_unique<tStringHash>(true, 10);
    // The script variable was bound to the old map, which the assignment above freed, so it must
    // be rebound to the new one.
    m_engine.setVariable("stringHash", m_stringHashTable.get());
}

void TpsCompiler::LogCompileMessages()
{
    for (const pascal::Message &m : m_engine.messages())
        m_debugOut->add(QStringLiteral("Warning: ") + qstr(m.toString()));
}

void TpsCompiler::RaiseCompileErrors()
{
    QString lines;
    for (const pascal::Message &m : m_engine.messages())
        lines += QStringLiteral("Compiler: ") + qstr(m.toString()) + QStringLiteral("\r\n");
    // A failed compile always ends in an error, even without a message.
    if (lines.isEmpty())
        lines = QStringLiteral("Compiler: the script could not be compiled\r\n");
    throw EGeneratorError(lines);
}

void TpsCompiler::CompileAndRun()
{
    try {
        m_writeBuffer.clear();
        newStringHashTable();
        m_debugOut->add(QStringLiteral("Compiling"));
        const bool compiled = m_engine.compile(sstr(m_script));
        // The compile starts by forgetting earlier aborts, one that came just before it too.
        if (m_aborted)
            throw EScriptStopped();
        if (!compiled)
            RaiseCompileErrors();
        LogCompileMessages();
        m_debugOut->add(QStringLiteral("Compiled succesfully"));
        // reset clears the GUI's cancel flag and leftover events. An abort() that came before it
        // would be lost there, which the m_aborted check just below catches.
        m_gui.reset();
        if (m_aborted)
            throw EScriptStopped();
        bool ok = m_engine.run();
        // endRun runs on failure too, before the error is raised, so forms and the script's
        // objects are freed either way.
        endRun();
        if (!ok) {
            const pascal::RunError &err = m_engine.runError();
            if (err.aborted)
                throw EScriptStopped();
            // For a run error with text 'Division by zero' in routine 2 at offset 40, the message
            // is 'Division by zero at 2.40'.
            throw EGeneratorError(qstr(err.toString()) + QStringLiteral(" at ") +
                                  QString::number(err.routine) + QLatin1Char('.') +
                                  QString::number(err.offset));
        }
        m_debugOut->add(QStringLiteral("Succesfully executed"));
    } catch (EScriptStopped &) {
        throw;
    } catch (EGeneratorError &e) {
        throw EGeneratorError(QStringLiteral("Error compiling script: ") + e.message());
    } catch (std::exception &e) {
        throw EGeneratorError(QStringLiteral("Error compiling script: ") +
                              QString::fromUtf8(e.what()));
    }
}

tStringHash *TpsCompiler::RunScript(const QString &script)
{
    m_script = script;
    try {
        CompileAndRun();
    } catch (...) {
        m_debugOut->clear();
        throw;
    }
    m_debugOut->clear();
    return m_stringHashTable.get();
}
