// The bulk-generation wizard driven as a user would: step shapes, buttons and check boxes,
// over a temporary application folder, a fake query factory and a fake generator.
#include "generator/ui/wizardcommands.h"
#include "generator/ui/wizardform.h"

#include "common/folders.h"
#include "database/connectionstate.h"
#include "generator/bulkfiles.h"
#include "database/fakeprovider.h"
#include "generator/generatorservice.h"
#include "shell/commands.h"
#include "shell/commandtable.h"
#include "shell/fakehost.h"
#include "shell/modalscript.h"
#include "shell/navigators.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

// Readable QString values in failure messages.
static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {



// Stands in for the template generator and records every call. A per-object call is recorded as
// "template file name|object", for example "dao.xsl|orders", and a single-file call as the file
// name alone. The afterCall hook runs after the call is recorded, so a test can act in the middle
// of a run. An object named "bad" then throws, which gives the error table its row.
class FakeGenerator : public ITemplateGenerator {
public:
    QStringList calls;
    std::function<void()> afterCall;
    void ClearMetadataPath() override {}
    void GenerateFromTemplate(const TGenerationRequest &r) override
    {
        calls << QFileInfo(r.templatePath).fileName() + u'|' + r.objectName;
        if (afterCall)
            afterCall();
        // The throw comes after the call is recorded, so a failed object still appears in calls
        // ("dao.xsl|bad" in the run test).
        if (r.objectName == "bad")
            throw std::runtime_error("bad object");
    }
    void GenerateTemplate(const TGenerationRequest &r) override
    {
        calls << QFileInfo(r.templatePath).fileName();
        if (afterCall)
            afterCall();
    }
};

// The fixture builds a folder layout inside a temporary directory and a connected mysql
// connection. It also writes one database resource whose object list runs "show tables", and gives
// the fake provider an answer for that query.
class WizardFormTest : public ::testing::Test {
protected:
    WizardFormTest()
    {
        // Each folder name is relative to dir.path(); the lib and resources paths set below must
        // match these names.
        folders.path = dir.path();
        folders.commonFolder = "common";
        folders.dirLibrary = "code-library";
        folders.dirOutput = "output";
        folders.metadataFolder = "metadata";
        folders.dirDBResources = "dbresource";
        connection.isConnect = true;
        connection.dirDatabase = "mysql";
        connection.protocol = "mysql";
        services.folders = &folders;
        services.connection = &connection;
        lib = dir.path() + "/code-library";
        resources = dir.path() + "/dbresource/mysql";
        // The object-list query "show tables" has type TABLE; the fake provider is matched on this
        // exact text.
        writeFile(resources + "/mysql.xdb",
                  "<DATAPACKET><OBJECT_LIST><SQL_QUERY>show tables</SQL_QUERY><TYPE>TABLE</TYPE>"
                  "</OBJECT_LIST></DATAPACKET>");
        // The answer has one column "t" and three rows, so a fresh form reports "Objects 3".
        provider.answers["show tables"] = {{"t"}, {{"orders"}, {"bad"}, {"items"}}};
    }

    // Builds the library tree code-library → common → java, with every given template as a checked
    // leaf, in the order given. For each template it writes a stub .xsl file and a .xctl control
    // file with the same base name, filled from the control text.
    TLibraryNode tree(const QList<std::pair<QString, QByteArray>> &templates)
    {
        TLibraryNode root{"code-library", lib, false, {}};
        TLibraryNode common{"common", lib + "/common", true, {}};
        TLibraryNode java{"java", lib + "/common/java", true, {}};
        for (const auto &[name, text] : templates) {
            writeFile(lib + "/common/java/" + name, "<xsl/>");
            writeFile(lib + "/common/java/" + QFileInfo(name).completeBaseName() + ".xctl",
                      control(text));
            java.children.push_back({name, lib + "/common/java/" + name, true, {}});
        }
        common.children.push_back(java);
        root.children.push_back(common);
        return root;
    }

    // Create returns null when the form refuses to open, and that null is passed back unchanged.
    // The fakes are attached before show(), and the object list counts as loaded only when
    // loaded() turns true, within 5 s. EXPECT is used rather than ASSERT, so the form is still
    // returned after a timeout.
    std::unique_ptr<TformConfigGen> open(const TLibraryNode &root)
    {
        auto form = TformConfigGen::Create(services, root, true, resources);
        if (!form)
            return form;
        form->setQueryProvider(&provider);
        form->setTemplateGenerator(&generator);
        form->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->loaded(); }, 5000));
        return form;
    }

    // Clicking a step shape jumps straight to that step, with no Next clicks in between.
    void clickShape(TformConfigGen &form, int step)
    {
        QTest::mouseClick(form.paStep[step], Qt::LeftButton);
    }

    // The declaration order matters: the constructor reads dir.path(), and services is initialised
    // from host, so host must be declared before it.
    QTemporaryDir dir;
    TFolderSettings folders;
    TConnectionState connection;
    FakeHost host;
    TWindowServices services = host.services();
    FakeProvider provider;
    FakeGenerator generator;
    QString lib, resources;
};

// Each refusal reports its own message, in the order the two Create calls are made.
TEST_F(WizardFormTest, RefusesWithoutConnectionOrCheckedTemplate)
{
    TLibraryNode root = tree({{"dao.xsl", "<ONLY_FILE>false</ONLY_FILE>"}});
    EXPECT_EQ(TformConfigGen::Create(services, root, false, resources), nullptr);
    // The path is root → common → java → dao.xsl; unchecking the only template leaves nothing to
    // generate.
    root.children[0].children[0].children[0].checked = false;
    EXPECT_EQ(TformConfigGen::Create(services, root, true, resources), nullptr);
    EXPECT_EQ(host.errors, QStringList({"You aren't connected to any database",
                                        "Select an template to begin the generation"}));
}

TEST_F(WizardFormTest, StepsObjectsAndARun)
{
    auto form = open(tree({{"dao.xsl", "<ONLY_FILE>false</ONLY_FILE>"},
                           {"single.xsl", "<ONLY_FILE>true</ONLY_FILE>"}}));
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), "Wizard - Bulk generation ");
    EXPECT_EQ(form->currentStep(), 0);
    EXPECT_TRUE(form->cxBuNext->isEnabled());
    EXPECT_FALSE(form->cxBuBack->isEnabled());
    EXPECT_FALSE(form->BuFinish->isEnabled());
    // The alpha byte is masked off so the colour can be compared with a plain 0xRRGGBB constant.
    EXPECT_EQ(form->paStep[0]->palette().color(QPalette::Window).rgb() & 0xFFFFFF,
              TformConfigGen::kCurrentStepColour);
    EXPECT_EQ(form->statusText(2), "Objects 3");
    EXPECT_FALSE(form->chkKeys->isHidden());

    QTest::mouseClick(form->cxBuNext, Qt::LeftButton);
    EXPECT_EQ(form->pages->currentIndex(), 1);
    // The library's resource names show whole at first sight.
    {
        // Every item's text width plus its depth times the indentation must fit in column 0. The
        // walk starts at depth 1 because top-level items are already indented once.
        int widest = 0;
        std::function<void(const QModelIndex &, int)> walk = [&](const QModelIndex &parent,
                                                                  int depth) {
            const QAbstractItemModel *m = form->tvLibrary->model();
            for (int r = 0; r < m->rowCount(parent); ++r) {
                const QModelIndex i = m->index(r, 0, parent);
                widest = std::max(widest, form->tvLibrary->fontMetrics().horizontalAdvance(
                                              i.data().toString())
                                              + depth * form->tvLibrary->indentation());
                walk(i, depth + 1);
            }
        };
        walk({}, 1);
        EXPECT_GE(form->tvLibrary->columnWidth(0), widest);
    }
    EXPECT_TRUE(form->cxBuBack->isEnabled());
    EXPECT_EQ(form->paStep[0]->palette().color(QPalette::Window).rgb() & 0xFFFFFF,
              TformConfigGen::kStepColour);
    EXPECT_TRUE(form->laStep[1]->font().bold());
    // On the last step Next is disabled and Finish is enabled.
    clickShape(*form, 3);
    EXPECT_EQ(form->currentStep(), 3);
    EXPECT_FALSE(form->cxBuNext->isEnabled());
    EXPECT_TRUE(form->BuFinish->isEnabled());

    // All objects off: "Objects 0", and keys can't be asked for without a table.
    QTest::mouseClick(form->chkAll, Qt::LeftButton);
    EXPECT_EQ(form->statusText(2), "Objects 0");
    // With no object checked, asking for keys is refused: the box stays unchecked and "Choose a
    // table" is reported.
    QTest::mouseClick(form->chkKeys, Qt::LeftButton);
    EXPECT_FALSE(form->chkKeys->isChecked());
    EXPECT_EQ(host.errors.value(0), "Choose a table");
    QTest::mouseClick(form->chkAll, Qt::LeftButton);
    EXPECT_EQ(form->statusText(2), "Objects 3");
    // Uncheck "items" in the object view.
    QStandardItem *group = form->objectModel->item(0);
    ASSERT_EQ(group->rowCount(), 3);
    EXPECT_EQ(group->child(1, 0)->text(), "items");
    // Changing the check state through the model alone is enough to update the count.
    group->child(1, 2)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(form->statusText(2), "Objects 2");

    host.errors.clear();
    QTest::mouseClick(form->BuFinish, Qt::LeftButton);
    // The per-object template runs once for each checked object, then the single-file template
    // runs once. Three calls minus the one that threw gives "Generated 2 files".
    EXPECT_EQ(generator.calls, QStringList({"dao.xsl|bad", "dao.xsl|orders", "single.xsl"}));
    EXPECT_EQ(form->statusText(0), "Generated 2 files");
    EXPECT_TRUE(form->statusText(1).startsWith("Time "));
    // The end-of-run message, including its leading space, goes through the host's error channel.
    EXPECT_EQ(host.errors, QStringList({" Generation has finished to process the cartridges"}));
    EXPECT_EQ(form->BuCancel->text(), "&Close");
    EXPECT_FALSE(form->BuFinish->isEnabled());
    // The virtual table holds one row per failure, and column 1 holds the exception text.
    ASSERT_EQ(form->virtualTable().rowCount(), 1);
    EXPECT_EQ(form->virtualTable().rows()[0][1], "bad object");
    EXPECT_TRUE(QFile::exists(dir.path() + "/log/log-wizard.xlog"));

    // The main window's grid takes the error table, and the file goes.
    QStandardItemModel grid;
    grid.setHorizontalHeaderLabels({"ONLY_FILE", "TABLE", "TEMPLATE", "EXCEPTION"});
    EXPECT_TRUE(ShowErrorLog(dir.path() + "/log/error.log", grid));
    EXPECT_EQ(grid.columnCount(), 6);
    EXPECT_EQ(grid.horizontalHeaderItem(0)->text(), "TEMPLATE");
    EXPECT_EQ(grid.item(0, 2)->text(), "bad");
    EXPECT_FALSE(QFile::exists(dir.path() + "/log/error.log"));
    EXPECT_FALSE(ShowErrorLog(dir.path() + "/log/error.log", grid));
    EXPECT_EQ(grid.columnCount(), 6);
}

TEST_F(WizardFormTest, CancelDuringTheRunStopsAndCloses)
{
    // Four objects, so stopping after the second one is visible: c, d and the single-file log.xsl
    // are never reached.
    provider.answers["show tables"] = {{"t"}, {{"a"}, {"b"}, {"c"}, {"d"}}};
    auto form = open(tree({{"dao.xsl", "<ONLY_FILE>false</ONLY_FILE>"},
                           {"log.xsl", "<ONLY_FILE>true</ONLY_FILE><USE_XML_LOG>true</USE_XML_LOG>"}}));
    ASSERT_TRUE(form);
    clickShape(*form, 3);
    // The Cancel click happens inside the second generator call, which means it lands while the
    // run is still going.
    generator.afterCall = [&] {
        if (generator.calls.size() == 2)
            QTest::mouseClick(form->BuCancel, Qt::LeftButton);
    };
    QTest::mouseClick(form->BuFinish, Qt::LeftButton);
    EXPECT_EQ(generator.calls, QStringList({"dao.xsl|a", "dao.xsl|b"}));
    EXPECT_EQ(host.errors, QStringList({" Stopped bulk generation"}));
    EXPECT_EQ(form->statusText(0), "Generated 2 files");
    // Cancel during a run both stops it and hides the form, and the error log is still written.
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(QFile::exists(dir.path() + "/log/error.log"));
}

TEST_F(WizardFormTest, OnlySingleFileTemplatesMakeAPlainFinishPage)
{
    auto form = open(tree({{"single.xsl", "<ONLY_FILE>true</ONLY_FILE>"}}));
    ASSERT_TRUE(form);
    // Space on the focused button presses it, so three presses walk from step 0 to step 3.
    QTest::keyClick(form->cxBuNext, Qt::Key_Space);
    QTest::keyClick(form->cxBuNext, Qt::Key_Space);
    QTest::keyClick(form->cxBuNext, Qt::Key_Space);
    EXPECT_EQ(form->currentStep(), 3);
    // When there are only single-file templates there are no objects to pick, so the last page
    // shows a plain Finish text and hides the object tree and the "all" box.
    EXPECT_EQ(form->headerObject->text(), " Finish");
    EXPECT_TRUE(form->tvObject->isHidden());
    EXPECT_TRUE(form->chkAll->isHidden());
    EXPECT_EQ(form->cxMemoObject->toPlainText(), "\n  Finish.");
}

TEST_F(WizardFormTest, AFailingObjectListBlocksTheRun)
{
    // With no answer for "show tables", loading the object list fails. The form then blocks Next
    // and step 3 and turns Cancel into Close.
    provider.answers.clear();
    auto form = open(tree({{"dao.xsl", "<ONLY_FILE>false</ONLY_FILE>"}}));
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->loadFailed());
    EXPECT_FALSE(form->cxBuNext->isEnabled());
    EXPECT_FALSE(form->paStep[3]->isEnabled());
    EXPECT_EQ(form->BuCancel->text(), "&Close");
    ASSERT_EQ(host.errors.size(), 2);
    EXPECT_TRUE(host.errors[0].startsWith("The database resource " + resources
                                          + "/mysql.xdb not was loaded, error: "));
    EXPECT_EQ(host.errors[1], "The bulk generation not can be executed");
}

// No fake generator is attached here. services.generator points at a real service, and the output
// files checked below come from it. Each part query gets the object's name in place of [QS:NAME].
TEST_F(WizardFormTest, EachObjectIsGeneratedWithTheResourceItCameFrom)
{
    // One template, two resources: tables from the first, views from the second, each
    // listing its object's parts with its own statement.
    const QString tables = dir.path() + "/dbresource/mysql/tables.xdb";
    const QString views = dir.path() + "/dbresource/mysql/views.xdb";
    writeFile(tables, "<DATAPACKET><OBJECT_LIST><SQL_QUERY generate='not'>show tables</SQL_QUERY>"
                      "<TYPE>TABLE</TYPE></OBJECT_LIST>"
                      "<PART>show columns from [QS:NAME]</PART></DATAPACKET>");
    writeFile(views, "<DATAPACKET><OBJECT_LIST><SQL_QUERY generate='not'>show views</SQL_QUERY>"
                     "<TYPE>VIEW</TYPE></OBJECT_LIST>"
                     "<PART>show view [QS:NAME]</PART></DATAPACKET>");
    provider.answers["show tables"] = {{"t"}, {{"orders"}}};
    provider.answers["show views"] = {{"v"}, {{"totals"}}};
    provider.answers["show columns from orders"] = {{"Field"}, {{"no"}}};
    provider.answers["show view totals"] = {{"Field"}, {{"sum"}}};
    // The service gets its own copy of the folder settings.
    TFolderSettings generatorFolders = folders;
    TGeneratorService generatorService(generatorFolders, {});
    generatorService.xmlQuery.dataSetProvider = &provider;
    generatorService.xmlQuery.setWorkingFile(dir.path() + "/log/bxmldb.xml");
    generatorService.catalogue.SetDBProtocol("mysql");
    services.generator = &generatorService;

    // The control file sets the output extension to .txt and lists both resource files as
    // DB_RESOURCE rows.
    TLibraryNode root = tree({{"list.xsl", "<ONLY_FILE>false</ONLY_FILE><FILE_EXT>.txt</FILE_EXT>"
                                           "<DB_RESOURCE><ROW><PATH>" + tables.toUtf8()
                                               + "</PATH></ROW><ROW><PATH>" + views.toUtf8()
                                               + "</PATH></ROW></DB_RESOURCE>"}});
    // This overwrites the "<xsl/>" stub that tree() wrote with a real text stylesheet that prints
    // the name and every Field value.
    writeFile(lib + "/common/java/list.xsl",
              "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
              "<xsl:output method='text'/><xsl:template match='/'>[QS:NAME]:"
              "<xsl:for-each select='//Field'><xsl:text> </xsl:text><xsl:value-of select='.'/>"
              "</xsl:for-each>"
              "</xsl:template></xsl:stylesheet>");
    auto form = TformConfigGen::Create(services, root, true, resources);
    ASSERT_TRUE(form);
    form->setQueryProvider(&provider);
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->loaded(); }, 5000));
    // One object comes from each resource: orders from tables.xdb and totals from views.xdb.
    EXPECT_EQ(form->statusText(2), "Objects 2");
    clickShape(*form, 3);
    QTest::mouseClick(form->BuFinish, Qt::LeftButton);

    // On failure, the message prints the first error row.
    EXPECT_EQ(form->virtualTable().rowCount(), 0)
        << form->virtualTable().rows().value(0).join(" | ").toStdString();
    EXPECT_EQ(form->statusText(0), "Generated 2 files");
    const QString out = dir.path() + "/output/common/java/";
    // The output path mirrors the template's common/java folder under output, and each line ends
    // in CRLF.
    EXPECT_EQ(readFile(out + "orders.txt"), "orders: no\r\n");
    EXPECT_EQ(readFile(out + "totals.txt"), "totals: sum\r\n");
}

TEST_F(WizardFormTest, TopicAndCategoryComeFromTheFoldersBelowTheApplicationFolder)
{
    // The per-user data folder lies below a folder whose name holds a dot.
    folders.path = dir.path() + "/home/.local/share/orlenta";
    // lib and resources have to follow the new folders.path because the constructor set them from
    // the old one; the resource file is copied over from there.
    lib = folders.path + "/code-library";
    resources = folders.path + "/dbresource/mysql";
    writeFile(resources + "/mysql.xdb", readFile(dir.path() + "/dbresource/mysql/mysql.xdb"));
    auto form = open(tree({{"dao.xsl", "<ONLY_FILE>true</ONLY_FILE>"}}));
    ASSERT_TRUE(form);
    // Both models have to split the path into the topic "common\java" and the category "java",
    // whatever dots appear higher up the path.
    for (QStandardItemModel *model : {form->libraryModel, form->featureModel}) {
        ASSERT_EQ(model->rowCount(), 1);
        EXPECT_EQ(model->item(0)->text().toStdString(), "common\\java");
        ASSERT_EQ(model->item(0)->rowCount(), 1);
        EXPECT_EQ(model->item(0)->child(0)->text().toStdString(), "java");
    }
}

TEST_F(WizardFormTest, TheErrorTableAndTheLogNameTheStyleSheetItself)
{
    TFolderSettings generatorFolders = folders;
    TGeneratorService generatorService(generatorFolders, {});
    generatorService.xmlQuery.dataSetProvider = &provider;
    generatorService.xmlQuery.setWorkingFile(dir.path() + "/log/bxmldb.xml");
    generatorService.catalogue.SetDBProtocol("mysql");
    services.generator = &generatorService;
    provider.answers["show tables"] = {{"t"}, {{"orders"}}};
    // Both templates are per-object, and there is one object, so each sheet fails once and gives
    // one row.
    TLibraryNode root = tree({{"broken.xsl", "<ONLY_FILE>false</ONLY_FILE>"},
                              {"unknown.xsl", "<ONLY_FILE>false</ONLY_FILE>"}});
    // One sheet that does not parse, one that does not compile.
    writeFile(lib + "/common/java/broken.xsl",
              "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
              "<xsl:template match='/'>");
    writeFile(lib + "/common/java/unknown.xsl",
              "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
              "<xsl:template match='/'><xsl:value-of select='((('/></xsl:template>"
              "</xsl:stylesheet>");
    auto form = TformConfigGen::Create(services, root, true, resources);
    ASSERT_TRUE(form);
    form->setQueryProvider(&provider);
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->loaded(); }, 5000));
    clickShape(*form, 3);
    QTest::mouseClick(form->BuFinish, Qt::LeftButton);

    ASSERT_EQ(form->virtualTable().rowCount(), 2)
        << form->virtualTable().rows().value(0).join(" | ").toStdString();
    const QString log = QString::fromLatin1(readFile(dir.path() + "/log/log-wizard.xlog"));
    const QString sheet = lib + "/common/java/unknown.xsl";
    const QString compileError = form->virtualTable().rows()[1][1];
    EXPECT_TRUE(compileError.contains("compilation error: file " + sheet + " line 1"))
        << compileError.toStdString();
    // ".xsl1" would mean a line number ran straight into the file name, in the table or in the
    // log.
    for (const QStringList &row : form->virtualTable().rows())
        EXPECT_FALSE(row.join(u'|').contains(".xsl1")) << row.join(u'|').toStdString();
    EXPECT_FALSE(log.contains(".xsl1")) << log.toStdString();
}

// The navigators as the wizard command reaches them.
class FakeNavigators : public INavigators {
public:
    TLibraryNode tree;
    int libraryShown = 0;
    int refreshed = 0;
    TLibraryNode LibraryTree() const override { return tree; }
    void RefreshNavigators() override { ++refreshed; }
    void ShowLibraryGroup() override { ++libraryShown; }
    void AddProtocolFolder(const QString &) override {}
    void RemoveProtocolFolder(const QString &) override {}
    void SetGroupContent(const QString &, QWidget *) override {}
    void SetGroupVisible(const QString &, bool) override {}
};

TEST_F(WizardFormTest, TheWizardCommandBringsTheLibraryForwardAndRefusesWhenOffline)
{
    FakeNavigators navigators;
    navigators.tree = tree({{"single.xsl", "<ONLY_FILE>true</ONLY_FILE>"}});
    TCommandTable commands(host);
    DeclareStandardCommands(commands);
    services.commands = &commands;
    services.navigators = &navigators;
    // The wizard command is registered after the standard commands are declared on the same table.
    RegisterWizardCommands(services);
    connection.isConnect = false;
    ModalScript modal;
    // While offline, the command still brings the library group forward, then refuses with an
    // error and opens no modal dialog.
    commands.action(Cmd::actWizard)->trigger();
    EXPECT_EQ(navigators.libraryShown, 1);
    EXPECT_EQ(host.errors, QStringList({"You aren't connected to any database"}));
    EXPECT_TRUE(modal.records.empty());

    // Connected: the wizard opens modally; closed unrun, it leaves no error table.
    connection.isConnect = true;
    host.errors.clear();
    // The scripted click on BuCancel closes the modal wizard. Nothing runs, so no error.log is
    // written.
    modal.push(ModalScript::click("BuCancel"));
    commands.action(Cmd::actWizard)->trigger();
    ASSERT_EQ(modal.records.size(), 1u);
    EXPECT_EQ(modal.records[0].title, "Wizard - Bulk generation ");
    EXPECT_FALSE(QFile::exists(dir.path() + "/log/error.log"));
}

} // namespace
