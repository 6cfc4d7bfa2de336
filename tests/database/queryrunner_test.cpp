// Running statements and jobs on a worker's own connection to the test server.
#include "database/queryrunner.h"

#include "common/gridroles.h"
#include "database/dbconnection.h"
#include "database/queryresultmodel.h"
#include "database/dataseprovider.h"
#include "support/testdb.h"
#include "testsession.h"

#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Drives TQueryRunner against the test server. Each run opens its own connection from session
// settings on a worker thread, streams its result into a TQueryResultModel that follows the
// runner, and ends with a finished signal carrying an outcome and a message. Harness owns the
// runner, the model, and a session on the test server whose settings each run copies. Ending
// records the finished signals. The signal crosses threads, so waitEnd runs the event loop until
// it arrives. Tests reset ending before each new run so that the wait sees the new end and not the
// old one.
struct Ending {
    bool seen = false;
    int count = 0;
    TQueryRunner::Outcome outcome = TQueryRunner::Outcome::Done;
    QString message;
};

// A runner whose result lands in a model, and how its runs ended.
struct Harness {
    TQueryRunner runner;
    TQueryResultModel model;
    Ending ending;
    QSqlDatabase session;

    // The model follows the runner before any run starts. The session stays open for the harness's
    // life, so settings() can be read from it and tests can query alongside the runner.
    Harness() : session(OpenTestSession())
    {
        model.follow(runner);
        QObject::connect(&runner, &TQueryRunner::finished,
                         [this](TQueryRunner::Outcome outcome, const QString &message) {
                             ending.seen = true;
                             ++ending.count;
                             ending.outcome = outcome;
                             ending.message = message;
                         });
    }
    ~Harness() { DbConnection::DropSession(session); }
    TSessionSettings settings() const { return TSessionSettings::Of(session); }
    bool waitEnd(int ms = 30000)
    {
        // QTest::qWaitFor processes events while it waits, which lets the worker's finished signal
        // reach the lambda. It returns false on timeout.
        return QTest::qWaitFor([this] { return ending.seen; }, ms);
    }
};

QStringList rowOf(const TQueryResultModel &model, int row)
{
    QStringList values;
    for (int c = 0; c < model.columnCount(); ++c)
        values << model.index(row, c).data().toString();
    return values;
}

} // namespace

TEST(QueryRunner, StreamsEveryRowInOrderOffTheCallingThread)
{
    ORLENTA_REQUIRE_TEST_DB();
    Harness h;
    ASSERT_TRUE(h.runner.runQuery(h.settings(), QStringLiteral("select * from gen_big")));
    EXPECT_TRUE(h.runner.isRunning());
    // A second run is refused while one is going.
    EXPECT_FALSE(h.runner.runQuery(h.settings(), QStringLiteral("select 1")));
    ASSERT_TRUE(h.waitEnd());
    EXPECT_EQ(h.ending.outcome, TQueryRunner::Outcome::Done);
    EXPECT_EQ(h.ending.message, QString());
    EXPECT_FALSE(h.runner.isRunning());
    EXPECT_EQ(h.model.columns(), QStringList({"id", "code", "amount", "label"}));
    // All 100000 rows of gen_big arrive in order, with the first and last checked by value. A NULL
    // shows as the text NULL.
    ASSERT_EQ(h.model.rowCount(), 100000);
    EXPECT_EQ(rowOf(h.model, 0), QStringList({"1", "C000000", "0.25", "NULL"}));
    EXPECT_EQ(rowOf(h.model, 99999), QStringList({"100000", "C099999", "999.25", "row 99999"}));
    EXPECT_EQ(h.model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("id"));
}

TEST(QueryRunner, ValuesAsTheFactoryGivesThemAndThePlaceholderReplaced)
{
    ORLENTA_REQUIRE_TEST_DB();
    Harness h;
    ASSERT_TRUE(h.runner.runQuery(
        h.settings(),
        QStringLiteral("select emp_id, nick, salary, hired, updated from [QS:NAME] order by 1"),
        QStringLiteral("[QS:NAME]"), QStringLiteral("gen_employee")));
    ASSERT_TRUE(h.waitEnd());
    ASSERT_EQ(h.ending.outcome, TQueryRunner::Outcome::Done) << h.ending.message.toStdString();
    ASSERT_EQ(h.model.rowCount(), 3);
    EXPECT_EQ(rowOf(h.model, 0),
              QStringList({"1", "ada", "1234.50", "1843-07-01", "2020-01-02 03:04:05"}));
    // An empty value and a NULL differ: the grid shows a NULL as a grey, slanted "NULL",
    // and it has no edit value at all.
    EXPECT_EQ(rowOf(h.model, 1), QStringList({"2", "", "0.00", "NULL", "NULL"}));
    // A NULL has no edit value and sets kNullValueRole, while an empty string keeps a valid edit
    // value, so the two stay apart even though both look blank or grey.
    EXPECT_TRUE(h.model.index(1, 1).data(Qt::EditRole).isValid());
    EXPECT_FALSE(h.model.index(1, 3).data(Qt::EditRole).isValid());
    EXPECT_FALSE(h.model.index(1, 4).data(Qt::EditRole).isValid());
    EXPECT_FALSE(h.model.index(1, 1).data(kNullValueRole).toBool());
    EXPECT_TRUE(h.model.index(1, 3).data(kNullValueRole).toBool());
    // The headers tell the columns' types, which the data export writes numbers and dates by.
    QList<int> types;
    for (int c = 0; c < h.model.columnCount(); ++c)
        types << h.model.headerData(c, Qt::Horizontal, kFieldTypeRole).toInt();
    EXPECT_EQ(types, (QList<int>{QMetaType::Int, QMetaType::QString, QMetaType::Double,
                                 QMetaType::QDate, QMetaType::QDateTime}));

    // A text of megabytes: the cell shows its start, the edit value is whole.
    h.ending = Ending();
    ASSERT_TRUE(h.runner.runQuery(h.settings(),
                                  QStringLiteral("select body from `odd types` where id = 4")));
    ASSERT_TRUE(h.waitEnd());
    ASSERT_EQ(h.model.rowCount(), 1);
    const QString body = h.model.index(0, 0).data(Qt::EditRole).toString();
    EXPECT_EQ(body.size(), 3200000);
    // The display text is the first kDisplayLength characters followed by a horizontal ellipsis
    // (U+2026). EditRole keeps all 3200000 characters.
    EXPECT_EQ(h.model.index(0, 0).data().toString(),
              body.left(TQueryResultModel::kDisplayLength) + QChar(0x2026));

    // A statement without a result set empties the grid and ends Done.
    h.ending = Ending();
    ASSERT_TRUE(h.runner.runQuery(h.settings(), QStringLiteral("set @a = 1")));
    ASSERT_TRUE(h.waitEnd());
    EXPECT_EQ(h.ending.outcome, TQueryRunner::Outcome::Done);
    EXPECT_EQ(h.model.columnCount(), 0);
    EXPECT_EQ(h.model.rowCount(), 0);
}

TEST(QueryRunner, FailuresCarryTheFactoryTextOrTheDriverText)
{
    ORLENTA_REQUIRE_TEST_DB();
    Harness h;
    ASSERT_TRUE(h.runner.runQuery(h.settings(), QStringLiteral("select * from no_such_table")));
    ASSERT_TRUE(h.waitEnd());
    EXPECT_EQ(h.ending.outcome, TQueryRunner::Outcome::Failed);
    // The message is the factory's prefix, two spaces, the statement, "\n\r", then the driver's
    // text.
    EXPECT_EQ(h.ending.message,
              QStringLiteral("Error executing the statement SQL:  select * from no_such_table\n\r"
                             "Table 'orlenta_test.no_such_table' doesn't exist"));

    // The worker's own connection refused: the driver says why, without the password.
    TSessionSettings wrong = h.settings();
    wrong.password = QStringLiteral("not-the-password-xyz");
    h.ending = Ending();
    // runQuery still accepts the run because the connection is made on the worker, so the refusal
    // arrives as a Failed outcome.
    ASSERT_TRUE(h.runner.runQuery(wrong, QStringLiteral("select 1")));
    ASSERT_TRUE(h.waitEnd());
    EXPECT_EQ(h.ending.outcome, TQueryRunner::Outcome::Failed);
    EXPECT_TRUE(h.ending.message.startsWith(
        QStringLiteral("Error executing the statement SQL:  select 1\n\rAccess denied for user")))
        << h.ending.message.toStdString();
    EXPECT_FALSE(h.ending.message.contains(wrong.password));
}

TEST(QueryRunner, CancelEndsAStatementTheServerIsStillRunning)
{
    ORLENTA_REQUIRE_TEST_DB();
    Harness h;
    ASSERT_TRUE(h.runner.runQuery(h.settings(), QStringLiteral("select sleep(60) as waited")));
    // A query on the harness's own session polls the server's process list until the sleep is
    // really running, so the cancel hits a live statement.
    QSqlQuery list(h.session);
    auto sleeping = [&] {
        list.exec(QStringLiteral("select count(*) from information_schema.processlist "
                                 "where info like 'select sleep(60)%'"));
        return list.next() && list.value(0).toInt() > 0;
    };
    ASSERT_TRUE(QTest::qWaitFor(sleeping, 10000));
    h.runner.cancel();
    ASSERT_TRUE(h.waitEnd(5000));
    EXPECT_EQ(h.ending.outcome, TQueryRunner::Outcome::Cancelled);
    EXPECT_FALSE(h.runner.isRunning());
    // The server must stop the statement too; the runner ceasing to wait for it is not enough.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sleeping(); }, 10000));
    // Nothing of the cancelled run reaches the model, and it ends only once.
    QTest::qWait(200);
    EXPECT_EQ(h.model.columnCount(), 0);
    EXPECT_EQ(h.ending.count, 1);

    // The runner takes the next run straight away.
    h.ending = Ending();
    ASSERT_TRUE(h.runner.runQuery(h.settings(), QStringLiteral("select 7 as n")));
    ASSERT_TRUE(h.waitEnd());
    EXPECT_EQ(rowOf(h.model, 0), QStringList({"7"}));
}

TEST(QueryRunner, AJobRunsOnTheWorkersConnectionAndReturnsItsText)
{
    ORLENTA_REQUIRE_TEST_DB();
    Harness h;
    QThread *jobThread = nullptr;
    ASSERT_TRUE(h.runner.runJob(h.settings(), [&](TDataseProvider &provider,
                                                   const std::atomic<bool> &) {
        // The job records its thread to show it ran off the test's thread. Its returned text
        // becomes the finished message.
        jobThread = QThread::currentThread();
        auto data = provider.OpenQuery(QStringLiteral("select dept_name from gen_dept "
                                                      "where dept_id = 30"));
        return data->FieldText(0);
    }));
    ASSERT_TRUE(h.waitEnd());
    EXPECT_EQ(h.ending.outcome, TQueryRunner::Outcome::Done);
    EXPECT_EQ(h.ending.message, QString::fromUtf8("Müller GmbH"));
    EXPECT_NE(jobThread, QThread::currentThread());

    h.ending = Ending();
    ASSERT_TRUE(h.runner.runJob(h.settings(), [](TDataseProvider &provider,
                                                  const std::atomic<bool> &) -> QString {
        // An exception thrown by the provider inside a job ends the run as Failed, with the
        // exception's text as the message.
        provider.OpenQuery(QStringLiteral("select nothing from nowhere"));
        return QStringLiteral("not reached");
    }));
    ASSERT_TRUE(h.waitEnd());
    EXPECT_EQ(h.ending.outcome, TQueryRunner::Outcome::Failed);
    EXPECT_TRUE(h.ending.message.startsWith(
        QStringLiteral("Error executing the statement SQL:  select nothing from nowhere\n\r")));
}
