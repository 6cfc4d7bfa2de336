// Settings forms to control files and back: the stored layout, restoring files of either
// platform, and the fall-backs of a restore.
#include "generator/ui/controlform.h"
#include "common/apppath.h"
#include "common/stringhash.h"
#include "common/stringlist.h"
#include "common/xmlutils.h"
#include "database/generatorerror.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

namespace {

// Empty when the file can't be opened.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A settings form laid out like the scenario dialog: its groups hold their controls in
// the order the dialog creates them, so saving (last to first) gives the file's order.
struct ScenarioForm {
    // Root widget; the other widgets end up with it as ancestor through their parents.
    QWidget form;
    // The two pages have no parent until addTab in the constructor reparents them.
    QTabWidget *pages = new QTabWidget(&form);
    QWidget *testPage = new QWidget, *genPage = new QWidget;
    QGroupBox *schema = new QGroupBox(testPage), *resources = new QGroupBox(testPage);
    // Members are built in declaration order, so this is the order the controls are added to each
    // group. Each control is tagged with the keyword of its element in the control file.
    QComboBox *tables = add<QComboBox>(schema, "TABLE_JOIN");
    QRadioButton *firstRes = add<QRadioButton>(schema, "TYPE_FIRST_DB_RESOURCE");
    QRadioButton *defaultRes = add<QRadioButton>(schema, "TYPE_DEFAULT_DB_RESOURCE");
    QLineEdit *firstDbRes = add<QLineEdit>(schema, "XML_FILE.1");
    QLineEdit *objectName = add<QLineEdit>(schema, "OBJECT_NAME");
    TFileListBox *fileList = add<TFileListBox>(resources, "XML_FILE.5");
    QLineEdit *dbResFolder = add<QLineEdit>(resources, "TEXT_EDIT_DB_RESOURCE");
    QComboBox *url = add<QComboBox>(resources, "XML_FILE.4");
    QLineEdit *xmlFile = add<QLineEdit>(resources, "XML_FILE.3");
    QRadioButton *xmlRadio = add<QRadioButton>(resources, "TYPE_XML_FILE");
    QRadioButton *netRadio = add<QRadioButton>(resources, "TYPE_INTERNET_FILE");
    QRadioButton *otherRadio = add<QRadioButton>(resources, "TYPE_OTHER_DB_RESOURCE");
    QGroupBox *typeGen = new QGroupBox(genPage), *props = new QGroupBox(genPage),
              *dbRes = new QGroupBox(genPage);
    QLineEdit *onlyFile = add<QLineEdit>(typeGen, "ONLY_FILE");
    QLineEdit *prefix = add<QLineEdit>(props, "PREFIX");
    QLineEdit *suffix = add<QLineEdit>(props, "SUFFIX");
    QLineEdit *ext = add<QLineEdit>(props, "FILE_EXT");
    // Each column name goes into the header under UserRole, and the name of each saved cell comes
    // from there.
    QTableView *resGrid = grid(dbRes, "DB_RESOURCE", {"PATH", "OBJECT_NAME"});
    QCheckBox *defaultCheck = add<QCheckBox>(dbRes, "DEFAULT_DB_RESOURCE");
    QCheckBox *useLog = add<QCheckBox>(dbRes, "USE_XML_LOG");
    QGroupBox *psGroup = new QGroupBox(genPage);
    QTableView *psGrid = grid(psGroup, "PS", {"PSPATH"});
    // Scenario number, changed only by the radio click handlers.
    int scenario = 2;

    ScenarioForm()
    {
        pages->addTab(testPage, "Test Options  ");
        pages->addTab(genPage, "Generation options ");
        firstDbRes->setEnabled(false);
        objectName->setEnabled(false);
        tables->setEditable(true);
        url->setEditable(true);
        fileList->setMask("*.xdb");
        // Records which radio was clicked, so tests can see whether a restore clicked it and
        // didn't just check it; n = n copies the binding into the lambda.
        for (auto [radio, n] : {std::pair{firstRes, 1}, {defaultRes, 2}, {xmlRadio, 3},
                                {netRadio, 4}, {otherRadio, 5}})
            QObject::connect(radio, &QRadioButton::clicked, [this, n = n] { scenario = n; });
    }

    template <class W> static W *add(QWidget *parent, const char *keyword)
    {
        auto w = new W(parent);
        SetControlKeyword(w, keyword);
        return w;
    }
    // The model is owned by the view and has one column per name.
    static QTableView *grid(QWidget *parent, const char *keyword, QStringList columns)
    {
        auto view = add<QTableView>(parent, keyword);
        auto model = new QStandardItemModel(0, int(columns.size()), view);
        for (int i = 0; i < columns.size(); ++i)
            model->setHeaderData(i, Qt::Horizontal, columns[i], Qt::UserRole);
        view->setModel(model);
        return view;
    }
    // When the view shows a QSortFilterProxyModel, rows go to the source model, so they keep entry
    // order.
    static void addRow(QTableView *view, QStringList cells)
    {
        QList<QStandardItem *> items;
        for (const QString &c : cells)
            items << new QStandardItem(c);
        QAbstractItemModel *model = view->model();
        if (auto sorted = qobject_cast<QSortFilterProxyModel *>(model))
            model = sorted->sourceModel();
        qobject_cast<QStandardItemModel *>(model)->appendRow(items);
    }
    // Reads through the view's model, so a sorted view gives sorted rows.
    static QString cell(QTableView *view, int row, int column)
    {
        return view->model()->index(row, column).data().toString();
    }
    // Passes the scenario, the test page's groups, the generation page's groups and the two grids.
    TControlNode save() const
    {
        return BuildControlDocument(scenario, {{schema, resources}, {typeGen, props, dbRes},
                                               {resGrid, psGrid}});
    }
};

class ControlForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.isValid());
        // The folder name has a space in it.
        appDir = app.path() + "/Orlenta App";
        QDir().mkpath(appDir + "/dbresource/mysql");
        // Two empty resources, so the file list offers two items; index 1 is other.xdb.
        QFile(appDir + "/dbresource/mysql/mysql.xdb").open(QIODevice::WriteOnly);
        QFile(appDir + "/dbresource/mysql/other.xdb").open(QIODevice::WriteOnly);
        // The application folder that saving folds into a placeholder and reading expands again.
        qputenv("ORLENTA_APP_DIR", appDir.toUtf8());
    }
    void TearDown() override { qunsetenv("ORLENTA_APP_DIR"); }
    QTemporaryDir app;
    QString appDir;
};

TEST_F(ControlForm, SavedFormMatchesTheStoredLayout)
{
    ScenarioForm f;
    f.otherRadio->click();
    f.tables->setCurrentText("orders");
    // The path is padded with blanks on purpose.
    f.xmlFile->setText("  " + appDir + "/examples/orders.xml ");
    f.url->setCurrentText("http://localhost/x.xml");
    f.dbResFolder->setText(appDir + "/dbresource/mysql");
    f.fileList->setDirectory(appDir + "/dbresource/mysql");
    f.fileList->setItemIndex(1);
    f.onlyFile->setText("false");
    f.prefix->setText(QString::fromUtf8("Bé"));
    f.suffix->setText(QString::fromUtf8("Ω"));
    f.ext->setText(".java");
    f.defaultCheck->setChecked(true);
    f.useLog->setEnabled(false);
    f.useLog->setChecked(true);         // disabled: not stored
    // With column 1 hidden, only PATH is stored for the resource row.
    f.resGrid->setColumnHidden(1, true); // multiple-file mode: PATH only
    ScenarioForm::addRow(f.resGrid, {appDir + "/dbresource/mysql/mysql.xdb", "orders"});
    ScenarioForm::addRow(f.psGrid, {appDir + "/script-library/b.psc"});
    ScenarioForm::addRow(f.psGrid, {appDir + "/script-library/a.psc"});

    QTemporaryDir out;
    const QString path = out.path() + "/Dao.xctl";
    SaveControlFile(path, f.save());
    // Compared byte for byte with the stored fixture file.
    EXPECT_EQ(readFile(path), readFile(ORLENTA_FIXTURES "/generator/controlfile/saved.xctl"));

    // The generator's reader sees the settings, folded paths expanded again.
    tStringHash map(true, 10);
    // LoadControlFile is given the .xsl path and reads the Dao.xctl saved beside it.
    ASSERT_TRUE(LoadControlFile(out.path() + "/Dao.xsl", map));
    // Joins a setting's lines with "|", or gives "(none)" when the key is absent or isn't a
    // TStringList.
    auto text = [&](const char *key) {
        auto list = dynamic_cast<TStringList *>(map.getValue(key));
        return list ? list->lines().join('|') : QString("(none)");
    };
    EXPECT_EQ(text("FILE_EXT"), ".java");
    EXPECT_EQ(text("SUFFIX"), QString::fromUtf8("Ω"));
    EXPECT_EQ(text("PREFIX"), QString::fromUtf8("Bé"));
    EXPECT_EQ(text("DB_RESOURCE"), appDir + "/dbresource/mysql/mysql.xdb");
    EXPECT_EQ(text("PSPATH"), appDir + "/script-library/b.psc|" + appDir + "/script-library/a.psc");
    EXPECT_EQ(text("TEST_OPTIONS"), "(none)");
    // Frees the values the map holds.
    map.deleteAll();
}

TEST_F(ControlForm, RestoresEitherPlatformsFileIntoTheForm)
{
    // A file of the original (CR LF, "\" separators, Latin-1) and one of ours restore alike.
    for (const char *name : {"windows.xctl", "saved.xctl"}) {
        SCOPED_TRACE(name);
        ScenarioForm f;
        f.tables->addItem("orders");
        // Restore clicks the radio even though it is disabled.
        f.otherRadio->setEnabled(false); // restored all the same
        RestoreFormFromXML(&f.form, ParseControlFile(readFile(
                                        QString(ORLENTA_FIXTURES "/generator/controlfile/") + name)));
        EXPECT_EQ(f.scenario, 5); // the restored radio's click handler ran
        EXPECT_TRUE(f.otherRadio->isChecked());
        EXPECT_EQ(f.tables->currentText(), "orders");
        EXPECT_EQ(f.prefix->text(), QString::fromUtf8("Bé"));
        EXPECT_EQ(f.ext->text(), ".java");
        EXPECT_TRUE(f.defaultCheck->isChecked());
        // Unchecked because the disabled useLog wasn't stored.
        EXPECT_FALSE(f.useLog->isChecked());
        EXPECT_EQ(f.fileList->directory(), appDir + "/dbresource/mysql");
        EXPECT_EQ(f.fileList->selectedName(), "other.xdb");
        // PortablePath brings either file's separators to the same form before comparing.
        EXPECT_EQ(PortablePath(f.xmlFile->text()), appDir + "/examples/orders.xml");
        ASSERT_EQ(f.psGrid->model()->rowCount(), 2);
        EXPECT_EQ(PortablePath(ScenarioForm::cell(f.psGrid, 0, 0)),
                  appDir + "/script-library/b.psc");
    }
}

TEST_F(ControlForm, ObjectNameFallsBackToTheFirstResourceRow)
{
    const QByteArray text =
        "<?xml version='1.0' encoding='iso-8859-1'?>\n<DATAPACKET><TEMPLATE><METADATA>"
        "<TEST_OPTIONS><SCENARIO>1</SCENARIO></TEST_OPTIONS>"
        "<DB_RESOURCE><ROW><PATH>[qs:app_path]/a.xdb</PATH><OBJECT_NAME>orders</OBJECT_NAME></ROW>"
        "<ROW><PATH>b.xdb</PATH><OBJECT_NAME>items</OBJECT_NAME></ROW></DB_RESOURCE>"
        "<XML_FILE.5.ITEM_INDEX>x</XML_FILE.5.ITEM_INDEX>"
        "</METADATA></TEMPLATE></DATAPACKET>";
    ScenarioForm f;
    RestoreFormFromXML(&f.form, ParseControlFile(text));
    // No OBJECT_NAME at the top level, so restore takes the one in the first DB_RESOURCE row.
    EXPECT_EQ(f.objectName->text(), "orders");
    EXPECT_EQ(f.scenario, 2); // no radio stored: the form keeps its own
    ASSERT_EQ(f.resGrid->model()->rowCount(), 2);
    // The [qs:app_path] placeholder expands to the application folder.
    EXPECT_EQ(ScenarioForm::cell(f.resGrid, 0, 0), appDir + "/a.xdb");
    EXPECT_EQ(ScenarioForm::cell(f.resGrid, 1, 1), "items");
    EXPECT_EQ(f.fileList->itemIndex(), -1); // a bad index is ignored
}

} // namespace

namespace {

// The element names under a node, in order.
QStringList names(const TControlNode &node)
{
    QStringList list;
    for (const TControlNode &child : node.children)
        list << child.name;
    return list;
}

TEST_F(ControlForm, ControlsEnabledInTheirOwnRightAreSavedOnADisabledPage)
{
    ScenarioForm f;
    f.onlyFile->setText("false");
    f.ext->setText(".java");
    // The page is disabled, but controls enabled in their own right are still saved.
    f.genPage->setEnabled(false); // a page disabled while offline
    f.useLog->setEnabled(false);  // disabled itself: still left out
    f.useLog->setChecked(true);
    const TControlNode document = f.save();
    const TControlNode &metadata = document.children.front().children.front();
    // TEST_OPTIONS comes first, then ONLY_FILE, then the props group last to first. The empty
    // PREFIX and SUFFIX are kept, and there is no element for useLog, defaultCheck or the empty
    // grids.
    EXPECT_EQ(names(metadata), QStringList({"TEST_OPTIONS", "ONLY_FILE", "FILE_EXT", "SUFFIX",
                                            "PREFIX"}));
    ASSERT_NE(metadata.child("ONLY_FILE"), nullptr);
    EXPECT_EQ(metadata.child("ONLY_FILE")->text, "false");
}

TEST_F(ControlForm, GridShownSortedIsSavedInEntryOrder)
{
    ScenarioForm f;
    // The proxy is parented to the view, so the view deletes it.
    auto *sorted = new QSortFilterProxyModel(f.psGrid);
    sorted->setSourceModel(f.psGrid->model());
    sorted->sort(0, Qt::DescendingOrder);
    f.psGrid->setModel(sorted);
    for (const char *path : {"b.psc", "a.psc", "c.psc"})
        ScenarioForm::addRow(f.psGrid, {path});
    // The view shows c.psc first while the model keeps b, a, c.
    ASSERT_EQ(ScenarioForm::cell(f.psGrid, 0, 0), "c.psc"); // shown sorted
    const TControlNode document = f.save();
    QStringList saved;
    // findRows gives the ROW elements under PS in document order.
    for (const TControlNode *row : document.findRows("PS"))
        saved << row->children.front().text;
    EXPECT_EQ(saved, QStringList({"b.psc", "a.psc", "c.psc"}));

    // And restored in that order into the model under the sorted view.
    ScenarioForm g;
    auto *gSorted = new QSortFilterProxyModel(g.psGrid);
    gSorted->setSourceModel(g.psGrid->model());
    g.psGrid->setModel(gSorted);
    // Restoring through the sorted view appends rows to its source model in saved order.
    RestoreFormFromXML(&g.form, document);
    ASSERT_EQ(gSorted->sourceModel()->rowCount(), 3);
    EXPECT_EQ(gSorted->sourceModel()->index(0, 0).data().toString(), "b.psc");
}

} // namespace
