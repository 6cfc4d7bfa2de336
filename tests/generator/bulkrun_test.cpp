/*
 * Drives TBulkRun through a FakeGenerator, which records each generation call as a string and
 * throws for chosen template and object keys, and through a RecordingView, which collects the
 * progress labels and the final summary. Each test fills a TBulkRunInput with template properties
 * and objects below a temporary application folder, runs the whole bulk run or one of its parts,
 * and checks call order, labels, error rows and widths, processed objects and the log files.
 * Further tests cover the error table's file round trip, copying includes and the time text.
 */
#include "generator/bulkrun.h"

#include "bulkfiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <functional>
#include <stdexcept>

// Readable QString values in failure messages.
static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {



// Records the calls and fails on chosen (template, object) pairs.
class FakeGenerator : public ITemplateGenerator {
public:
    QStringList calls;
    QSet<QString> failing; // "template|object", object empty for single-file templates
    int clears = 0;
    int ends = 0;
    // Runs after the call is recorded and before any throw, so a test can act in the middle of the
    // run, for instance by asking it to stop.
    std::function<void()> afterCall;

    void ClearMetadataPath() override { ++clears; }
    void EndRun() override { ++ends; }
    void GenerateFromTemplate(const TGenerationRequest &r) override
    {
        // Records template|object|xmlFile|keyCheck, with the last two coming out as digits, e.g.
        // "/t/dao.xsl|Items|1|1". The failure key is template|object.
        call(QStringLiteral("%1|%2|%3|%4").arg(r.templatePath, r.objectName).arg(r.xmlFile)
                 .arg(r.keyCheck),
             r.templatePath + u'|' + r.objectName);
    }
    void GenerateTemplate(const TGenerationRequest &r) override
    {
        // Single-file templates record template|xmlFile, and their failure key ends in "|" with no
        // object.
        call(QStringLiteral("%1|%2").arg(r.templatePath).arg(r.xmlFile), r.templatePath + u'|');
    }

private:
    void call(const QString &record, const QString &key)
    {
        calls << record;
        if (afterCall)
            afterCall();
        // The call is recorded before the throw, so failing calls still appear in calls.
        if (failing.contains(key))
            throw std::runtime_error(("failed " + key).toStdString());
    }
};

class RecordingView : public IBulkRunView {
public:
    QStringList labels;
    int pumps = 0;
    int finishedCount = 0;
    TBulkSummary summary;
    std::function<void()> onFinished;
    void progressLabel(const QString &text) override { labels << text; }
    void pump() override { ++pumps; }
    // Keeps the last summary and counts calls, so the tests can see whether a run reached its end
    // and how often.
    void finished(const TBulkSummary &s) override
    {
        ++finishedCount;
        summary = s;
        if (onFinished)
            onFinished();
    }
};

// Argument order is ONLY_FILE, template path, resource, USE_XML_LOG; USE_XML_LOG defaults to
// "false".
TBulkProperty prop(const QString &onlyFile, const QString &tpl, const QString &res,
                   const QString &useLog = QStringLiteral("false"))
{
    return {onlyFile, tpl, res, useLog};
}

class BulkRunTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    FakeGenerator generator;
    RecordingView view;
    TBulkRunInput input;

    void SetUp() override
    {
        input.appPath = dir.path() + QStringLiteral("/App");
        input.protocol = QStringLiteral("mysql");
        // The default resource lies below the temporary application folder, as Run compares
        // resource paths against it.
        input.defaultResource = input.appPath + QStringLiteral("/dbresource/mysql/mysql.xdb");
    }
};

TEST_F(BulkRunTest, StepsRunInOrderOverTheirFiltersAndCheckedObjectsByName)
{
    const QString other = input.appPath + QStringLiteral("/dbresource/mysql/other.xdb");
    // Given in this order, yet the calls below show the per-object steps first, then the
    // single-file one, then the one using the XML log.
    input.properties = {prop("true", "/t/log.xsl", "", "true"),
                        prop("false", "/t/dao.xsl", input.defaultResource),
                        prop("true", "/t/single.xsl", ""),
                        prop("false", "/t/bean.xsl", other)};
    // Written with "\\" separators it is still the same resource; in other letters it is not.
    QString otherBackslashed = other;
    otherBackslashed.replace(u'/', u'\\');
    // "skipped" is unchecked, and v_upper's resource differs only in letter case, so neither is
    // generated.
    input.objects = {{input.defaultResource, "orders", "TABLE", true},
                     {input.defaultResource, "Items", "TABLE", true},
                     {input.defaultResource, "skipped", "TABLE", false},
                     {otherBackslashed, "v_sum", "VIEW", true},
                     {other.toUpper(), "v_upper", "VIEW", true}};
    input.onlyKeys = true;
    input.generateXml = true;
    TBulkRun run(input, generator, view);
    const TBulkSummary summary = run.Run();

    EXPECT_EQ(generator.clears, 1);
    EXPECT_EQ(generator.ends, 1);
    // Keys only for the default resource; the log template never writes the XML file.
    EXPECT_EQ(generator.calls,
              QStringList({"/t/dao.xsl|Items|1|1", "/t/dao.xsl|orders|1|1",
                           "/t/bean.xsl|v_sum|1|0", "/t/single.xsl|1", "/t/log.xsl|0"}));
    EXPECT_EQ(view.labels,
              QStringList({" Processing multiple templates",
                           " Processing 2 table for the template dao.xsl",
                           " Finished process of table for the template dao.xsl",
                           " Processing 1 view for the template bean.xsl",
                           " Finished process of view for the template bean.xsl",
                           " Processing 1 templates simple",
                           " Finished process of generation of templates simple",
                           " Processing 1 templates using XML log file",
                           " Finished process of generation of templates using XML log file",
                           " Copying include directories",
                           " Finished copied include directories"}));
    // 5 = 2 dao files + 1 bean file + the single-file template + the log template.
    EXPECT_EQ(summary.generated, 5);
    EXPECT_EQ(summary.generatedText, "Generated 5 files");
    EXPECT_FALSE(summary.stopped);
    EXPECT_EQ(view.finishedCount, 1);
    EXPECT_EQ(run.processed().rows(),
              (QList<QStringList>{{"Items", "TABLE"}, {"orders", "TABLE"}, {"v_sum", "VIEW"}}));
}

TEST_F(BulkRunTest, FailuresBecomeErrorRowsAndTheRunGoesOn)
{
    // 200 characters in all, which the width check below relies on.
    const QString longPath = "/" + QString(199, u'x');
    input.properties = {prop("false", "/t/a.xsl", input.defaultResource),
                        prop("false", "/t/b.xsl", input.defaultResource),
                        prop("true", longPath, ""), prop("true", "/t/l.xsl", "", "true"),
                        prop("TRUE", "/t/odd.xsl", "")};
    input.objects = {{input.defaultResource, "ORDERS", "TABLE", true},
                     {input.defaultResource, "items", "TABLE", true}};
    // Failing: a.xsl for items, the long single-file template and the log template, which leaves 3
    // files generated: a for ORDERS and b for both objects.
    generator.failing = {"/t/a.xsl|items", longPath + "|", "/t/l.xsl|"};
    TBulkRun run(input, generator, view);
    run.Run();

    EXPECT_EQ(run.generatedCount(), 3);
    EXPECT_EQ(run.errors().columns(),
              QStringList({"TEMPLATE", "EXCEPTION", "OBJECT_NAME", "OBJECT_TYPE", "ONLY_FILE",
                           "USE_XML_LOG"}));
    const QList<QStringList> rows = run.errors().rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0][0], "/t/odd.xsl");
    // "TRUE" matches no step, since the flags are compared case-sensitively. This row comes first
    // because properties are checked before any step runs.
    EXPECT_EQ(rows[0][1], "No generation step takes this template: ONLY_FILE is \"TRUE\" and "
                          "USE_XML_LOG is \"false\"");
    EXPECT_EQ(rows[1], QStringList({"/t/a.xsl", "failed /t/a.xsl|items", "items", "TABLE",
                                    "false", "false"}));
    // Single-file failures have no object, so OBJECT_NAME and OBJECT_TYPE read "NOT APPLY".
    EXPECT_EQ(rows[2], QStringList({longPath, "failed " + longPath + "|", "NOT APPLY",
                                    "NOT APPLY", "true", "false"}));
    EXPECT_EQ(rows[3], QStringList({"/t/l.xsl", "failed /t/l.xsl|", "NOT APPLY", "NOT APPLY",
                                    "true", "true"}));
    // Widths grow to the longest value of the first four columns only.
    EXPECT_EQ(run.errors().widths(), (QList<int>{200, 208, 17, 17, 14, 16}));
    // The same object for two templates is listed once, whatever its case.
    EXPECT_EQ(run.processed().rows(),
              (QList<QStringList>{{"ORDERS", "TABLE"}, {"items", "TABLE"}}));
    run.AddProcessedObject("orders", "table");
    // Adding the same object in other letters adds no row.
    EXPECT_EQ(run.processed().rowCount(), 2);

    // Run saved the error table at errorLogPath, and loading it gives back the same columns and
    // rows.
    const TBulkTable saved = LoadBulkTable(run.errorLogPath());
    EXPECT_EQ(saved.columns(), run.errors().columns());
    EXPECT_EQ(saved.rows(), rows);
}

TEST_F(BulkRunTest, CancelMidwayWritesTheLogAndSkipsTheRest)
{
    input.properties = {prop("false", "/t/a.xsl", input.defaultResource),
                        prop("false", "/t/b.xsl", input.defaultResource),
                        prop("true", "/t/l.xsl", "", "true")};
    input.includes = {input.appPath + "/includes/common/java"};
    writeFile(input.appPath + "/includes/common/java/x.txt", "x");
    for (int i = 0; i < 5; ++i)
        input.objects << TBulkObject{input.defaultResource, QStringLiteral("t%1").arg(i),
                                     "TABLE", true};
    TBulkRun run(input, generator, view);
    // Asks for the stop inside the second call, as a user pressing cancel during generation would;
    // that call still completes and counts.
    generator.afterCall = [&] {
        if (generator.calls.size() == 2)
            run.requestStop();
    };
    const TBulkSummary summary = run.Run();

    // The object under way finished; nothing after it, not even for the next template.
    EXPECT_EQ(generator.calls, QStringList({"/t/a.xsl|t0|0|0", "/t/a.xsl|t1|0|0"}));
    EXPECT_TRUE(summary.stopped);
    EXPECT_EQ(summary.generatedText, "Generated 2 files");
    EXPECT_TRUE(QFile::exists(run.wizardLogPath()));
    EXPECT_TRUE(QFile::exists(run.errorLogPath()));
    // The include copy, which comes after the steps, is skipped.
    EXPECT_FALSE(QFile::exists(input.appPath + "/output/common/java/x.txt"));
    // The remaining template is still walked for its labels.
    EXPECT_TRUE(view.labels.contains(" Finished process of table for the template b.xsl"));
}

TEST_F(BulkRunTest, AThrowingStepStillSavesTheErrorTable)
{
    input.properties = {prop("true", "/t/s.xsl", "")};
    generator.failing = {"/t/s.xsl|"};
    // The log can't be written: a folder stands where its file would go.
    QDir().mkpath(input.appPath + "/log/log-wizard.xlog");
    TBulkRun run(input, generator, view);
    EXPECT_THROW(run.Run(), std::runtime_error);
    EXPECT_EQ(view.finishedCount, 0);
    EXPECT_EQ(generator.ends, 1); // what the run kept is let go all the same
    const TBulkTable saved = LoadBulkTable(run.errorLogPath());
    ASSERT_EQ(saved.rows().size(), 1);
    EXPECT_EQ(saved.rows()[0][1], "failed /t/s.xsl|");
}

TEST_F(BulkRunTest, WizardLogBytes)
{
    TBulkRun empty(input, generator, view);
    empty.WriteWizardLog();
    EXPECT_EQ(readFile(empty.wizardLogPath()),
              "<?xml version='1.0' encoding='iso-8859-1'?>\r\n<DATAPACKET>\r\n\t<LOG>\r\n"
              "\t\t<ERROR_STACK/>\r\n\t\t<OBJECT_STACK/>\r\n\t</LOG>\r\n</DATAPACKET>\r\n");

    TBulkRun run(input, generator, view);
    run.AddError(QStringLiteral("bad <x> & \u00e9\u4e2d\n\r"), "/t/a.xsl", "A", "TABLE", "false",
                 "false");
    run.AddProcessedObject("A", "");
    run.WriteWizardLog();
    // The markup characters become entities and the Latin-1 character stays one byte. A character
    // outside ISO-8859-1 becomes a decimal reference, LF is kept and CR becomes &#13;. The empty
    // type is written self-closing.
    EXPECT_EQ(readFile(run.wizardLogPath()),
              "<?xml version='1.0' encoding='iso-8859-1'?>\r\n<DATAPACKET>\r\n\t<LOG>\r\n"
              "\t\t<ERROR_STACK>\r\n\t\t\t<RECORD>\r\n"
              "\t\t\t\t<TEMPLATE>/t/a.xsl</TEMPLATE>\r\n"
              "\t\t\t\t<EXCEPTION>bad &lt;x&gt; &amp; \xe9&#20013;\n&#13;</EXCEPTION>\r\n"
              "\t\t\t\t<OBJECT_NAME>A</OBJECT_NAME>\r\n\t\t\t\t<OBJECT_TYPE>TABLE</OBJECT_TYPE>\r\n"
              "\t\t\t\t<ONLY_FILE>false</ONLY_FILE>\r\n\t\t\t\t<USE_XML_LOG>false</USE_XML_LOG>\r\n"
              "\t\t\t</RECORD>\r\n\t\t</ERROR_STACK>\r\n"
              "\t\t<OBJECT_STACK>\r\n\t\t\t<RECORD>\r\n\t\t\t\t<OBJECT_NAME>A</OBJECT_NAME>\r\n"
              "\t\t\t\t<OBJECT_TYPE/>\r\n\t\t\t</RECORD>\r\n\t\t</OBJECT_STACK>\r\n"
              "\t</LOG>\r\n</DATAPACKET>\r\n");
}

TEST_F(BulkRunTest, ErrorTableKeepsLineEndsAndOrderThroughItsFile)
{
    TBulkTable table = NewErrorTable();
    // An exception holding "\n\r", one of blanks and empty fields, all of which must survive the
    // file unchanged, widths included.
    table.append({"/t/b.xsl", "first\n\rsecond", "B", "TABLE", "false", "false"});
    table.append({"/t/a.xsl", "  ", "", "", "true", "true"});
    const QString path = dir.path() + "/log/error.log";
    SaveBulkTable(table, path);
    const TBulkTable back = LoadBulkTable(path);
    EXPECT_EQ(back.columns(), table.columns());
    EXPECT_EQ(back.widths(), table.widths());
    EXPECT_EQ(back.rows(), table.rows());

    writeFile(dir.path() + "/junk.log", "\x01\x02 not xml");
    // A file that isn't the table's XML and a missing file both throw.
    EXPECT_THROW(LoadBulkTable(dir.path() + "/junk.log"), std::runtime_error);
    EXPECT_THROW(LoadBulkTable(dir.path() + "/missing.log"), std::runtime_error);
}

TEST_F(BulkRunTest, CopyIncludesTakesTheFirstFolderBelowTheIncludeRoot)
{
    writeFile(input.appPath + "/includes/common/java/sub/a.java", "a");
    writeFile(input.appPath + "/includes/common/java/b.java", "b");
    writeFile(input.appPath + "/includes/mysql/Php/c.php", "c");
    QString backslashed = input.appPath + "/includes/common/java/sub";
    backslashed.replace(u'/', u'\\');
    writeFile(input.appPath + "/includes/Common/js/x.js", "x");
    // Each row selects the folder one level below includes, and all of it is copied under output:
    // the java/sub row brings b.java too. Backslashes are accepted, while the INCLUDES and Common
    // spellings match nothing on a case-sensitive file system.
    input.includes = {backslashed, input.appPath + "/INCLUDES/common/js",
                      input.appPath + "/includes/mysql/Php",
                      input.appPath + "/includes/mysql/absent", "/elsewhere/x"};
    TBulkRun run(input, generator, view);
    run.CopyIncludes();
    EXPECT_EQ(readFile(input.appPath + "/output/common/java/sub/a.java"), "a");
    EXPECT_EQ(readFile(input.appPath + "/output/common/java/b.java"), "b");
    EXPECT_EQ(readFile(input.appPath + "/output/mysql/Php/c.php"), "c");
    // Paths keep their case: a row spelt otherwise than the folder names nothing.
    EXPECT_FALSE(QDir(input.appPath + "/output/common/js").exists());
}

TEST(BulkRunTime, SecondsInShortestDecimalForm)
{
    // Milliseconds become seconds without trailing zeros: 1500 gives 1.5, 2000 gives 2 and 3600010
    // gives 3600.01.
    const QList<std::pair<qint64, const char *>> cases = {
        {1500, "Time 1.5 secs"}, {2000, "Time 2 secs"},     {1234, "Time 1.234 secs"},
        {0, "Time 0 secs"},      {7, "Time 0.007 secs"},    {3600010, "Time 3600.01 secs"}};
    for (const auto &[ms, text] : cases)
        EXPECT_EQ(TBulkRun::TimeText(ms), QString::fromLatin1(text)) << ms;
}

} // namespace
