#pragma once
// Messages that a debugger controller posts to its workspace. Each is a QEvent
// whose type is QEvent::User plus the message number; it owns its payload, except
// the output stream of WM_NEWOUTPUTARRIVE, which stays the controller's.
#include "common/debugrecords.h"
#include "common/messages.h" // WM_LOGADD, shared with the main window

#include <QByteArray>
#include <QEvent>
#include <QString>

#include <memory>

inline constexpr int WM_USER = 1024;
inline constexpr int WM_STOPSESSION = WM_USER + 23;       // 1047
inline constexpr int WM_XSLREADY = WM_USER + 24;          // 1048
inline constexpr int WM_XSLCANCELED = WM_USER + 25;       // 1049
static_assert(WM_LOGADD == WM_USER + 32);
inline constexpr int WM_NEWTEMPLATEARRIVE = WM_USER + 33; // 1057
inline constexpr int WM_NEWOUTPUTARRIVE = WM_USER + 34;   // 1058
inline constexpr int WM_NEWCONTEXTARRIVE = WM_USER + 35;  // 1059
inline constexpr int WM_UPDATEVARIABLE = WM_USER + 36;    // 1060
inline constexpr int WM_STOPPED = WM_USER + 37;           // 1061
inline constexpr int WM_SKIP = WM_USER + 39;              // 1063

// The length of "<PRE>", the LParam of WM_SKIP.
inline constexpr int SkipPreLength = 5;

class TDebuggerMessage : public QEvent {
public:
    static QEvent::Type eventType(int number)
    {
        return static_cast<QEvent::Type>(QEvent::User + number);
    }
    static bool isDebuggerMessage(const QEvent *e)
    {
        const int n = int(e->type()) - int(QEvent::User);
        return n >= WM_STOPSESSION && n <= WM_SKIP;
    }

    explicit TDebuggerMessage(int number, qintptr lParam = 0)
        : QEvent(eventType(number)), number(number), lParam(lParam) {}

    const int number;
    const qintptr lParam;                       // WM_SKIP: 5; others 0
    std::unique_ptr<TLogRecordHolder> record;   // WM_LOGADD
    std::unique_ptr<TVariableHolder> variable;  // WM_UPDATEVARIABLE
    std::unique_ptr<TXmlNodeList> context;      // WM_NEWCONTEXTARRIVE
    const QString *output = nullptr;            // WM_NEWOUTPUTARRIVE; the controller's
};
