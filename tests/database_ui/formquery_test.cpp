// The SQL-to-XML editor: its checks before a run, F9 into the data grid and F8 through the
// generator on the test server, the schema tree and its drops, saving and closing.
#include "../database/testsession.h"
#include "shell/fakehost.h"
#include "shell/modalscript.h"

#include "common/folders.h"
#include "common/xmlutils.h"
#include "database/connectionstate.h"
#include "database/ui/formquery.h"
#include "database/ui/schematree.h"
#include "generator/generatorservice.h"
#include "generator/xmlquery.h"
#include "shell/document.h"
#include "shell/highlighters.h"
#include "shell/outputpane.h"
#include "shell/storage.h"
#include "shell/waitprogress.h"
#include "shell/windowfactory.h"
#include "xmleditor/ui/frameeditor.h"

#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMimeData>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Records the status texts and the edit commands' switches.
class StatusHost : public FakeHost {
public:
    void msgStatusBarText(const TMesgStatusBar &msg) override
    {
        // Each status message is kept as "panel:text", for example "0:" followed by a path.
        status << QString::number(msg.Panel) + QLatin1Char(':') + msg.Text;
    }
    // Counts how often the edit commands are switched to the editors.
    void ActEditorsExecute() override { ++editorsSwitched; }
    QStringList status;
    int editorsSwitched = 0;
};

// The output pane's text page and data grid.
class GridOutput : public IOutputPane {
public:
    // Real widgets back the text page and the grid, so the tests can read the text and the grid's
    // model.
    void setText(const QString &text) override { edit.setText(text); }
    void showHtml(const QString &) override {}
    void showModel(QAbstractItemModel *model) override { grid.setModel(model); }
    int activePage() const override { return page; }
    void setActivePage(int p) override { page = p; }
    QsciScintilla *synEdit() override { return &edit; }
    THtmlView *web() override { return nullptr; }
    QTableView *resDBGrid() override { return &grid; }
    QStandardItemModel *viTable() override { return nullptr; }
    void SetOutputHighlighter(int position) override { highlighter = position; }
    QsciScintilla edit;
    QTableView grid;
    // -1 means no page was activated, and likewise for the highlighter.
    int page = -1;
    int highlighter = -1;
};

class FormQueryTest : public ::testing::Test {
protected:
    FormQueryTest()
    {
        // Starts from the host's services, then points connection, generator (as both generator
        // and its port), folders and output at this fixture's objects.
        services = host.services();
        services.connection = &connection;
        services.generator = &generator;
        services.generatorPort = &generator;
        services.folders = &folders;
        services.output = &output;
    }
    ~FormQueryTest() override
    {
        // The forms go first, while the session still exists. The provider lets go of the session
        // before it is dropped.
        windows.clear();
        if (session.isValid()) {
            generator.dataseProvider.clearSession();
            DbConnection::DropSession(session);
        }
    }
    TformQuery &make(const QString &path = QString(), std::optional<QString> text = {})
    {
        TWindowRequest request;
        request.path = path;
        request.text = text;
        // Each form is held by a unique_ptr, so the returned reference stays valid when the vector
        // grows.
        windows.push_back(std::make_unique<TformQuery>(services, request));
        return *windows.back();
    }
    // Connects to the test server as the main window does.
    void connect()
    {
        // Sets up what the main window's connect leaves: a session in the generator's provider,
        // the state marked connected, the table-list statement and the resource folder name.
        session = OpenTestSession();
        generator.dataseProvider.setSession(session);
        connection.isConnect = true;
        connection.DBActive = 1;
        connection.sql = QStringLiteral("show table status");
        connection.dirDatabase = QStringLiteral("mysql");
    }
    static void setText(TformQuery &form, const QString &text)
    {
        form.fraEditor->SynMemo->setText(text);
    }
    // Presses the key in the editor and waits for the run it starts.
    static void press(TformQuery &form, Qt::Key key)
    {
        // The key reaches the editor only when its window is active and the editor has focus.
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        form.fraEditor->SynMemo->setFocus();
        QTest::keyClick(form.fraEditor->SynMemo, key);
        // Waits up to 30 seconds for the run the key started. A key that starts nothing passes at
        // once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isRunning(); }, 30000));
    }
    QStringList gridRow(int row) const
    {
        QStringList values;
        // Takes the display text of each column of the grid's current model.
        const QAbstractItemModel *model = output.grid.model();
        for (int c = 0; c < model->columnCount(); ++c)
            values << model->index(row, c).data().toString();
        return values;
    }

    StatusHost host;
    TConnectionState connection;
    // Declared before generator, which is built from it.
    const TFolderSettings folders = TFolderSettings::Load();
    TGeneratorService generator{folders, {}};
    GridOutput output;
    TWindowServices services;
    QSqlDatabase session;
    ModalScript modal;
    std::vector<std::unique_ptr<TformQuery>> windows;
};

// The warning both run commands give without a connection.
const char kOffline[] = "You aren't connected to any database and you can't use a database resource";

} // namespace

TEST_F(FormQueryTest, OfflineTheRunsWarnAndTheTreeHoldsTheRootAlone)
{
    // A new form is untitled and unmodified, and offline its tree holds only the Tables root.
    TformQuery &form = make();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("untitled"));
    EXPECT_FALSE(form.document().isModified());
    EXPECT_EQ(form.treeView->topLevelItemCount(), 1);
    EXPECT_EQ(form.treeView->topLevelItem(0)->text(0), QStringLiteral("Tables"));
    EXPECT_EQ(form.treeView->topLevelItem(0)->childCount(), 0);
    EXPECT_EQ(form.fraEditor->typeEditor(), 2);
    EXPECT_EQ(form.fraEditor->keyTypes(), QStringList({"1"}));
    EXPECT_FALSE(form.fraEditor->SynMemo->isReadOnly());

    setText(form, QStringLiteral("select 1"));
    // Both F9 and F8 give the same warning, and no output page is activated.
    form.tobuExecQuery->trigger();
    form.tobuExecQueryXML->trigger();
    EXPECT_EQ(host.errors, QStringList({kOffline, kOffline}));
    EXPECT_EQ(output.page, -1);
}

TEST_F(FormQueryTest, TextsRefusedBeforeAnythingRuns)
{
    // The state is marked connected, so the checks past the connection check run.
    connection.isConnect = true; // refused texts never reach the database
    TformQuery &form = make();
    // The cases run F9 on XML text, on empty text, on a delete whose subquery holds select, on a
    // table name containing select, and on a second statement. F8 gets a select only in a comment,
    // empty text, and a malformed resource reported by the parser with line and column.
    const struct {
        const char *text;
        bool f8;
        const char *message;
    } cases[] = {
        {"<?xml version='1.0'?><DATAPACKET/>", false, "The executed script not is a SQL query"},
        {"", false, "Only SELECT or SHOW type queries will run"},
        {"delete from t where id in (select id from u)", false,
         "Only SELECT or SHOW type queries will run"},
        {"drop table selection", false, "Only SELECT or SHOW type queries will run"},
        {"select 1; delete from t", false, "Only SELECT or SHOW type queries will run"},
        {"update t set a = 1 -- select", true, "Only SELECT or SHOW type queries will run"},
        {"", true, "Only SELECT or SHOW type queries will run"},
        {"<?xml version='1.0'?>\n<DATAPACKET>", true,
         " Loading XML - Premature end of data in tag DATAPACKET line 2\r\n Line 2 Column 13"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        host.errors.clear();
        // The text page is filled first, so emptying it is visible.
        output.edit.setText(QStringLiteral("before"));
        setText(form, QString::fromUtf8(c.text));
        (c.f8 ? form.tobuExecQueryXML : form.tobuExecQuery)->trigger();
        // A refused text never starts a run.
        EXPECT_FALSE(form.isRunning());
        EXPECT_EQ(host.errors.join(u'|').toStdString(), c.message);
        // F8's warning on a statement empties the text page and brings it forward.
        if (c.f8 && QByteArray(c.message).startsWith("Only")) {
            EXPECT_EQ(output.edit.text(), QString());
            EXPECT_EQ(output.page, IOutputPane::tabText);
        }
    }
}

TEST_F(FormQueryTest, F9FillsTheGridFromTheWorkerAndShowsAFailureText)
{
    ORLENTA_REQUIRE_TEST_DB();
    connect();
    TformQuery &form = make();
    // A leading comment line and blanks are allowed before the select.
    setText(form, QStringLiteral("  -- departments\n select * from gen_dept order by 1"));
    press(form, Qt::Key_F9);
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('\n').toStdString();
    // The data page comes forward, and the grid shows the form's own result model.
    EXPECT_EQ(output.page, IOutputPane::tabData);
    ASSERT_EQ(output.grid.model(), &form.result());
    EXPECT_EQ(form.result().columns(), QStringList({"dept_id", "dept_name"}));
    ASSERT_EQ(output.grid.model()->rowCount(), 3);
    // Row index 2 is the third department, 30, and its non-ASCII name arrives intact.
    EXPECT_EQ(gridRow(2), QStringList({"30", QString::fromUtf8("Müller GmbH")}));
    // After the run, the command and the editor are usable again.
    EXPECT_TRUE(form.tobuExecQuery->isEnabled());
    EXPECT_FALSE(form.fraEditor->SynMemo->isReadOnly());

    setText(form, QStringLiteral("select * from no_such_table"));
    press(form, Qt::Key_F9);
    ASSERT_EQ(host.errors.size(), 1);
    // The message starts with a fixed prefix and the statement text, and the server's reason
    // follows.
    EXPECT_TRUE(host.errors[0].startsWith(
        QStringLiteral("Error executing the statement SQL:  select * from no_such_table\n\r")))
        << host.errors[0].toStdString();
    // A failed run leaves the result with no columns.
    EXPECT_EQ(output.grid.model()->columnCount(), 0);
}

TEST_F(FormQueryTest, WhileARunGoesTheWindowTakesNoOtherCommand)
{
    ORLENTA_REQUIRE_TEST_DB();
    connect();
    TformQuery &form = make();
    // sleep(1) keeps the run going long enough to look at it.
    setText(form, QStringLiteral("select sleep(1) as s"));
    form.tobuExecQuery->trigger();
    // trigger starts the run without waiting for it to finish.
    ASSERT_TRUE(form.isRunning());
    EXPECT_TRUE(form.WaitProgress->Active());
    ASSERT_NE(form.WaitProgress->window(), nullptr);
    EXPECT_EQ(form.WaitProgress->window()->windowTitle(), QStringLiteral("Executing..."));
    // During the run, F8 is disabled and the editor is read-only.
    EXPECT_FALSE(form.tobuExecQueryXML->isEnabled());
    EXPECT_TRUE(form.fraEditor->SynMemo->isReadOnly());
    form.tobuExecQuery->trigger(); // a second F9 does nothing
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isRunning(); }, 30000));
    EXPECT_FALSE(form.WaitProgress->Active());
    // sleep returns 0, the one cell of row 0.
    EXPECT_EQ(gridRow(0), QStringList({"0"}));
}

TEST_F(FormQueryTest, F8RunsAResourceForTheChosenTableAndAStatementTwice)
{
    ORLENTA_REQUIRE_TEST_DB();
    connect();
    // The resource under test, also run below through a separate TXMLQuery as the reference.
    QFile file(QStringLiteral(ORLENTA_FIXTURES "/generator/xmlquery/table.xdb"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString resource = QString::fromLatin1(file.readAll());
    TformQuery &form = make();
    setText(form, resource);

    // "[QS:NAME]" without a table of join opens Set table first: it lists the resource's
    // objects and the choice becomes the table of join.
    modal.push([](QDialog &dialog) {
        // Picks gen_dept in the Set table list and confirms. The lambda returns the dialog's
        // result to the script.
        auto *tables = dialog.findChild<QComboBox *>(QStringLiteral("coboTables"));
        tables->setCurrentIndex(tables->findText(QStringLiteral("gen_dept")));
        dialog.findChild<QPushButton *>(QStringLiteral("BuOk"))->click();
        return dialog.result();
    });
    // F8 first opens Set table through the scripted dialog, then generates for its choice.
    press(form, Qt::Key_F8);
    ASSERT_TRUE(host.errors.isEmpty()) << host.errors.join('\n').toStdString();
    EXPECT_EQ(form.tableOfJoin(), QStringLiteral("gen_dept"));
    // A reference run with the same provider, resource and name, writing to its own temporary
    // file, gives the text F8 must show once indented.
    TXMLQuery reference;
    QTemporaryDir dir;
    reference.dataSetProvider = &generator.dataseProvider;
    reference.setWorkingFile(dir.filePath(QStringLiteral("x.xml")));
    ASSERT_TRUE(reference.templateDocument.loadXML(resource));
    reference.Execute(QStringLiteral("gen_dept"));
    EXPECT_EQ(output.edit.text(), IndentXML(reference.GetXML()));
    // Values stay in CDATA, so & is not escaped.
    EXPECT_TRUE(output.edit.text().contains(QStringLiteral("<![CDATA[Sales & Marketing]]>")));
    EXPECT_EQ(output.page, IOutputPane::tabText);
    // The text page comes forward with the XML highlighter.
    EXPECT_EQ(output.highlighter, kXMLHighlighter);
    // The shared working file of the generator is left alone.
    EXPECT_FALSE(QFile::exists(TXMLQuery().workingFile()));

    // A statement: the grid shows its rows and the text its XML as the ROW of a resource.
    setText(form, QStringLiteral("select dept_id from gen_dept where dept_id < 25 order by 1"));
    // For a plain statement, F8 fills the grid and wraps each row in ROW. Two departments lie
    // below 25.
    press(form, Qt::Key_F8);
    ASSERT_TRUE(host.errors.isEmpty()) << host.errors.join('\n').toStdString();
    EXPECT_EQ(output.grid.model()->rowCount(), 2);
    EXPECT_EQ(output.edit.text(),
              IndentXML(QStringLiteral("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>"
                                       "<DATAPACKET><ROW><dept_id><![CDATA[10]]></dept_id></ROW>"
                                       "<ROW><dept_id><![CDATA[20]]></dept_id></ROW>"
                                       "</DATAPACKET>")));
}

TEST_F(FormQueryTest, TheTableOfJoinIsQuotedOnlyWhereItStandsAloneAndNeedsIt)
{
    ORLENTA_REQUIRE_TEST_DB();
    connect();
    TformQuery &form = make();
    // Each resource lists the names Set table offers and reads one statement for the chosen.
    const auto run = [&](const QString &name, const QString &statement) {
        // The OBJECT_LIST statement returns one row holding the name, so Set table offers it alone
        // and OK makes it the table of join.
        setText(form, QStringLiteral("<DATAPACKET><OBJECT_LIST><SQL_QUERY generate='not'>"
                                     "select '%1' as n</SQL_QUERY></OBJECT_LIST>"
                                     "<R>%2</R></DATAPACKET>")
                          .arg(name, statement));
        modal.push([](QDialog &dialog) {
            dialog.findChild<QPushButton *>(QStringLiteral("BuOk"))->click();
            return dialog.result();
        });
        // Set table is opened through its own command here, before F8 runs.
        form.tobuSettings->trigger();
        EXPECT_EQ(form.tableOfJoin(), name);
        host.errors.clear();
        press(form, Qt::Key_F8);
        // All errors of the F8 run, joined. An empty result means the statement ran.
        return host.errors.join(u'\n');
    };
    const struct {
        const char *name, *statement, *element;
    } cases[] = {
        // A schema-qualified name: each part is a name of its own.
        {"orlenta_other.Order", "select `Key` as k from [QS:NAME] order by 1 limit 1",
         "<k><![CDATA[1]]></k>"},
        // Part of a longer name: the name goes in as it is.
        {"6", "select stamp[QS:NAME] is null as n from `odd types` where id = 3",
         "<n><![CDATA[1]]></n>"},
        // Alone, a reserved word is quoted as before.
        {"Group", "select count(*) as c from [QS:NAME]", "<c><![CDATA[4]]></c>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement);
        // The statement must run without error, and its element must appear in the output text.
        EXPECT_EQ(run(QString::fromUtf8(c.name), QString::fromUtf8(c.statement)).toStdString(), "");
        EXPECT_TRUE(output.edit.text().contains(QString::fromUtf8(c.element)))
            << output.edit.text().toStdString();
    }
}

TEST_F(FormQueryTest, ValuesOfEveryColumnTypeReachTheGridAndTheXml)
{
    ORLENTA_REQUIRE_TEST_DB();
    connect();
    TformQuery &form = make();
    // Rows 1 and 2 only.
    setText(form, QStringLiteral("select bits, stamp6, day, note from `odd types` where id < 3 "
                                 "order by id"));
    press(form, Qt::Key_F8);
    ASSERT_TRUE(host.errors.isEmpty()) << host.errors.join('\n').toStdString();
    ASSERT_EQ(output.grid.model()->rowCount(), 2);
    // Grid cells carry the server's text, as in the dataset tests.
    EXPECT_EQ(gridRow(0), QStringList({"129", "2024-02-29 23:59:58.123456", "2024-02-29",
                                       QString::fromUtf8("ü 😀")}));
    EXPECT_EQ(gridRow(1), QStringList({"0", "0000-00-00 00:00:00.000000", "0000-00-00", ""}));
    // In the XML, ü fits ISO-8859-1 and stays in CDATA while the emoji becomes a reference. Row
    // 2's empty note gives an empty section.
    EXPECT_EQ(output.edit.text(),
              IndentXML(QString::fromUtf8(
                  "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><DATAPACKET><ROW>"
                  "<bits><![CDATA[129]]></bits><stamp6><![CDATA[2024-02-29 23:59:58.123456]]>"
                  "</stamp6><day><![CDATA[2024-02-29]]></day><note><![CDATA[ü ]]>&#128512;</note>"
                  "</ROW><ROW><bits><![CDATA[0]]></bits><stamp6><![CDATA[0000-00-00 "
                  "00:00:00.000000]]></stamp6><day><![CDATA[0000-00-00]]></day><note><![CDATA[]]>"
                  "</note></ROW></DATAPACKET>")));
}

TEST_F(FormQueryTest, TheSchemaTreeAndItsDropsInsertAtTheCaret)
{
    ORLENTA_REQUIRE_TEST_DB();
    connect();
    TformQuery &form = make();
    // Once connected, the root holds one child per table from the table-list statement.
    QTreeWidgetItem *root = form.treeView->topLevelItem(0);
    QTreeWidgetItem *dept = nullptr;
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0) == QLatin1String("gen_dept"))
            dept = root->child(i);
    ASSERT_NE(dept, nullptr);
    EXPECT_EQ(dept->data(0, TSchemaTree::kImageRole).toInt(), 115);
    // Expanding loads the columns; each column's one child is its type.
    dept->setExpanded(true);
    ASSERT_EQ(dept->childCount(), 2);
    EXPECT_EQ(dept->child(1)->text(0), QStringLiteral("dept_name"));
    EXPECT_EQ(dept->child(1)->child(0)->text(0), QStringLiteral("varchar(40)"));

    form.show();
    QWidget *viewport = form.fraEditor->SynMemo->viewport();
    QsciScintilla &editor = *form.fraEditor->SynMemo;
    // Drags the item over the editor to the character at (line, index) and drops it there.
    const auto drop = [&](QTreeWidgetItem *item, int line, int index, QAction *choice) {
        // The current item decides what is dropped. The mime data is built from the model's first
        // index.
        form.treeView->setCurrentItem(item);
        QMimeData *data = form.treeView->model()->mimeData(
            {form.treeView->model()->index(0, 0)});
        // Scintilla gives the character's pixel point. Adding one and two pixels puts the point
        // inside the character cell, so the drop lands at that position.
        const long position = editor.positionFromLineIndex(line, index);
        const QPointF at(
            int(editor.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, position)) + 1,
            int(editor.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, position)) + 2);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        // The drop is sent only after the drag enter was accepted.
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &dropped);
        // Neither event takes the mime data, so it is freed here after both were sent.
        delete data;
        // The drop names the dropped item on the field action.
        EXPECT_EQ(form.tbField->text(), item->text(0));
        // The menu shows up asynchronously. It is hidden, and the chosen action is triggered
        // directly.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.popMeDb->isVisible(); }, 10000));
        form.popMeDb->hide();
        choice->trigger();
    };
    // An empty document gets its line; each insert lands at the caret's column.
    setText(form, QString());
    // On an empty document, Select inserts a SELECT over every column of gen_dept.
    drop(dept, 0, 0, form.tbSelect);
    EXPECT_EQ(editor.text(), QStringLiteral("SELECT  dept_id, dept_name FROM gen_dept"));
    setText(form, QStringLiteral("ab\ncd"));
    drop(dept->child(1), 0, 1, form.tbSelectSQLXML);
    EXPECT_EQ(editor.text(), QStringLiteral("a<ROW>SELECT dept_name from gen_dept</ROW>b\ncd"));
    drop(dept, 1, 2, form.tbField);
    EXPECT_EQ(editor.text(),
              QStringLiteral("a<ROW>SELECT dept_name from gen_dept</ROW>b\ncdgen_dept"));
    // A type node gives no popup and inserts nothing.
    form.treeView->setCurrentItem(dept->child(1)->child(0));
    form.tbField->trigger();
    form.tbSelect->trigger();
    EXPECT_EQ(editor.text(),
              QStringLiteral("a<ROW>SELECT dept_name from gen_dept</ROW>b\ncdgen_dept"));

    // A disconnect leaves the root alone and empties the completion cache.
    form.fraEditor->viTaTemp().push_back({});
    connection.isConnect = false;
    // With isConnect false, the form drops the tables under the root.
    form.msgConnectionChanged();
    EXPECT_EQ(root->childCount(), 0);
    EXPECT_TRUE(form.fraEditor->viTaTemp().empty());
}

TEST_F(FormQueryTest, FilesOpenWithTheTableListStatementAndSaveAsXdb)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("res.xdb"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The placeholder is written in lower case.
    file.write("<A>[qs:db_schema_query]</A>\r\n");
    file.close();

    // Offline there is no statement: the placeholder stays, so saving keeps it.
    TformQuery &offline = make(path);
    // With connection.sql still empty, the placeholder is kept as is.
    EXPECT_EQ(offline.fraEditor->SynMemo->text(), QStringLiteral("<A>[qs:db_schema_query]</A>\r\n"));
    EXPECT_EQ(offline.windowTitle(), QStringLiteral("res.xdb"));
    EXPECT_FALSE(offline.document().isModified());
    // A click in the editor switches the edit commands and shows the path in panel 0.
    offline.show();
    // A plain click in the editor.
    QTest::mouseClick(offline.fraEditor->SynMemo->viewport(), Qt::LeftButton);
    EXPECT_EQ(host.editorsSwitched, 1);
    EXPECT_TRUE(host.status.contains(QStringLiteral("0:") + path));

    // Set while still unconnected, so the next open replaces the placeholder. The replaced text
    // still counts as unmodified.
    connection.sql = QStringLiteral("show table status");
    TformQuery &form = make(path);
    EXPECT_EQ(form.fraEditor->SynMemo->text(), QStringLiteral("<A>show table status</A>\r\n"));
    EXPECT_FALSE(form.document().isModified());

    // New database resource: the skeleton with the statement, modified.
    form.tobuNewDbRes->trigger();
    // The skeleton, with its upper-case placeholder replaced by the same statement.
    EXPECT_EQ(form.fraEditor->SynMemo->text(),
              QString(mxStorageText(siSqlToXml))
                  .replace(QStringLiteral("[QS:DB_SCHEMA_QUERY]"), connection.sql));
    EXPECT_TRUE(form.document().isModified());

    const QString other = dir.filePath(QStringLiteral("copy"));
    // The script checks the dialog's title and filter and picks "copy"; saving appends .xdb.
    modal.push([other](QDialog &dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Save as document"));
        EXPECT_EQ(static_cast<QFileDialog &>(dialog).nameFilters(),
                  QStringList({"XML Files (*.xdb)"}));
        static_cast<QFileDialog &>(dialog).selectFile(other);
        dialog.accept();
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(form.msgSaveAs());
    EXPECT_EQ(form.PathFileName(), other + QStringLiteral(".xdb"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("copy.xdb"));
    EXPECT_FALSE(form.document().isModified());
    EXPECT_TRUE(QFile::exists(other + QStringLiteral(".xdb")));

    // Saving keeps the undo history and clears the modified flags.
    QsciScintilla *memo = form.fraEditor->SynMemo;
    const QString saved = memo->text();
    memo->setCursorPosition(0, 0);
    // An empty comment serves as the edit.
    memo->insert(QStringLiteral("<!---->"));
    EXPECT_TRUE(form.document().isModified());
    ASSERT_TRUE(form.msgSaveAll());
    EXPECT_FALSE(form.document().isModified());
    EXPECT_FALSE(memo->isModified());
    // The history outlives the save. Undoing back to the saved text makes the document modified
    // again.
    ASSERT_TRUE(memo->isUndoAvailable());
    memo->undo();
    EXPECT_EQ(memo->text(), saved);
    EXPECT_TRUE(form.document().isModified());
}

TEST_F(FormQueryTest, ClosingLetsGoOfTheGridOnlyWhenItShowsThisWindowsResult)
{
    ORLENTA_REQUIRE_TEST_DB();
    connect();
    TformQuery &first = make();
    TformQuery &second = make();
    setText(first, QStringLiteral("select 1 as one"));
    press(first, Qt::Key_F9);
    // The grid shows the first form's result.
    ASSERT_EQ(output.grid.model(), &first.result());

    // Both are untitled: the close question is answered "No".
    modal.push(ModalScript::click(QStringLiteral("btnNo")));
    // Closing the second form leaves the grid alone, since it shows the first form's result.
    EXPECT_TRUE(second.close());
    EXPECT_EQ(output.grid.model(), &first.result());
    modal.push(ModalScript::click(QStringLiteral("btnNo")));
    EXPECT_TRUE(first.close());
    // Closing the first form takes its model off the grid.
    EXPECT_EQ(output.grid.model(), nullptr);
    ASSERT_EQ(modal.records.size(), 2u);
    // records[0] is the question asked when the second form closed.
    EXPECT_EQ(modal.records[0].text, QStringLiteral("Save changes to untitled"));
}

TEST_F(FormQueryTest, ClosingDuringARunStopsIt)
{
    ORLENTA_REQUIRE_TEST_DB();
    connect();
    // sleep(60) far outlasts the waits below.
    TformQuery &form = make(QString(), QStringLiteral("select sleep(60)"));
    form.document().setModified(false);
    form.tobuExecQuery->trigger();
    ASSERT_TRUE(form.isRunning());
    modal.push(ModalScript::click(QStringLiteral("btnNo")));
    // Close stops the run: the override cursor and the progress are gone, and the run ends within
    // 5 seconds.
    EXPECT_TRUE(form.close());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(form.WaitProgress->Active());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isRunning(); }, 5000));
    // Destroying the form waits for the server to finish with the statement.
    windows.clear(); // returns once the server has let go of the statement
}

// An untitled resource's Save dialog opens among the connected database's resources (the
// resources' folder while that database has none yet); a saved one, in its own folder.
TEST_F(FormQueryTest, TheSaveDialogStartsAmongTheDatabasesResources)
{
    // The resources folder from the folder settings, normalised to compare with the dialog's
    // folder.
    const QString resources = QDir::cleanPath(folders.path + u'/' + folders.dirDBResources);
    QString shown;
    const auto askedIn = [&](TformQuery &form) {
        // Records the folder the Save dialog opened in and cancels, so msgSaveAs returns false.
        modal.push([&shown](QDialog &dialog) {
            shown = QDir::cleanPath(static_cast<QFileDialog &>(dialog).directory().absolutePath());
            dialog.reject();
            return int(QDialog::Rejected);
        });
        EXPECT_FALSE(form.msgSaveAs());
        return shown;
    };
    ASSERT_TRUE(QDir().mkpath(resources));
    // With no folder for this database, the dialog opens in the resources folder itself.
    connection.dirDatabase = QStringLiteral("no-such-database");
    TformQuery &form = make();
    EXPECT_EQ(askedIn(form), resources);
    ASSERT_TRUE(QDir().mkpath(resources + QStringLiteral("/mysql")));
    // Once the mysql folder exists, the dialog starts there.
    connection.dirDatabase = QStringLiteral("mysql");
    EXPECT_EQ(askedIn(form), resources + QStringLiteral("/mysql"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("res.xdb"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<A/>\r\n");
    file.close();
    // A form opened from a file starts in that file's folder.
    EXPECT_EQ(askedIn(make(path)), QDir::cleanPath(dir.path()));
}

TEST_F(FormQueryTest, ANewResourceSavesTheBytesItsDeclarationNames)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new.xdb"));
    const auto saveAs = [&](TformQuery &form) {
        // Picks the fixed path and accepts, so the save goes to the file read back below.
        modal.push([path](QDialog &dialog) {
            static_cast<QFileDialog &>(dialog).selectFile(path);
            dialog.accept();
            return int(QDialog::Accepted);
        });
        return form.msgSaveAs();
    };
    const auto read = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    // The skeleton declares ISO-8859-1: "é" is one byte, "€" and a character beyond the
    // basic plane become references.
    TformQuery &form = make();
    form.tobuNewDbRes->trigger();
    QsciScintilla &editor = *form.fraEditor->SynMemo;
    // The skeleton's query text is replaced by a statement holding é, € and an emoji.
    ASSERT_TRUE(editor.findFirst(QStringLiteral("SQL QUERY HERE"), false, true, false, true));
    editor.replace(QStringLiteral("SELECT 'caf\u00e9 \u20ac \U0001F600' FROM t"));
    ASSERT_TRUE(saveAs(form));
    const QByteArray bytes = read();
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"));
    // é is the byte 0xE9, while € and the emoji are written as hexadecimal references.
    EXPECT_TRUE(bytes.contains("SELECT 'caf\xE9 &#x20AC; &#x1F600;' FROM t")) << bytes.data();
    EXPECT_FALSE(form.document().isModified());

    // Opened again the text reads as written.
    TformQuery &again = make(path);
    // Reopened, the references show as written, not as the characters.
    EXPECT_TRUE(again.fraEditor->SynMemo->text().contains(
        QStringLiteral("SELECT 'caf\u00e9 &#x20AC; &#x1F600;' FROM t")));

    // Where a reference would be no character (a comment) or the text is no XML, the save
    // is refused with a message and the file stays as it was.
    const QString refused[] = {
        QStringLiteral("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<A><!-- \u20ac --></A>"),
        QStringLiteral("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<A>\u20ac"),
    };
    // A reference inside a comment is no character, and the second text is not well-formed XML.
    // Each save fails with the same message, the document stays modified, and the file keeps its
    // bytes.
    for (const QString &text : refused) {
        SCOPED_TRACE(text.toStdString());
        host.errors.clear();
        setText(form, text);
        EXPECT_FALSE(form.msgSaveAll());
        EXPECT_EQ(host.errors, QStringList(QStringLiteral(
                                   "The character '\u20ac' cannot be saved in the document's "
                                   "encoding ISO-8859-1")));
        EXPECT_TRUE(form.document().isModified());
        EXPECT_EQ(read(), bytes);
    }
}
