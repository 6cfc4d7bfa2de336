#pragma once
// The workspace's work before a run that needs no window: the editor text with the
// application folder expanded, the scenario document sent to the template generator, and
// where the debugger's input comes from.
#include <QString>

// The editor text with every "[QS:APP_PATH]", in any case, replaced by the application
// folder; `replaced` says whether it held one (the caret is then put back after the run).
// The rest of the text is kept as it is, blanks and line ends included.
struct TExpandedText {
    QString text;
    bool replaced = false;
};
TExpandedText ExpandEditorText(const QString &text);
// The remembered caret is put back only when both its column and line are above 0.
inline bool CaretToRestore(int column, int line) { return column > 0 && line > 0; }

// The scenario document as the generator reads it: the scenario text with FILE_TMP_XSL (the
// style sheet) and FILE_TMP_XML (the temporary input) added under its METADATA, both with
// the application folder folded; its kind (TEST_OPTIONS/SCENARIO, 0 without one) and the
// XML file of kind 3 (TEST_OPTIONS/XML_FILE.3, expanded).
struct TScenarioDocument {
    QString text; // empty when the scenario is blank or does not parse
    int kind = 0;
    QString xmlFile;
};
// `tempInput` is the workspace's temporary input: made on first use (a unique name in the
// temporary folder ending in ".txml", no file made) and kept by the caller for its life.
// A SCENARIO that is no integer raises std::runtime_error.
TScenarioDocument BuildScenarioDocument(const QString &scenarioText,
                                        const QString &styleSheetPath, QString &tempInput);
// A new temporary input path: a unique name in the temporary folder ending in ".txml".
QString NewTemporaryInputPath();

// Where the debugger's input comes from once the generator has run.
enum class TScenarioInput {
    XmlFile,      // kind 3: the scenario's XML file
    Generated,    // the temporary input the generator wrote (re-indented first)
    NotConnected, // a database scenario while offline: the warning, and no input
};
TScenarioInput ScenarioInputOf(int kind, bool connected);
