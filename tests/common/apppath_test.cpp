// The application folder and the "[QS:APP_PATH]" placeholder.
#include "common/apppath.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

class AppPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = qgetenv("ORLENTA_APP_DIR");
        qputenv("ORLENTA_APP_DIR", "/opt/App");
    }
    void TearDown() override
    {
        if (saved.isNull())
            qunsetenv("ORLENTA_APP_DIR");
        else
            qputenv("ORLENTA_APP_DIR", saved);
    }
    QByteArray saved;
};

} // namespace

TEST_F(AppPathTest, FolderComesFromTheOverrideOrTheExecutable)
{
    EXPECT_EQ(AppPath(), "/opt/App");
    qputenv("ORLENTA_APP_DIR", "/opt/App/");
    EXPECT_EQ(AppPath(), "/opt/App");
    qunsetenv("ORLENTA_APP_DIR");
    EXPECT_EQ(AppPath(), QCoreApplication::applicationDirPath());
}

TEST_F(AppPathTest, FoldsOnlyWholeFolders)
{
    const std::pair<QString, QString> cases[] = {
        {"  /opt/App/x.xsl \r\n", "[QS:APP_PATH]/x.xsl"},
        {"/opt/App", "[QS:APP_PATH]"},
        {"/opt/App\\includes\\x.xsl", "[QS:APP_PATH]\\includes\\x.xsl"},
        {"/opt/Application/x", "/opt/Application/x"},
        {"/opt/app/x", "/opt/app/x"}, // file names are case-sensitive
        {"/opt/Application/x;/opt/App/y", "/opt/Application/x;[QS:APP_PATH]/y"},
        {"/backup/opt/App/x", "/backup/opt/App/x"}, // the tail of another path
        {"/x//opt/App", "/x//opt/App"},
        {"file=\"/opt/App/x\"", "file=\"[QS:APP_PATH]/x\""},
        {"/opt/App/a /opt/App/b", "[QS:APP_PATH]/a [QS:APP_PATH]/b"},
        {"", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(FoldAppPath(in), out) << in.toStdString();
}

TEST_F(AppPathTest, ExpandsThePlaceholderInAnyCase)
{
    const std::pair<QString, QString> cases[] = {
        {"[QS:APP_PATH]/x.xsl", "/opt/App/x.xsl"},
        {"\t[qs:app_path]/x ", "/opt/App/x"},
        {"[Qs:App_Path]\\includes\\x.xsl", "/opt/App\\includes\\x.xsl"},
        {"[QS:APP_PATH]lication", "/opt/Application"}, // placed wherever it stands
        {"a[QS:APP_PATH]b[qs:APP_PATH]", "a/opt/Appb/opt/App"},
        {"no placeholder", "no placeholder"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(ExpandAppPath(in), out) << in.toStdString();

    for (const QString &p : {QString("/opt/App/examples/a.xml"), QString("/opt/App")})
        EXPECT_EQ(ExpandAppPath(FoldAppPath(p)), p);
}

TEST(PortablePath, TurnsBackslashesIntoSlashes)
{
    EXPECT_EQ(PortablePath("/opt/App\\includes\\common\\x.xsl"), "/opt/App/includes/common/x.xsl");
    EXPECT_EQ(TrimText(QString("\x01 a b\t")), "a b");
}
