/*
 * Tests the step that prepares an XSL sheet before it is transformed: [QS:...] keys in text are
 * replaced with values from a string hash, and the scripts listed in the template's control file
 * run in turn. The fixture points the application folder at the fixtures, gives the preparation a
 * FakeScripts host that records each script's text instead of running a real one, and sets NAME
 * and an empty PREFIX before each test. Each script's text is built after the earlier ones have
 * run, so their values are already replaced into it. Failures reach the caller as EGeneratorError
 * messages.
 */
#include "generator/preparexsl.h"

#include "common/stringhash.h"
#include "common/stringlist.h"
#include "common/folders.h"
#include "fakescripts.h"
#include "generator/generatorservice.h"
#include "generator/xsltransform.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// The trailing slash lets file names be appended directly; SetUp drops it when it sets the
// application folder.
const QString kDir = ORLENTA_FIXTURES "/generator/prepare/";

// The hash holds TStringList pointers; set wraps each value in a one-item list, and the destructor
// deletes every stored value with deleteAll.
struct OwnedMap {
    tStringHash map{true, 10};
    ~OwnedMap() { map.deleteAll(); }
    void set(const QString &k, const QString &v) { map.setValue(k, new TStringList({v})); }
};

TEST(PrepareXsl, ReplaceKeysNeedsTheExactCaseThenReplacesAnyCase)
{
    OwnedMap m;
    // Surrounding spaces are trimmed on replacement, so "  orders " becomes "orders"; PREFIX holds
    // only spaces and counts as empty, which leaves its key in the text.
    m.set("[QS:NAME]", "  orders ");
    m.set("[QS:PREFIX]", "   ");
    // An entry with an empty key must not change any text, as the "none" case shows.
    m.set("", "x");
    const struct {
        const char *text, *expected;
    } cases[] = {
        {"[QS:NAME] and [qs:name]", "orders and orders"},
        {"only [qs:name]", "only [qs:name]"},
        {"[QS:PREFIX][QS:NAME]", "[QS:PREFIX]orders"}, // empty values stay in place
        {"none", "none"},
    };
    // A key is replaced only when its exact case appears in the text, and then every occurrence in
    // any case is replaced: the first case replaces both forms, while text that holds only the
    // lowercase form stays as it is.
    for (const auto &c : cases)
        EXPECT_EQ(TPrepareXSL::ReplaceKeys(c.text, m.map), c.expected) << c.text;
    m.map.setValue("[QS:ODD]", &m.map); // a value that is not a list reads as empty
    EXPECT_EQ(TPrepareXSL::ReplaceKeys("[QS:ODD]", m.map), "[QS:ODD]");
    // Taking the entry out before the destructor runs keeps deleteAll from deleting the hash
    // itself.
    m.map.remove("[QS:ODD]");
}

// The service's preparation makes its own script host when its first script runs, with the
// boxes the program gave the service; a bare preparation's scripts read '' from inputBox.
TEST(PrepareXsl, OwnHostOpensTheBoxesGivenToTheService)
{
    const QString script =
        "program t;\nbegin\nsetValue('[QS:A]', 'x' + inputBox('c', 'p'));\nend.";
    const TFolderSettings folders = TFolderSettings::Load();
    TScriptBoxes boxes;
    boxes.inputBox = [](const QString &, const QString &prompt) { return "typed " + prompt; };
    TGeneratorService service(folders, boxes);
    // RunScript returns the hash of values the script set; the service's own host answers inputBox
    // with the boxes given above, so prompt 'p' comes back as "typed p".
    tStringHash *map = service.catalogue.prepareXSL().RunScript(script);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(ValueText(map->getValue("[QS:A]")), "xtyped p");

    TPrepareXSL bare;
    // With no boxes given, inputBox returns '' and the value is only "x".
    EXPECT_EQ(ValueText(bare.RunScript(script)->getValue("[QS:A]")), "x");
}

class PrepareXslFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("ORLENTA_APP_DIR", kDir.chopped(1).toUtf8());
        prepare.setPsCompiler(&scripts);
        prepare.SetValue("[QS:NAME]", "orders");
        prepare.SetValue("[QS:PREFIX]", "");
    }
    void TearDown() override { qunsetenv("ORLENTA_APP_DIR"); }
    FakeScripts scripts;
    TPrepareXSL prepare;
    TXSLTransform xslt;
};

TEST_F(PrepareXslFiles, ScriptsRunInOrderAndSeeEarlierValues)
{
    // The data holds two COLUMNS elements, and the first recorded script carries 2 as the COUNT
    // value.
    const QString sheet = prepare.Prepare(kDir + "Bean.xsl", "<r><COLUMNS/><COLUMNS/></r>", xslt);
    ASSERT_EQ(scripts.scripts.size(), 3);
    EXPECT_TRUE(scripts.scripts[0].contains("'[QS:COUNT]', '2'"));
    // The first script's values are in the second one's text before it runs.
    EXPECT_TRUE(scripts.scripts[1].contains("'ordersBean'"));
    EXPECT_TRUE(scripts.scripts[2].contains("'Long of ordersBean'"));
    // PREFIX was set to an empty string, so its key stays literal in the sheet.
    EXPECT_TRUE(sheet.contains("Long of ordersBean 2 orders orders [QS:PREFIX]")) << sheet.toStdString();
    EXPECT_EQ(prepare.GetValue("[QS:FULL]"), "Long of ordersBean");
    EXPECT_FALSE(sheet.endsWith('\n'));
}

TEST_F(PrepareXslFiles, WithoutControlFileOnlyTheGeneratorsKeys)
{
    QTemporaryDir dir;
    QFile::copy(kDir + "Bean.xsl", dir.path() + "/Lone.xsl");
    const QString sheet = prepare.Prepare(dir.path() + "/Lone.xsl", "<r/>", xslt);
    // With no control file beside the template no script runs, so FULL and COUNT stay as keys and
    // only the values SetUp gave are replaced.
    EXPECT_TRUE(sheet.contains("[QS:FULL] [QS:COUNT] orders orders [QS:PREFIX]"));
    EXPECT_TRUE(scripts.scripts.isEmpty());
}

TEST_F(PrepareXslFiles, FailuresStopThePreparation)
{
    QTemporaryDir dir;
    QFile::copy(kDir + "Bean.xsl", dir.path() + "/T.xsl");
    // Rewrites T.xctl with the given METADATA rows before each call, so each case replaces the one
    // before it.
    auto control = [&](const QString &rows) {
        QFile f(dir.path() + "/T.xctl");
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(("<DATAPACKET><TEMPLATE><METADATA>" + rows + "</METADATA></TEMPLATE></DATAPACKET>")
                    .toUtf8());
    };
    // Returns the message of the thrown EGeneratorError, or "(no error)" when Prepare succeeds, so
    // a missing throw shows up as a failed comparison.
    auto error = [&] {
        try {
            prepare.Prepare(dir.path() + "/T.xsl", "<r/>", xslt);
        } catch (const EGeneratorError &e) {
            return e.message();
        }
        return QString("(no error)");
    };
    control("<PSXSL><ROW><PSXPATH>" + dir.path() + "/none.psxsl</PSXPATH></ROW></PSXSL>");
    // A PSXSL row whose file is missing is reported with that path.
    EXPECT_EQ(error(), "Cannot find file: " + dir.path() + "/none.psxsl");
    control("<PS><ROW><PSPATH>" + dir.path() + "/none.psc</PSPATH></ROW></PS>");
    EXPECT_TRUE(error().startsWith("Cannot open file")) << error().toStdString();
    QFile f(dir.path() + "/bad.psc");
    f.open(QIODevice::WriteOnly);
    f.write("begin fail end.");
    f.close();
    control("<PS><ROW><PSPATH>" + dir.path() + "/bad.psc</PSPATH></ROW></PS>");
    // The text after the prefix is what the script host reported for bad.psc.
    EXPECT_EQ(error(), "Error compiling script: Compiler: [Error] (1:1): fail");
}

} // namespace
