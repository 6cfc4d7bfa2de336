// The Scenario Properties dialog driven as a user drives it (offscreen), and its rules.
#include "generator/ui/scenariodialog.h"
#include "generator/ui/scenariorules.h"

#include "common/folders.h"
#include "database/connectionstate.h"
#include "generator/controlfile.h"
#include "shell/fakehost.h"
#include "database/dataseprovider.h"
#include "generator/ui/controlform.h"
#include "shell/boxes.h"
#include "shell/modalscript.h"
#include "support/envoverride.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates the parent folders first, so a file can be placed anywhere under the temporary app
// folder. A failed open stops only this helper, because a fatal gtest assertion returns from the
// function it is in; the test itself goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Answers a file dialog with the file, noting the folder it opened at.
ModalScript::Answer chooseFile(const QString &path, QString &startFolder)
{
    // The answer runs when the dialog opens its file dialog. startFolder is captured by reference,
    // so the caller's string must outlive the script. The cast assumes the modal is a QFileDialog,
    // and returning Accepted makes the dialog take the selected file.
    return [path, &startFolder](QDialog &dialog) {
        auto &files = static_cast<QFileDialog &>(dialog);
        startFolder = files.directory().absolutePath();
        files.selectFile(path);
        return int(QDialog::Accepted);
    };
}

// Each message is kept with its kind as a prefix and nothing is shown. Tests can compare the exact
// sequence of boxes, and no message call waits on a user in the offscreen run.
class RecordingBoxes : public IMessageBoxes {
public:
    void ShowError(const QString &text) override { shown << "error: " + text; }
    void ShowWarning(const QString &text) override { shown << "warning: " + text; }
    void ShowInformation(const QString &text) override { shown << "information: " + text; }
    QStringList shown;
};

// A query factory answering every statement with the same object names.
class FakeProvider : public TDataseProvider {
public:
    // The connection and the other argument are ignored. Every statement is recorded, so a test
    // can count how often the dialog loaded objects, and each name becomes one row in the single
    // NAME column. statements is mutable because the override is const.
    std::unique_ptr<TDataSet> OpenQuery(const QString &statement, const QString &,
                                        const QString &) const override
    {
        statements << statement;
        QList<QVariantList> rows;
        for (const QString &name : names)
            rows << QVariantList{name};
        return std::make_unique<TMemoryDataSet>(QStringList{"NAME"}, rows);
    }
    QStringList names{"customers", "orders"};
    mutable QStringList statements;
};

// Wraps the given fragment in a resource document whose query is "show tables".
// "<TYPE>TABLE</TYPE>" gives an object type; "" gives none, and the caption then reads "Value of
// join".
QByteArray resourceFile(const char *type)
{
    return QByteArray("<?xml version='1.0'?><DATAPACKET><OBJECT_LIST>") + type
        + "<SQL_QUERY>show tables</SQL_QUERY></OBJECT_LIST></DATAPACKET>";
}

class ScenarioDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every path below hangs off this temporary folder, so nothing can run without it.
        ASSERT_TRUE(app.isValid());
        // The folder name contains a space, so every path the dialog shows or stores contains one
        // too.
        appDir = app.path() + "/Orlenta App";
        // Held in an optional so the override can be created here, once appDir is known, instead
        // of when the fixture is constructed.
        appDirEnv.emplace("ORLENTA_APP_DIR", appDir.toUtf8());
        folders.path = appDir;
        folders.dirDBResources = "dbresource";
        folders.dirScripts = "script-library";
        // The file named after the protocol is the one the dialog picks as its own ("mysql.xdb" is
        // selected in the other-resource test). a.xdb has no TYPE.
        writeFile(appDir + "/dbresource/mysql/mysql.xdb", resourceFile("<TYPE>TABLE</TYPE>"));
        writeFile(appDir + "/dbresource/mysql/a.xdb", resourceFile(""));
        // The control file lives beside the template with the .xctl extension (see controlFile).
        templatePath = appDir + "/template-library/Dao.xsl";
        writeFile(templatePath, "<xsl:stylesheet/>");
        // Connected with the mysql protocol, a new template starts in scenario 2 and loads objects
        // from mysql.xdb.
        connection.isConnect = true;
        connection.protocol = "mysql";
        // Starts from the host's services, then points connection, folders and message boxes at
        // the fixture's members, so each test steers them directly.
        services = host.services();
        services.connection = &connection;
        services.folders = &folders;
        services.boxes = &boxes;
    }

    // The dialog for the template, shown as the workspace shows it.
    std::unique_ptr<TformXSLSetting> open(const QString &scenarioText = QString())
    {
        // Each call builds a fresh dialog that reads the control file from disk, so a second open
        // shows what the first one saved. The provider must be set before show(), because showing
        // the dialog is what loads the objects.
        auto dialog = std::make_unique<TformXSLSetting>(services, nullptr, templatePath,
                                                        scenarioText);
        dialog->setQueryProvider(&provider);
        dialog->show();
        return dialog;
    }
    QString controlFile() const { return appDir + "/template-library/Dao.xctl"; }

    // Clicks at a fixed point near the top-left corner rather than the centre. A real press and
    // release goes through the widget, so its click handlers run as they do for a user.
    static void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5)); }
    // Changes page through the tab bar, as a user does, so the checks that run on leaving a page
    // are exercised.
    static void clickTab(TformXSLSetting &d, QWidget *page)
    {
        QTabBar *bar = d.cxPageControl->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->tabRect(d.cxPageControl->indexOf(page)).center());
    }
    // selectAll first, so the typed text replaces the current value instead of being appended;
    // keyClicks sends one key event per character.
    static void type(QLineEdit *edit, const QString &text)
    {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Reads through the view's model, so the cells come back in the order the view shows them,
    // which for sorted grids differs from entry order.
    static QStringList column(QTableView *grid, int col)
    {
        QStringList cells;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            cells << grid->model()->index(row, col).data().toString();
        return cells;
    }

    // Members are destroyed in reverse order. services, declared last, goes first while the
    // connection, folders and boxes it points at still exist, and the temporary folder is removed
    // after everything else.
    QTemporaryDir app;
    QString appDir, templatePath;
    std::optional<TEnvOverride> appDirEnv;
    TFolderSettings folders;
    TConnectionState connection;
    RecordingBoxes boxes;
    FakeProvider provider;
    FakeHost host;
    TWindowServices services;
};

TEST(ScenarioRules, PageChecksInTheirOrder)
{
    using enum TScenarioPage;
    // page is empty when the state must pass. Otherwise it names the page the check sends the user
    // to, together with the expected message.
    struct Case {
        const char *name;
        TScenarioPagesState state;
        std::optional<TScenarioPage> page;
        const char *message;
    };
    // Only the resource paths are set; the rest of the state keeps its defaults.
    auto multiple = [](QStringList paths) {
        TScenarioPagesState s;
        s.resourcePaths = paths;
        return s;
    };
    // Single-file mode with the default resource off. objectNames pairs with resourcePaths by
    // position.
    auto single = [](QStringList paths, QStringList objects) {
        TScenarioPagesState s;
        s.singleFile = true;
        s.defaultResource = false;
        s.resourcePaths = paths;
        s.objectNames = objects;
        return s;
    };
    TScenarioPagesState noResource;
    noResource.defaultResource = false;
    TScenarioPagesState scripts;
    scripts.psxslPaths = {"a.PSXSL", "b.xsl"};
    TScenarioPagesState ps;
    ps.psPaths = {"a.psc", "b.ps"};
    // modeChosen false skips the extension check, so even "x.txt" passes.
    TScenarioPagesState noMode = multiple({"x.txt"});
    noMode.modeChosen = false;
    // "b.XLOG" and "a.PSXSL" pass, so extensions are compared without regard to case. "extension
    // before object" shows that a bad extension is reported before a blank object name. A name of
    // only spaces counts as blank.
    const Case cases[] = {
        {"fine", multiple({"a.xdb", "b.XLOG"}), {}, ""},
        {"bad extension", multiple({"a.xdb", "a.xml"}), Generation, kMsgBadResourceExt},
        {"no mode, no extension check", noMode, {}, ""},
        {"blank object", single({"a.xdb", "b.xdb"}, {"orders", "  "}), Generation,
         kMsgNoObjectName},
        {"extension before object", single({"a.xml"}, {""}), Generation, kMsgBadResourceExt},
        {"no resource", noResource, Generation, kMsgChooseResource},
        {"psxsl", scripts, TemplateImport, kMsgBadPsxslExt},
        {"ps", ps, TemplateImport, kMsgBadPsExt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto fault = CheckScenarioPages(c.state);
        // Presence is asserted first, so *c.page is dereferenced only when both sides hold a page.
        ASSERT_EQ(fault.has_value(), c.page.has_value());
        if (fault) {
            EXPECT_EQ(fault->page, *c.page);
            EXPECT_EQ(fault->message, QLatin1String(c.message));
        }
    }
}

TEST(ScenarioRules, ExtensionAddRowAndTypeCaption)
{
    // Spaces are trimmed and a missing leading point is added. "." stays as it is, and blank input
    // gives an empty extension.
    for (auto [in, out] : {std::pair{"java", ".java"}, {" .java ", ".java"}, {".", "."},
                           {"", ""}, {"  ", ""}})
        EXPECT_EQ(NormaliseExtension(in), QLatin1String(out)) << in;

    using enum TAddRowRule;
    struct Case { bool log, enabled, multiple; int rows; TAddRowRule rule; };
    // Arguments are log, enabled, multiple, rows. {true, false, true, 1} still gives LogHoldsOne,
    // so the log rule wins over a disabled grid. Multiple mode refuses a second row, single mode
    // with 3 rows still adds, and any mode with 0 rows adds unless the grid is disabled.
    for (const Case &c : {Case{true, true, false, 1, LogHoldsOne}, {true, false, true, 1, LogHoldsOne},
                          {false, false, false, 0, GridDisabled}, {false, true, true, 1, MultipleHoldsOne},
                          {false, true, true, 0, Add}, {false, true, false, 3, Add},
                          {true, true, false, 0, Add}})
        EXPECT_EQ(AddResourceRowRule(c.log, c.enabled, c.multiple, c.rows), c.rule)
            << c.log << c.enabled << c.multiple << c.rows;

    // Only the first letter stays upper case, whatever case the type arrives in.
    EXPECT_EQ(ObjectTypeCaption("TABLE"), "Table");
    EXPECT_EQ(ObjectTypeCaption("view"), "View");
    EXPECT_EQ(ObjectTypeCaption(""), "");
}

TEST(ScenarioRules, UrlHistory)
{
    QTemporaryDir dir;
    // The "log" folder does not exist yet; writing must create it.
    const QString path = dir.path() + "/log/history.dat";
    EXPECT_TRUE(ReadUrlHistory(path).isEmpty());
    EXPECT_TRUE(WriteUrlHistory(path, {"http://a/x.xml", "http://b/y.xml"})); // makes "log"
    // Each line, the last one included, ends in CR LF.
    EXPECT_EQ(readFile(path), "http://a/x.xml\r\nhttp://b/y.xml\r\n");
    EXPECT_EQ(ReadUrlHistory(path), QStringList({"http://a/x.xml", "http://b/y.xml"}));
    // Saved on Windows: its code page, CR LF, an empty line, no final line end; or UTF-16.
    writeFile(path, "http://a/caf\xE9.xml?p=\x80\r\n\r\nhttp://b/y.xml");
    // The empty line is kept as an empty entry. The two non-ASCII bytes must come back as the
    // characters shown here.
    const QStringList windows{QString::fromUtf8("http://a/café.xml?p=€"), "", "http://b/y.xml"};
    EXPECT_EQ(ReadUrlHistory(path), windows);
    const QString text = windows.join("\r\n");
    // The FF FE mark is followed by the text's raw UTF-16 units in host byte order. The reader
    // must return the same list it returned for the code-page file.
    writeFile(path, "\xFF\xFE" + QByteArray(reinterpret_cast<const char *>(text.utf16()),
                                             text.size() * 2));
    EXPECT_EQ(ReadUrlHistory(path), windows);
    // A history that is a folder can't be read: it is empty.
    QDir().mkpath(dir.path() + "/bad.dat");
    EXPECT_TRUE(ReadUrlHistory(dir.path() + "/bad.dat").isEmpty());
    // Writing over a folder fails and reports false.
    EXPECT_FALSE(WriteUrlHistory(dir.path() + "/bad.dat", {"x"}));
}

TEST_F(ScenarioDialog, NewTemplateConnectedLoadsTheDefaultResourcesObjects)
{
    auto d = open();
    EXPECT_EQ(d->windowTitle(), "Scenario Properties");
    EXPECT_EQ(d->cxPageControl->tabText(0), "Test Options  ");
    EXPECT_EQ(d->cxPageControl->tabText(1), "Generation options ");
    EXPECT_EQ(d->cxPageControl->tabText(2), "Template import  ");
    // Connected and with no control file, the dialog chooses scenario 2, the default database
    // resource.
    EXPECT_EQ(d->scenario(), 2);
    // Exactly one query, the SQL_QUERY of the protocol's own resource; the first name returned is
    // selected.
    EXPECT_EQ(provider.statements, QStringList{"show tables"});
    EXPECT_EQ(d->laTableJoin->text(), "Table of join");
    EXPECT_TRUE(d->coboTables->isEnabled());
    EXPECT_EQ(d->coboTables->currentText(), "customers");
    EXPECT_EQ(d->coboTables->count(), 2);

    // OK in multiple-file mode: ONLY_FILE "false", the extension given its point.
    type(d->cxTextEdExt, "java");
    click(d->BuOk);
    // On failure, the messages shown explain why OK did not close the dialog.
    EXPECT_FALSE(d->isVisible()) << boxes.shown.join('\n').toStdString();
    const QByteArray saved = readFile(controlFile());
    // The dialog keeps the text it wrote, read back as Latin-1, in FScenarioXML.
    EXPECT_EQ(QString::fromLatin1(saved), d->FScenarioXML);
    const TControlNode document = ParseControlFile(saved);
    EXPECT_EQ(document.findFirst("SCENARIO")->text, "2");
    EXPECT_EQ(document.findFirst("TABLE_JOIN")->text, "customers");
    EXPECT_EQ(document.findFirst("TYPE_DEFAULT_DB_RESOURCE")->text, "true");
    EXPECT_EQ(document.findFirst("ONLY_FILE")->text, "false");
    EXPECT_EQ(document.findFirst("FILE_EXT")->text, ".java");
    EXPECT_EQ(document.findFirst("DEFAULT_DB_RESOURCE")->text, "true");
    EXPECT_EQ(document.findFirst("XML_FILE.3"), nullptr); // disabled: not stored
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join('\n').toStdString();

    // The file loads back exactly: opened and saved again, it is the same to the byte.
    auto again = open();
    EXPECT_EQ(again->FScenarioXML, d->FScenarioXML);
    EXPECT_EQ(again->cxTextEdExt->text(), ".java");
    click(again->BuOk);
    // Opening and saving without changes must reproduce the file byte for byte.
    EXPECT_EQ(readFile(controlFile()), saved);
}

TEST_F(ScenarioDialog, OfflineWithADatabaseScenarioFallsBackToTheXmlFileAndKeepsTheNameParts)
{
    // SUFFIX and PREFIX have no controls among those used here. The test shows they still survive
    // a save.
    const char *stored =
        "<?xml version='1.0' encoding='iso-8859-1'?>\r\n<DATAPACKET><TEMPLATE><METADATA>"
        "<TEST_OPTIONS><SCENARIO>2</SCENARIO><TYPE_DEFAULT_DB_RESOURCE>true"
        "</TYPE_DEFAULT_DB_RESOURCE></TEST_OPTIONS><ONLY_FILE>false</ONLY_FILE>"
        "<FILE_EXT>.java</FILE_EXT><SUFFIX>Dao</SUFFIX><PREFIX>Base</PREFIX>"
        "<DEFAULT_DB_RESOURCE>true</DEFAULT_DB_RESOURCE></METADATA></TEMPLATE></DATAPACKET>";
    writeFile(controlFile(), stored);
    // Disconnected before opening, so loading sees the offline state.
    connection.isConnect = false;
    auto d = open();
    EXPECT_EQ(boxes.shown, QStringList{"warning: You aren't connected to any database and "
                                       "you can't use a database resource"});
    // The stored scenario 2 cannot run offline, so the dialog moves to scenario 3 (XML file) and
    // disables the database radio, the table list and the other two pages.
    EXPECT_EQ(d->scenario(), 3);
    EXPECT_TRUE(d->RaBuXMLFile->isChecked());
    EXPECT_FALSE(d->RaBuDefaultDbRes->isChecked());
    EXPECT_TRUE(d->edXMLFile->isEnabled());
    EXPECT_FALSE(d->RaBuDefaultDbRes->isEnabled());
    EXPECT_FALSE(d->coboTables->isEnabled());
    EXPECT_FALSE(d->tsGeneration->isEnabled());
    EXPECT_FALSE(d->tsTemplateImport->isEnabled());
    // No query runs while offline.
    EXPECT_TRUE(provider.statements.isEmpty());

    // OK without a file: the message, the dialog stays and nothing is written.
    boxes.shown.clear();
    click(d->BuOk);
    EXPECT_EQ(boxes.shown, QStringList{"error: The field cant be null"});
    EXPECT_TRUE(d->isVisible());
    // The stored file is untouched.
    EXPECT_EQ(readFile(controlFile()), stored);

    // Browse starts in the template's folder and puts the chosen file in the edit.
    writeFile(appDir + "/examples/orders.xml", "<orders/>");
    ModalScript modal;
    QString startFolder;
    modal.push(chooseFile(appDir + "/examples/orders.xml", startFolder));
    click(d->BitBtnXMLFile);
    // The file dialog opens in the template's folder.
    EXPECT_EQ(startFolder, appDir + "/template-library");
    EXPECT_EQ(d->edXMLFile->text(), appDir + "/examples/orders.xml");
    click(d->BuOk);
    EXPECT_FALSE(d->isVisible());
    const TControlNode document = ParseControlFile(readFile(controlFile()));
    EXPECT_EQ(document.findFirst("SCENARIO")->text, "3");
    // The app folder prefix is stored as the [QS:APP_PATH] token. The default-resource flag is
    // dropped along with scenario 2.
    EXPECT_EQ(document.findFirst("XML_FILE.3")->text, "[QS:APP_PATH]/examples/orders.xml");
    EXPECT_EQ(document.findFirst("TYPE_DEFAULT_DB_RESOURCE"), nullptr);
    for (auto [key, value] : {std::pair{"ONLY_FILE", "false"}, {"FILE_EXT", ".java"},
                              {"SUFFIX", "Dao"}, {"PREFIX", "Base"}}) {
        const TControlNode *node = document.findFirst(key);
        ASSERT_NE(node, nullptr) << key;
        EXPECT_EQ(node->text, QLatin1String(value)) << key;
    }
}

TEST_F(ScenarioDialog, HandlersRunOnlyWhenAStateChanges)
{
    // A stored radio that is already checked runs nothing while loading; showing the dialog
    // checks it again, which loads the objects once.
    const QString text = "<?xml version='1.0' encoding='iso-8859-1'?>\r\n<DATAPACKET><TEMPLATE>"
                         "<METADATA><TEST_OPTIONS><SCENARIO>2</SCENARIO><TYPE_DEFAULT_DB_RESOURCE>"
                         "true</TYPE_DEFAULT_DB_RESOURCE></TEST_OPTIONS><ONLY_FILE>false"
                         "</ONLY_FILE></METADATA></TEMPLATE></DATAPACKET>";
    // Built directly rather than through open(), so statements can be checked between construction
    // and show().
    TformXSLSetting d(services, nullptr, templatePath, text);
    d.setQueryProvider(&provider);
    EXPECT_TRUE(provider.statements.isEmpty());
    d.show();
    EXPECT_EQ(provider.statements.size(), 1);
    // FScenarioXML is replaced only when OK saves.
    EXPECT_EQ(d.FScenarioXML, text); // the text given, until OK
    // Clicking the checked radio changes nothing; the other group's radio switches.
    click(d.RaBuDefaultDbRes);
    EXPECT_EQ(provider.statements.size(), 1);
    click(d.RaBuInternetFile);
    EXPECT_EQ(d.scenario(), 4);
    EXPECT_FALSE(d.RaBuDefaultDbRes->isChecked());
    EXPECT_TRUE(d.cbURL->isEnabled());
    EXPECT_FALSE(d.coboTables->isEnabled());
    d.cbURL->setEditText("http://127.0.0.1:1/x.xml"); // "Test..." reports a failed fetch
    click(d.btnGo);
    // Exactly one message, from the failed fetch.
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown[0].startsWith("error: Verify the format and name of the file from URL"))
        << boxes.shown[0].toStdString();
    click(d.RaBuDefaultDbRes);
    EXPECT_EQ(d.scenario(), 2);
    EXPECT_FALSE(d.RaBuInternetFile->isChecked());
    // Returning to the default resource loads the objects a second time.
    EXPECT_EQ(provider.statements.size(), 2);

    // Cancel writes nothing and the caller still has the text it gave.
    click(d.BuCancel);
    EXPECT_FALSE(QFile::exists(controlFile()));
    EXPECT_EQ(d.FScenarioXML, text);
}

TEST_F(ScenarioDialog, FirstResourceWithoutRowsFallsBackToTheDefault)
{
    auto d = open();
    // Scenario 1 needs a row in the resource grid. With none, the dialog shows an error, goes back
    // to the default resource and opens the Generation page where a row can be added.
    click(d->RaBuLocalDbRes);
    EXPECT_EQ(boxes.shown,
              QStringList{"error: Database resource was not configured in the template"});
    EXPECT_TRUE(d->RaBuDefaultDbRes->isChecked());
    EXPECT_FALSE(d->RaBuLocalDbRes->isChecked());
    EXPECT_EQ(d->scenario(), 2);
    EXPECT_EQ(d->cxPageControl->currentWidget(), d->tsGeneration);
}

TEST_F(ScenarioDialog, SingleFileModeChecksObjectNamesOnThePage)
{
    auto d = open();
    clickTab(*d, d->tsGeneration);
    // Single-file mode unchecks and disables the default resource box, enables the grid and shows
    // the object name column.
    click(d->raBuSingleFile);
    EXPECT_FALSE(d->cxChBoDefaultDbRes->isChecked());
    EXPECT_FALSE(d->cxChBoDefaultDbRes->isEnabled());
    EXPECT_TRUE(d->cxGridDbRes->isEnabled());
    EXPECT_FALSE(d->cxGridDbRes->isColumnHidden(1));
    // Each add fills the path with the protocol's own resource.
    click(d->spbuadd);
    click(d->spbuadd);
    const QString mysql = appDir + "/dbresource/mysql/mysql.xdb";
    EXPECT_EQ(column(d->cxGridDbRes, 0), QStringList({mysql, mysql}));

    click(d->BuOk);
    // Blank object names keep the dialog open on the Generation page, and nothing is written.
    EXPECT_EQ(boxes.shown, QStringList{"error: Name is not set up in the database resource"});
    EXPECT_EQ(d->cxPageControl->currentWidget(), d->tsGeneration);
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(QFile::exists(controlFile()));

    // Leaving the page checks it too.
    boxes.shown.clear();
    clickTab(*d, d->tsTestOptions);
    EXPECT_EQ(boxes.shown, QStringList{"error: Name is not set up in the database resource"});

    QAbstractItemModel *rows = d->cxGridDbRes->model();
    rows->setData(rows->index(0, 1), "orders");
    rows->setData(rows->index(1, 1), "items");
    boxes.shown.clear();
    click(d->BuOk);
    ASSERT_FALSE(d->isVisible()) << boxes.shown.join('\n').toStdString();
    const TControlNode document = ParseControlFile(readFile(controlFile()));
    EXPECT_EQ(document.findFirst("ONLY_FILE")->text, "true");
    // In single-file mode the default resource tag is not stored. Each row is stored as a
    // DB_RESOURCE with its path as a token and its object name.
    EXPECT_EQ(document.findFirst("DEFAULT_DB_RESOURCE"), nullptr);
    const QList<const TControlNode *> saved = document.findRows("DB_RESOURCE");
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0]->child("PATH")->text, "[QS:APP_PATH]/dbresource/mysql/mysql.xdb");
    EXPECT_EQ(saved[0]->child("OBJECT_NAME")->text, "orders");
}

TEST_F(ScenarioDialog, WizardLogIsTheOnlyResource)
{
    auto d = open();
    clickTab(*d, d->tsGeneration);
    click(d->raBuSingleFile);
    click(d->spbuadd);
    ASSERT_EQ(d->cxGridDbRes->model()->rowCount(), 1);
    // Checking the log option clears the grid. The next add inserts the wizard log under the app
    // folder's "log" folder, and a second add is refused with a message.
    click(d->cxChBoUseXMLLog);
    EXPECT_EQ(d->cxGridDbRes->model()->rowCount(), 0);
    click(d->spbuadd);
    EXPECT_EQ(column(d->cxGridDbRes, 0), QStringList{appDir + "/log/log-wizard.xlog"});
    click(d->spbuadd);
    EXPECT_EQ(boxes.shown,
              QStringList{"information: Use XML log is checked, Only can insert a XML resource"});
    EXPECT_EQ(d->cxGridDbRes->model()->rowCount(), 1);

    // Back to multiple files: rows gone, the default resource box checked again.
    click(d->raBuMultipleFile);
    EXPECT_EQ(d->cxGridDbRes->model()->rowCount(), 0);
    EXPECT_TRUE(d->cxChBoDefaultDbRes->isChecked());
    EXPECT_FALSE(d->cxChBoUseXMLLog->isChecked());
    boxes.shown.clear();
    // With the default resource box checked again, adding is refused.
    click(d->spbuadd);
    EXPECT_EQ(boxes.shown, QStringList{"error: Default database resource selected, unChecked the "
                                       "check box for select other XML resources"});
}

TEST_F(ScenarioDialog, ScriptGridsSaveInEntryOrderWhileShownSorted)
{
    auto d = open();
    clickTab(*d, d->tsTemplateImport);
    click(d->spbuPsAdd);
    EXPECT_EQ(boxes.shown, QStringList()); // a page change with rows still fine
    QAbstractItemModel *rows = d->cxGridPs->model();
    const QString folder = appDir + "/script-library/";
    // Writes the path into the only row.
    rows->setData(rows->index(0, 0), folder + "b.psc");
    click(d->spbuPsAdd);
    // The new row shows the folder; shown sorted descending it is the second row.
    EXPECT_EQ(column(d->cxGridPs, 0), QStringList({folder + "b.psc", appDir + "/script-library"}));
    // Row 1 in the view's order is the new folder row, made current before it is edited.
    d->cxGridPs->setCurrentIndex(rows->index(1, 0));
    rows->setData(rows->index(1, 0), folder + "c.psc");
    click(d->spbuPsAdd);
    // Row 2 is the newest row. The grid then shows c, b, a.
    rows->setData(rows->index(2, 0), folder + "a.psc");
    EXPECT_EQ(column(d->cxGridPs, 0),
              QStringList({folder + "c.psc", folder + "b.psc", folder + "a.psc"}));
    // The new row holds a folder path, which lacks the .psxsl extension, so OK reports the script
    // page's error.
    click(d->spbuXslAdd); // a folder, no .psxsl
    click(d->BuOk);
    EXPECT_EQ(boxes.shown,
              QStringList{"error: The database resource selected not have extension .psxsl"});
    // Selecting and deleting that row clears the error.
    d->cxGridPsXsl->setCurrentIndex(d->cxGridPsXsl->model()->index(0, 0));
    click(d->spbuXslDelete);
    boxes.shown.clear();
    click(d->BuOk);
    ASSERT_FALSE(d->isVisible()) << boxes.shown.join('\n').toStdString();
    const TControlNode document = ParseControlFile(readFile(controlFile()));
    QStringList saved;
    for (const TControlNode *row : document.findRows("PS"))
        saved << row->child("PSPATH")->text;
    // Stored as b, c, a, the order the rows were added, while the grid shows c, b, a.
    EXPECT_EQ(saved, QStringList({"[QS:APP_PATH]/script-library/b.psc",
                                  "[QS:APP_PATH]/script-library/c.psc",
                                  "[QS:APP_PATH]/script-library/a.psc"}));
}

TEST_F(ScenarioDialog, OtherResourceAndBrowseSelectTheFirstFile)
{
    auto d = open();
    click(d->RaBuOtherDbRes);
    // Scenario 5 sets the folder edit to the protocol's resource folder and selects the protocol's
    // own file there.
    EXPECT_EQ(d->scenario(), 5);
    EXPECT_EQ(d->edDbRes->text(), appDir + "/dbresource/mysql");
    EXPECT_EQ(d->FiLiBoxMetadata->selectedName(), "mysql.xdb"); // the protocol's own
    EXPECT_EQ(d->laTableJoin->text(), "Table of join");
    EXPECT_TRUE(d->coboTables->isEnabled());

    // Browse to a folder of two other resources: the first is selected.
    const QString other = app.path() + "/other";
    writeFile(other + "/b.xdb", resourceFile("<TYPE>VIEW</TYPE>"));
    writeFile(other + "/c.xdb", resourceFile(""));
    ModalScript modal;
    // Answers the folder dialog by moving it to the other folder and accepting.
    modal.push([&](QDialog &dialog) {
        static_cast<QFileDialog &>(dialog).setDirectory(other);
        return int(QDialog::Accepted);
    });
    click(d->BitBtnBrowse);
    // The edit gets the chosen folder with a trailing slash, and b.xdb is selected. Its VIEW type
    // changes the caption.
    EXPECT_EQ(d->edDbRes->text(), other + "/");
    EXPECT_EQ(d->FiLiBoxMetadata->selectedName(), "b.xdb");
    EXPECT_EQ(d->laTableJoin->text(), "View of join");

    click(d->BuOk);
    ASSERT_FALSE(d->isVisible()) << boxes.shown.join('\n').toStdString();
    const TControlNode document = ParseControlFile(readFile(controlFile()));
    EXPECT_EQ(document.findFirst("SCENARIO")->text, "5");
    // The path lies outside the app folder, so it is stored in full with no [QS:APP_PATH] token.
    // ITEM_INDEX records the selected list position, 0 here.
    EXPECT_EQ(document.findFirst("XML_FILE.5")->text, other + "/b.xdb");
    EXPECT_EQ(document.findFirst("XML_FILE.5.ITEM_INDEX")->text, "0");
}

TEST_F(ScenarioDialog, UrlHistoryFillsTheListAndIsWrittenOnClose)
{
    const QString history = appDir + "/log/history.dat";
    writeFile(history, "http://a/x.xml\r\nhttp://b/y.xml\r\n");
    auto d = open();
    // Each stored line becomes one list entry, in file order.
    ASSERT_EQ(d->cbURL->count(), 2);
    EXPECT_EQ(d->cbURL->itemText(1), "http://b/y.xml");
    d->cbURL->addItem("http://c/z.xml");
    // The history is written when the dialog closes, on Cancel too, and includes entries added
    // while it was open.
    click(d->BuCancel);
    EXPECT_EQ(readFile(history), "http://a/x.xml\r\nhttp://b/y.xml\r\nhttp://c/z.xml\r\n");

    // An unreadable history is an empty one; the dialog opens all the same.
    QFile::remove(history);
    // A folder where the history file should be makes it unreadable.
    QDir().mkpath(history);
    auto e = open();
    EXPECT_EQ(e->cbURL->count(), 0);
    EXPECT_TRUE(boxes.shown.isEmpty());
}

} // namespace

namespace {

TEST_F(ScenarioDialog, FirstResourceScenarioStoresTheFirstRowsPath)
{
    auto d = open();
    clickTab(*d, d->tsGeneration);
    // With the default resource box unchecked, the grid takes a resource. A second add in
    // multiple-file mode is refused with a message, leaving one row.
    click(d->cxChBoDefaultDbRes); // unchecked: the grid takes a resource
    EXPECT_TRUE(d->cxGridDbRes->isEnabled());
    click(d->spbuadd);
    click(d->spbuadd);
    EXPECT_EQ(boxes.shown, QStringList{"information: Only can insert a database resource for "
                                       "the generation multiple"});
    boxes.shown.clear();
    QAbstractItemModel *rows = d->cxGridDbRes->model();
    const QString other = appDir + "/dbresource/mysql/a.xdb"; // no TYPE: "Value"
    rows->setData(rows->index(0, 0), other);
    clickTab(*d, d->tsTestOptions);
    // Cleared so that only the query from the first resource is counted.
    provider.statements.clear();
    // The grid now has a row, so scenario 1 is accepted. It loads objects through that row's
    // resource and takes the caption from its missing type.
    click(d->RaBuLocalDbRes);
    EXPECT_EQ(d->scenario(), 1);
    EXPECT_EQ(provider.statements, QStringList{"show tables"});
    EXPECT_EQ(d->laTableJoin->text(), "Value of join");
    EXPECT_TRUE(d->coboTables->isEnabled());
    click(d->BuOk);
    ASSERT_FALSE(d->isVisible()) << boxes.shown.join('\n').toStdString();
    const TControlNode document = ParseControlFile(readFile(controlFile()));
    EXPECT_EQ(document.findFirst("SCENARIO")->text, "1");
    EXPECT_EQ(document.findFirst("TYPE_FIRST_DB_RESOURCE")->text, "true");
    // XML_FILE.1 holds the first row's path with the app folder as a token; the default-resource
    // tag is not stored.
    EXPECT_EQ(document.findFirst("XML_FILE.1")->text, "[QS:APP_PATH]/dbresource/mysql/a.xdb");
    EXPECT_EQ(document.findFirst("DEFAULT_DB_RESOURCE"), nullptr);
    ASSERT_EQ(document.findRows("DB_RESOURCE").size(), 1);

    // Reopened, the row unchecks the default resource box and the first resource is back.
    auto again = open();
    EXPECT_FALSE(again->cxChBoDefaultDbRes->isChecked());
    EXPECT_TRUE(again->RaBuLocalDbRes->isChecked());
    EXPECT_EQ(again->scenario(), 1);
    // The edit shows the full path, with the token expanded again.
    EXPECT_EQ(again->edFirstDbRes->text(), other);
}

} // namespace

namespace {

TEST_F(ScenarioDialog, PathCellsChooseAFileFromTheColumnsFolder)
{
    writeFile(appDir + "/script-library/prepare.psc", "begin end.");
    auto d = open();
    clickTab(*d, d->tsTemplateImport);
    click(d->spbuPsAdd);
    const QModelIndex cell = d->cxGridPs->model()->index(0, 0);
    // Makes the cell current and opens its editor. The editor is the line edit found under the
    // view's viewport.
    d->cxGridPs->setCurrentIndex(cell);
    d->cxGridPs->edit(cell);
    auto *editor = d->cxGridPs->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    // The editor carries an action named choosePath that opens a file dialog.
    auto *choose = editor->findChild<QAction *>("choosePath");
    ASSERT_NE(choose, nullptr);

    ModalScript modal;
    QString startFolder;
    modal.push(chooseFile(appDir + "/script-library/prepare.psc", startFolder));
    choose->trigger();
    // The dialog starts in the folder of the scripts column, and the chosen file replaces the
    // editor's text.
    EXPECT_EQ(startFolder, appDir + "/script-library");
    EXPECT_EQ(editor->text(), appDir + "/script-library/prepare.psc");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the view commits a cell on Return through a queued call
    // After the queued commit, the model holds the chosen path.
    EXPECT_EQ(cell.data().toString(), appDir + "/script-library/prepare.psc");
}

} // namespace
