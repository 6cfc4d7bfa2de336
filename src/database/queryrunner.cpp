#include "database/queryrunner.h"

#include "database/dataseprovider.h"
#include "database/generatorerror.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <mysql.h>

#include <cstring>
#include <mutex>

namespace {

// Rows go to the runner's thread at least this often while a result streams in, and in
// batches no larger than kMaxBatch, so the receiving thread never takes a long turn.
constexpr qint64 kFlushMs = 50;
constexpr qsizetype kMaxBatch = 8000;

QString newConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("orlenta-worker-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

QString driverText(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

// The server's id of an open MySQL connection: the client library has it from the
// handshake; the server is asked only when the driver does not hand out its handle.
qint64 mySqlConnectionId(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    const char *type = handle.typeName();
    if (type && (std::strcmp(type, "MYSQL*") == 0 || std::strcmp(type, "st_mysql*") == 0)) {
        if (MYSQL *mysql = *static_cast<MYSQL *const *>(handle.constData()))
            return qint64(mysql_thread_id(mysql));
    }
    QSqlQuery id(db);
    if (id.exec(QStringLiteral("SELECT CONNECTION_ID()")) && id.next())
        return id.value(0).toLongLong();
    return -1;
}

// A connection like the session's, open or with its error; closed and removed when it goes.
class TWorkerConnection {
public:
    explicit TWorkerConnection(const TSessionSettings &settings) : m_name(newConnectionName())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(settings.driver, m_name);
        db.setHostName(settings.host);
        db.setPort(settings.port);
        db.setUserName(settings.user);
        db.setPassword(settings.password);
        db.setDatabaseName(settings.database);
        db.setConnectOptions(settings.options);
        if (!db.open())
            m_error = driverText(db.lastError());
    }
    ~TWorkerConnection()
    {
        database().close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase database() const { return QSqlDatabase::database(m_name, false); }
    QString error() const { return m_error; }

private:
    QString m_name;
    QString m_error;
};

} // namespace

TSessionSettings TSessionSettings::Of(const QSqlDatabase &session)
{
    TSessionSettings settings;
    if (!session.isValid())
        return settings;
    settings.driver = session.driverName();
    settings.host = session.hostName();
    settings.port = session.port();
    settings.user = session.userName();
    settings.password = session.password();
    settings.database = session.databaseName();
    settings.options = session.connectOptions();
    return settings;
}

struct TQueryRunner::Run {
    TSessionSettings settings;
    QString statement, placeholder, value;
    Job job;
    std::atomic<bool> cancelled{false};
    // The server's id of the worker's connection while a MySQL statement may be running.
    std::mutex lock;
    qint64 serverId = -1;
};

TQueryRunner::TQueryRunner(QObject *parent) : QObject(parent) {}

TQueryRunner::~TQueryRunner()
{
    // A statement still running is ended on the server, so the wait is short.
    cancel();
    if (m_thread)
        m_thread->wait();
    for (auto &thread : m_retired)
        thread->wait();
}

bool TQueryRunner::runQuery(const TSessionSettings &settings, const QString &statement,
                            const QString &placeholder, const QString &value)
{
    if (m_running)
        return false;
    auto run = std::make_shared<Run>();
    run->statement = statement;
    run->placeholder = placeholder;
    run->value = value;
    m_run = run;
    return start(settings, Job());
}

bool TQueryRunner::runJob(const TSessionSettings &settings, Job job)
{
    if (m_running)
        return false;
    m_run = std::make_shared<Run>();
    return start(settings, std::move(job));
}

bool TQueryRunner::start(const TSessionSettings &settings, Job job)
{
    joinFinished();
    if (m_thread) {
        // The previous run has delivered its end, so its thread is at its last step.
        m_thread->wait();
        m_thread.reset();
    }
    std::shared_ptr<Run> run = m_run;
    run->settings = settings;
    run->job = std::move(job);
    m_running = true;
    m_thread.reset(QThread::create([this, run] { work(run); }));
    m_thread->start();
    return true;
}

void TQueryRunner::cancel()
{
    if (!m_running || !m_run)
        return;
    std::shared_ptr<Run> run = m_run;
    run->cancelled = true;
    qint64 serverId = -1;
    {
        std::lock_guard<std::mutex> guard(run->lock);
        serverId = run->serverId;
    }
    if (serverId >= 0) {
        // The statement may still be running on the server: end it from a connection of
        // its own, so neither this thread nor the worker waits for it.
        const TSessionSettings settings = run->settings;
        std::unique_ptr<QThread> killer(QThread::create([settings, serverId] {
            TWorkerConnection connection(settings);
            if (connection.error().isEmpty()) {
                QSqlQuery kill(connection.database());
                kill.exec(QStringLiteral("KILL QUERY %1").arg(serverId));
            }
        }));
        killer->start();
        m_retired.push_back(std::move(killer));
    }
    // The run ends now for its owner; its thread finishes on its own and is joined later.
    m_retired.push_back(std::move(m_thread));
    m_run.reset();
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_running = false;
            emit finished(Outcome::Cancelled, QString());
        },
        Qt::QueuedConnection);
}

void TQueryRunner::joinFinished()
{
    std::erase_if(m_retired, [](const std::unique_ptr<QThread> &thread) {
        return !thread || thread->isFinished();
    });
}

void TQueryRunner::deliver(const std::shared_ptr<Run> &run, std::function<void()> call)
{
    QMetaObject::invokeMethod(
        this,
        [this, run, call = std::move(call)] {
            if (m_run == run && !run->cancelled)
                call();
        },
        Qt::QueuedConnection);
}

void TQueryRunner::work(const std::shared_ptr<Run> &run)
{
    Outcome outcome = Outcome::Done;
    QString message;
    {
        TWorkerConnection connection(run->settings);
        if (!connection.error().isEmpty()) {
            outcome = Outcome::Failed;
            message = run->job ? connection.error()
                               : TDataseProvider::ErrorText(run->statement, connection.error());
        } else {
            QSqlDatabase db = connection.database();
            if (TDataseProvider::DialectOf(db) == TDataseProvider::Dialect::MySql) {
                const qint64 serverId = mySqlConnectionId(db);
                std::lock_guard<std::mutex> guard(run->lock);
                run->serverId = serverId;
            }
            TDataseProvider provider;
            provider.setSession(db);
            try {
                if (run->cancelled)
                    outcome = Outcome::Cancelled;
                else if (run->job)
                    message = run->job(provider, run->cancelled);
                else
                    streamQuery(run, provider);
            } catch (const EGeneratorError &error) {
                outcome = Outcome::Failed;
                message = error.message();
            } catch (const std::exception &error) {
                outcome = Outcome::Failed;
                message = QString::fromUtf8(error.what());
            }
            std::lock_guard<std::mutex> guard(run->lock);
            run->serverId = -1;
        }
    }
    deliver(run, [this, outcome, message] {
        m_running = false;
        emit finished(outcome, message);
    });
}

void TQueryRunner::streamQuery(const std::shared_ptr<Run> &run, TDataseProvider &provider)
{
    std::unique_ptr<TDataSet> data = provider.OpenQuery(run->statement, run->placeholder,
                                                        run->value);
    if (!data || run->cancelled)
        return;
    QStringList columns;
    QList<QMetaType> types;
    const int fields = data->FieldCount();
    for (int i = 0; i < fields; ++i) {
        columns << data->FieldName(i);
        types << data->FieldType(i);
    }
    deliver(run, [this, columns, types] { emit columnsReady(columns, types); });

    QList<QStringList> batch;
    batch.reserve(kMaxBatch);
    QElapsedTimer sinceFlush;
    sinceFlush.start();
    auto flush = [&] {
        deliver(run, [this, rows = std::move(batch)] { emit rowsReady(rows); });
        batch = QList<QStringList>();
        batch.reserve(kMaxBatch);
        sinceFlush.restart();
    };
    for (; !data->Eof() && !run->cancelled; data->Next()) {
        batch << data->RowText();
        // The clock is read every 64 rows only.
        if (batch.size() >= kMaxBatch
            || (batch.size() % 64 == 0 && sinceFlush.elapsed() >= kFlushMs))
            flush();
    }
    if (!batch.isEmpty())
        flush();
    data->Close();
}
