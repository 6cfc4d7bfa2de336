#pragma once
// One export of a grid's data to a file, without holding up the window: the rows are copied
// from the model in short slices between events, then written on a worker thread, while a
// progress box shows how far it got and offers to cancel.
#include "shell/dataexport.h"

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <thread>

class QAbstractItemModel;
class QWidget;

class TDataExportRun : public QObject {
    Q_OBJECT
public:
    // The progress box is a window-modal child of dialogParent.
    TDataExportRun(QAbstractItemModel &model, TExportFormat format, const QString &path,
                   QWidget *dialogParent, QObject *parent = nullptr);
    // Cancels a run still going and waits for its worker.
    ~TDataExportRun() override;

    void start();
    void cancel();
    QProgressDialog *progress() const { return m_progress.data(); }

signals:
    // Once, at the end: the file written, or not (cancelled when error is empty).
    void finished(bool written, const QString &error);

private:
    void copySlice();
    void startWriting();
    void showProgress();
    void finish(bool written, const QString &error);

    QPointer<QAbstractItemModel> m_model;
    bool m_modelChanged = false;
    TExportFormat m_format;
    QString m_path;
    // Filled on the GUI thread, then the worker's alone.
    TExportTable m_table;
    int m_rowCount = 0;
    int m_rowsCopied = 0;
    QPointer<QProgressDialog> m_progress;
    QTimer m_ticker;
    std::thread m_worker;
    std::atomic<bool> m_cancelled{false};
    std::atomic<int> m_rowsWritten{0};
    bool m_ended = false;
};
