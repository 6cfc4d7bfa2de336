#pragma once
// Database work off the GUI thread. A run opens its own connection from the settings of the
// program's session (Qt SQL connections belong to the thread that opens them), does its
// work in a worker thread and reports back on the runner's thread: a query's column names,
// then its rows in batches, then how it ended. A cancel stops between rows and, on MySQL,
// also ends a statement the server is still executing.
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QThread;
class TDataseProvider;

// What a worker needs to open a connection like the session's.
struct TSessionSettings {
    QString driver, host, user, password, database, options;
    int port = -1;

    // The session's settings; an invalid session gives settings that are not valid.
    static TSessionSettings Of(const QSqlDatabase &session);
    bool isValid() const { return !driver.isEmpty(); }
};

class TQueryRunner : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Done, Failed, Cancelled };
    Q_ENUM(Outcome)
    // Work done on the worker's connection; it reads cancelled between steps. Its text comes
    // back in finished(); what it raises (std::exception) ends the run as Failed.
    using Job = std::function<QString(TDataseProvider &provider,
                                      const std::atomic<bool> &cancelled)>;

    explicit TQueryRunner(QObject *parent = nullptr);
    // Cancels a run still going (as cancel() does) and waits for its threads.
    ~TQueryRunner() override;

    // Runs the statement as the query factory does (placeholder replaced by value) and
    // streams its result. False, and nothing started, while a run is going.
    bool runQuery(const TSessionSettings &settings, const QString &statement,
                  const QString &placeholder = QString(), const QString &value = QString());
    bool runJob(const TSessionSettings &settings, Job job);
    // Asks the run to stop; finished() then reports Cancelled.
    void cancel();
    // True from the start of a run until its finished() has been delivered.
    bool isRunning() const { return m_running; }

signals:
    // A query's field names and the types of their values (invalid where the data set
    // cannot tell), before its first rows.
    void columnsReady(const QStringList &columns, const QList<QMetaType> &types);
    // The next rows of the result, each value as text: NULL as a null QString, an empty
    // value as an empty one.
    void rowsReady(const QList<QStringList> &rows);
    // The end of a run: Failed with the factory's text ("Error executing the statement SQL:
    // " ...) or the driver's text when the connection could not be opened; Done with the
    // job's text (empty for a query).
    void finished(TQueryRunner::Outcome outcome, const QString &message);

private:
    struct Run;
    bool start(const TSessionSettings &settings, Job job);
    // Calls call on the runner's thread while run is still the current one.
    void deliver(const std::shared_ptr<Run> &run, std::function<void()> call);
    void work(const std::shared_ptr<Run> &run);
    void streamQuery(const std::shared_ptr<Run> &run, TDataseProvider &provider);
    void joinFinished();

    std::shared_ptr<Run> m_run;
    // The current run's thread, then threads of cancelled runs and of their server-side
    // cancels, joined when they end or when the runner goes.
    std::unique_ptr<QThread> m_thread;
    std::vector<std::unique_ptr<QThread>> m_retired;
    bool m_running = false;
};
