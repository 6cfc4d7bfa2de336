/*
 * Tests TWizardSetup, which walks a checked code-library tree and gathers library rows, template
 * properties, include folders and database objects for the generation wizard. The fixture builds
 * an application folder inside a temporary directory and points the application folder variable at
 * it; addTemplate writes a template, and its control file when given, and adds its path to the
 * tree as checked nodes. Tests call LoadLibrary, then LoadTemplateProperties, then LoadIncludes in
 * that order, while Load takes a database provider and a callback. Control files list resource
 * rows whose paths begin with [QS:APP_PATH].
 */
#include "generator/wizardsetup.h"

#include "bulkfiles.h"

#include "../database/fakeprovider.h"
#include "support/envoverride.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Readable QString values in failure messages.
static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {



// Each line becomes a ROW with a PATH; text after "|" becomes the row's OBJECT, so "path|ORDERS"
// names an object.
QByteArray rows(const QList<QByteArray> &lines)
{
    QByteArray text = "<DB_RESOURCE>";
    for (const QByteArray &line : lines) {
        const int bar = line.indexOf('|');
        text += bar < 0 ? "<ROW><PATH>" + line + "</PATH></ROW>"
                        : "<ROW><PATH>" + line.left(bar) + "</PATH><OBJECT>" + line.mid(bar + 1)
                              + "</OBJECT></ROW>";
    }
    return text + "</DB_RESOURCE>";
}

// Wraps a statement and an object type in the resource layout that object loading reads.
QByteArray resource(const QByteArray &statement, const QByteArray &type = "TABLE")
{
    return "<?xml version='1.0'?><DATAPACKET><OBJECT_LIST><SQL_QUERY>" + statement
        + "</SQL_QUERY><TYPE>" + type + "</TYPE></OBJECT_LIST></DATAPACKET>";
}

class WizardSetupTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TWizardFolders folders;
    QString lib;
    TLibraryNode root;
    std::unique_ptr<TEnvOverride> appDir;

    void SetUp() override
    {
        folders.appPath = dir.path() + "/App";
        folders.commonFolder = "common";
        folders.codeLibraryFolder = "code-library";
        folders.outputFolder = "output";
        folders.metadataFolder = "metadata";
        folders.databaseFolder = "mysql";
        folders.resourceFolder = folders.appPath + "/dbresource/mysql";
        lib = folders.appPath + "/code-library";
        // The root node itself is unchecked; only nodes added by addTemplate or by a test are
        // checked.
        root = {"code-library", lib, false, {}};
        // Held in a unique_ptr so a test can end this override and set another.
        appDir = std::make_unique<TEnvOverride>("ORLENTA_APP_DIR", folders.appPath.toUtf8());
    }

    // Adds a checked template (and its control file, when given) under the path's folders.
    void addTemplate(const QString &relative, const QByteArray &controlText = {})
    {
        const QString path = lib + u'/' + relative;
        writeFile(path, "<xsl/>");
        // The control file has the template's base name with .xctl in place of the extension.
        if (!controlText.isEmpty())
            writeFile(path.left(path.lastIndexOf(u'.')) + ".xctl", controlText);
        TLibraryNode *node = &root;
        QString at = lib;
        const QStringList parts = relative.split(u'/');
        // Walks the path one part at a time, reusing a child with the same caption or adding a
        // checked one, so folders as well as the template end up checked.
        for (const QString &part : parts) {
            at += u'/' + part;
            auto it = std::find_if(node->children.begin(), node->children.end(),
                                   [&](const TLibraryNode &n) { return n.caption == part; });
            if (it == node->children.end()) {
                node->children.push_back({part, at, true, {}});
                // After push_back the new child is the last element, so the iterator is set to it
                // again.
                it = node->children.end() - 1;
            }
            node = &*it;
        }
    }
};

TEST(WizardSetupNames, FolderNameOf)
{
    // Worked cases: the result is the component just before the first one that holds a dot, or the
    // last component when none does, so "v1.2" makes the last case give "lib".
    const QList<std::pair<QString, QString>> cases = {
        {"/app/code-library/common/java/dao.xsl", "java"},
        {"/app/code-library/common/java", "java"},
        {"C:\\app\\code-library\\mysql\\php\\x.xsl", "php"},
        {"/app/lib/v1.2/sub", "lib"},
        {"", ""}};
    for (const auto &[path, name] : cases)
        EXPECT_EQ(TWizardSetup::FolderNameOf(path), name) << path.toStdString();
    // Below a root only its components count: a dot in a folder above it does not.
    const QString root = "/home/u/.local/share/orlenta";
    EXPECT_EQ(TWizardSetup::FolderNameOf(root + "/code-library/common/java/dao.xsl", root), "java");
    EXPECT_EQ(TWizardSetup::FolderNameOf(root + "/code-library/common/java", root), "java");
    EXPECT_EQ(TWizardSetup::FolderNameOf("/home/u/.local/x/java", root), "u");
}

TEST_F(WizardSetupTest, LibraryRowsCategoriesAndResourceRows)
{
    const QString other = folders.appPath + "/dbresource/mysql/other.xdb";
    addTemplate("common/java/dao/dao.xsl", control("<ONLY_FILE>false</ONLY_FILE>"));
    // Two rows, the second naming an object; written as the original wrote paths.
    addTemplate("mysql/php/list.xsl",
                control("<ONLY_FILE>true</ONLY_FILE>"
                        + rows({"[QS:APP_PATH]\\dbresource\\mysql\\mysql.xdb",
                                "[QS:APP_PATH]\\dbresource\\mysql\\other.xdb|ORDERS"})));
    addTemplate("common/loose.xsl"); // directly in the common folder: not listed
    TLibraryNode unchecked{"skip.xsl", lib + "/common/java/skip.xsl", false, {}};
    root.children[0].children[0].children.push_back(unchecked);
    // dao.xsl, list.xsl and loose.xsl are checked templates; skip.xsl is not, and checked folder
    // nodes are not counted.
    EXPECT_EQ(TWizardSetup::CountCheckedTemplates(root), 3);

    TWizardSetup setup(root, folders);
    setup.LoadLibrary();
    // loose.xsl gives no row, and list.xsl gives one row per resource row in its control file, so
    // three rows in all.
    const QList<TLibraryRow> library = setup.library();
    ASSERT_EQ(library.size(), 3);
    // The category joins the folders below the library with backslashes; the topic is the
    // template's own folder.
    EXPECT_EQ(library[0].category, "common\\java");
    EXPECT_EQ(library[0].topic, "dao");
    // A control file without resource rows gives the default resource.
    EXPECT_EQ(library[0].dbResource, setup.defaultResource());
    // Loading creates the output and metadata folders that mirror the template's folder.
    EXPECT_EQ(library[0].output, folders.appPath + "/output/common/java/dao/");
    EXPECT_TRUE(QDir(library[0].output).exists());
    EXPECT_TRUE(QDir(folders.appPath + "/metadata/common/java/dao/").exists());
    EXPECT_EQ(library[1].category, "mysql\\php");
    // A backslash path with [QS:APP_PATH] resolves under the application folder with forward
    // slashes.
    EXPECT_EQ(library[1].dbResource, folders.appPath + "/dbresource/mysql/mysql.xdb");
    EXPECT_EQ(library[1].objectName, "");
    EXPECT_EQ(library[2].dbResource, other);
    EXPECT_EQ(library[2].objectName, "ORDERS");
    EXPECT_EQ(library[2].templateName, "list.xsl");
}

TEST_F(WizardSetupTest, OnlyTheLibraryUnderTheApplicationFolderIsSwapped)
{
    // An installation whose own path holds the library's name.
    folders.appPath = dir.path() + "/code-library/App";
    lib = folders.appPath + "/code-library";
    root = {"code-library", lib, false, {}};
    // The override from SetUp ends before the new one is set.
    appDir.reset();
    appDir = std::make_unique<TEnvOverride>("ORLENTA_APP_DIR", folders.appPath.toUtf8());
    addTemplate("common/java/dao.xsl");
    TWizardSetup setup(root, folders);
    setup.LoadLibrary();
    ASSERT_EQ(setup.library().size(), 1);
    // Only the library folder directly under the application folder becomes "output", so the
    // "code-library" in the application's own path stays as it is.
    EXPECT_EQ(setup.library()[0].output, folders.appPath + "/output/common/java/");
    EXPECT_EQ(setup.library()[0].metadata, folders.appPath + "/metadata/common/java/");
    EXPECT_EQ(setup.library()[0].category, "common\\java");
}

TEST_F(WizardSetupTest, PropertiesRules)
{
    const QByteArray resA = "[QS:APP_PATH]/dbresource/mysql/a.xdb";
    const QByteArray resB = "[QS:APP_PATH]/dbresource/mysql/b.xdb";
    addTemplate("common/t/multi.xsl",
                control("<ONLY_FILE>false</ONLY_FILE><PREFIX> Dao </PREFIX><FILE_EXT>.java"
                        "</FILE_EXT>" + rows({resA, resB + "|ORDERS"})));
    addTemplate("common/t/noonly.xsl", control(rows({resA})));
    addTemplate("common/t/single.xsl",
                control("<ONLY_FILE>true</ONLY_FILE><USE_XML_LOG> true </USE_XML_LOG>"
                        + rows({resA})));
    addTemplate("common/t/single2.xsl", control("<ONLY_FILE>true</ONLY_FILE>"));
    addTemplate("common/t/broken.xsl", "<not xml");
    addTemplate("common/t/missing.xsl");

    TWizardSetup setup(root, folders);
    setup.LoadLibrary();
    setup.LoadTemplateProperties();
    const QString a = folders.appPath + "/dbresource/mysql/a.xdb";
    const QString b = folders.appPath + "/dbresource/mysql/b.xdb";
    const QString def = setup.defaultResource();
    struct Expect {
        QString name, onlyFile, resource, useLog;
    };
    // Worked rows: a missing ONLY_FILE reads "false"; an only-file template with a resource row
    // gets an empty resource, and one without rows gets the default; an unparsable or missing
    // control file falls back to false, the default resource and false; " true " for USE_XML_LOG
    // is trimmed.
    const QList<Expect> expected = {
        {"multi.xsl", "false", a, "false"},   {"multi.xsl", "false", b, "false"},
        {"noonly.xsl", "false", a, "false"},  {"single.xsl", "true", "", "true"},
        {"single2.xsl", "true", def, "false"}, {"broken.xsl", "false", def, "false"},
        {"missing.xsl", "false", def, "false"}};
    const QList<TFeatureRow> features = setup.features();
    ASSERT_EQ(features.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(features[i].templateName, expected[i].name);
        EXPECT_EQ(features[i].onlyFile, expected[i].onlyFile);
        EXPECT_EQ(features[i].property.onlyFile, expected[i].onlyFile);
        EXPECT_EQ(features[i].property.dbResource, expected[i].resource);
        EXPECT_EQ(features[i].property.useXmlLog, expected[i].useLog);
    }
    EXPECT_EQ(features[0].prefix, "Dao");
    EXPECT_EQ(features[0].fileExt, ".java");
    EXPECT_EQ(features[1].objectName, "ORDERS");
    // Each distinct resource is listed once, in the order first seen: a, b, then the default.
    EXPECT_EQ(setup.resources(), QStringList({a, b, def}));
    EXPECT_TRUE(setup.keysApply());
    EXPECT_TRUE(setup.NeedsObjects());
}

TEST_F(WizardSetupTest, IncludesMatchWholeFolders)
{
    addTemplate("common/java/dao.xsl", control("<ONLY_FILE>true</ONLY_FILE>"));
    addTemplate("mysql/php/x.xsl", control("<ONLY_FILE>true</ONLY_FILE>"));
    // A folder whose name begins like a used one, with nothing checked in it.
    root.children[0].children.push_back({"javascript", lib + "/common/javascript", false, {}});
    // "javascript" begins with "java", but includes match whole folder names, so it gets no
    // include folder.
    QDir().mkpath(lib + "/common/javascript");

    TWizardSetup setup(root, folders);
    setup.LoadLibrary();
    setup.LoadTemplateProperties();
    setup.LoadIncludes();
    EXPECT_EQ(setup.includes(), QStringList({folders.appPath + "/includes/mysql/php",
                                             folders.appPath + "/includes/common/java"}));
    EXPECT_TRUE(QDir(folders.appPath + "/includes/common/java").exists());
    EXPECT_FALSE(QDir(folders.appPath + "/includes/common/javascript").exists());
    // Both templates here are only-file, and NeedsObjects is false, unlike in PropertiesRules.
    EXPECT_FALSE(setup.NeedsObjects());
}

TEST_F(WizardSetupTest, IncludesAddTheMissingDatabaseFolder)
{
    addTemplate("common/java/dao.xsl");
    TWizardSetup setup(root, folders);
    setup.LoadLibrary();
    setup.LoadTemplateProperties();
    setup.LoadIncludes();
    // No database folder existed under the library; LoadIncludes creates it from databaseFolder
    // and adds a node that FindChildNode finds with the name in upper case.
    EXPECT_TRUE(QDir(lib + "/mysql").exists());
    EXPECT_NE(TWizardSetup::FindChildNode(setup.tree(), "MYSQL"), nullptr);
}

TEST_F(WizardSetupTest, ObjectsFailingAndUnreadableResources)
{
    const QString res = folders.resourceFolder;
    // Four resources: a statement the provider answers, one it cannot run, unreadable bytes, and
    // XML without an object list.
    writeFile(res + "/mysql.xdb", resource("show tables"));
    writeFile(res + "/bad.xdb", resource("select broken"));
    writeFile(res + "/junk.xdb", "\x01\x02 binary");
    writeFile(res + "/nolist.xdb", "<DATAPACKET/>");
    addTemplate("common/t/a.xsl", control("<ONLY_FILE>false</ONLY_FILE>"));
    for (const char *name : {"bad", "junk", "nolist"})
        addTemplate(QStringLiteral("common/t/%1.xsl").arg(name),
                    control("<ONLY_FILE>false</ONLY_FILE>"
                            + rows({"[QS:APP_PATH]\\dbresource\\mysql\\" + QByteArray(name)
                                    + ".xdb"})));
    FakeProvider provider;
    // The first row is the header; each later row's first value becomes an object name, and
    // "select broken" has no answer, so running it fails.
    provider.answers["show tables"] = {{"Tables_in_db"}, {{"orders"}, {"items"}}};
    TWizardSetup setup(root, folders);
    int pumps = 0;
    // The callback is counted so the number of calls can be checked.
    setup.Load(provider, [&] { ++pumps; });

    ASSERT_EQ(setup.objects().size(), 2);
    EXPECT_EQ(setup.objects()[0].name, "orders");
    // The type comes from the resource's TYPE element.
    EXPECT_EQ(setup.objects()[0].type, "TABLE");
    EXPECT_EQ(setup.objects()[0].dbResource, res + "/mysql.xdb");
    EXPECT_EQ(pumps, 2);
    EXPECT_TRUE(setup.loadFailed());
    ASSERT_EQ(setup.loadErrors().size(), 2);
    EXPECT_TRUE(setup.loadErrors()[0].startsWith("The database resource " + res
                                                 + "/bad.xdb not was loaded, error: "
                                                   "Error executing the statement SQL:  "))
        << setup.loadErrors()[0].toStdString();
    // The error list has the bad.xdb failure and an empty entry, while the unreadable junk.xdb is
    // reported as a warning rather than an error.
    EXPECT_EQ(setup.loadErrors()[1], "");
    ASSERT_EQ(setup.loadWarnings().size(), 1);
    EXPECT_TRUE(setup.loadWarnings()[0].startsWith("The database resource " + res
                                                   + "/junk.xdb cant be read: "));
    // Both objects from mysql.xdb count as checked.
    EXPECT_EQ(setup.CheckedObjectCount(), 2);
}

} // namespace
