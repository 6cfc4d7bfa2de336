/*
 * Carries work from a script's worker thread to the GUI thread and blocks the worker until that
 * work ends or a cancel arrives. call queues the function on m_context's thread and waits on
 * m_done under m_mutex. cancel wakes every waiter and makes later calls refuse until reset re-arms
 * them. TGuiThreadProvider uses call to open a query on the GUI thread, copies its columns and
 * rows into a TMemoryDataSet there, and rethrows any error on the calling thread.
 */
#include "scripting/ui/guicalls.h"

#include <QMetaObject>
#include <exception>
#include <memory>

bool TGuiCalls::call(const std::function<void()> &fn)
{
    struct State {
        bool done = false;
    };
    // Each call has its own done flag. It is shared with the queued lambda, so it outlives this
    // frame when a cancel makes call return first.
    auto state = std::make_shared<State>();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_cancelled)
            return false;
    }
    QMetaObject::invokeMethod(
        m_context,
        [this, state, fn] {
            {
                // A cancel that came before the GUI thread reached the call skips fn, so a stopped
                // run opens no box or query.
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_cancelled)
                    return;
            }
            fn();
            std::lock_guard<std::mutex> lock(m_mutex);
            state->done = true;
            m_done.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(m_mutex);
    // Wakes on this call's completion or on a cancel. The return tells the caller whether fn ran
    // to its end.
    m_done.wait(lock, [&] { return state->done || m_cancelled; });
    return state->done;
}

void TGuiCalls::cancel()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelled = true;
    m_done.notify_all();
}

void TGuiCalls::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelled = false;
}

TDataseProvider::Dialect TGuiThreadProvider::dialect() const
{
    return m_provider ? m_provider->dialect() : Dialect::None;
}

std::unique_ptr<TDataSet> TGuiThreadProvider::OpenQuery(const QString &statement,
                                                        const QString &placeholder,
                                                        const QString &value) const
{
    if (!m_provider)
        return nullptr;
    std::unique_ptr<TDataSet> rows;
    std::exception_ptr error;
    // When the call is refused, rows stays null and error stays empty, so the caller gets nullptr.
    m_calls.call([&] {
        try {
            std::unique_ptr<TDataSet> set = m_provider->OpenQuery(statement, placeholder, value);
            if (!set)
                return;
            QStringList fields;
            QList<QMetaType> types;
            QList<int> sizes;
            for (int i = 0; i < set->FieldCount(); ++i) {
                fields << set->FieldName(i);
                types << set->FieldType(i);
                sizes << set->FieldSize(i);
            }
            QList<QVariantList> records;
            for (; !set->Eof(); set->Next()) {
                QVariantList record;
                for (int i = 0; i < set->FieldCount(); ++i)
                    record << set->Value(i);
                records << record;
            }
            rows = std::make_unique<TMemoryDataSet>(fields, records, types, sizes);
        } catch (...) {
            error = std::current_exception();
        }
    });
    if (error)
        std::rethrow_exception(error);
    return rows;
}
