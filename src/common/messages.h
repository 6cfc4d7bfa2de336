#pragma once
// The messages between the main window and its document windows, and their records.
// A sent message is a direct call through one of the interfaces below: the sender's
// record lives only for the call. A posted message is a QEvent that owns its payload
// from the moment it is posted.
#include <QEvent>
#include <QString>
#include <memory>
#include <optional>

class QObject;
class TLogRecordHolder;

// Message numbers, kept as the names the windows know them by.
constexpr int WM_STATUSBARTEXT = 5121;
constexpr int WM_RUNSCENARIO = 5122;
constexpr int WM_BUILDSCENARIOXML = 5123;
constexpr int WM_SHOWINFO = 5124;
constexpr int WM_SAVEALL = 1062;
constexpr int WM_SAVEAS = 1633;
constexpr int WM_CONNECTIONCHANGED = 1064;
constexpr int WM_LOGADD = 1056;

// Status-bar text: panel 0 for the document name or load status, any other value panel 1.
struct TMesgStatusBar {
    int Panel = 0;
    QString Text;
};

// A request to run or prepare a style sheet's test scenario. Requester is the window
// that asked; parse errors are delivered to it (and to no other window). A run's output
// text is what the scenario-run service returns.
struct TMesgTransformXSL {
    QString ScenarioXML;
    QString XSLFileName;
    QObject *Requester = nullptr;
};

// Information for the user; the main window shows only Kind 4.
struct TMesgInfo {
    QString Text;
    int Kind = 0;
};
constexpr int MESG_INFO_SHOW = 4;

// Messages sent to the main window.
class IMainWindowMessages {
public:
    virtual ~IMainWindowMessages() = default;
    virtual void msgStatusBarText(const TMesgStatusBar &msg) = 0;
    virtual void msgShowInfo(const TMesgInfo &msg) = 0;
};

// Messages sent to a document window. The save calls report whether the document was
// written, so that a cancelled or failed save never lets its window close.
class IDocumentWindowMessages {
public:
    virtual ~IDocumentWindowMessages() = default;
    virtual bool msgSaveAll() = 0;
    virtual bool msgSaveAs() = 0;
    virtual void msgConnectionChanged() {}
    // The dispatch calls it once the window is shown: a window that loads its document
    // only then (the XML editor) loads it here.
    virtual void OpenDocument() {}
};

// The event type of a posted message: QEvent::User + the message number.
constexpr QEvent::Type postedMessageType(int message)
{
    return static_cast<QEvent::Type>(QEvent::User + message);
}

// WM_LOGADD: a log record for a window's error list. The event owns the record until
// the receiver takes it; a record nobody takes is freed with the event.
class TLogAddEvent : public QEvent {
public:
    explicit TLogAddEvent(std::unique_ptr<TLogRecordHolder> record);
    ~TLogAddEvent() override;
    TLogRecordHolder *record() const { return m_record.get(); }
    std::unique_ptr<TLogRecordHolder> takeRecord();

private:
    std::unique_ptr<TLogRecordHolder> m_record;
};

// Posts WM_LOGADD to the receiver; without a receiver the record is freed at once.
void postLogRecord(QObject *receiver, std::unique_ptr<TLogRecordHolder> record);

// The template generator's test-scenario runs behind 5122 and 5123. Both raise TXMLParseException when the scenario's source XML does not parse.
class IScenarioRunner {
public:
    virtual ~IScenarioRunner() = default;
    // Runs the scenario given by its document text and returns the output text.
    virtual QString RunTestScenario(const QString &scenarioXML) = 0;
    // Only builds the scenario's source XML.
    virtual void BuildScenarioXML(const QString &scenarioXML) = 0;
};
