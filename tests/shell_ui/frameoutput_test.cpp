/*
 * Tests the output pane's behaviour: switching its pages, saving its text to fileOutput whenever
 * the page changes, rebuilding the XML tree only on the XML page, and drawing, copying and
 * exporting the result grid. They also cover saving to a file, choosing the highlighter and what
 * the HTML view does. Each test builds a Pane, whose fileOutput lies in a temporary folder and
 * whose boxes and HTML view record what they are given. Messages are checked as "kind: text"
 * strings, and the tree is checked as an indented text dump.
 */
#include "shell/ui/frameoutput.h"

#include "common/gridroles.h"
#include "shell/boxes.h"
#include "shell/htmlview.h"
#include "support/envoverride.h"
#include "xmleditor/ui/frametree.h"

#include <QDir>
#include <QClipboard>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QFile>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <gtest/gtest.h>

#include <map>

namespace {

// Each message is prefixed with its kind, so a single string list shows both the order and the
// kind of the boxes shown.
class RecordingBoxes : public IMessageBoxes {
public:
    void ShowError(const QString &text) override { shown << "error: " + text; }
    void ShowWarning(const QString &text) override { shown << "warning: " + text; }
    void ShowInformation(const QString &text) override { shown << "information: " + text; }
    QStringList shown;
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // "<missing>" tells a file that could not be opened apart from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The output tree as text, one node a line, indented by depth.
QString tree(const TfraOutput &pane)
{
    QString out;
    const QAbstractItemModel &model = *pane.fraOutputTree->model();
    // std::function lets the lambda call itself. The walk is depth-first over column 0, with one
    // leading space per level, so an element a with attribute x="1" gives "Doc\n a\n  @x\n   1\n".
    std::function<void(const QModelIndex &, int)> walk = [&](const QModelIndex &parent, int d) {
        for (int r = 0; r < model.rowCount(parent); ++r) {
            const QModelIndex i = model.index(r, 0, parent);
            out += QString(d, u' ') + i.data().toString() + u'\n';
            walk(i, d + 1);
        }
    };
    walk({}, 0);
    return out;
}

// Members are built in order: the folder, the boxes and the view all exist before the pane that is
// given the boxes and the view.
struct Pane {
    QTemporaryDir dir;
    RecordingBoxes boxes;
    THtmlViewFake *web = new THtmlViewFake;
    TfraOutput pane{boxes, web};
    // fileOutput is redirected after the pane is built, so page changes write into the temporary
    // folder.
    Pane() { pane.fileOutput = dir.filePath("output.xml"); }
};

TEST(FraOutput, StartsOnTheXMLPageWithHiddenTabs)
{
    Pane p;
    EXPECT_EQ(p.pane.activePage(), IOutputPane::tabXml);
    EXPECT_TRUE(p.pane.pagOutput->tabBar()->isHidden());
    EXPECT_TRUE(p.pane.synEdit()->isReadOnly());
    // Nothing is saved until a page changes.
    EXPECT_FALSE(QFile::exists(p.pane.fileOutput));
}

TEST(FraOutput, EveryPageChangeSavesTheTextAndTheXMLPageShowsIt)
{
    Pane p;
    // An empty text: an empty file, and the tree shows what its load leaves: "Doc" alone.
    p.pane.tbTextTab->trigger();
    p.pane.tbXMLTab->trigger();
    EXPECT_EQ(readAll(p.pane.fileOutput), QByteArray());
    EXPECT_EQ(tree(p.pane), QStringLiteral("Doc\n"));

    p.pane.setText(QStringLiteral("<a x=\"1\">t\u00e9</a>\r\n"));
    p.pane.tbTextTab->trigger();
    // The text is saved as UTF-8 with its CRLF kept.
    EXPECT_EQ(readAll(p.pane.fileOutput), QByteArray("<a x=\"1\">t\xC3\xA9</a>\r\n"));
    EXPECT_EQ(tree(p.pane), QStringLiteral("Doc\n"));  // only the XML page loads the tree
    p.pane.tbXMLTab->trigger();
    EXPECT_EQ(tree(p.pane), QStringLiteral("Doc\n a\n  @x\n   1\n  t\u00e9\n"));

    // Leaving the XML page saves too; text that does not parse leaves "Doc" and no box.
    p.pane.setText(QStringLiteral("<a>"));
    p.pane.tbHtmlTab->trigger();
    EXPECT_EQ(readAll(p.pane.fileOutput), QByteArray("<a>"));
    p.pane.tbXMLTab->trigger();
    EXPECT_EQ(tree(p.pane), QStringLiteral("Doc\n"));
    EXPECT_EQ(p.boxes.shown, QStringList());
}

TEST(FraOutput, TheDefaultFileIsInTheLogFolderAndAMissingFolderGivesAnErrorAfterTheChange)
{
    QTemporaryDir app;
    // The app folder is pointed at a new temporary folder that has no log folder, so saving on the
    // page change fails.
    TEnvOverride appDir("ORLENTA_APP_DIR", app.path().toLocal8Bit());
    RecordingBoxes boxes;
    TfraOutput pane(boxes, new THtmlViewFake);
    EXPECT_EQ(pane.outputPath(), app.filePath("log/output.xml"));
    pane.setText(QStringLiteral("<a/>"));
    pane.fraOutputTree->loadXML(QStringLiteral("<kept/>"));
    pane.tbTextTab->trigger();
    pane.tbXMLTab->trigger();
    // The page still changes and the first message is an error. The tree keeps what loadXML put
    // there because it is not reloaded after the failed save.
    EXPECT_EQ(pane.activePage(), IOutputPane::tabXml);
    ASSERT_EQ(boxes.shown.size(), 2);
    EXPECT_TRUE(boxes.shown[0].startsWith(QStringLiteral("error: "))) << boxes.shown[0].toStdString();
    EXPECT_EQ(tree(pane), QStringLiteral("Doc\n kept\n"));  // not reloaded

    // Once the log folder exists, the next page change saves the text.
    ASSERT_TRUE(QDir(app.path()).mkpath(QStringLiteral("log")));
    pane.tbTextTab->trigger();
    EXPECT_EQ(readAll(app.filePath("log/output.xml")), QByteArray("<a/>"));
}

TEST(FraOutput, ClearEmptiesTheTextAndBlanksTheHTMLOnly)
{
    Pane p;
    auto *grid = new QStandardItemModel(1, 1, &p.pane);
    p.pane.showModel(grid);
    p.pane.setText(QStringLiteral("<a/>"));
    p.pane.tbTextTab->trigger();
    p.pane.tbXMLTab->trigger();
    // Clear empties the text and blanks the HTML view with one navigation. The tree and the grid's
    // model stay as they were.
    p.pane.TBItemClear->trigger();
    EXPECT_EQ(p.pane.synEdit()->text(), QString());
    EXPECT_EQ(p.web->navigations, QStringList{QStringLiteral("about:blank")});
    EXPECT_EQ(tree(p.pane), QStringLiteral("Doc\n a\n"));
    EXPECT_EQ(p.pane.resDBGrid()->model(), grid);
}

// A NULL cell and a cell holding the text "NULL" are drawn differently.
TEST(FraOutput, TheGridDrawsANullApartFromTheTextNull)
{
    Pane p;
    auto *grid = new QStandardItemModel(1, 2, &p.pane);
    grid->setData(grid->index(0, 0), QStringLiteral("NULL"));
    grid->setData(grid->index(0, 1), QStringLiteral("NULL"));
    // Both cells show "NULL", but only the second carries kNullValueRole, and the rendered images
    // must differ.
    grid->setData(grid->index(0, 1), true, kNullValueRole);
    p.pane.showModel(grid);
    QTableView *view = p.pane.resDBGrid();
    auto draw = [view](const QModelIndex &index) {
        QImage image(120, 24, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.rect = image.rect();
        view->itemDelegate()->paint(&painter, option, index);
        return image;
    };
    const QImage text = draw(grid->index(0, 0));
    const QImage null = draw(grid->index(0, 1));
    EXPECT_NE(text, null);
}

// At their first show the grid's columns are wide enough for their names and first rows.
TEST(FraOutput, TheGridsColumnsFitTheirNamesAndFirstRows)
{
    Pane p;
    p.pane.resize(800, 300);
    p.pane.show();
    auto *grid = new QStandardItemModel(0, 2, &p.pane);
    grid->setHorizontalHeaderLabels({QStringLiteral("COLLATION_NAME"), QStringLiteral("ID")});
    p.pane.showModel(grid);
    QTableView *view = p.pane.resDBGrid();
    QHeaderView *header = view->horizontalHeader();
    // The header was set before any row came in, so column 0 is at least as wide as the header's
    // size hint for its name.
    EXPECT_GE(header->sectionSize(0), header->sectionSizeHint(0));
    // The first rows of a result come in after its columns.
    grid->appendRow({new QStandardItem(QStringLiteral("x")),
                     new QStandardItem(QStringLiteral("a rather long identifier value"))});
    EXPECT_GE(header->sectionSize(1),
              view->fontMetrics().horizontalAdvance(QStringLiteral("a rather long identifier value")));
    EXPECT_GE(header->sectionSize(0), header->sectionSizeHint(0));
}

// Ctrl+C in the grid copies the cells' whole values: a long value whole (the grid shows its
// start), a NULL as nothing, rows on lines and cells apart by tabs.
TEST(FraOutput, CopyInTheGridTakesTheWholeValues)
{
    // A result grid's model: the display shows the start of a long value and "NULL" for a
    // NULL, the edit value is whole (none for a NULL).
    struct Results : QStandardItemModel {
        using QStandardItemModel::QStandardItemModel;
        // DisplayRole returns the first three characters and an ellipsis, or "NULL" when there is
        // no edit value, so copying the whole value shows the copy does not use the displayed
        // text.
        QVariant data(const QModelIndex &index, int role) const override
        {
            const QVariant value = QStandardItemModel::data(index, Qt::EditRole);
            if (role == Qt::DisplayRole)
                return value.isValid() ? QVariant(value.toString().left(3) + u'\u2026')
                                       : QVariant(QStringLiteral("NULL"));
            return QStandardItemModel::data(index, role);
        }
    };
    Pane p;
    p.pane.show();
    auto *grid = new Results(2, 2, &p.pane);
    const QString longValue(10000, u'x');
    grid->setData(grid->index(0, 0), QStringLiteral("a"));
    grid->setData(grid->index(0, 1), longValue);
    grid->setData(grid->index(1, 0), QStringLiteral("b"));
    p.pane.showModel(grid);
    QTableView *view = p.pane.resDBGrid();
    view->setFocus();
    view->setCurrentIndex(grid->index(0, 1));
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), longValue);
    view->selectAll();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    // Row 0 gives "a", a tab and the 10000 x's. Row 1 gives "b", a tab and nothing, because its
    // second cell has no value.
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("a\t") + longValue + QStringLiteral("\nb\t"));
}

TEST(FraOutput, ExportDataWithoutAGridModelSaysSoAndWithOneWritesTheChosenFormat)
{
    Pane p;
    QStringList asked;
    QString chosen;
    p.pane.setExportFileChooser([&](QWidget *, const QString &filter, const QString &,
                                    const QString &suffix) {
        asked << filter + u'|' + suffix;
        return chosen;
    });
    // Without a model, export moves to the data page and shows one information box without asking
    // for a file.
    p.pane.TBItemExportData->trigger();
    EXPECT_EQ(p.pane.activePage(), IOutputPane::tabData);
    EXPECT_EQ(p.boxes.shown, QStringList{QStringLiteral("information: The grid not have data")});
    EXPECT_EQ(p.pane.resDBGrid()->model(), nullptr);
    EXPECT_EQ(asked, QStringList());

    QStandardItemModel *table = p.pane.viTable();
    // The grid has four columns, which become the CSV header line.
    EXPECT_EQ(table->columnCount(), 4);
    table->appendRow({new QStandardItem("a.xml"), new QStandardItem("t,1"),
                      new QStandardItem("say \"hi\""), new QStandardItem("line\nbreak")});
    p.pane.showModel(table);
    // Cancelling the file choice exports nothing.
    p.pane.TBItemExportData->trigger();
    EXPECT_FALSE(p.pane.isExporting());
    EXPECT_EQ(asked, QStringList{QStringLiteral("CSV files (*.csv);;Excel files (*.xlsx);;"
                                                "RTF files (*.rtf);;HTML files (*.html *.htm)|csv")});

    chosen = p.dir.filePath("errors.csv");
    p.pane.TBItemExportData->trigger();
    // Export runs in the background, so the test waits for isExporting to turn false.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.pane.isExporting(); }, 10000));
    // Cells that hold a comma, a quote or a line break are quoted, with quotes doubled, and each
    // row ends in CRLF.
    EXPECT_EQ(readAll(chosen), QByteArray("ONLY_FILE,TABLE,TEMPLATE,EXCEPTION\r\n"
                                          "a.xml,\"t,1\",\"say \"\"hi\"\"\",\"line\nbreak\"\r\n"));
    // The extension picks the format.
    for (const char *name : {"errors.xlsx", "errors.rtf", "errors.html"}) {
        chosen = p.dir.filePath(QString::fromLatin1(name));
        p.pane.TBItemExportData->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !p.pane.isExporting(); }, 10000));
        const QByteArray bytes = readAll(chosen);
        // Each format is checked by the start of its file, looked up by name.
        EXPECT_TRUE(bytes.startsWith(QByteArray::fromStdString(
            std::map<std::string, std::string>{{"errors.xlsx", "PK"},
                                               {"errors.rtf", "{\\rtf1"},
                                               {"errors.html", "<!DOCTYPE html>"}}[name])))
            << name;
    }
    // Successful exports add no message; the one box is the earlier information box.
    EXPECT_EQ(p.boxes.shown.size(), 1);
}

TEST(FraOutput, AFailedExportShowsTheErrorAndACancelledOneLeavesNoFile)
{
    Pane p;
    // The "gone" folder does not exist, so the file cannot be created.
    QString chosen = p.dir.filePath("gone/data.xlsx");
    p.pane.setExportFileChooser(
        [&](QWidget *, const QString &, const QString &, const QString &) { return chosen; });
    QStandardItemModel model(0, 2);
    model.setHorizontalHeaderLabels({"a", "b"});
    // Twenty thousand rows keep the export running long enough for the cancel and the change below
    // to happen during it.
    for (int r = 0; r < 20000; ++r)
        model.appendRow({new QStandardItem(QString::number(r)), new QStandardItem("text")});
    p.pane.showModel(&model);

    p.pane.TBItemExportData->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.pane.isExporting(); }, 10000));
    ASSERT_EQ(p.boxes.shown.size(), 1);
    EXPECT_TRUE(p.boxes.shown.at(0).startsWith(
        QStringLiteral("error: Cannot create file \"%1\".").arg(chosen)))
        << p.boxes.shown.at(0).toStdString();
    EXPECT_FALSE(QFile::exists(chosen));

    // Cancel in the progress box, while the rows are still being copied or written.
    chosen = p.dir.filePath("data.csv");
    p.pane.TBItemExportData->trigger();
    ASSERT_TRUE(p.pane.isExporting());
    auto *progress = p.pane.window()->findChild<QProgressDialog *>(QStringLiteral("exportProgress"));
    ASSERT_NE(progress, nullptr);
    auto *cancel = progress->findChild<QPushButton *>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    cancel->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.pane.isExporting(); }, 10000));
    EXPECT_EQ(p.boxes.shown.size(), 1);
    // Cancelling leaves no file, not even a hidden one. output.xml is there because the export's
    // switch to the data page saved the text.
    EXPECT_EQ(QDir(p.dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("output.xml")});

    // A grid that changes while its rows are copied: nothing is written.
    p.pane.TBItemExportData->trigger();
    // Clearing the model while its rows are copied makes the export report the change and write
    // nothing.
    model.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.pane.isExporting(); }, 10000));
    EXPECT_EQ(p.boxes.shown.value(1), QStringLiteral("error: The grid's data changed during the "
                                                     "export: nothing was written."));
    EXPECT_FALSE(QFile::exists(chosen));
}

TEST(FraOutput, SaveAsOffersTheTextFilesAndAddsTheDefaultExtension)
{
    Pane p;
    QStringList asked;
    QString chosen = p.dir.filePath("result");
    p.pane.setSaveFileChooser([&](QWidget *, const QString &filter, const QString &,
                                  const QString &suffix) {
        asked << filter + u'|' + suffix;
        return chosen;
    });
    p.pane.setText(QStringLiteral("x\ny"));
    p.pane.bSaveToFile->trigger();
    // The suffix "text" is added to a name chosen without an extension, and an extension that is
    // already given is kept.
    EXPECT_EQ(asked, QStringList{QStringLiteral("Files (*.xml,*.html,*.txt)|text")});
    EXPECT_EQ(readAll(p.dir.filePath("result.text")), QByteArray("x\ny"));
    chosen = p.dir.filePath("r.html");
    p.pane.bSaveToFile->trigger();
    EXPECT_EQ(readAll(chosen), QByteArray("x\ny"));
}

TEST(FraOutput, HighlighterChoicesChangeOnlyTheColouring)
{
    Pane p;
    p.pane.setText(QStringLiteral("<a/>"));
    // Positions 0 to 13 pick a lexer each, and -1 falls back to XML. Every choice keeps the
    // Courier New 10 font and leaves the text unchanged.
    const std::pair<int, const char *> cases[] = {
        {0, "C++"},  {1, "HTML"},   {2, "Pascal"}, {3, "Java"},   {4, "JavaScript"},
        {5, "HTML"}, {6, "Visual Basic Script"},   {7, "XML"},    {8, "AWK"},
        {9, "Perl"}, {10, "Python"}, {11, "SQL"},  {12, "ML"},    {13, "XML"}, {-1, "XML"},
    };
    for (const auto &[position, language] : cases) {
        SCOPED_TRACE(position);
        p.pane.SetOutputHighlighter(position);
        QsciLexer *set = p.pane.synEdit()->lexer();
        ASSERT_NE(set, nullptr);
        EXPECT_STREQ(set->language(), language);
        const QFont font = set->font(0);
        EXPECT_EQ(font.family(), QStringLiteral("Courier New"));
        EXPECT_EQ(font.pointSize(), 10);
        EXPECT_EQ(p.pane.synEdit()->text(), QStringLiteral("<a/>"));
    }
    // Choosing from the menu does the same.
    p.pane.findChild<QAction *>(QStringLiteral("TBSql"))->trigger();
    EXPECT_EQ(QString::fromLatin1(p.pane.synEdit()->lexer()->lexer()), QStringLiteral("sql"));
}

TEST(FraOutput, EveryFinishedHTMLLoadScrollsToTheBottom)
{
    Pane p;
    QTemporaryDir dir;
    const QString page = dir.filePath("p.html");
    QFile(page).open(QIODevice::WriteOnly);
    // An existing file is opened, and a missing one blanks the view instead. Every finished load,
    // including a failed one, scrolls to the bottom, so two loads give two scrolls.
    p.pane.ShowFileInBrowser(page);
    p.pane.ShowFileInBrowser(dir.filePath("none.html"));
    EXPECT_EQ(p.web->navigations, (QStringList{page, QStringLiteral("about:blank")}));
    p.web->finishLoad();
    p.web->finishLoad(false);
    EXPECT_EQ(p.web->scrolls, 2);
}

} // namespace

TEST(FraOutput, ShowOutputPageSwitchesToPagesZeroToThreeAndIgnoresOtherValues)
{
    Pane p;
    struct Case {
        int page;
        int expected;
    };
    // Each case starts on the HTML page.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{3, 3}, Case{4, 2}, Case{-1, 2}}) {
        p.pane.setActivePage(IOutputPane::tabHtml);
        ShowOutputPage(&p.pane, c.page);
        EXPECT_EQ(p.pane.activePage(), c.expected) << "page " << c.page;
    }
    // The pane's own page switch ignores an index out of range too.
    for (int page : {4, -1, 99}) {
        p.pane.setActivePage(page);
        EXPECT_EQ(p.pane.activePage(), IOutputPane::tabHtml) << "page " << page;
    }
    // A null pane is accepted, and nothing is switched.
    ShowOutputPage(nullptr, 0);
}
