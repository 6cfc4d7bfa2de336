// The objects a database resource names, as Set table lists them.
#include "fakeprovider.h"

#include "database/dbconnection.h"
#include "testsession.h"
#include "database/objectlist.h"
#include "support/testdb.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Checks how ObjectList::Load turns a database resource into a label and a list of object names.
// It runs the resource's SQL_QUERY through the provider, takes a name from the first column of
// each row, and picks the label from TYPE. FakeProvider answers only the statements it lists, so
// missing and failing statements can be checked without a server. The last test reads the shipped
// MySQL resource file against the test server. resource() wraps an OBJECT_LIST in the DATAPACKET
// element that Load reads.
QString resource(const QString &objectList)
{
    return "<DATAPACKET><OBJECT_LIST>" + objectList + "</OBJECT_LIST></DATAPACKET>";
}
} // namespace

TEST(ObjectList, LabelsAndNamesFromTheResource)
{
    FakeProvider provider;
    provider.answers["show tables"] = {{"Tables_in_db", "Type"},
                                       {{"orders", "x"}, {"items", "y"}, {"notes", "z"}}};
    int pumps = 0;
    const TObjectList tables = ObjectList::Load(
        resource("<SQL_QUERY>show tables</SQL_QUERY><TYPE>TABLE</TYPE>"), QString(), provider,
        [&pumps] { ++pumps; });
    EXPECT_EQ(tables.label, QStringLiteral("Table of join"));
    EXPECT_EQ(tables.names, (QStringList{"orders", "items", "notes"}));
    // For this three-row answer, the callback passed as the last argument is expected to run
    // twice.
    EXPECT_EQ(pumps, 2);

    const struct {
        const char *text;
        const char *label;
    } labels[] = {{"<TYPE>vIEW</TYPE>", "View of join"},
                  {"<TYPE>  </TYPE>", "Value of join"},
                  {"", "Value of join"}};
    // TYPE is matched regardless of case, and a blank or absent TYPE gives the Value label.
    for (const auto &c : labels)
        EXPECT_EQ(ObjectList::Load(resource(c.text), QString(), provider).label,
                  QString::fromLatin1(c.label))
            << c.text;

    // No statement, text that is not XML (an editor holding plain SQL), a missing default
    // file or no connection: an empty list and no error.
    EXPECT_TRUE(ObjectList::Load(resource("<TYPE>TABLE</TYPE>"), QString(), provider).names.isEmpty());
    EXPECT_TRUE(ObjectList::Load("select * from orders", QString(), provider).names.isEmpty());
    EXPECT_TRUE(ObjectList::Load(QString(), "/nowhere/mysql.xdb", provider).names.isEmpty());
    // With no dialect the fake returns no result set, and Load treats that as an empty list.
    provider.kind = TDataseProvider::Dialect::None;
    EXPECT_TRUE(ObjectList::Load(resource("<SQL_QUERY>show tables</SQL_QUERY>"), QString(), provider)
                    .names.isEmpty());
    EXPECT_EQ(ObjectList::DefaultResourcePath("/app", "dbresource", "mysql"),
              QStringLiteral("/app/dbresource/mysql/mysql.xdb"));
}

TEST(ObjectList, AFailingStatementSaysTheResourceWasNotLoaded)
{
    FakeProvider provider;
    try {
        ObjectList::Load(resource("<SQL_QUERY>show nothing</SQL_QUERY>"), QString(), provider);
        FAIL() << "no error";
    } catch (const std::exception &e) {
        // Load puts its own sentence before the provider's error and keeps that error's text
        // whole.
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("The database resource not was loaded, error: Error executing "
                                 "the statement SQL:  show nothing\n\rTable 'db.show nothing' "
                                 "doesn't exist"));
    }
}

TEST(ObjectList, TheShippedResourceListsTheTestServersTables)
{
    ORLENTA_REQUIRE_TEST_DB();
    TDataseProvider provider;
    provider.setSession(OpenTestSession());
    const TObjectList list = ObjectList::Load(
        QString(), ObjectList::DefaultResourcePath(ORLENTA_SOURCE_DIR "/data", "dbresource", "mysql"),
        provider);
    EXPECT_EQ(list.label, QStringLiteral("Table of join"));
    EXPECT_TRUE(list.names.contains("customer")) << qPrintable(list.names.join(','));
    DbConnection::CloseSession(provider);
}
