/*
 * Wraps a log record in a WM_LOGADD event and posts it on Qt's event queue, which owns and deletes
 * the posted event.
 */
#include "messages.h"

#include "debugrecords.h"

#include <QCoreApplication>

TLogAddEvent::TLogAddEvent(std::unique_ptr<TLogRecordHolder> record)
    : QEvent(postedMessageType(WM_LOGADD)), m_record(std::move(record))
{
}

TLogAddEvent::~TLogAddEvent() = default;

std::unique_ptr<TLogRecordHolder> TLogAddEvent::takeRecord()
{
    // Leaves the event's pointer empty, so a second call returns nil and the event frees nothing.
    return std::move(m_record);
}

void postLogRecord(QObject *receiver, std::unique_ptr<TLogRecordHolder> record)
{
    if (!receiver)
        return;
    QCoreApplication::postEvent(receiver, new TLogAddEvent(std::move(record)));
}
