/*
 * Keeps the Error list page's items and the log records behind them. AddRecord captions and
 * pictures each item by its record's kind, appends it, and stores the record in a map keyed by the
 * item's address; Record looks the record up there, and Empty clears the items and the map
 * together.
 */
#include "debugger/ui/errorlist.h"

#include "debugger/ui/breakpointlist.h"
#include "debugger/ui/commonworkspacedata.h"

TErrorList::TErrorList(QWidget *parent) : QListWidget(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    UsePictureListDrawing(*this);
}

TErrorList::~TErrorList() = default;

QListWidgetItem *TErrorList::AddRecord(std::unique_ptr<TLogRecordHolder> record)
{
    auto *item = new QListWidgetItem;
    if (record->kind == TLogRecordHolder::MessageEntry) {
        item->setText(QStringLiteral("Message from %1").arg(record->fileName));
        item->setData(ListPictureRole, int(PicMessageItem));
    } else {
        item->setText(record->text);
        item->setData(ListPictureRole, int(PicErrorItem));
    }
    addItem(item);
    // The map owns the record from here on. Record returns nullptr for any item it never stored.
    m_records[item] = std::move(record);
    return item;
}

const TLogRecordHolder *TErrorList::Record(const QListWidgetItem *item) const
{
    const auto it = m_records.find(item);
    return it == m_records.end() ? nullptr : it->second.get();
}

void TErrorList::Empty()
{
    clear();
    m_records.clear();
}
