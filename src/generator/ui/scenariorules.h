#pragma once
// The Scenario Properties dialog's rules, apart from its widgets: what the pages must hold,
// the output extension, when a resource row may be added, and the URL history file.
#include <QString>
#include <QStringList>

#include <optional>

// The dialog's pages, in tab order.
enum class TScenarioPage { Test = 0, Generation = 1, TemplateImport = 2 };

// What the page checks look at.
struct TScenarioPagesState {
    bool modeChosen = true;         // one of the two generation-mode radios is checked
    bool singleFile = false;        // "Only a file for each XML resource"
    bool defaultResource = true;    // the "Default database resource" check box
    QStringList resourcePaths;      // DB_RESOURCE rows' PATH, in entry order
    QStringList objectNames;        // and their OBJECT_NAME
    QStringList psxslPaths;         // PSXSL rows' PSXPATH
    QStringList psPaths;            // PS rows' PSPATH
};

struct TScenarioPageFault {
    TScenarioPage page;
    QString message;
};

// The first fault of the pages, checked in the order the dialog checks them on every page
// change and on OK; none when the pages are fine.
std::optional<TScenarioPageFault> CheckScenarioPages(const TScenarioPagesState &state);

// The output extension as stored: trimmed, with a "." put in front when it has none.
QString NormaliseExtension(const QString &extension);

enum class TAddRowRule {
    Add,            // append the row
    LogHoldsOne,    // information: the wizard log is the only resource
    GridDisabled,   // error: the default resource is selected
    MultipleHoldsOne // information: multiple-file mode takes one resource
};
TAddRowRule AddResourceRowRule(bool useXmlLog, bool gridEnabled, bool multipleFiles, int rows);

// The URL history: one URL per line (the Windows code page or UTF-8, any line ends). A
// file that is missing or can't be read gives none.
QStringList ReadUrlHistory(const QString &path);
// Writes the list, making the folder when it is missing. False when it can't be written.
bool WriteUrlHistory(const QString &path, const QStringList &urls);

// The caption of a resource's object type: lower case with a capital first letter
// ("TABLE" gives "Table").
QString ObjectTypeCaption(const QString &type);

// The messages of the dialog.
inline constexpr char kMsgBadResourceExt[] =
    "The XML resource selected not have extension .xdb or .xlog";
inline constexpr char kMsgNoObjectName[] = "Name is not set up in the database resource";
inline constexpr char kMsgChooseResource[] = "Please choose a database resource";
inline constexpr char kMsgBadPsxslExt[] =
    "The database resource selected not have extension .psxsl";
inline constexpr char kMsgBadPsExt[] = "The database resource selected not have extension .psc";
inline constexpr char kMsgUseLogOnlyOne[] =
    "Use XML log is checked, Only can insert a XML resource";
inline constexpr char kMsgDefaultSelected[] =
    "Default database resource selected, unChecked the check box for select other XML resources";
inline constexpr char kMsgMultipleOnlyOne[] =
    "Only can insert a database resource for the generation multiple";
inline constexpr char kMsgNotConfigured[] = "Database resource was not configured in the template";
inline constexpr char kMsgSelectResource[] = "Select a database resource (XML file)";
inline constexpr char kMsgFieldNull[] = "The field cant be null";
inline constexpr char kMsgNotConnected[] = "You aren't connected to any database";
inline constexpr char kMsgCantUseResource[] = "you can't use a database resource";
