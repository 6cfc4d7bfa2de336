/*
 * Tests reading and writing query builder files and the TQueryModel that the grid edits.
 * QBFile::SplitLines cuts bytes into lines, Parse builds options and model data from them and
 * calls the field-list function for each table, and Write turns them back into bytes with CRLF
 * line ends; Open and Save apply these to a file. TQueryModel holds tables, links and grid columns
 * and emits columnAdded, fieldUnchecked, tableRemoved and changed as they change, and the Calls
 * listener records those signals. The fixtures orders.qb and maximised.qb must read and write back
 * unchanged.
 */
#include "generator/qbfile.h"
#include "generator/querymodel.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

const QString qbDir = QStringLiteral(ORLENTA_FIXTURES "/generator/qb/");

// EXPECT rather than ASSERT lets the calling test go on; a file that cannot be opened reads as
// empty bytes.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Field lists as the engine would give them; an unknown table cannot be read.
QStringList shopFields(const QString &table)
{
    // Each list starts with "*" so field indexes count it as 0; the throw for any other table is
    // what makes Parse skip that table, as TableThatCannotBeReadIsSkippedWithItsLinks checks.
    if (table == "ORDERS")
        return {"*", "ID", "CUSTOMER", "TOTAL"};
    if (table == "ITEMS")
        return {"*", "ID", "ORDER_ID", "NAME", "PRICE"};
    if (table == "T")
        return {"*", "ID", "NAME"};
    throw EGeneratorError("Table 'shop." + table + "' doesn't exist");
}

TEST(QBFile, FilesSavedWithCrLfReadAndWriteBackByteForByte)
{
    // Reading each fixture and writing it back must give the original bytes, CRLF line ends
    // included.
    for (const char *name : {"orders.qb", "maximised.qb"}) {
        const QByteArray original = readBytes(qbDir + name);
        const TQBFileContent content = QBFile::Open(qbDir + name, shopFields);
        EXPECT_EQ(QBFile::Write(content.options, content.model), original) << name;
    }

    const TQBFileContent orders = QBFile::Open(qbDir + "orders.qb", shopFields);
    const TQBOptions &o = orders.options;
    EXPECT_FALSE(o.maximised);
    // The window geometry in the order top, left, height, width.
    EXPECT_EQ(QList<int>({o.top, o.left, o.height, o.width}), QList<int>({12, 20, 600, 800}));
    EXPECT_TRUE(o.tablesShown);
    EXPECT_FALSE(o.pagesShown);
    EXPECT_EQ(o.databaseName, "shop");
    ASSERT_EQ(orders.model.tables.size(), 2);
    // One check per field with "*" first: in ITEMS ("*", ID, ORDER_ID, NAME, PRICE) only ORDER_ID
    // and NAME are checked.
    EXPECT_EQ(orders.model.tables[1].checked, QList<bool>({false, false, true, true, false}));
    EXPECT_EQ(orders.model.tables[1].alias, "ITEMS");
    ASSERT_EQ(orders.model.links.size(), 1);
    EXPECT_EQ(orders.model.links[0].join, 1);
    ASSERT_EQ(orders.model.columns.size(), 4);
    EXPECT_EQ(orders.model.columns[1].function, "Sum");
    EXPECT_EQ(orders.model.columns[2].group, "Group");

    const TQBFileContent maximised = QBFile::Open(qbDir + "maximised.qb", shopFields);
    EXPECT_TRUE(maximised.options.maximised);
    EXPECT_TRUE(maximised.options.showSystemTables);
    EXPECT_EQ(maximised.model.tables[0].checked, QList<bool>({false, false, true}));
}

TEST(QBFile, SaveWritesTheModelsLinesWithCrLf)
{
    TQueryModel model;
    model.addTable("T", shopFields("T"), 5, 7);
    // Index 2 counts "*" as 0, so this checks NAME, as in maximised.qb's list false, false, true.
    model.setChecked("T", 2, true);
    TQBOptions options;
    options.tablesWidth = 120;
    options.pagesHeight = 180;
    options.databaseName = "shop";
    options.showSystemTables = true;
    QTemporaryDir dir;
    QBFile::Save(dir.filePath("m.qb"), options, model.data());
    // A model built in code with these options must save to the same bytes as the fixture file.
    EXPECT_EQ(readBytes(dir.filePath("m.qb")), readBytes(qbDir + "maximised.qb"));
}

TEST(QBFile, ValuesAndLines)
{
    // Missing values leave checks alone, extra ones are ignored, LF alone ends a line too,
    // and a Latin-1 name reads back from a file that is not UTF-8.
    const QByteArray text = "# QBuilder\n#\n[Options]\n+;\n1,1,1,1;\n[Database]\n,0;\n[Tables]\n"
                            "T,1,2,,1;\nORDERS,0,0,1,0,0,1,1,1,1;\n[Links]\n[Columns]\n"
                            "1,\xc9T\xc9,T,,,,;\n[End]\n";
    const TQBFileContent c = QBFile::Parse(QBFile::SplitLines(text), shopFields);
    EXPECT_TRUE(c.options.maximised);
    // After the name "T,1,2,,1;" gives two numbers and then one check per field: the empty value
    // leaves "*" unchecked, "1" checks ID, and NAME has no value and stays unchecked.
    EXPECT_EQ(c.model.tables[0].checked, QList<bool>({false, true, false}));
    // ORDERS has four fields, so of the seven check values after its two numbers only the first
    // four, 1,0,0,1, are used.
    EXPECT_EQ(c.model.tables[1].checked, QList<bool>({true, false, false, true}));
    EXPECT_EQ(c.model.columns[0].field, QString::fromUtf8("ÉTÉ"));
    // The last 21 bytes are the final column line and [End], with the three Latin-1 bytes written
    // back unchanged.
    EXPECT_EQ(QBFile::Write(c.options, c.model).right(21),
              QByteArray("1,\xc9T\xc9,T,,,,;\r\n[End]\r\n"));
}

TEST(QBFile, NamesReadBackAsTheyWereWritten)
{
    // Code-page bytes that are also valid UTF-8, a code-page character above 0x7F that is
    // no ISO-8859-1 one, and a name only UTF-8 holds.
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {{"caf\u00c3\u00a9", "caf\xc3\xa9"}, {"\u20ac", "\x80"}, {"\u0100\u00e9", "\xc4\x80\xc3\xa9"}};
    // Each case writes the name as the database name and checks both the bytes on the line after
    // [Database] and that parsing those bytes gives back the same name.
    for (const auto &c : cases) {
        TQBOptions options;
        options.databaseName = QString::fromUtf8(c.name);
        const QByteArray written = QBFile::Write(options, {});
        EXPECT_TRUE(written.contains("\r\n" + c.bytes + ",0;\r\n")) << c.name;
        const TQBFileContent read = QBFile::Parse(QBFile::SplitLines(written), shopFields);
        EXPECT_EQ(read.options.databaseName, options.databaseName) << c.name;
    }
}

TEST(QBFile, RefusesWhatIsNotAModelFile)
{
    QTemporaryDir dir;
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // A file with only the two header lines, an empty file and a file of binary bytes must each
    // raise EQBNotQueryFile naming the path.
    const Case cases[] = {{"header.qb", "# QBuilder \r\n# Don't change this file !\r\n"},
                          {"empty.qb", ""},
                          {"binary.qb", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)}};
    for (const Case &c : cases) {
        const QString path = dir.filePath(c.name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        try {
            QBFile::Open(path, shopFields);
            FAIL() << c.name;
        } catch (const EQBNotQueryFile &e) {
            EXPECT_EQ(e.message(), "File " + path + " is not QBuilder's query file.");
        }
    }
}

TEST(QBFile, BadOrCutFileRaisesAndLeavesTheOpenModel)
{
    const QStringList good = QBFile::SplitLines(readBytes(qbDir + "orders.qb"));
    struct Case {
        QStringList lines;
        const char *message;
    };
    // Indexes follow orders.qb's lines: 8 and 9 are the two table lines and 10 is the [Links]
    // header.
    QStringList badNumber = good;
    badNumber[8] = "ORDERS,30,4x,0,1,0,1;";
    QStringList badCheck = good;
    badCheck[9] = "ITEMS,30,260,0,0,yes;";
    QStringList missingSection = good;
    missingSection.removeAt(10); // [Links]: the link line reads as a table
    // A cut file fails at the first value read past its end, which reads as empty and gives the ''
    // messages; the last case ends a column line after its fourth value.
    const Case cases[] = {
        {badNumber, "'4x' is not a valid integer value"},
        {badCheck, "'yes' is not a valid integer value"},
        {missingSection, "'ITEMS' is not a valid integer value"},
        {good.mid(0, 9), "'' is not a valid integer value"},
        {good.mid(0, 15), "'' is not a valid integer value"},
        {QStringList(good.mid(0, 14)) << "1,ID,ORDERS,Sh", "'' is not a valid integer value"},
    };

    TQueryModel model;
    model.assign(QBFile::Parse(QBFile::SplitLines(readBytes(qbDir + "maximised.qb")), shopFields)
                     .model);
    // The model as written before the failing parses; each case must leave it unchanged, because
    // assign is only reached when Parse returns.
    const QByteArray before = QBFile::Write({}, model.data());
    for (const Case &c : cases) {
        try {
            model.assign(QBFile::Parse(c.lines, shopFields).model);
            FAIL() << c.message;
        } catch (const EGeneratorError &e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(QBFile::Write({}, model.data()), before);
    }
}

TEST(QBFile, TableThatCannotBeReadIsSkippedWithItsLinks)
{
    QStringList lines = QBFile::SplitLines(readBytes(qbDir + "orders.qb"));
    // Renaming ITEMS in its table line and its link line makes shopFields throw for GONE, so Parse
    // skips that table.
    lines[9].replace("ITEMS", "GONE");
    lines[11].replace("ITEMS", "GONE");
    const TQBFileContent c = QBFile::Parse(lines, shopFields);
    ASSERT_EQ(c.model.tables.size(), 1);
    EXPECT_EQ(c.model.tables[0].name, "ORDERS");
    EXPECT_TRUE(c.model.links.isEmpty());
    // The remaining columns are ORDERS.ID and ORDERS.TOTAL.
    ASSERT_EQ(c.model.columns.size(), 2); // the skipped table's columns go with it
    EXPECT_EQ(c.model.columns[1].field, "TOTAL");
}

TEST(QBFile, StrToIntAsDelphi)
{
    // Leading spaces are accepted but a trailing space is not; "$" marks hexadecimal, so $1F is
    // 31; a value past the 32-bit range throws.
    EXPECT_EQ(QBFile::StrToInt("  -12"), -12);
    EXPECT_EQ(QBFile::StrToInt("$1F"), 31);
    for (const char *bad : {"", " ", "1 ", "1.5", "--1", "99999999999"})
        EXPECT_THROW(QBFile::StrToInt(bad), EGeneratorError) << bad;
}

// The listener's view of the model: what the mapping grid is told.
struct Calls {
    // Each signal is recorded as text so a test can compare the order of notifications.
    QStringList log;
    explicit Calls(TQueryModel &m)
    {
        QObject::connect(&m, &TQueryModel::columnAdded, [this](const QString &f, const QString &t) {
            log << "add " + t + "." + f;
        });
        QObject::connect(&m, &TQueryModel::fieldUnchecked,
                         [this](const QString &f, const QString &t) {
                             log << "uncheck " + t + "." + f;
                         });
        QObject::connect(&m, &TQueryModel::tableRemoved,
                         [this](const QString &t) { log << "remove " + t; });
    }
};

TEST(QueryModel, TellsWhenColumnsComeAndGo)
{
    TQueryModel model;
    Calls calls(model);
    // addTable puts "*" in front of the fields; adding a table with the same name again returns
    // false and changes nothing.
    EXPECT_TRUE(model.addTable("ORDERS", {"ID", "TOTAL"}));
    EXPECT_EQ(model.tables()[0].fields, QStringList({"*", "ID", "TOTAL"}));
    EXPECT_FALSE(model.addTable("ORDERS", {"ID"}));
    model.addTable("ITEMS", shopFields("ITEMS"));
    // Tables without a checked field leave the grid empty.
    EXPECT_TRUE(model.gridEmpty());
    // Checking a field emits columnAdded and appends a grid column that is shown by default.
    model.setChecked("ORDERS", 1, true);
    model.setChecked("ITEMS", 1, true);
    model.setChecked("ITEMS", 3, true);
    model.setChecked("ITEMS", 3, true); // already checked: nothing more
    ASSERT_EQ(model.columns().size(), 3);
    EXPECT_EQ(model.columns()[0].show, "Show");
    // A link inside one table and a link to field 9, past ITEMS' five fields, are refused; the
    // accepted link's index 2 names ORDER_ID.
    EXPECT_FALSE(model.addLink("ORDERS", 1, "ORDERS", 2));
    EXPECT_FALSE(model.addLink("ORDERS", 1, "ITEMS", 9));
    EXPECT_TRUE(model.addLink("ORDERS", 1, "ITEMS", 2, 3, 1));
    EXPECT_EQ(model.linkList()[0].field2, "ORDER_ID");

    // Removing ITEMS.ID keeps ORDERS.ID checked: the table counts, not only the field.
    model.removeColumn(1);
    // The columns were ORDERS.ID, ITEMS.ID and ITEMS.NAME, so removing column 1 unchecks only
    // ITEMS.ID.
    EXPECT_TRUE(model.tables()[0].checked[1]);
    EXPECT_FALSE(model.tables()[1].checked[1]);
    // A column whose field another column still shows leaves the field checked.
    model.insertColumn(1, {"ID", "ORDERS", "", "", "Count", ""});
    // The inserted second ORDERS.ID column emits columnAdded; removing the first one leaves
    // ORDERS.ID checked because the inserted one still shows it.
    model.removeColumn(0);
    EXPECT_TRUE(model.tables()[0].checked[1]);
    model.setChecked("ITEMS", 3, false);
    // NAME was unchecked first, so removing ITEMS emits only tableRemoved, and its link goes with
    // it.
    model.removeTable("ITEMS");
    EXPECT_TRUE(model.links().isEmpty());
    EXPECT_EQ(model.fieldList().size(), 1);
    EXPECT_EQ(calls.log, QStringList({"add ORDERS.ID", "add ITEMS.ID", "add ITEMS.NAME",
                                      "uncheck ITEMS.ID", "add ORDERS.ID", "uncheck ITEMS.NAME",
                                      "remove ITEMS"}));

    calls.log.clear();
    // assign emits tableRemoved for the old ORDERS and columnAdded for the new model's checked
    // T.NAME; clear then removes T.
    model.assign(QBFile::Open(qbDir + "maximised.qb", shopFields).model);
    model.clear();
    EXPECT_EQ(calls.log, QStringList({"remove ORDERS", "add T.NAME", "remove T"}));
    model.removeColumn(0); // the empty grid has nothing to remove
    EXPECT_TRUE(model.gridEmpty());
}

TEST(QueryModel, GridMenus)
{
    TQueryModel model;
    model.addTable("T", shopFields("T"));
    model.setChecked("T", 1, true);
    QSignalSpy changed(&model, &TQueryModel::changed);
    for (const auto &item : TQueryModel::FunctionMenu()) {
        model.setFunction(0, item.value);
        EXPECT_EQ(model.columns()[0].function, item.value) << item.caption.toStdString();
    }
    // The count after setting every menu value is the baseline; setting the value the column
    // already holds must not add to it.
    const int afterFunctions = int(changed.size());
    model.setFunction(0, "Sum"); // the checked item
    EXPECT_EQ(changed.size(), afterFunctions);
    QStringList sorts;
    for (const auto &item : TQueryModel::SortMenu()) {
        model.setSort(0, item.value);
        sorts << item.caption + "=" + model.columns()[0].sort;
    }
    EXPECT_EQ(sorts, QStringList({"No Sort=", "Ascending=Asc", "Descending=Desc"}));
    // Each toggle switches show between "Show" and "" and group between "" and "Group", so
    // toggling both twice restores the defaults.
    model.toggleShow(0);
    model.toggleGroup(0);
    EXPECT_EQ(model.columns()[0].show, "");
    EXPECT_EQ(model.columns()[0].group, "Group");
    model.toggleShow(0);
    model.toggleGroup(0);
    EXPECT_EQ(model.columns()[0].show, "Show");
    EXPECT_EQ(model.columns()[0].group, "");
}

} // namespace
