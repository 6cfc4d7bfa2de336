// The mapper as a user drives it: the Mapping command opens the form, the builder makes a
// model of two linked tables, and the form's commands map, run, test and save it.
#include "../shell/fakehost.h"
#include "../shell/modalscript.h"

#include "common/apppath.h"
#include "common/folders.h"
#include "database/connectionstate.h"
#include "generator/generatorservice.h"
#include "generator/oqbengine.h"
#include "generator/ui/oqbdialog.h"
#include "generator/ui/oqbform.h"
#include "generator/ui/oqbregister.h"
#include "generator/ui/oqbarea.h"
#include "generator/ui/oqbview.h"
#include "shell/commands.h"
#include "shell/commandtable.h"
#include "shell/documentmanager.h"
#include "shell/outputpane.h"
#include "shell/windowservices.h"
#include "support/testdb.h"
#include "xml/document.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QToolBar>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Folder of the stored model fixtures. It ends with a slash, so file names are appended directly,
// as in qbDir + "orders.qb".
const QString qbDir = QStringLiteral(ORLENTA_FIXTURES "/generator/qb/");

// The output pane's text page and data grid, and the pages asked for.
class Output : public IOutputPane {
public:
    void setText(const QString &text) override { edit.setText(text); }
    void showHtml(const QString &) override {}
    // The grid is given the model pointer and nothing else. ClosingLeavesAnotherWindowsGridAlone
    // reads grid.model() back to check that closing a form did not replace or clear a model it did
    // not show.
    void showModel(QAbstractItemModel *model) override { grid.setModel(model); }
    int activePage() const override { return page; }
    // Both the current page and the history are updated. A test can clear pages before a command
    // and then read pages.value(0) to see the first page that command switched to.
    void setActivePage(int value) override
    {
        page = value;
        pages << value;
    }
    QsciScintilla *synEdit() override { return &edit; }
    THtmlView *web() override { return nullptr; }
    QTableView *resDBGrid() override { return &grid; }
    QStandardItemModel *viTable() override { return nullptr; }
    void SetOutputHighlighter(int) override {}
    QsciScintilla edit;
    QTableView grid;
    // Starts on the XML page. A test that reads page afterwards sees another value only if
    // something set it.
    int page = tabXml;
    QList<int> pages;
};

// An engine over lists held in the test.
class FakeEngine : public TOQBEngineGBL {
public:
    // Copies the test's list into the engine's own tableList each time, so changes made before the
    // form opens are what the form lists.
    void LoadTableList() override { tableList = tables; }
    void LoadFieldList(const QString &table) override
    {
        // An unknown table throws EGeneratorError with a message naming the table, instead of
        // leaving the previous fieldList in place.
        if (!fields.contains(table))
            throw EGeneratorError("Table '" + table + "' doesn't exist");
        fieldList = fields[table];
    }
    // Three tables are listed, which is why FormShowsItsCommandsAndOneFormAtATime expects 3
    // entries in the table list.
    QStringList tables = {"ORDERS", "ITEMS", "EXTRA"};
    // Every field list starts with "*". Field index 0 is therefore "*" and real fields start at 1;
    // in ITEMS, 2 is ORDER_ID and 3 is NAME. "T" has fields but is not in tables, so it is never
    // listed.
    QMap<QString, QStringList> fields = {{"ORDERS", {"*", "ID", "CUSTOMER", "TOTAL"}},
                                         {"ITEMS", {"*", "ID", "ORDER_ID", "NAME", "PRICE"}},
                                         {"EXTRA", {"*", "ID"}},
                                         {"T", {"*", "ID", "NAME"}}};
};

// Answers a file dialog with a path.
ModalScript::Answer choose(const QString &path)
{
    // The answer casts the dialog to QFileDialog, so it must only be pushed just before a command
    // that opens a file dialog. It selects the path, accepts the dialog and reports Accepted as
    // its result.
    return [path](QDialog &d) {
        static_cast<QFileDialog &>(d).selectFile(path);
        d.accept();
        return int(QDialog::Accepted);
    };
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as the marker "<missing>", so a comparison fails with
    // visible text instead of matching two empty arrays.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Fixture that wires fake services into the mapper. Every test gets a fresh command table,
// connection state, output pane and shown MDI area.
class Mapper : public ::testing::Test {
protected:
    Mapper()
    {
        // Standard commands are declared first so that commands.action(Cmd::ActMapping) and
        // Cmd::actTooFind exist when open(false) and the search test look them up.
        DeclareStandardCommands(commands);
        // Services start as the host's and then each pointer is replaced by a fixture member.
        // Those members outlive every form the tests open.
        services = host.services();
        services.commands = &commands;
        services.connection = &connection;
        services.generator = &generator;
        services.folders = &folders;
        services.boxes = &host;
        services.mainWindow = &host;
        services.mainWidget = &host.widget;
        services.output = &output;
        services.documents = &documents;
        // The returned mapper holds the dialog and the engine that all the tests reach through
        // mapper.dialog and mapper.engine.
        mapper = RegisterMapper(services);
        // The area is shown and made active because focus checks (hasFocus) and key clicks are
        // only delivered to an active window.
        area.resize(1200, 800);
        area.show();
        area.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&area));
    }
    // Remaining subwindows are deleted in the destructor body. That runs before any member is
    // destroyed, so forms go while the fake engine and output they were given still exist.
    ~Mapper() override
    {
        for (QMdiSubWindow *sub : area.subWindowList())
            delete sub;
    }

    // The form the command opened (the dialog's engine replaced by the fake when asked).
    TOQBForm *open(bool fake = true)
    {
        // The fake path sets the engine, output pane and catalogue on the dialog directly and runs
        // Execute. The other path forces the Mapping action on and triggers it, so the command's
        // own setup runs against the real connection state.
        if (fake) {
            mapper.dialog->setOQBEngine(&fakeEngine);
            mapper.dialog->Output = &output;
            mapper.dialog->DbXMLCatalogue = &generator.catalogue;
            EXPECT_TRUE(mapper.dialog->Execute());
        } else {
            QAction *mapping = commands.action(Cmd::ActMapping);
            mapping->setEnabled(true);
            mapping->trigger();
        }
        // Null when no form was opened, for example when Execute refused; callers assert on it.
        return mapper.dialog->form();
    }

    TOQBArea &qarea(TOQBForm &form) { return *form.QBPanel->QBArea; }

    // Drops the table from the table list onto the area at a point of its viewport.
    void dropTable(TOQBForm &form, const QString &name, QPoint at)
    {
        // Drags an entry from the table list onto the area without a real mouse drag.
        TOQBTableList &list = *form.QBPanel->QBTables;
        const QList<QListWidgetItem *> items = list.findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << qPrintable(name);
        const QModelIndex index = list.model()->index(list.row(items.first()), 0);
        // The mime data is built by the list's own model from the entry's index, exactly as a real
        // drag from the list would carry it. The unique_ptr frees it after the three events.
        std::unique_ptr<QMimeData> mime(list.model()->mimeData({index}));
        ASSERT_TRUE(mime);
        QWidget *target = qarea(form).viewport();
        QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        // The enter event must be accepted; otherwise the area has refused the data and the move
        // and drop would prove nothing.
        ASSERT_TRUE(enter.isAccepted());
        QDragMoveEvent move(at, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(target, &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        // The drop point is in viewport coordinates. The tests expect a window at the same scene
        // point, for example a drop at (30, 20) gives pos (30, 20).
        QApplication::sendEvent(target, &drop);
    }

    // Null when the table has no window in the area, which the tests use to check that a table is
    // gone.
    TOQBTableItem *window(TOQBForm &form, const QString &table)
    {
        return qarea(form).tableItem(table);
    }

    // A point of a table window, in the area's viewport.
    QPoint at(TOQBForm &form, const QString &table, QPointF local)
    {
        // Maps a point local to a table window into scene coordinates and then into viewport
        // coordinates, which is what QTest mouse calls and events need. A missing window fails the
        // expectation and yields a null point.
        TOQBTableItem *item = window(form, table);
        EXPECT_NE(item, nullptr) << qPrintable(table);
        return item ? qarea(form).mapFromScene(item->mapToScene(local)) : QPoint();
    }
    QPoint fieldText(TOQBForm &form, const QString &table, int field)
    {
        // A point 40 px in from the row's left edge at the row's vertical centre. Link drags start
        // and end there, over the field's text.
        const QRectF row = window(form, table)->rowRect(field);
        return at(form, table, QPointF(row.left() + 40, row.center().y()));
    }
    QPoint caption(TOQBForm &form, const QString &table)
    {
        // A point 20 px into the caption at half its height. Clicking or dragging there selects or
        // moves the window.
        return at(form, table, QPointF(20, TOQBTableItem::CaptionHeight / 2.0));
    }

    // Presses, moves in two steps and releases the left button in the area.
    void drag(TOQBForm &form, QPoint from, QPoint to)
    {
        // Press, a move to the midpoint, a move to the target, then release. The area therefore
        // sees movement between the press and the release, as in a real drag.
        QWidget *viewport = qarea(form).viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QTest::mouseMove(viewport, (from + to) / 2);
        QTest::mouseMove(viewport, to);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    }

    void clickCheck(TOQBForm &form, const QString &table, int field)
    {
        TOQBTableItem *item = window(form, table);
        ASSERT_NE(item, nullptr) << qPrintable(table);
        // Clicks the centre of the field's check box. A second click on the same field unchecks it
        // again.
        QTest::mouseClick(qarea(form).viewport(), Qt::LeftButton, {},
                          at(form, table, item->checkRect(field).center()));
    }

    // Two tables dropped into the area side by side, fields checked in their windows.
    void buildTwoTables(TOQBForm &form, const QString &first, const QString &second,
                        const QList<int> &firstFields, const QList<int> &secondFields)
    {
        // The first table is dropped at (20, 20) and the second at (320, 40).
        // TableWindowTakesTheFocusMovesByArrowsAndGoesWithDelete computes ITEMS's moved place from
        // 320 and 40.
        dropTable(form, first, QPoint(20, 20));
        dropTable(form, second, QPoint(320, 40));
        // Exactly two tables means the two names were different and both drops were taken.
        ASSERT_EQ(form.core().model().tables().size(), 2);
        // Field numbers count "*" as 0. {1, 3} on ORDERS checks ID and TOTAL.
        for (int f : firstFields)
            clickCheck(form, first, f);
        for (int f : secondFields)
            clickCheck(form, second, f);
    }

    // The popup menu of a link, opened as a right click on its line opens it.
    QMenu *linkMenu(TOQBForm &form, int link)
    {
        const QList<TOQBLinkLine *> &lines = qarea(form).linkLines();
        // A link index past the drawn lines returns null instead of reading outside the list.
        if (link >= lines.size())
            return nullptr;
        // Right-clicks the midpoint of the link's line, mapped from scene into viewport
        // coordinates. The menu is read back as the application's active popup, so null means no
        // popup was left open.
        const QPoint middle = qarea(form).mapFromScene(lines[link]->line().center());
        QContextMenuEvent event(QContextMenuEvent::Mouse, middle,
                                qarea(form).viewport()->mapToGlobal(middle));
        QApplication::sendEvent(qarea(form).viewport(), &event);
        return qobject_cast<QMenu *>(QApplication::activePopupWidget());
    }

    // The popup closed, the window under it active again.
    void closeMenu(QMenu *menu)
    {
        // Closing the popup leaves the area inactive. It is activated again so that later focus
        // checks and key clicks still reach it.
        menu->close();
        area.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&area));
    }

    // Returns the first action whose text matches exactly, or null when there is none.
    static QAction *menuItem(QMenu *menu, const QString &text)
    {
        for (QAction *a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }

    // A link made by dragging the first field onto the second; operator and join chosen
    // from its menu.
    void link(TOQBForm &form, const QString &t1, const QString &f1, const QString &t2,
              const QString &f2, int op = 0, int join = 0)
    {
        // The count before the drag is also the index the new link gets, so its menu is opened
        // with linkMenu(form, links).
        const int links = int(form.core().model().links().size());
        // Field positions are looked up in the model's field list of each table, which includes
        // "*". ORDER_ID in ITEMS is therefore 2.
        drag(form, fieldText(form, t1, int(form.core().model().table(t1)->fields.indexOf(f1))),
             fieldText(form, t2, int(form.core().model().table(t2)->fields.indexOf(f2))));
        ASSERT_EQ(form.core().model().links().size(), links + 1);
        // Two passes over the link's menu: the Operator submenu first, then Join. The menu is
        // opened again for the second pass because closeMenu closes it. op and join are positions
        // in each submenu; 0 is the first entry.
        for (const auto &[submenu, index] : {std::pair{"Operator", op}, std::pair{"Join", join}}) {
            QMenu *menu = linkMenu(form, links);
            ASSERT_NE(menu, nullptr);
            menuItem(menu, submenu)->menu()->actions().value(index)->trigger();
            closeMenu(menu);
        }
    }

    // The edit is focused first because entering it clears the prompt text; keyClicks then types
    // into the empty edit.
    void typeName(TOQBForm &form, const QString &name)
    {
        form.cxTextObjectName->setFocus();
        EXPECT_TRUE(form.cxTextObjectName->hasFocus());
        QTest::keyClicks(form.cxTextObjectName, name);
    }

    // Members are constructed in declaration order. commands, generator and documents take earlier
    // members in their initializers, so they must stay declared after host, folders, services and
    // area.
    FakeHost host;
    TCommandTable commands{host};
    TConnectionState connection;
    // Folder settings are loaded once per test and used to build the generator. MapperDb checks
    // the resource and library paths against them.
    const TFolderSettings folders = TFolderSettings::Load();
    TGeneratorService generator{folders, {}};
    Output output;
    QMdiArea area;
    TWindowServices services;
    TDocumentManager documents{services, area};
    TOQBMapper mapper;
    FakeEngine fakeEngine;
    // Holds the answers for the modal dialogs the commands open. Each push answers the next
    // dialog, so pushes come right before the command that opens it.
    ModalScript modals;
};

TEST_F(Mapper, FormShowsItsCommandsAndOneFormAtATime)
{
    // Without an engine there is no form.
    EXPECT_FALSE(mapper.dialog->Execute());
    // From here on the dialog has the fake engine, so this Execute opens the form.
    TOQBForm *form = open();
    ASSERT_NE(form, nullptr);
    // A second Execute while a form is open opens nothing more: one form at a time.
    EXPECT_FALSE(mapper.dialog->Execute());
    ASSERT_EQ(area.subWindowList().size(), 1);
    EXPECT_TRUE(area.subWindowList().first()->isMaximized());
    // The brackets hold the database name; the fake engine gives none, so they are empty.
    EXPECT_EQ(form->windowTitle(), "Mapper builder []");

    // Only the visible actions of the builder bar are collected, each as text|tooltip.
    QStringList bar;
    for (QAction *a : form->QBBar->actions())
        if (a->isVisible())
            bar << a->text() + "|" + a->toolTip();
    EXPECT_EQ(bar, QStringList({"New Model|New Model", "Open Model|Open Model",
                                "Save Model|Save model", "Build SQL|Build current model",
                                "Run SQL|Run current SQL"}));
    QStringList tools;
    // Every toolbar action is collected, including its shortcut. Actions without a shortcut end in
    // "|".
    for (QAction *a : form->TBToolbar->actions())
        tools << a->text() + "|" + a->toolTip() + "|" + a->shortcut().toString();
    EXPECT_EQ(tools, QStringList({"Map to XML|Map to XML (F9)|F9",
                                  "Run the embed database resource|Run the embed database "
                                  "resource (F8)|F8",
                                  "Test XML with a template|Test XML (F7)|F7",
                                  "Save as...|XML Save as...|", "Set XSL template|Set XSL template|"}));
    // The lower pane of the main splitter starts collapsed. ModelFileCommandsAndColumnMenus
    // expects it to open after Build SQL.
    EXPECT_EQ(form->splitMain->sizes().value(1), 0);
    EXPECT_EQ(form->optionBar->currentMessage(), "XSL template selected: None");
    EXPECT_EQ(form->cxTextObjectName->text(), "Write object's name here");
    EXPECT_EQ(form->tvMapData->model()->headerData(0, Qt::Horizontal).toString(), "Table");
    // The three tables of the fake engine.
    EXPECT_EQ(form->QBPanel->QBTables->count(), 3);

    // Entering the name edit clears the prompt; a typed name stays.
    typeName(*form, "x");
    EXPECT_EQ(form->cxTextObjectName->text(), "x");

    // Closing the subwindow clears the dialog's form, after which the command opens a new one.
    area.subWindowList().first()->close();
    EXPECT_EQ(mapper.dialog->form(), nullptr);
    EXPECT_TRUE(open() != nullptr);
}

TEST_F(Mapper, MapsTwoLinkedTablesAndSavesTheResource)
{
    QTemporaryDir dir;
    // The resource path lies in a folder that does not exist yet, so the mapped XML reports it as
    // not found with the full path.
    mapper.dialog->XmlDbResource = dir.filePath("mysql/mysql.xdb");
    TOQBForm *form = open();
    ASSERT_NE(form, nullptr);
    form->activateWindow();
    // Checks ORDERS.ID and ORDERS.TOTAL, and ITEMS.NAME (field 3), which gives three mapping rows.
    buildTwoTables(*form, "ORDERS", "ITEMS", {1, 3}, {3});
    EXPECT_EQ(form->mapGrid().rowCount(), 3);
    // Mapping row 2 is ITEMS.NAME. Its visibility shows up in the mapped XML next to its name.
    form->mapGrid().setVisibility(2, "Protected");
    // Page changes made by the dialog are recorded in the output's page history.
    mapper.dialog->OnActivePageEvent = [this](QObject *, int page) { output.setActivePage(page); };

    // No name: the error names it and the focus goes to the edit.
    form->TBMapToXML->trigger();
    EXPECT_EQ(host.errors.value(0), "Write object's name in the text edit");
    EXPECT_TRUE(form->cxTextObjectName->hasFocus());
    typeName(*form, "Order lines");
    // With a name but no link, mapping stops at the next check. The second error names the
    // unrelated table.
    form->TBMapToXML->trigger();
    EXPECT_EQ(host.errors.value(1),
              "All tables are not related\n\rTable ORDERS doesn't have relationship");

    // Operator 0 gives "=". Join 1 gives a LEFT OUTER JOIN with the dragged-from table, ITEMS,
    // written first.
    link(*form, "ITEMS", "ORDER_ID", "ORDERS", "ID", 0, 1);
    ASSERT_EQ(form->core().model().links().size(), 1);
    // The history is cleared so that pages.value(0) is the first page F9 switches to. F9 pressed
    // in the name edit acts as Map to XML.
    output.pages.clear();
    QTest::keyClick(form->cxTextObjectName, Qt::Key_F9);
    // Still two errors, so the mapping succeeded.
    ASSERT_EQ(host.errors.size(), 2) << qPrintable(host.errors.join('\n'));
    EXPECT_EQ(output.pages.value(0), IOutputPane::tabText);
    const QString mapped = output.edit.text();
    EXPECT_TRUE(mapped.contains("<SQL_QUERY generate=\"not\"> SELECT ORDERS.ID, ORDERS.TOTAL, "
                                "ITEMS.NAME FROM ITEMS ITEMS LEFT OUTER JOIN ORDERS ORDERS ON "
                                "ITEMS.ORDER_ID=ORDERS.ID</SQL_QUERY>"))
        << qPrintable(mapped);
    EXPECT_TRUE(mapped.contains("<NAME>NAME</NAME>\r\n\t\t\t\t\t\t<VISIBILITY>Protected</VISIBILITY>"));
    EXPECT_TRUE(mapped.contains("<TABLE>Database resource not found [" + dir.filePath("mysql/mysql.xdb")
                                + "]</TABLE>"));
    // The memo holds the same statement as the SQL_QUERY element, including the leading space.
    EXPECT_EQ(form->memoSQL->toPlainText(), " SELECT ORDERS.ID, ORDERS.TOTAL, ITEMS.NAME FROM "
                                            "ITEMS ITEMS LEFT OUTER JOIN ORDERS ORDERS ON "
                                            "ITEMS.ORDER_ID=ORDERS.ID");

    // Save as: the dialog offers the name in the resource folder, keeps its own title after.
    QDir().mkpath(dir.filePath("mysql"));
    QString offered;
    // Records the dialog's title, filters and starting folder. The starting folder is expected to
    // be the resource's folder.
    modals.push([&](QDialog &d) {
        auto &files = static_cast<QFileDialog &>(d);
        offered = d.windowTitle() + "|" + files.nameFilters().join(";;") + "|"
            + files.directory().absolutePath();
        files.selectFile(dir.filePath("mysql/Order lines.xdb"));
        d.accept();
        return int(QDialog::Accepted);
    });
    form->TBSaveAs->trigger();
    EXPECT_EQ(offered, "Mapped database to XML, Save as|XML Files (*.xdb)|" + dir.filePath("mysql"));
    // After Save as, the form's save dialog again has its own title and filters.
    EXPECT_EQ(form->DlgSave->windowTitle(), "Save Query");
    EXPECT_EQ(form->DlgSave->nameFilters(), QStringList({"QBuilder file (*.qb)", "All files (*.*)"}));
    // The saved file is read as Latin-1. It equals the mapped text except that the line break
    // after the XML declaration becomes CR LF and a CR LF is added at the end.
    QString saved = QString::fromLatin1(readBytes(dir.filePath("mysql/Order lines.xdb")));
    EXPECT_EQ(saved, QString(mapped).replace("'?>\r<", "'?>\r\n<") + "\r\n");

    // No shown column: the message, and neither the output nor the memo keeps old SQL.
    for (int c = 0; c < 3; ++c)
        form->core().model().toggleShow(c);
    form->TBMapToXML->trigger();
    // The third error. The output text and the memo are both empty, not left with the earlier SQL.
    EXPECT_EQ(host.errors.value(2), "Columns are not selected.");
    EXPECT_EQ(output.edit.text(), "");
    EXPECT_EQ(form->memoSQL->toPlainText(), "");
    EXPECT_EQ(host.errors.size(), 3);
}

TEST_F(Mapper, ModelFileCommandsAndColumnMenus)
{
    QTemporaryDir dir;
    TOQBForm *form = open();
    ASSERT_NE(form, nullptr);
    // Columns in order: ORDERS.ID, ITEMS.ID, ITEMS.ORDER_ID; column 1 is ITEMS.ID.
    buildTwoTables(*form, "ORDERS", "ITEMS", {1}, {1, 2});
    // Operator 4 is ">=" in the SQL below. Join 0 keeps the tables comma-separated with the
    // condition in WHERE.
    link(*form, "ITEMS", "ORDER_ID", "ORDERS", "ID", 4, 0);

    // The column grid's menu on ITEMS.ID: Sum, Descending, hidden, then removed.
    QMenu *menu = form->QBGrid->menuFor(1);
    ASSERT_NE(menu, nullptr);
    const auto item = [](QMenu *m, const QString &text) {
        for (QAction *a : m->actions())
            if (a->text() == text)
                return a;
        return static_cast<QAction *>(nullptr);
    };
    // The menu is fetched again for each later action because triggering an action may rebuild or
    // close it. Sort entry 2 sets Desc.
    item(item(menu, "Function")->menu(), "Sum")->trigger();
    item(form->QBGrid->menuFor(1), "Sort")->menu()->actions().value(2)->trigger();
    item(form->QBGrid->menuFor(1), "Group")->trigger();
    // Grid rows 3, 4 and 5 hold the sort, function and group of a column; grid column 1 is query
    // column 1.
    EXPECT_EQ(form->QBGrid->item(3, 1)->text(), "Desc");
    EXPECT_EQ(form->QBGrid->item(4, 1)->text(), "Sum");
    EXPECT_EQ(form->QBGrid->item(5, 1)->text(), "Group");
    ASSERT_TRUE(form->btnSQLClick());
    // Sum wraps ITEMS.ID, Group adds GROUP BY ITEMS.ID, and Desc on the second select column gives
    // ORDER BY 2 DESC.
    EXPECT_EQ(form->memoSQL->toPlainText(),
              "SELECT ORDERS.ID,\nSUM(ITEMS.ID),\nITEMS.ORDER_ID\nFROM ORDERS ORDERS,\nITEMS ITEMS\n"
              "WHERE ITEMS.ORDER_ID>=ORDERS.ID\nGROUP BY ITEMS.ID\nORDER BY 2 DESC");
    // Build SQL shows the memo page and opens the lower pane of the splitter.
    EXPECT_EQ(form->Pages->currentWidget(), form->memoSQL);
    EXPECT_GT(form->splitMain->sizes().value(1), 0);

    // Save, New, Open: the saved model comes back whole, with its mapping rows.
    const QString saved = dir.filePath("model.qb");
    modals.push(choose(saved));
    form->btnSave->trigger();
    ASSERT_TRUE(QFile::exists(saved)) << qPrintable(host.errors.join('\n'));
    // The first save's bytes, compared with a second save after New and Open to show that nothing
    // is lost on the way.
    const QByteArray bytes = readBytes(saved);
    form->btnNew->trigger();
    EXPECT_TRUE(form->core().model().tables().isEmpty());
    // New clears the model, the mapping grid, the windows and the link lines together.
    EXPECT_EQ(form->mapGrid().rowCount(), 0);
    EXPECT_EQ(window(*form, "ORDERS"), nullptr);
    EXPECT_TRUE(qarea(*form).linkLines().isEmpty());
    modals.push(choose(saved));
    form->btnOpen->trigger();
    EXPECT_NE(window(*form, "ORDERS"), nullptr);
    EXPECT_NE(window(*form, "ITEMS"), nullptr);
    EXPECT_EQ(form->mapGrid().rowCount(), 3);
    ASSERT_EQ(qarea(*form).linkLines().size(), 1);
    // The reopened link keeps operator 4 (">=").
    EXPECT_EQ(form->core().model().links()[0].op, 4);
    modals.push(choose(dir.filePath("again.qb")));
    form->btnSave->trigger();
    EXPECT_EQ(readBytes(dir.filePath("again.qb")), bytes);

    // A model file written by the original program (CR LF) opens.
    modals.push(choose(qbDir + "orders.qb"));
    form->btnOpen->trigger();
    // The title now shows the database name stored in the file.
    EXPECT_EQ(form->windowTitle(), "Mapper builder [shop]");
    EXPECT_EQ(form->core().model().columns().size(), 4);
    EXPECT_TRUE(form->mapGrid().FindMapRow("ORDER_ID", "ITEMS"));

    // A truncated file and a file that is no model leave the open model as it was.
    QFile cut(dir.filePath("cut.qb"));
    // The first 120 bytes of a valid model plus "x", so the file stops in the middle of its
    // content.
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(readBytes(qbDir + "orders.qb").left(120) + "x");
    cut.close();
    const int errors = int(host.errors.size());
    modals.push(choose(cut.fileName()));
    form->btnOpen->trigger();
    // Exactly one error for the cut file.
    EXPECT_EQ(host.errors.size(), errors + 1);
    modals.push(choose(ORLENTA_FIXTURES "/db/schema.sql"));
    form->btnOpen->trigger();
    // The second error names the path of the file that is no model.
    EXPECT_EQ(host.errors.value(errors + 1),
              "File " ORLENTA_FIXTURES "/db/schema.sql is not QBuilder's query file.");
    // Four columns and four rows are those of orders.qb, opened before both failures.
    EXPECT_EQ(form->core().model().columns().size(), 4);
    EXPECT_EQ(form->mapGrid().rowCount(), 4);
}

TEST_F(Mapper, QueryAreaDrawsTableWindowsAndLinksTheUserDrags)
{
    QTemporaryDir dir;
    TOQBForm *form = open();
    ASSERT_NE(form, nullptr);
    TQueryModel &model = form->core().model();
    // Mid-grey area background.
    EXPECT_EQ(qarea(*form).backgroundBrush().color(), QColor(0x80, 0x80, 0x80));

    // A table dropped into the area gets its window at the drop point; dropped again, it
    // keeps its one window.
    dropTable(*form, "ORDERS", QPoint(30, 20));
    dropTable(*form, "ITEMS", QPoint(330, 60));
    // ORDERS dropped again at (200, 200) gets no second window and keeps its place at (30, 20).
    dropTable(*form, "ORDERS", QPoint(200, 200));
    ASSERT_EQ(model.tables().size(), 2);
    EXPECT_EQ(model.tables()[0].left, 30);
    EXPECT_EQ(model.tables()[0].top, 20);
    EXPECT_EQ(window(*form, "ORDERS")->pos(), QPointF(30, 20));
    EXPECT_EQ(window(*form, "ITEMS")->pos(), QPointF(330, 60));

    // Two fields checked in their windows: two columns and two mapping rows; one more
    // checked and unchecked leaves them so.
    clickCheck(*form, "ORDERS", 1);
    clickCheck(*form, "ITEMS", 3);
    clickCheck(*form, "ITEMS", 4);
    clickCheck(*form, "ITEMS", 4);
    ASSERT_EQ(model.columns().size(), 2);
    EXPECT_EQ(model.columns()[0].table + "." + model.columns()[0].field, "ORDERS.ID");
    EXPECT_EQ(model.columns()[1].table + "." + model.columns()[1].field, "ITEMS.NAME");
    EXPECT_EQ(form->mapGrid().rowCount(), 2);
    // QBGrid's columns are query columns and its row 0 is the field name, so cell (0, 1) is NAME.
    EXPECT_EQ(form->QBGrid->item(0, 1)->text(), "NAME");

    // A field dragged onto another window's field makes a link drawn between the two rows.
    drag(*form, fieldText(*form, "ITEMS", 2), fieldText(*form, "ORDERS", 1));
    ASSERT_EQ(model.links().size(), 1);
    ASSERT_EQ(qarea(*form).linkLines().size(), 1);
    TOQBLinkLine *line = qarea(*form).linkLines()[0];
    // The line starts at the dragged-from row and ends at the target row.
    EXPECT_EQ(line->line().p1(), window(*form, "ITEMS")->anchor(2, false));
    EXPECT_EQ(line->line().p2(), window(*form, "ORDERS")->anchor(1, true));
    // Worked example: ITEMS's top is 60; below the caption, rows 0 and 1 come before row 2, and
    // its centre is half a row further, so the end is at 60 + caption + 2.5 rows.
    EXPECT_EQ(line->line().p1().y(), 60 + TOQBTableItem::CaptionHeight
                                         + 2.5 * TOQBTableItem::RowHeight);
    // Dropped on the caption or on its own window, a field makes no link.
    drag(*form, fieldText(*form, "ITEMS", 1), caption(*form, "ORDERS"));
    drag(*form, fieldText(*form, "ITEMS", 1), fieldText(*form, "ITEMS", 3));
    EXPECT_EQ(model.links().size(), 1);
    ASSERT_TRUE(form->btnSQLClick());
    EXPECT_EQ(form->memoSQL->toPlainText(), "SELECT ORDERS.ID,\nITEMS.NAME\nFROM ORDERS ORDERS,\n"
                                            "ITEMS ITEMS\nWHERE ITEMS.ORDER_ID=ORDERS.ID");

    // A window moved by its caption: the model has its place and the line's end follows.
    const QPointF itemsEnd = line->line().p1();
    // Dragged by (40, 100), ORDERS moves from (30, 20) to (70, 120). The model stores the same
    // left and top.
    drag(*form, caption(*form, "ORDERS"), caption(*form, "ORDERS") + QPoint(40, 100));
    EXPECT_EQ(window(*form, "ORDERS")->pos(), QPointF(70, 120));
    EXPECT_EQ(model.tables()[0].left, 70);
    EXPECT_EQ(model.tables()[0].top, 120);
    line = qarea(*form).linkLines()[0];
    EXPECT_EQ(line->line().p2(), window(*form, "ORDERS")->anchor(1, true));
    // Only the moved window's end of the line changes.
    EXPECT_EQ(line->line().p1(), itemsEnd);
    // Dragged past the area's left edge, a window stops at it.
    drag(*form, caption(*form, "ORDERS"), caption(*form, "ORDERS") + QPoint(-200, 0));
    EXPECT_EQ(model.tables()[0].left, 0);
    // Resized by its corner: a short window keeps the line's end inside its field list, and
    // the end follows the list as it scrolls.
    TOQBTableItem *orders = window(*form, "ORDERS");
    const auto corner = [&] { return at(*form, "ORDERS", orders->gripRect().center()); };
    // Dragging the corner up by 60 makes the window shorter than its rows. Its height stops at the
    // caption, one row and 2 px, and the model stores the new size.
    drag(*form, corner(), corner() + QPoint(30, -60));
    EXPECT_EQ(orders->size().height(), TOQBTableItem::CaptionHeight + TOQBTableItem::RowHeight + 2);
    EXPECT_EQ(model.tables()[0].width, int(orders->size().width()));
    EXPECT_EQ(model.tables()[0].height, int(orders->size().height()));
    const QPointF shown = qarea(*form).linkLines()[0]->line().p2();
    const QPoint under = fieldText(*form, "ORDERS", 0);
    // One wheel notch down (angle delta -120) over the field list scrolls it so that row 3 is the
    // first shown.
    QWheelEvent wheel(QPointF(under), QPointF(qarea(*form).viewport()->mapToGlobal(under)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(qarea(*form).viewport(), &wheel);
    EXPECT_EQ(orders->firstRow(), 3);
    const QPointF scrolled = qarea(*form).linkLines()[0]->line().p2();
    // The end of the line moves up with its scrolled row but stays at or below the top of the
    // field list, just under the caption.
    EXPECT_LT(scrolled.y(), shown.y());
    EXPECT_GE(scrolled.y(), orders->sceneBoundingRect().top() + TOQBTableItem::CaptionHeight);
    // The corner grows the window back, and a 70 px move brings it from left 0 back to (70, 120).
    drag(*form, corner(), corner() + QPoint(0, 60));
    drag(*form, caption(*form, "ORDERS"), caption(*form, "ORDERS") + QPoint(70, 0));
    EXPECT_EQ(orders->pos(), QPointF(70, 120));

    // The link's menu: operator and join kind, then the SQL joins the tables.
    link(*form, "ORDERS", "TOTAL", "ITEMS", "PRICE", 3, 0);
    QMenu *menu = linkMenu(*form, 0);
    ASSERT_NE(menu, nullptr);
    // Link 0, the ORDER_ID link, is switched to join 1, so it becomes LEFT OUTER JOIN ... ON while
    // the second link stays in WHERE.
    menuItem(menu, "Join")->menu()->actions().value(1)->trigger();
    closeMenu(menu);
    ASSERT_TRUE(form->btnSQLClick());
    const QString sql = form->memoSQL->toPlainText();
    EXPECT_EQ(sql, "SELECT ORDERS.ID,\nITEMS.NAME\nFROM ITEMS ITEMS LEFT OUTER JOIN ORDERS ORDERS "
                   "ON ITEMS.ORDER_ID=ORDERS.ID\nWHERE ORDERS.TOTAL<=ITEMS.PRICE");

    // Saved and opened again: the same places, the same SQL.
    const QString saved = dir.filePath("drawn.qb");
    modals.push(choose(saved));
    form->btnSave->trigger();
    ASSERT_TRUE(QFile::exists(saved)) << qPrintable(host.errors.join('\n'));
    // Each table line starts with its name, top and left: ORDERS at top 120, left 70, and ITEMS at
    // top 60, left 330. Every line ends in ";" followed by CR LF.
    EXPECT_TRUE(readBytes(saved).contains("\r\n[Tables]\r\nORDERS,120,70,0,1,0,0;\r\n"
                                          "ITEMS,60,330,0,0,0,1,0;\r\n[Links]\r\n"))
        << readBytes(saved).constData();
    form->btnNew->trigger();
    EXPECT_EQ(window(*form, "ORDERS"), nullptr);
    modals.push(choose(saved));
    form->btnOpen->trigger();
    ASSERT_NE(window(*form, "ORDERS"), nullptr);
    EXPECT_EQ(window(*form, "ORDERS")->pos(), QPointF(70, 120));
    EXPECT_EQ(window(*form, "ITEMS")->pos(), QPointF(330, 60));
    // Both links come back with their lines.
    EXPECT_EQ(qarea(*form).linkLines().size(), 2);
    ASSERT_TRUE(form->btnSQLClick());
    EXPECT_EQ(form->memoSQL->toPlainText(), sql);

    // A link deleted from its menu goes with its line and its part of the SQL.
    menu = linkMenu(*form, 1);
    ASSERT_NE(menu, nullptr);
    menuItem(menu, "Delete link")->trigger();
    closeMenu(menu);
    EXPECT_EQ(model.links().size(), 1);
    EXPECT_EQ(qarea(*form).linkLines().size(), 1);

    // A window closed by its button goes with its links, columns and mapping rows.
    TOQBTableItem *items = window(*form, "ITEMS");
    QTest::mouseClick(qarea(*form).viewport(), Qt::LeftButton, {},
                      at(*form, "ITEMS", items->closeRect().center()));
    EXPECT_EQ(window(*form, "ITEMS"), nullptr);
    EXPECT_TRUE(model.links().isEmpty());
    EXPECT_TRUE(qarea(*form).linkLines().isEmpty());
    ASSERT_EQ(model.columns().size(), 1);
    // ITEMS.NAME loses its mapping row while ORDERS.ID keeps its own.
    EXPECT_FALSE(form->mapGrid().FindMapRow("NAME", "ITEMS"));
    EXPECT_TRUE(form->mapGrid().FindMapRow("ID", "ORDERS"));
}

TEST_F(Mapper, TableWindowTakesTheFocusMovesByArrowsAndGoesWithDelete)
{
    TOQBForm *form = open();
    ASSERT_NE(form, nullptr);
    TQueryModel &model = form->core().model();
    // ITEMS is dropped at (320, 40), which the arrow-key checks start from.
    buildTwoTables(*form, "ORDERS", "ITEMS", {1}, {3});
    link(*form, "ITEMS", "ORDER_ID", "ORDERS", "ID");
    // A click on the caption both focuses and selects ITEMS, and selects nothing else.
    QTest::mouseClick(qarea(*form).viewport(), Qt::LeftButton, {}, caption(*form, "ITEMS"));
    ASSERT_TRUE(window(*form, "ITEMS")->hasFocus());
    EXPECT_TRUE(window(*form, "ITEMS")->isSelected());
    EXPECT_FALSE(window(*form, "ORDERS")->isSelected());
    const QPointF end = qarea(*form).linkLines()[0]->line().p1();

    QWidget *viewport = qarea(*form).viewport();
    // Right twice, Down once, Up twice gives a net move of +2 steps left-to-right and -1 step
    // down, so ITEMS ends at 320 + 2 * KeyStep, 40 - KeyStep.
    QTest::keyClick(viewport, Qt::Key_Right);
    QTest::keyClick(viewport, Qt::Key_Right);
    QTest::keyClick(viewport, Qt::Key_Down);
    QTest::keyClick(viewport, Qt::Key_Up);
    QTest::keyClick(viewport, Qt::Key_Up);
    EXPECT_EQ(model.tables()[1].left, 320 + 2 * TOQBTableItem::KeyStep);
    EXPECT_EQ(model.tables()[1].top, 40 - TOQBTableItem::KeyStep);
    // The linked end of the line moves by the same offset.
    EXPECT_EQ(qarea(*form).linkLines()[0]->line().p1(),
              end + QPointF(2 * TOQBTableItem::KeyStep, -TOQBTableItem::KeyStep));

    // Delete removes the focused window together with its link and its mapping row, leaving
    // ORDERS.ID's row.
    QTest::keyClick(viewport, Qt::Key_Delete);
    EXPECT_EQ(model.tables().size(), 1);
    EXPECT_EQ(window(*form, "ITEMS"), nullptr);
    EXPECT_TRUE(qarea(*form).linkLines().isEmpty());
    EXPECT_EQ(form->mapGrid().rowCount(), 1);
    // The focus goes to the window left, which Delete removes too.
    ASSERT_TRUE(window(*form, "ORDERS")->hasFocus());
    QTest::keyClick(viewport, Qt::Key_Delete);
    EXPECT_TRUE(model.tables().isEmpty());
    EXPECT_EQ(form->mapGrid().rowCount(), 0);
}

TEST_F(Mapper, StoredModelShowsItsWindowsWhereTheyWereDrawn)
{
    TOQBForm *form = open();
    ASSERT_NE(form, nullptr);
    // The stored fixture holds two windows, one link, a sum, a group and two sort columns.
    modals.push(choose(qbDir + "orders.qb"));
    form->btnOpen->trigger();
    ASSERT_TRUE(host.errors.isEmpty()) << qPrintable(host.errors.join('\n'));
    ASSERT_NE(window(*form, "ORDERS"), nullptr);
    EXPECT_EQ(window(*form, "ORDERS")->pos(), QPointF(40, 30));
    EXPECT_EQ(window(*form, "ITEMS")->pos(), QPointF(260, 30));
    ASSERT_EQ(qarea(*form).linkLines().size(), 1);
    // The stored link runs from ORDERS.ID to ITEMS.ORDER_ID, so the line starts in ORDERS's row 1
    // and ends in ITEMS's row 2.
    EXPECT_EQ(qarea(*form).linkLines()[0]->line().p1(), window(*form, "ORDERS")->anchor(1, true));
    EXPECT_EQ(qarea(*form).linkLines()[0]->line().p2(), window(*form, "ITEMS")->anchor(2, false));
    ASSERT_TRUE(form->btnSQLClick());
    EXPECT_EQ(form->memoSQL->toPlainText(),
              "SELECT ORDERS.ID,\nSUM(ORDERS.TOTAL),\nITEMS.NAME\nFROM ORDERS ORDERS LEFT OUTER "
              "JOIN ITEMS ITEMS ON ORDERS.ID=ITEMS.ORDER_ID\nGROUP BY ITEMS.NAME\n"
              "ORDER BY ORDERS.ID,\nITEMS.ORDER_ID DESC");
}

// Open Model and Save Model keep a model file's bytes: a code-page file whose bytes happen
// to be valid UTF-8 ("cafÃ©" in Windows-1252 is C3 A9) and a last value holding ";".
TEST_F(Mapper, ModelFilesReadAndSavedAgainKeepTheirBytes)
{
    QTemporaryDir dir;
    TOQBForm *form = open();
    ASSERT_NE(form, nullptr);
    const QString fixture = qbDir + "latin1-semicolon.qb";
    modals.push(choose(fixture));
    form->btnOpen->trigger();
    // The engine gets the database name the file names, compared here as a given string.
    EXPECT_EQ(fakeEngine.databaseName(), QString::fromUtf8("caf\u00c3\u00a9"));
    ASSERT_EQ(form->core().model().columns().size(), 1);
    // The group value keeps its ";" whole, although ";" also ends a table line in the file.
    EXPECT_EQ(form->core().model().columns()[0].group, "a;b");

    // The window's place is the test's own; from the database line on, the bytes are the
    // file's.
    const auto model = [](const QByteArray &bytes) { return bytes.mid(bytes.indexOf("[Database]")); };
    modals.push(choose(dir.filePath("a.qb")));
    form->btnSave->trigger();
    const QByteArray saved = readBytes(dir.filePath("a.qb"));
    EXPECT_EQ(model(saved), model(readBytes(fixture)));
    // The saved file opened and saved again gives exactly the same bytes.
    modals.push(choose(dir.filePath("a.qb")));
    form->btnOpen->trigger();
    modals.push(choose(dir.filePath("b.qb")));
    form->btnSave->trigger();
    EXPECT_EQ(readBytes(dir.filePath("b.qb")), saved);
    EXPECT_TRUE(host.errors.isEmpty()) << qPrintable(host.errors.join('\n'));
}

// On Oracle, Build SQL quotes the words Oracle reserves and names beginning with a digit
// with double quotes, as the MySQL statement quotes MySQL's with backticks.
TEST_F(Mapper, BuildSqlOnOracleQuotesReservedWordsAndNamesBeginningWithADigit)
{
    // A table named ORDER and one whose name begins with a digit, each with fields that include
    // DATE and KEY.
    fakeEngine.tables = {"ORDER", "2018_SALES"};
    fakeEngine.fields = {{"ORDER", {"*", "ID", "DATE"}}, {"2018_SALES", {"*", "ID", "KEY"}}};
    // Set before open() so the form is built for that database.
    fakeEngine.setDBActive(2);
    TOQBForm *form = open();
    ASSERT_NE(form, nullptr);
    // Field 2 is DATE in ORDER and KEY in 2018_SALES.
    buildTwoTables(*form, "ORDER", "2018_SALES", {2}, {2});
    link(*form, "ORDER", "ID", "2018_SALES", "ID");
    form->btnSQL->trigger();
    // ORDER, DATE and 2018_SALES are quoted, while ID and KEY are left bare.
    EXPECT_EQ(form->memoSQL->toPlainText(),
              "SELECT \"ORDER\".\"DATE\",\n\"2018_SALES\".KEY\n"
              "FROM \"ORDER\" \"ORDER\",\n\"2018_SALES\" \"2018_SALES\"\n"
              "WHERE \"ORDER\".ID=\"2018_SALES\".ID");
    EXPECT_TRUE(host.errors.isEmpty()) << qPrintable(host.errors.join('\n'));
}

TEST_F(Mapper, TemplateChoiceAndRefusedNames)
{
    QTemporaryDir dir;
    TOQBForm *form = open();
    ASSERT_NE(form, nullptr);
    // The working path is the temporary folder, so anything a command writes would land there.
    mapper.dialog->WorkingPath = dir.path();
    // An empty .xsl file and an empty .txt file to choose from.
    QFile sheet(dir.filePath("t.xsl"));
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    sheet.close();
    QFile text(dir.filePath("t.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();

    QString title;
    // The first choice is the .txt file. The check of the dialog's title and filters, and the
    // refusal error, come from that answer.
    modals.push([&](QDialog &d) {
        title = d.windowTitle() + "|" + static_cast<QFileDialog &>(d).nameFilters().join(";;");
        static_cast<QFileDialog &>(d).selectFile(text.fileName());
        d.accept();
        return int(QDialog::Accepted);
    });
    form->tobuSettings->trigger();
    EXPECT_EQ(title, "Choose a file for test the XML|XML Files (*.xsl)");
    EXPECT_EQ(host.errors.value(0), "Only choose files with extension .xsl");
    // After the template dialog the form's open dialog again has its own title.
    EXPECT_EQ(form->DlgOpen->windowTitle(), "Open Query");
    modals.push(choose(sheet.fileName()));
    form->tobuSettings->trigger();
    // The chosen template is shown in the status bar with its full path.
    EXPECT_EQ(form->optionBar->currentMessage(), "XSL template selected: " + sheet.fileName());

    // A name that would leave the test folder is refused before anything is written.
    buildTwoTables(*form, "ORDERS", "ITEMS", {1}, {2});
    link(*form, "ITEMS", "ORDER_ID", "ORDERS", "ID");
    // A name containing "../" is refused by Test XML with the second error.
    typeName(*form, "../escape");
    form->tobuTest->trigger();
    EXPECT_EQ(host.errors.value(1), "The object's name \"../escape\" can't be used as a file name");
}

TEST_F(Mapper, CommandTogglesACheckedSearchToolBarAfterwards)
{
    // Counts triggers of the find action while the form opens through the command.
    QAction *find = commands.action(Cmd::actTooFind);
    int toggles = 0;
    QObject::connect(find, &QAction::triggered, [&] { ++toggles; });
    find->setChecked(false);
    // With the action unchecked, opening the form does not trigger it.
    ASSERT_NE(open(false), nullptr);
    EXPECT_EQ(toggles, 0);
    area.subWindowList().first()->close();
    find->setChecked(true);
    // With the action checked, opening the form triggers it exactly once.
    ASSERT_NE(open(false), nullptr);
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(host.errors.isEmpty()) << qPrintable(host.errors.join('\n'));
}

TEST_F(Mapper, ClosingLeavesAnotherWindowsGridAlone)
{
    TOQBForm *form = open();
    ASSERT_NE(form, nullptr);
    // A model the form did not show.
    QStandardItemModel other(2, 2);
    output.showModel(&other);
    area.subWindowList().first()->close();
    EXPECT_EQ(output.grid.model(), &other);
}

// On the test server: the Mapping command over the program's session.
class MapperDb : public Mapper {
protected:
    void SetUp() override
    {
        // Skips the test when no test database is configured.
        ORLENTA_REQUIRE_TEST_DB();
        db = testdb::open("mapper-ui");
        ASSERT_TRUE(db.isOpen());
        // The session goes to the generator's data provider, and the connection is marked active
        // for mysql. notifyChanged makes the change known before the command runs.
        generator.dataseProvider.setSession(db);
        connection.DBActive = 1;
        connection.isConnect = true;
        connection.protocol = "mysql";
        connection.notifyChanged();
    }
    void TearDown() override
    {
        // Subwindows are deleted before the session is cleared, so no form runs against a dropped
        // session. The engine is then notified.
        for (QMdiSubWindow *sub : area.subWindowList())
            delete sub;
        generator.dataseProvider.clearSession();
        mapper.engine->Notification();
        // The handle is released before removeDatabase, since Qt expects no copy of the connection
        // to be in use when it is removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("mapper-ui");
    }
    QSqlDatabase db;
};

TEST_F(MapperDb, CommandRunsSqlAndTheMappedResource)
{
    QTemporaryDir dir;
    TOQBForm *form = open(false);
    ASSERT_NE(form, nullptr) << qPrintable(host.errors.join('\n'));
    // The command derives the resource and working paths from the folder settings.
    EXPECT_EQ(mapper.dialog->XmlDbResource,
              folders.path + "/" + folders.dirDBResources + "/mysql/mysql.xdb");
    EXPECT_EQ(mapper.dialog->WorkingPath, folders.path + "/" + folders.dirLibrary);
    EXPECT_EQ(form->windowTitle(), "Mapper builder [" + db.databaseName() + "]");
    // A resource with a SCHEMA section describes each table.
    const QString resource = dir.filePath("mysql.xdb");
    QFile res(resource);
    ASSERT_TRUE(res.open(QIODevice::WriteOnly));
    // A resource with only a SCHEMA section whose KEYS query is run for each table.
    res.write("<DATAPACKET><RESOURCE><SCHEMA><KEYS>show keys from [QS:NAME] where "
              "Key_name = 'PRIMARY'</KEYS></SCHEMA></RESOURCE></DATAPACKET>");
    res.close();
    mapper.dialog->XmlDbResource = resource;

    // gen_employee fields 1 and 3 and gen_dept field 2 give three columns. dept_name is the last
    // of them.
    buildTwoTables(*form, "gen_employee", "gen_dept", {1, 3}, {2});
    link(*form, "gen_employee", "dept_id", "gen_dept", "dept_id", 0, 1);
    // Results run in the background, so the test waits up to 10 s for three rows and then for the
    // run to end before the next command.
    form->btnResults->trigger();
    ASSERT_TRUE(host.errors.isEmpty()) << qPrintable(host.errors.join('\n'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return output.grid.model()->rowCount() == 3; }, 10000));
    EXPECT_EQ(output.grid.model()->columnCount(), 3);
    EXPECT_EQ(output.grid.model()->headerData(2, Qt::Horizontal).toString(), "dept_name");
    EXPECT_EQ(output.page, IOutputPane::tabData);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->running(); }, 10000));

    // MariaDB has no FULL OUTER JOIN: the server's error reaches the box.
    form->core().model().setLinkJoin(0, 3);
    form->btnResults->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.errors.isEmpty(); }, 10000));
    EXPECT_TRUE(host.errors.takeFirst().startsWith("Error executing the statement SQL:  SELECT"));
    // Restores the LEFT OUTER JOIN for the resource and test runs that follow.
    form->core().model().setLinkJoin(0, 1);

    typeName(*form, "Staff");
    // F8 pressed in the name edit runs the mapped database resource, which writes XML into the
    // output text.
    QTest::keyClick(form->cxTextObjectName, Qt::Key_F8);
    ASSERT_TRUE(host.errors.isEmpty()) << qPrintable(host.errors.join('\n'));
    const QString generated = output.edit.text();
    EXPECT_TRUE(generated.contains("<SQL_QUERY generate=\"not\"> SELECT gen_employee.emp_id,"))
        << qPrintable(generated);
    EXPECT_TRUE(generated.contains("<Column_name><![CDATA[dept_id]]></Column_name>"))
        << qPrintable(generated);

    // F7: a small template run on the mapped object writes only into its own folder.
    const QString sheet = dir.filePath("names.xsl");
    QFile xsl(sheet);
    ASSERT_TRUE(xsl.open(QIODevice::WriteOnly));
    xsl.write("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
              "<xsl:output method=\"text\"/><xsl:template match=\"/\">Object <xsl:value-of "
              "select=\"//OBJECT_NAME\"/> of <xsl:value-of select=\"count(//MAP_DB_XML/TABLE)\"/>"
              " tables</xsl:template></xsl:stylesheet>");
    xsl.close();
    // File lists of the log folder and the temporary folder, taken before the test run and
    // compared after it.
    const QStringList logBefore = QDir(AppPath() + "/log").entryList(QDir::Files);
    const QStringList dirBefore = QDir(dir.path()).entryList(QDir::Files);
    modals.push(choose(sheet));
    QTest::keyClick(form->cxTextObjectName, Qt::Key_F7);
    // Test XML reports this message first, yet writes the template's output, "Object Staff of 2
    // tables", into the output text.
    EXPECT_EQ(host.errors.value(0), "*xsl file is not set up");
    EXPECT_EQ(output.edit.text(), "Object Staff of 2 tables");
    EXPECT_EQ(QDir(AppPath() + "/log").entryList(QDir::Files), logBefore);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), dirBefore);

    // The saved resource runs as a database resource does.
    modals.push(choose(dir.filePath("Staff.xdb")));
    form->TBSaveAs->trigger();
    xmlx::Document saved;
    ASSERT_TRUE(saved.load(dir.filePath("Staff.xdb")));
    generator.xmlQuery.templateDocument = saved;
    generator.xmlQuery.Execute("DummyTest");
    EXPECT_TRUE(generator.xmlQuery.GetXML().contains("<Column_name><![CDATA[emp_id]]></Column_name>"));
    generator.xmlQuery.Reset();
}

} // namespace
