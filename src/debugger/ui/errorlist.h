#pragma once
// The workspace's "Error list " page: one item per log record received (errors with
// picture 8, xsl:message entries with picture 9); each item owns its record.
#include "common/debugrecords.h"

#include <QListWidget>

#include <map>
#include <memory>

class TErrorList : public QListWidget {
    Q_OBJECT
public:
    explicit TErrorList(QWidget *parent = nullptr);
    ~TErrorList() override;

    // Adds an item for the record (captioned and pictured by its kind) and keeps it.
    QListWidgetItem *AddRecord(std::unique_ptr<TLogRecordHolder> record);
    const TLogRecordHolder *Record(const QListWidgetItem *item) const;
    // Removes every item and releases its record.
    void Empty();

private:
    std::map<const QListWidgetItem *, std::unique_ptr<TLogRecordHolder>> m_records;
};
