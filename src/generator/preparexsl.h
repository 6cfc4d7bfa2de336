#pragma once
// Prepares a template's style sheet before it runs: the scripts its control file names
// compute values, and the placeholders ("[QS:NAME]", ...) are replaced by them.
#include "scripting/scriptrunner.h"

#include <QString>

#include <memory>

class TpsCompiler;
class TXSLTransform;
class tStringHash;

class TPrepareXSL {
public:
    TPrepareXSL();
    ~TPrepareXSL();
    TPrepareXSL(const TPrepareXSL &) = delete;
    TPrepareXSL &operator=(const TPrepareXSL &) = delete;

    // The placeholder map: case-sensitive, values one-line TStringList objects it owns.
    tStringHash &StringHash() { return *m_stringHash; }
    // Stores a one-line list of the text under the key, replacing (and freeing) an old one.
    void SetValue(const QString &key, const QString &text);
    // The trimmed text of the key's list; empty when absent or not a list.
    QString GetValue(const QString &key) const;

    // The script host (not owned); nullptr restores the private one.
    void setPsCompiler(TScriptRunner *runner) { m_runner = runner; }
    // The boxes of the private host, made when its first script runs: without them a script's
    // inputBox reads '' and its showMessage shows nothing.
    void setScriptBoxes(TScriptBoxes boxes) { m_boxes = std::move(boxes); }

    // The prepared style-sheet text of the template for the source XML. control, when
    // given, is the template's control file as the caller has just read it; otherwise it
    // is read here.
    QString Prepare(const QString &templatePath, const QString &sourceXml, TXSLTransform &xslt,
                    tStringHash *control = nullptr);
    // The script a script-producing sheet makes from the source XML.
    QString ScriptFromXSL(const QString &sheetPath, const QString &sourceXml, TXSLTransform &xslt);
    // The values the script set (the host's map, valid until its next run).
    tStringHash *RunScript(const QString &script);
    // Each key of the map that occurs in the text in its exact case is replaced, in any case,
    // by its trimmed value; keys with an empty value stay.
    static QString ReplaceKeys(const QString &text, tStringHash &map);
    // Copies the map's entries into StringHash as new one-line lists of the trimmed text.
    void MergeValues(tStringHash &map);
    // Frees StringHash and its values and makes a new empty one.
    void ResetStringHash();

private:
    std::unique_ptr<tStringHash> m_stringHash;
    TScriptBoxes m_boxes;
    std::unique_ptr<TpsCompiler> m_ownRunner;
    TScriptRunner *m_runner = nullptr; // nullptr: the private one
};

// The text of a map value: the lines of a TStringList, trimmed; empty for anything else.
QString ValueText(const class TObject *value);
