// The stored database sample runs on the script host: it prints each record's fields, and
// without a connection it stops with the run-time error.
#include "database/dataseprovider.h"
#include "scripting/pscompiler.h"
#include "shell/storage.h"

#include "common/stringlist.h"

#include <gtest/gtest.h>

namespace {
// Answers the sample's statement from two records held here.
class TableStatus : public TDataseProvider {
public:
    std::unique_ptr<TDataSet> OpenQuery(const QString &statement, const QString &,
                                        const QString &) const override
    {
        statements << statement;
        return std::make_unique<TMemoryDataSet>(
            QStringList{"Name", "Rows"},
            QList<QVariantList>{{QStringLiteral("orders"), 12}, {QStringLiteral("items"), 3}});
    }
    mutable QStringList statements;
};
} // namespace

TEST(DatabaseSampleScript, PrintsEveryRecordsFields)
{
    TableStatus provider;
    TpsCompiler host;
    host.setDataSetProvider(&provider);
    host.setScript(mxStorageText(siDbScript));
    host.CompileAndRun();
    EXPECT_EQ(provider.statements, QStringList{QStringLiteral("show table status")});
    EXPECT_TRUE(host.debugOut()->text().contains(
        QStringLiteral("\r\nResult SQL Query\r\norders, 12, \r\n\r\nitems, 3, \r\n\r\n"
                       "Succesfully executed")))
        << qPrintable(host.debugOut()->text());
}

TEST(DatabaseSampleScript, WithoutAConnectionEndsWithARunTimeError)
{
    TpsCompiler host;
    host.setScript(mxStorageText(siDbScript));
    EXPECT_THROW(host.CompileAndRun(), std::exception);
    EXPECT_TRUE(host.debugOut()->text().contains(QStringLiteral("Not connected to a database")));
}
