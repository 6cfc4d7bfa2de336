#pragma once
// Instruments style sheets for debugging: inserts into a loaded sheet conditional
// elements ("probes") whose tests call the debugger's extension functions, numbers
// the sheet's XSLT elements and records the source position of every element the
// debugger can stop at.
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

#include <libxml/tree.h>

// The name every converted xsl:message variable begins with (39 characters).
inline constexpr char MessageVariablePrefix[] = "M-2716A272-5FFF-44ED-8515-47C7067BE633-";
// The top-level variable that makes the stop of a top-level variable with a select;
// its id follows.
inline constexpr char GlobalStopVariablePrefix[] = "I-2716A272-5FFF-44ED-8515-47C7067BE633-stop-";

enum class TCategory : int {
    None = 0, Import = 1, Instruction = 2, Block = 3, Skipped = 4, Template = 5,
    Variable = 6, Param = 7, Message = 8, Attribute = 9
};

// Category of an XSLT element's local name, compared without regard to case; -1
// when the name is not one of the 35 XSLT 1.0 element names.
int CategoryOf(const QString &localName);

// 1-based character positions of every start tag of the text, in document order:
// comments, CDATA sections, processing instructions and the document type
// declaration are skipped, so "<xsl:" inside them moves nothing.
QList<int> StartTagPositions(const QString &text);

// A top-level variable or parameter, as the templates report it.
struct TGlobalName {
    QString name;
    QByteArray utf8Name;
    QByteArray localName;    // UTF-8, without the prefix
    QByteArray namespaceUri; // of a prefixed name
};

class TInstrumenter {
public:
    // Loads an imported or included sheet and queues it for instrumenting; returns
    // the path that the instrumenting element's href is to name. href is as written;
    // the element is the import or include. May throw to abandon the analysis.
    using QueueFunction = std::function<QString(const QString &href, xmlNodePtr element)>;

    // Instruments one sheet in place. key is written into every probe; sourceText
    // is the text the sheet was parsed from; markup chooses the issue probe's form.
    void InstrumentStyleSheet(xmlDocPtr doc, const QString &key, const QString &sourceText,
                              bool markup, const QueueFunction &queue);

    int IdCounter() const { return m_idCounter; }
    int FindPosition(int id) const { return m_positions.value(id, 0); }
    // The key of the sheet that holds the element of id (empty for an unknown id).
    QString KeyOf(int id) const { return m_keys.value(id); }
    // Positions of the ids above snapshot, by ascending id.
    QList<int> PositionsAbove(int snapshot) const;
    QStringList GlobalNames() const;
    // The top-level variables and parameters of every sheet instrumented so far, in
    // the order they were first met. A template reports, at its start, as many of
    // them as its probe names, by descending name.
    const std::vector<TGlobalName> &Globals() const { return m_globals; }
    // Indexes into Globals() by ascending name.
    const std::vector<int> &GlobalsByName() const { return m_globalsByName; }
    // The probes of the sheet instrumented last that only report to the controller
    // (entries, values, template starts, messages): nodes of that sheet's document.
    const std::vector<xmlNodePtr> &ReportingProbes() const { return m_reportingProbes; }
    // Its probes that mark where a step's output ends.
    const std::vector<xmlNodePtr> &IssueProbes() const { return m_issueProbes; }

private:
    int m_idCounter = 0;
    int m_messageCounter = 0;
    QHash<int, int> m_positions;
    QHash<int, QString> m_keys;
    std::vector<TGlobalName> m_globals; // no duplicates
    QHash<QString, int> m_globalIndex;
    std::vector<int> m_globalsByName;
    std::vector<xmlNodePtr> m_reportingProbes;
    std::vector<xmlNodePtr> m_issueProbes;
};
