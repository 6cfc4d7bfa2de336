/*
 * Runs one export in two phases. copySlice copies model rows into m_table in slices of about 8 ms,
 * rescheduling itself through the event loop; startWriting then hands the table to a worker thread
 * that writes the file. A 50 ms timer sets the progress box to rows copied plus rows written, so
 * its range is twice the row count. cancel only sets a flag, and finish runs once on the GUI
 * thread, joins the worker and emits finished.
 */
#include "shell/ui/dataexportrun.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QProgressDialog>

#include <exception>

namespace {

// The longest a slice of copying holds the GUI thread.
constexpr qint64 kSliceMs = 8;
// The clock is read once per 128 rows, so a slice can overrun by one batch.
constexpr int kRowsBetweenClockReads = 128;

} // namespace

TDataExportRun::TDataExportRun(QAbstractItemModel &model, TExportFormat format,
                               const QString &path, QWidget *dialogParent, QObject *parent)
    : QObject(parent), m_model(&model), m_format(format), m_path(path)
{
    // A model that changes shape while its rows are copied would give a mixed copy.
    const auto changed = [this] { m_modelChanged = true; };
    connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, changed);
    connect(&model, &QAbstractItemModel::layoutAboutToBeChanged, this, changed);
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this, changed);
    connect(&model, &QAbstractItemModel::columnsAboutToBeInserted, this, changed);
    connect(&model, &QAbstractItemModel::columnsAboutToBeRemoved, this, changed);
    m_table = ExportColumns(model);
    // The row count is fixed here: fewer rows later, or any watched change, ends the run, and rows
    // added later are not copied.
    m_rowCount = model.rowCount();
    m_table.rows.reserve(m_rowCount);

    m_progress = new QProgressDialog(QStringLiteral("Exporting data..."), QStringLiteral("Cancel"),
                                     0, qMax(1, m_rowCount * 2), dialogParent);
    m_progress->setObjectName(QStringLiteral("exportProgress"));
    m_progress->setWindowTitle(QStringLiteral("Export data"));
    m_progress->setWindowModality(Qt::WindowModal);
    // The box is not hidden on reaching its maximum; finish hides it.
    m_progress->setAutoReset(false);
    m_progress->setAutoClose(false);
    m_progress->setMinimumDuration(300);
    connect(m_progress, &QProgressDialog::canceled, this, &TDataExportRun::cancel);
    m_ticker.setInterval(50);
    connect(&m_ticker, &QTimer::timeout, this, &TDataExportRun::showProgress);
}

TDataExportRun::~TDataExportRun()
{
    // The flag is also the one the worker's ExportTable is given, so it is set before waiting on
    // the worker.
    m_cancelled = true;
    if (m_worker.joinable())
        m_worker.join();
    delete m_progress;
}

void TDataExportRun::start()
{
    m_progress->setValue(0);
    m_ticker.start();
    // The zero delay makes copying begin from the event loop, after start has returned.
    QTimer::singleShot(0, this, &TDataExportRun::copySlice);
}

void TDataExportRun::cancel()
{
    m_cancelled = true;
    // While copying, the next slice ends the run; while writing, the worker does.
}

void TDataExportRun::copySlice()
{
    if (m_ended)
        return;
    if (m_cancelled) {
        finish(false, QString());
        return;
    }
    if (!m_model || m_modelChanged || m_model->rowCount() < m_rowCount) {
        finish(false, QStringLiteral("The grid's data changed during the export: nothing was "
                                     "written."));
        return;
    }
    QElapsedTimer slice;
    slice.start();
    // Resumes after the rows copied by earlier slices.
    int copied = int(m_table.rows.size());
    while (copied < m_rowCount && slice.elapsed() < kSliceMs) {
        const int last = qMin(m_rowCount, copied + kRowsBetweenClockReads);
        CopyExportRows(*m_model, copied, last, m_table);
        copied = last;
    }
    m_rowsCopied = copied;
    if (copied < m_rowCount)
        QTimer::singleShot(0, this, &TDataExportRun::copySlice);
    else
        startWriting();
}

void TDataExportRun::startWriting()
{
    // From here m_table is the worker's alone; the GUI thread reads only the atomics.
    m_worker = std::thread([this] {
        bool written = false;
        QString error;
        try {
            written = ExportTable(m_table, m_format, m_path, m_cancelled, m_rowsWritten);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        // Freeing a large copy takes a while: here, not on the GUI thread.
        m_table = TExportTable();
        // finish is queued to the GUI thread because it joins the worker, which the worker cannot
        // do to itself.
        QMetaObject::invokeMethod(
            this, [this, written, error] { finish(written, error); }, Qt::QueuedConnection);
    });
}

void TDataExportRun::showProgress()
{
    if (!m_ended && m_progress)
        m_progress->setValue(m_rowsCopied + m_rowsWritten.load());
}

void TDataExportRun::finish(bool written, const QString &error)
{
    // m_ended lets finish run only once, so a later queued call or a cancel after the end does
    // nothing.
    if (m_ended)
        return;
    m_ended = true;
    if (m_worker.joinable())
        m_worker.join();
    m_ticker.stop();
    if (m_progress)
        m_progress->hide();
    emit finished(written, error);
}
