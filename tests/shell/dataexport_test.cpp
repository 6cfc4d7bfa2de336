// The data export's four formats, each read back by a reader of its own: xlsx2csv and the
// sheet's XML for the spreadsheet, libxml2's HTML parser, a small RTF reader, and the bytes
// of the CSV file.
#include "shell/dataexport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Readable failures: texts as UTF-8.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Characters each format must escape or carry: Greek letters beyond Latin-1, quotes and a comma
// for CSV, a newline, braces and a backslash for RTF, markup and an entity for HTML, and an emoji
// outside the 16-bit range that needs two UTF-16 units.
const QString kTricky = QStringLiteral("\u0395\u03bb\u03ad\u03bd\u03b7 \"q\", a\nb {x} \\ <b>&amp; "
                                       "\U0001F600 Zo\u00eb");

// Columns of every kind, and values the formats must keep apart: NULL (a null string) and
// empty, numbers a sheet holds exactly and ones it does not, dates it can and cannot hold.
TExportTable fixture()
{
    TExportTable t;
    t.columns = {"id", "name", "amount", "born", "seen", "at"};
    t.types = {QMetaType::fromType<int>(),      QMetaType::fromType<QString>(),
               QMetaType::fromType<double>(),   QMetaType::fromType<QDate>(),
               QMetaType::fromType<QDateTime>(), QMetaType::fromType<QTime>()};
    // Row by row: full values; an empty name beside a NULL amount; the tricky text; a 20-digit
    // number no double holds exactly, with a date and a time that do not exist and an empty (not
    // NULL) timestamp; and "007" in an int column, whose leading zeros must survive.
    t.rows = {
        {"1", "Zo\u00eb \u00c5ngstr\u00f6m", "1234.50", "2001-12-31", "2020-01-02 03:04:05",
         "13:14:15"},
        {"2", "", QString(), "1843-07-01", QString(), QString()},
        {"3", kTricky, "-0.25", QString(), QString(), QString()},
        {"4", QString(), "12345678901234567890", "0000-00-00", "", "25:00:00"},
        {"007", "x", "1e-7", QString(), QString(), QString()},
    };
    return t;
}

// Returns an empty text on success. Otherwise it returns "cancelled", the exception's message, or
// a note that the done counter did not reach the row count.
QString exportTo(const TExportTable &table, TExportFormat format, const QString &path)
{
    std::atomic<bool> cancelled{false};
    std::atomic<int> done{0};
    try {
        if (!ExportTable(table, format, path, cancelled, done))
            return QStringLiteral("cancelled");
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return done == table.rows.size() ? QString() : QStringLiteral("rows not counted");
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Runs a helper program found on the PATH and waits at most 60 s. A nonzero exit fails the test
// with the program's error output, and the standard output is returned either way.
QByteArray run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// The table as libxml2's HTML parser reads it: one list per <tr>, "<null>" for a cell of
// class "null".
QList<QStringList> htmlCells(const QByteArray &bytes)
{
    QList<QStringList> rows;
    htmlDocPtr doc = htmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, "utf-8",
                                    HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr node) {
        for (; node; node = node->next) {
            if (node->type != XML_ELEMENT_NODE)
                continue;
            const QByteArray name(reinterpret_cast<const char *>(node->name));
            if (name == "tr") {
                rows.append(QStringList());
            } else if (name == "td" || name == "th") {
                // The cell's text is all the text below it, so markup inside a cell stays part of
                // that one cell.
                xmlChar *text = xmlNodeGetContent(node);
                xmlChar *cls = xmlGetProp(node, BAD_CAST "class");
                rows.last() << (cls && xmlStrEqual(cls, BAD_CAST "null")
                                    ? QStringLiteral("<null>")
                                    : QString::fromUtf8(reinterpret_cast<const char *>(text)));
                xmlFree(text);
                xmlFree(cls);
                // The cell's children were already read through its content, so the walk does not
                // descend into them.
                continue;
            }
            // Other elements, such as html, body and table, are only passed through on the way to
            // rows and cells.
            walk(node->children);
        }
    };
    walk(xmlDocGetRootElement(doc));
    xmlFreeDoc(doc);
    return rows;
}

// The cells of an RTF table: groups and control words read, \cell and \row end cells and
// rows, \uN with its one replacement character skipped, \line a line break.
QList<QStringList> rtfCells(const QByteArray &rtf)
{
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    int skip = 0;
    QList<char16_t> units;
    const auto flushUnits = [&] {
        for (char16_t u : units)
            cell += QChar(u);
        units.clear();
    };
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const char c = rtf.at(i);
        // Braces and line breaks only shape the RTF, so they never count as text, nor as the
        // skipped fallback character.
        if (c == '{' || c == '}' || c == '\n' || c == '\r')
            continue;
        if (c != '\\') {
            if (skip) {
                --skip;
                continue;
            }
            flushUnits();
            // Any other byte becomes the Latin-1 character of that value.
            cell += QChar(uchar(c));
            continue;
        }
        const char next = rtf.at(i + 1);
        if (next == '\\' || next == '{' || next == '}') {
            flushUnits();
            cell += QChar(next);
            ++i;
            continue;
        }
        // A control word is its letters, then an optional sign and digits as its number (0 when
        // absent), then one space that ends it. i moves to the last consumed byte so the loop's
        // ++i resumes after it. For example, "\cell " gives word "cell" and number 0, and consumes
        // the space.
        qsizetype j = i + 1;
        while (j < rtf.size() && std::isalpha(uchar(rtf.at(j))))
            ++j;
        const QByteArray word = rtf.mid(i + 1, j - i - 1);
        qsizetype k = j;
        if (k < rtf.size() && (rtf.at(k) == '-' || std::isdigit(uchar(rtf.at(k)))))
            ++k;
        while (k < rtf.size() && std::isdigit(uchar(rtf.at(k))))
            ++k;
        const int number = rtf.mid(j, k - j).toInt();
        if (k < rtf.size() && rtf.at(k) == ' ')
            ++k;
        i = k - 1;
        // Control words other than these six, such as \f0, change nothing.
        if (word == "u") {
            units << char16_t(qint16(number));
            skip = 1;
        } else if (word == "cell") {
            flushUnits();
            row << cell;
            cell.clear();
        } else if (word == "row") {
            rows << row;
            row.clear();
        } else if (word == "line") {
            flushUnits();
            cell += u'\n';
        } else if (word == "tab") {
            flushUnits();
            cell += u'\t';
        } else if (word == "fonttbl") {
            // The font table's text is not a cell's.
            int depth = 1;
            for (++i; i < rtf.size() && depth; ++i)
                depth += rtf.at(i) == '{' ? 1 : rtf.at(i) == '}' ? -1 : 0;
            --i;
        }
    }
    return rows;
}

// The fixture as a document shows it: NULL as an empty cell (or "<null>" where the format
// marks it).
QList<QStringList> expectedCells(const TExportTable &t, const QString &null)
{
    // The header row comes first. The loop works on copies, so NULL (a null string) becomes the
    // marker while an empty string stays empty.
    QList<QStringList> rows{t.columns};
    for (QStringList row : t.rows) {
        for (QString &v : row)
            if (v.isNull())
                v = null;
        rows << row;
    }
    return rows;
}

// entries counts hidden files too, so a temporary file left behind by an export would show up.
struct Dir {
    QTemporaryDir dir;
    QString path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }
    QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

} // namespace

// The extension decides, whatever its letter case, and .txt is written as CSV like .csv.
TEST(DataExport, FormatFollowsTheExtension)
{
    EXPECT_EQ(ExportFormatOf("a/b.XLSX"), TExportFormat::Xlsx);
    EXPECT_EQ(ExportFormatOf("b.rtf"), TExportFormat::Rtf);
    EXPECT_EQ(ExportFormatOf("b.htm"), TExportFormat::Html);
    EXPECT_EQ(ExportFormatOf("b.html"), TExportFormat::Html);
    EXPECT_EQ(ExportFormatOf("b.csv"), TExportFormat::Csv);
    EXPECT_EQ(ExportFormatOf("b.txt"), TExportFormat::Csv);
}

// CRLF ends each line. NULL writes nothing between commas, while an empty text writes "". A field
// holding a quote, a comma or a newline is quoted, with its quotes doubled. The bytes begin with
// the header, with no byte-order mark.
TEST(DataExport, CsvQuotesWhatNeedsItAndTellsEmptyFromNull)
{
    Dir d;
    ASSERT_EQ(exportTo(fixture(), TExportFormat::Csv, d.path("t.csv")), QString());
    EXPECT_EQ(readAll(d.path("t.csv")),
              QStringLiteral("id,name,amount,born,seen,at\r\n"
                             "1,Zo\u00eb \u00c5ngstr\u00f6m,1234.50,2001-12-31,"
                             "2020-01-02 03:04:05,13:14:15\r\n"
                             "2,\"\",,1843-07-01,,\r\n"
                             "3,\"\u0395\u03bb\u03ad\u03bd\u03b7 \"\"q\"\", a\nb {x} \\ <b>&amp; "
                             "\U0001F600 Zo\u00eb\",-0.25,,,\r\n"
                             "4,,12345678901234567890,0000-00-00,\"\",25:00:00\r\n"
                             "007,x,1e-7,,,\r\n")
                  .toUtf8());
}

TEST(DataExport, HtmlHoldsTheHeaderAndEveryCellInArial)
{
    Dir d;
    ASSERT_EQ(exportTo(fixture(), TExportFormat::Html, d.path("t.html")), QString());
    const QByteArray bytes = readAll(d.path("t.html"));
    // NULL cells carry class "null" and empty ones do not, which is how "<null>" appears only
    // where the fixture has a null string.
    EXPECT_EQ(htmlCells(bytes), expectedCells(fixture(), QStringLiteral("<null>")));
    EXPECT_TRUE(bytes.contains("font-family: Arial;"));
}

TEST(DataExport, RtfHoldsTheHeaderAndEveryCellInArial)
{
    Dir d;
    ASSERT_EQ(exportTo(fixture(), TExportFormat::Rtf, d.path("t.rtf")), QString());
    const QByteArray bytes = readAll(d.path("t.rtf"));
    // The RTF shows NULL and empty alike, as empty cells.
    EXPECT_EQ(rtfCells(bytes), expectedCells(fixture(), QString()));
    EXPECT_TRUE(bytes.startsWith("{\\rtf1"));
    EXPECT_TRUE(bytes.contains("{\\fonttbl{\\f0\\fswiss \\fcharset0 Arial;}}"));
}

TEST(DataExport, SpreadsheetHoldsTextExactlyNumbersAsNumbersAndDatesAsDates)
{
    Dir d;
    const QString file = d.path("t.xlsx");
    ASSERT_EQ(exportTo(fixture(), TExportFormat::Xlsx, file), QString());

    // xlsx2csv reads the texts back as they were, and the numbers and dates as the sheet
    // shows them (its date format here shows days only, and times without seconds).
    const QByteArray csv =
        run(QStringLiteral("xlsx2csv"), {QStringLiteral("--dateformat=%Y-%m-%d"), file});
    EXPECT_EQ(csv.toStdString(),
              QStringLiteral("id,name,amount,born,seen,at\n"
                             "1,Zo\u00eb \u00c5ngstr\u00f6m,1234.50,2001-12-31,2020-01-02,13:14\n"
                             "2,,,1843-07-01,,\n"
                             "3,\"\u0395\u03bb\u03ad\u03bd\u03b7 \"\"q\"\", a\nb {x} \\ <b>&amp; "
                             "\U0001F600 Zo\u00eb\",-0.25,,,\n"
                             "4,,12345678901234567890,0000-00-00,,25:00:00\n"
                             "007,x,1E-07,,,\n")
                  .toStdString());

    // The sheet's XML: which cells are numbers (with the format that shows them), which are
    // text, and that a NULL has no cell while an empty text has one.
    const QString sheet = QString::fromUtf8(
        run(QStringLiteral("unzip"), {QStringLiteral("-p"), file,
                                      QStringLiteral("xl/worksheets/sheet1.xml")}));
    const QString styles = QString::fromUtf8(
        run(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/styles.xml")}));
    const QString book = QString::fromUtf8(
        run(QStringLiteral("unzip"), {QStringLiteral("-p"), file,
                                      QStringLiteral("xl/workbook.xml")}));
    EXPECT_TRUE(book.contains(QStringLiteral("<sheet name=\"Sheet 1\"")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("<oddFooter>Page &amp;P of &amp;N</oddFooter>")));

    // Each cell: "n:<value>:<number format>", "s:<text>" or "f:" (a formula giving "").
    QMap<QString, QString> numFmts{{QStringLiteral("0"), QStringLiteral("General")}};
    QList<QString> cellFormats;
    {
        static const QRegularExpression fmt(
            QStringLiteral("<numFmt numFmtId=\"(\\d+)\" formatCode=\"([^\"]*)\"/>"));
        for (const auto &m : fmt.globalMatch(styles))
            numFmts[m.captured(1)] = m.captured(2);
        // Only the xf entries after <cellXfs count, so those of cellStyleXfs before it do not
        // shift the indexes that a cell's s attribute points into. A cell with no s reads index 0.
        const qsizetype xfs = styles.indexOf(QStringLiteral("<cellXfs"));
        static const QRegularExpression xf(QStringLiteral("<xf numFmtId=\"(\\d+)\""));
        for (const auto &m : xf.globalMatch(styles.mid(xfs)))
            cellFormats << numFmts.value(m.captured(1), m.captured(1));
    }
    QMap<QString, QString> cells;
    // Expects the attributes in the order r, s, t, and matches the body lazily up to the cell's
    // own </c>.
    static const QRegularExpression cell(QStringLiteral(
        "<c r=\"([A-Z]+\\d+)\"(?: s=\"(\\d+)\")?(?: t=\"(\\w+)\")?>(.*?)</c>"),
        QRegularExpression::DotMatchesEverythingOption);
    for (const auto &m : cell.globalMatch(sheet)) {
        const QString type = m.captured(3);
        const QString body = m.captured(4);
        // Texts are inline strings, and their text stays XML-escaped, as the &lt;b&gt; and
        // &amp;amp; in B4 show.
        if (type == u"inlineStr") {
            static const QRegularExpression t(QStringLiteral("<t[^>]*>(.*)</t>"),
                                              QRegularExpression::DotMatchesEverythingOption);
            cells[m.captured(1)] = "s:" + t.match(body).captured(1);
        } else if (type == u"str") {
            cells[m.captured(1)] = "f:" + body;
        } else {
            // A number is "<v>value</v>", and mid(3, size - 7) drops the 3-character opening and
            // 4-character closing tags. For example, "<v>1234.5</v>" (13 long) gives mid(3, 6) =
            // "1234.5".
            cells[m.captured(1)] = "n:" + body.mid(3, body.size() - 7) + ":"
                                   + cellFormats.value(m.captured(2).toInt());
        }
    }
    // Serial dates count days from 1899-12-30, so 2001-12-31 is 37256. 03:04:05 is 11045 / 86400 =
    // 0.127835648 of a day, and 13:14:15 is 47655 / 86400 = 0.5515625. 1843-07-01 lies before
    // 1900, where sheet dates start, so it stays text, as does "007".
    const QMap<QString, QString> expected{
        {"A1", "s:id"}, {"B1", "s:name"}, {"C1", "s:amount"}, {"D1", "s:born"},
        {"E1", "s:seen"}, {"F1", "s:at"},
        {"A2", "n:1:0"}, {"B2", "s:Zo\u00eb \u00c5ngstr\u00f6m"}, {"C2", "n:1234.5:0.00"},
        {"D2", "n:37256:yyyy-mm-dd"}, {"E2", "n:43832.12783564815:yyyy-mm-dd hh:mm:ss"},
        {"F2", "n:0.5515625:hh:mm:ss"},
        {"A3", "n:2:0"}, {"B3", "f:<f>\"\"</f><v></v>"}, {"D3", "s:1843-07-01"},
        {"A4", "n:3:0"},
        {"B4", "s:\u0395\u03bb\u03ad\u03bd\u03b7 \"q\", a\nb {x} \\ &lt;b&gt;&amp;amp; "
               "\U0001F600 Zo\u00eb"},
        {"C4", "n:-0.25:0.00"},
        {"A5", "n:4:0"}, {"C5", "s:12345678901234567890"}, {"D5", "s:0000-00-00"},
        {"E5", "f:<f>\"\"</f><v></v>"}, {"F5", "s:25:00:00"},
        {"A6", "s:007"}, {"B6", "s:x"}, {"C6", "n:1E-07:General"},
    };
    EXPECT_EQ(cells, expected);
}

TEST(DataExport, ATextTooLongForACellRefusesTheSpreadsheetButNotTheOtherFormats)
{
    Dir d;
    TExportTable t;
    t.columns = {"body"};
    t.types = {QMetaType()};
    // Megabytes in one value, a character beyond Latin-1 at its end.
    const QString big = QString(3 * 1024 * 1024, u'x') + QStringLiteral("\u20ac");
    t.rows = {{big}};
    EXPECT_EQ(exportTo(t, TExportFormat::Xlsx, d.path("big.xlsx")),
              QStringLiteral("The value in row 1 of the column \"body\" has 3145729 characters: "
                             "a spreadsheet cell holds at most 32767."));
    // The refused spreadsheet leaves no file behind, temporary or final.
    EXPECT_EQ(d.entries(), QStringList());

    ASSERT_EQ(exportTo(t, TExportFormat::Csv, d.path("big.csv")), QString());
    EXPECT_EQ(readAll(d.path("big.csv")), "body\r\n" + big.toUtf8() + "\r\n");
    ASSERT_EQ(exportTo(t, TExportFormat::Html, d.path("big.html")), QString());
    EXPECT_EQ(htmlCells(readAll(d.path("big.html"))), (QList<QStringList>{{"body"}, {big}}));
    ASSERT_EQ(exportTo(t, TExportFormat::Rtf, d.path("big.rtf")), QString());
    EXPECT_EQ(rtfCells(readAll(d.path("big.rtf"))), (QList<QStringList>{{"body"}, {big}}));
}

TEST(DataExport, AFailedOrCancelledExportLeavesNoFile)
{
    Dir d;
    const TExportTable t = fixture();
    for (const auto format : {TExportFormat::Csv, TExportFormat::Xlsx, TExportFormat::Rtf,
                              TExportFormat::Html}) {
        SCOPED_TRACE(int(format));
        // The folder is gone.
        const QString gone = d.path("gone/t.out");
        // The message streamed on failure comes from a second call with the same arguments.
        EXPECT_TRUE(exportTo(t, format, gone).startsWith(
            QStringLiteral("Cannot create file \"%1\".").arg(gone)))
            << exportTo(t, format, gone).toStdString();
        EXPECT_FALSE(QFile::exists(gone));

        // A folder without write permission (unless the tests run as root).
        QDir(d.dir.path()).mkdir(QStringLiteral("locked"));
        const QString locked = d.path("locked/t.out");
        QFile::setPermissions(d.path("locked"), QFile::ReadOwner | QFile::ExeOwner);
        if (QFileInfo(d.path("locked")).isWritable() == false) {
            EXPECT_TRUE(exportTo(t, format, locked).startsWith(QStringLiteral("Cannot create")));
            EXPECT_EQ(QDir(d.path("locked")).entryList(QDir::Files | QDir::Hidden),
                      QStringList());
        }
        // Write permission is restored so the next pass and the temporary folder's removal can use
        // the folder.
        QFile::setPermissions(d.path("locked"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // Cancelled before the end: an existing file keeps its content, no other is left.
        const QString kept = d.path("kept.out");
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
        file.close();
        // Cancelled from the start: ExportTable returns false, the existing file keeps "old", and
        // no temporary file is left beside kept.out.
        std::atomic<bool> cancelled{true};
        std::atomic<int> done{0};
        EXPECT_FALSE(ExportTable(t, format, kept, cancelled, done));
        EXPECT_EQ(readAll(kept), QByteArray("old"));
        EXPECT_EQ(d.entries(), QStringList{QStringLiteral("kept.out")});
        // Removed so the next format's pass again starts with no files; entries lists files only,
        // not the gone and locked folders.
        QFile::remove(kept);
    }
}

// ExportColumns takes the header labels and a type for each column: int and QDate here, and none
// for the text column. CopyExportRows copies both rows as text, with dates in ISO form.
TEST(DataExport, TheCopyTakesWholeValuesNullsAndTheTypesOfAModelWithoutTypes)
{
    QStandardItemModel model(2, 3);
    model.setHorizontalHeaderLabels({"n", "when", "text"});
    model.setData(model.index(0, 0), 42);
    model.setData(model.index(0, 1), QDate(2024, 2, 29));
    model.setData(model.index(0, 2), QStringLiteral("a"));
    model.setData(model.index(1, 2), QLatin1String(""));
    TExportTable t = ExportColumns(model);
    CopyExportRows(model, 0, 2, t);
    EXPECT_EQ(t.columns, QStringList({"n", "when", "text"}));
    EXPECT_EQ(t.types, (QList<QMetaType>{QMetaType::fromType<int>(), QMetaType::fromType<QDate>(),
                                         QMetaType()}));
    ASSERT_EQ(t.rows.size(), 2);
    EXPECT_EQ(t.rows[0], QStringList({"42", "2024-02-29", "a"}));
    // Cells never set become null strings, while the set empty string stays non-null, so the
    // exports can tell the two apart.
    EXPECT_TRUE(t.rows[1][0].isNull());
    EXPECT_TRUE(t.rows[1][1].isNull());
    EXPECT_FALSE(t.rows[1][2].isNull());
    EXPECT_EQ(t.rows[1][2], QString());
}
