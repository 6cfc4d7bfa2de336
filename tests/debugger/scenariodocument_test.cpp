// The workspace's scenario work without a window: expanding the editor text, the scenario
// document sent to the generator, and where the debugger's input comes from.
#include "debugger/scenariodocument.h"

#include "support/envoverride.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// ExpandEditorText replaces "[QS:APP_PATH]" in any letter case with the application folder from
// ORLENTA_APP_DIR, keeps backslashes and line ends as typed, and reports whether anything was
// replaced.
TEST(ScenarioDocument, EditorTextExpandsThePlaceholderOnly)
{
    QTemporaryDir app;
    // The application folder points at a fresh temporary folder, so the expected texts can be
    // built from it.
    TEnvOverride env("ORLENTA_APP_DIR", app.path().toUtf8());
    struct Case { QString in, out; bool replaced; };
    const Case cases[] = {
        {"<a href=\"x.xml\"/>\r\n  ", "<a href=\"x.xml\"/>\r\n  ", false},
        {" [QS:APP_PATH]/a.xml\r\n", " " + app.path() + "/a.xml\r\n", true},
        {"[qs:app_path]\\a [QS:APP_PATH]\n", app.path() + "\\a " + app.path() + "\n", true},
    };
    for (const Case &c : cases) {
        const TExpandedText expanded = ExpandEditorText(c.in);
        EXPECT_EQ(expanded.text, c.out) << c.in.toStdString();
        EXPECT_EQ(expanded.replaced, c.replaced) << c.in.toStdString();
    }
    // In these cases the caret is restored only when both values are nonzero.
    EXPECT_TRUE(CaretToRestore(1, 1));
    EXPECT_FALSE(CaretToRestore(0, 5));
    EXPECT_FALSE(CaretToRestore(5, 0));
}

TEST(ScenarioDocument, AddsTheSheetAndTheTemporaryInputFolded)
{
    QTemporaryDir app;
    TEnvOverride env("ORLENTA_APP_DIR", app.path().toUtf8());
    const QString scenario =
        "<?xml version='1.0' encoding='iso-8859-1'?>\r\n<DATAPACKET>\r\n\t<TEMPLATE>\r\n"
        "\t\t<METADATA>\r\n\t\t\t<TEST_OPTIONS>\r\n\t\t\t\t<SCENARIO>3</SCENARIO>\r\n"
        "\t\t\t\t<XML_FILE.3>[QS:APP_PATH]\\examples\\orders.xml</XML_FILE.3>\r\n"
        "\t\t\t</TEST_OPTIONS>\r\n\t\t\t<PREFIX>Bé</PREFIX>\r\n\t\t</METADATA>\r\n"
        "\t</TEMPLATE>\r\n</DATAPACKET>\r\n";
    QString tempInput;
    // The build reads SCENARIO into kind, expands XML_FILE.<kind> into xmlFile with backslashes
    // turned into slashes, and adds FILE_TMP_XSL, with the sheet's application folder folded back
    // into the placeholder, and FILE_TMP_XML, holding an input path it makes up under the temp
    // folder without creating the file.
    const TScenarioDocument built =
        BuildScenarioDocument(scenario, app.path() + "/t/Dao.xsl", tempInput);
    EXPECT_EQ(built.kind, 3);
    EXPECT_EQ(built.xmlFile, app.path() + "/examples/orders.xml");
    ASSERT_TRUE(tempInput.endsWith(".txml")) << tempInput.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tempInput));
    ASSERT_TRUE(tempInput.startsWith(QDir::tempPath() + "/xml"));
    // The text as the document writes it: whitespace-only text is dropped on load.
    EXPECT_EQ(built.text,
              "<?xml version='1.0' encoding='iso-8859-1'?>\r\n<DATAPACKET><TEMPLATE><METADATA>"
              "<TEST_OPTIONS><SCENARIO>3</SCENARIO><XML_FILE.3>[QS:APP_PATH]\\examples\\orders.xml"
              "</XML_FILE.3></TEST_OPTIONS><PREFIX>Bé</PREFIX><FILE_TMP_XSL>[QS:APP_PATH]/t/Dao.xsl"
              "</FILE_TMP_XSL><FILE_TMP_XML>" + tempInput + "</FILE_TMP_XML></METADATA></TEMPLATE>"
              "</DATAPACKET>\r\n");

    // The path is made once: the next build reuses it.
    const QString first = tempInput;
    BuildScenarioDocument(scenario, app.path() + "/t/Dao.xsl", tempInput);
    EXPECT_EQ(tempInput, first);
}

TEST(ScenarioDocument, BlankOrBrokenScenariosGiveNothing)
{
    // An empty, blank, unclosed or empty DATAPACKET gives an empty text and kind 0, and no
    // temporary input path is made.
    for (const char *text : {"", "  \r\n", "<DATAPACKET>", "<DATAPACKET/>"}) {
        QString tempInput;
        const TScenarioDocument built = BuildScenarioDocument(text, "/t/a.xsl", tempInput);
        EXPECT_TRUE(built.text.isEmpty()) << text;
        EXPECT_EQ(built.kind, 0) << text;
        EXPECT_TRUE(tempInput.isEmpty()) << text;
    }
    // Without SCENARIO the kind is 0, a database scenario; one that is no number fails.
    QString tempInput = "/tmp/kept.txml";
    const QString bare = "<DATAPACKET><TEMPLATE><METADATA/></TEMPLATE></DATAPACKET>";
    // A nonempty tempInput is reused, not replaced.
    EXPECT_EQ(BuildScenarioDocument(bare, "/t/a.xsl", tempInput).kind, 0);
    EXPECT_EQ(tempInput, "/tmp/kept.txml");
    // A SCENARIO that is not a number makes the build throw std::runtime_error.
    EXPECT_THROW(BuildScenarioDocument("<DATAPACKET><TEMPLATE><METADATA><TEST_OPTIONS><SCENARIO>"
                                       "x</SCENARIO></TEST_OPTIONS></METADATA></TEMPLATE>"
                                       "</DATAPACKET>", "/t/a.xsl", tempInput),
                 std::runtime_error);
}

TEST(ScenarioDocument, InputByKind)
{
    using enum TScenarioInput;
    struct Case { int kind; bool connected; TScenarioInput input; };
    // Kind 3 reads its file even unconnected; kind 4 is generated either way; kinds 0 and 1 are
    // generated when connected; kinds 0, 2 and 5 give NotConnected when unconnected.
    for (const Case &c : {Case{3, false, XmlFile}, {4, false, Generated}, {4, true, Generated},
                          {1, true, Generated}, {2, false, NotConnected}, {5, false, NotConnected},
                          {0, false, NotConnected}, {0, true, Generated}})
        EXPECT_EQ(ScenarioInputOf(c.kind, c.connected), c.input) << c.kind << c.connected;
}

} // namespace
