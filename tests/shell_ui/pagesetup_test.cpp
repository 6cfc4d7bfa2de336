// Page Setup and Print Preview as a user drives them.
#include "shell/fakehost.h"
#include "shell/modalscript.h"

#include "shell/commands.h"
#include "shell/commandtable.h"
#include "shell/printengine.h"
#include "shell/ui/editcommands.h"
#include "shell/ui/pagesetup.h"
#include "shell/ui/printpreview.h"

#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrintDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {
void typeInto(QTextEdit *edit, const QString &text)
{
    // Focus first: the dialog's formatting commands are enabled only while an edit holds focus.
    edit->setFocus();
    QTest::keyClicks(edit, text);
}

// Gives the host's window and the editor in it the focus, as a click on the editor would.
bool focus(FakeHost &host, QWidget *editor)
{
    // Both steps are needed, since a widget in an inactive window does not become
    // QApplication::focusWidget. The function returns false if focus does not arrive within
    // qWaitFor's default timeout.
    QApplication::setActiveWindow(&host.widget);
    editor->setFocus();
    return QTest::qWaitFor([&] { return QApplication::focusWidget() == editor; });
}

// A source editor holding the text in a document window captioned title, in the host's
// shown window.
QsciScintilla *editorWindow(FakeHost &host, const QString &text, const QString &title)
{
    // Lays an MDI area into the host's widget. The editor's subwindow carries the title that print
    // preview later takes as the document title.
    auto *layout = new QVBoxLayout(&host.widget);
    auto *area = new QMdiArea(&host.widget);
    layout->addWidget(area);
    auto *editor = new QsciScintilla;
    editor->setText(text);
    area->addSubWindow(editor)->setWindowTitle(title);
    // Shown so the editor can take focus.
    host.widget.show();
    return editor;
}
} // namespace

TEST(PageSetup, LoadAndApplyKeepEverySetting)
{
    // Sets values in each group: margins and their unit, the print options, the header and footer
    // frames, and the items.
    TPrintSettings in;
    in.margins.unit = TPrintUnit::Inches;
    in.margins.setValue(TPrintMargins::Left, 1.5);
    in.margins.mirrorMargins = true;
    in.lineNumbers = true;
    in.wrapLines = true;
    in.useColors = false;
    in.header.frameBox = true;
    in.header.lineColor = Qt::red;
    in.footer.frameShadow = true;
    in.footer.mirrorPosition = true;
    QFont bold(QStringLiteral("Arial"));
    bold.setPixelSize(13);
    bold.setBold(true);
    // Items hold text, font, alignment and line number: two alignment-0 lines numbered 1 and 2,
    // and one item with alignment 1.
    in.header.items = {{QStringLiteral("left 1"), bold, 0, 1},
                       {QStringLiteral("right"), bold, 1, 1},
                       {QStringLiteral("left 2"), bold, 0, 2}};
    in.footer.items = {{QStringLiteral("Page $PAGENUM$"), bold, 2, 1}};

    TformPageSetupDlg dialog;
    dialog.LoadFrom(in);
    EXPECT_EQ(dialog.CBUnits->currentText(), QStringLiteral("Inches"));
    EXPECT_EQ(dialog.marginEdits[TPrintMargins::Left]->text(), QStringLiteral("1.5"));
    // The two alignment-0 items share the left edit, one per line, in line-number order.
    EXPECT_EQ(dialog.REHeaderLeft->toPlainText(), QStringLiteral("left 1\nleft 2"));
    // An item with alignment 2 lands in the centre edit.
    EXPECT_EQ(dialog.REFooterCenter->toPlainText(), QStringLiteral("Page $PAGENUM$"));
    TPrintSettings out;
    dialog.ApplyTo(out);
    EXPECT_EQ(out.margins.unit, TPrintUnit::Inches);
    for (int i = 0; i < TPrintMargins::Count; ++i)
        EXPECT_NEAR(out.margins.millimetres(i), in.margins.millimetres(i), 1e-9) << i;
    EXPECT_TRUE(out.margins.mirrorMargins);
    EXPECT_TRUE(out.lineNumbers);
    EXPECT_TRUE(out.wrapLines);
    EXPECT_FALSE(out.useColors);
    EXPECT_TRUE(out.header.frameBox);
    EXPECT_EQ(out.header.lineColor, QColor(Qt::red));
    EXPECT_TRUE(out.footer.frameShadow);
    EXPECT_TRUE(out.footer.mirrorPosition);
    // Left lines first, then centre, then right, each numbered within its edit.
    ASSERT_EQ(out.header.items.size(), 3);
    EXPECT_EQ(out.header.items[0].text, QStringLiteral("left 1"));
    // The expected item takes its font from the result, so this compares only text, alignment 0
    // and line number 2.
    EXPECT_EQ(out.header.items[1], (THeaderFooterItem{QStringLiteral("left 2"), out.header.items[1].font, 0, 2}));
    EXPECT_EQ(out.header.items[2].alignment, 1);
    // The font's weight and pixel size survive the round trip.
    EXPECT_TRUE(out.header.items[0].font.bold());
    EXPECT_EQ(out.header.items[0].font.pixelSize(), 13);
    ASSERT_EQ(out.footer.items.size(), 1);
    EXPECT_EQ(out.footer.items[0].alignment, 2);
}

TEST(PageSetup, UnitChangeConvertsFromTheShownUnitAndKeepsAnInvalidText)
{
    ModalScript modal;
    TPrintSettings settings;
    settings.margins.unit = TPrintUnit::Centimetres;
    settings.margins.setValue(TPrintMargins::Left, 2.54);
    TformPageSetupDlg dialog;
    dialog.LoadFrom(settings);
    // Top gets text that is not a number before the unit changes.
    dialog.marginEdits[TPrintMargins::Top]->setText(QStringLiteral("abc"));
    dialog.CBUnits->setCurrentIndex(int(TPrintUnit::Inches));
    // Conversion starts from the shown unit: 2.54 cm divided by 2.54 gives 1 inch, shown as "1".
    // The invalid Top is kept as typed and raises one message box.
    EXPECT_EQ(dialog.marginEdits[TPrintMargins::Left]->text(), QStringLiteral("1"));
    EXPECT_EQ(dialog.marginEdits[TPrintMargins::Top]->text(), QStringLiteral("abc"));
    EXPECT_EQ(modal.count(QStringLiteral("QMessageBox")), 1);
    dialog.marginEdits[TPrintMargins::Top]->setText(QStringLiteral("1"));
    // Top now reads 1 inch, so switching to millimetres turns both 1-inch values into 25.4, with
    // no new message.
    dialog.CBUnits->setCurrentIndex(int(TPrintUnit::Millimetres));
    EXPECT_EQ(dialog.marginEdits[TPrintMargins::Left]->text(), QStringLiteral("25.4"));
    EXPECT_EQ(dialog.marginEdits[TPrintMargins::Top]->text(), QStringLiteral("25.4"));
    EXPECT_EQ(modal.count(QStringLiteral("QMessageBox")), 1);
}

TEST(PageSetup, ReadMarginsStopsAtTheFirstInvalidEdit)
{
    ModalScript modal;
    TformPageSetupDlg dialog;
    dialog.show();
    TPrintSettings settings;
    dialog.LoadFrom(settings);
    dialog.marginEdits[TPrintMargins::Left]->setText(QStringLiteral("1"));
    dialog.marginEdits[TPrintMargins::Right]->setText(QStringLiteral("2"));
    dialog.marginEdits[TPrintMargins::Top]->setText(QStringLiteral("x"));
    dialog.marginEdits[TPrintMargins::Bottom]->setText(QStringLiteral("4"));
    dialog.CBMirrorMargins->setChecked(true);
    TPrintMargins margins = settings.margins;
    // ReadMargins returns false at Top. Left and Right are already stored, Bottom after Top is not
    // read and keeps its loaded value, and the mirror check box is stored anyway.
    EXPECT_FALSE(dialog.ReadMargins(margins));
    EXPECT_EQ(margins.value(TPrintMargins::Left), 1);
    EXPECT_EQ(margins.value(TPrintMargins::Right), 2);
    EXPECT_EQ(margins.value(TPrintMargins::Bottom), settings.margins.value(TPrintMargins::Bottom));
    EXPECT_TRUE(margins.mirrorMargins);
    // Exactly one modal, titled Error.
    ASSERT_EQ(modal.records.size(), 1u);
    EXPECT_EQ(modal.records[0].title, QStringLiteral("Error"));
}

TEST(PageSetup, OkWithAnInvalidMarginKeepsTheDialogOpenOnThatEdit)
{
    ModalScript modal;
    TformPageSetupDlg dialog;
    TPrintSettings settings;
    dialog.LoadFrom(settings);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // The Header/Footer page is current when OK is pressed, although the bad value sits on the
    // Margins page.
    dialog.PageControl->setCurrentWidget(dialog.HeaderFooter);
    dialog.marginEdits[TPrintMargins::Footer]->setText(QStringLiteral("1,5"));
    dialog.OKBtn->click();
    // OK does not close: result stays 0, one message shows, the Margins page becomes current and
    // focus goes to the edit that failed.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(modal.count(QStringLiteral("QMessageBox")), 1);
    EXPECT_EQ(dialog.PageControl->currentWidget(), dialog.Margins);
    EXPECT_EQ(QApplication::focusWidget(), dialog.marginEdits[TPrintMargins::Footer]);
    dialog.marginEdits[TPrintMargins::Footer]->setText(QStringLiteral("1.5"));
    dialog.OKBtn->click();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
}

TEST(PageSetup, CommandsInsertMacrosAndToggleStylesOnTheCaretLine)
{
    TformPageSetupDlg dialog;
    dialog.LoadFrom(TPrintSettings());
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    dialog.PageControl->setCurrentWidget(dialog.HeaderFooter);
    // Formatting commands are disabled until a header or footer edit has focus.
    EXPECT_FALSE(dialog.BoldCmd->isEnabled());
    typeInto(dialog.REHeaderLeft, QStringLiteral("one"));
    // Two returns leave an empty second line and put the caret on the third.
    QTest::keyClick(dialog.REHeaderLeft, Qt::Key_Return);
    QTest::keyClick(dialog.REHeaderLeft, Qt::Key_Return);
    QTest::keyClicks(dialog.REHeaderLeft, QStringLiteral("p "));
    ASSERT_TRUE(dialog.PageNumCmd->isEnabled());
    // PageNumCmd inserts $PAGENUM$ at the caret; BoldCmd formats only the caret's line.
    dialog.PageNumCmd->trigger();
    dialog.BoldCmd->trigger();
    // Alignment 0 is passed. Each line becomes one item, the empty line included, numbered from 1.
    QList<THeaderFooterItem> items = TformPageSetupDlg::ReadHeaderFooterLines(dialog.REHeaderLeft, 0);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].text, QStringLiteral("one"));
    EXPECT_EQ(items[1].text, QString());
    EXPECT_EQ(items[1].lineNumber, 2);
    EXPECT_EQ(items[2].text, QStringLiteral("p $PAGENUM$"));
    EXPECT_EQ(items[2].lineNumber, 3);
    EXPECT_TRUE(items[2].font.bold());
    EXPECT_FALSE(items[0].font.bold());
    // A second Bold on the same line turns bold off, and Italic turns italic on.
    dialog.BoldCmd->trigger();
    dialog.ItalicCmd->trigger();
    items = TformPageSetupDlg::ReadHeaderFooterLines(dialog.REHeaderLeft, 0);
    EXPECT_FALSE(items[2].font.bold());
    EXPECT_TRUE(items[2].font.italic());
    // Leaving the edits disables the commands.
    dialog.CBHeaderBox->setFocus();
    EXPECT_FALSE(dialog.TitleCmd->isEnabled());
}

TEST(PageSetup, CommandAppliesOnOkOnly)
{
    FakeHost host;
    TCommandTable commands{host};
    DeclareStandardCommands(commands);
    TWindowServices services = host.services();
    services.commands = &commands;
    // The returned engine is the one the Page Setup command writes to.
    TPrintEngine &engine = RegisterPrintPreviewCommands(services);
    ModalScript modal;
    // Builds a modal handler that fills the Left margin and ticks wrap, then presses OK for "7"
    // and Cancel for any other text.
    const auto setLeft = [](const QString &text) {
        return [text](QDialog &d) {
            auto &dialog = static_cast<TformPageSetupDlg &>(d);
            dialog.marginEdits[TPrintMargins::Left]->setText(text);
            dialog.CBWrap->setChecked(true);
            return text == QLatin1String("7") ? ModalScript::click(QStringLiteral("OKBtn"))(d)
                                              : ModalScript::click(QStringLiteral("CancelBtn"))(d);
        };
    };
    modal.push(setLeft(QStringLiteral("9")));
    commands.action(Cmd::ActPageSetup)->trigger();
    // After Cancel, the engine keeps its default Left margin and wrap stays off.
    EXPECT_EQ(engine.settings.margins.value(TPrintMargins::Left), TPrintSettings().margins.value(TPrintMargins::Left));
    EXPECT_FALSE(engine.settings.wrapLines);
    modal.push(setLeft(QStringLiteral("7")));
    commands.action(Cmd::ActPageSetup)->trigger();
    // After OK, both changes reach the engine's settings.
    EXPECT_EQ(engine.settings.margins.value(TPrintMargins::Left), 7);
    EXPECT_TRUE(engine.settings.wrapLines);
    // Each trigger opened a dialog of its own.
    EXPECT_EQ(modal.count(QStringLiteral("TformPageSetupDlg")), 2);
}

TEST(PrintPreview, ZoomStepsOfMouseClicks)
{
    // -1 is the starting scale; later, ZoomCmd returns to it with the whole-page size.
    int scale = -1;
    QList<int> lefts;
    for (int i = 0; i < 4; ++i)
        lefts << (scale = PreviewZoomStep(scale, true));
    // Left clicks step 100, 200, 400 and stop at 400.
    EXPECT_EQ(lefts, (QList<int>{100, 200, 400, 400}));
    QList<int> rights;
    for (int i = 0; i < 5; ++i)
        rights << (scale = PreviewZoomStep(scale, false));
    // Right clicks halve from 400 down to 25 and stop there.
    EXPECT_EQ(rights, (QList<int>{200, 100, 50, 25, 25}));
}

TEST(PrintPreview, PagesThroughTheDocumentAndZoomsOnClicks)
{
    TPrintEngine engine;
    // PDF output lets pages be laid out without a printer.
    engine.setOutputFormat(QPrinter::PdfFormat);
    QsciScintilla editor;
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    editor.setText(text);
    TformPrintPreviewDlg dialog(engine, &editor);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Pages are laid out after the dialog shows, so ready() is awaited before counting them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.ready(); }));
    EXPECT_GT(dialog.pageCount(), 2);
    EXPECT_EQ(dialog.statusPage->text(), QStringLiteral(" Page: 1"));
    // Prev on page 1 stays on 1; later, Next on the last page stays there.
    dialog.PrevCmd->trigger();
    EXPECT_EQ(dialog.currentPage(), 1);
    dialog.NextCmd->trigger();
    EXPECT_EQ(dialog.statusPage->text(), QStringLiteral(" Page: 2"));
    dialog.LastCmd->trigger();
    EXPECT_EQ(dialog.currentPage(), dialog.pageCount());
    dialog.NextCmd->trigger();
    EXPECT_EQ(dialog.currentPage(), dialog.pageCount());
    dialog.FirstCmd->trigger();
    EXPECT_EQ(dialog.currentPage(), 1);
    EXPECT_EQ(dialog.PrintCmd->toolTip(), QStringLiteral("Print"));
    EXPECT_EQ(dialog.PrintCmd->statusTip(), QStringLiteral("Print the document"));

    QWidget *page = dialog.pageLabel;
    const QSize wholePage = page->size();
    // The whole-page view fits the page within the viewport's height.
    EXPECT_LE(wholePage.height(), dialog.SynEditPrintPreview->viewport()->height());
    // From -1, left clicks give 100 then 200; the two right clicks that follow give 100 then 50.
    QTest::mouseClick(page, Qt::LeftButton);
    EXPECT_EQ(dialog.scale(), 100);
    QTest::mouseClick(page, Qt::LeftButton);
    EXPECT_EQ(dialog.scale(), 200);
    QTest::mouseClick(page, Qt::RightButton);
    QTest::mouseClick(page, Qt::RightButton);
    EXPECT_EQ(dialog.scale(), 50);
    // 50 per cent of an A4 or Letter page's width on a 96 dpi screen.
    EXPECT_NEAR(page->width(), 0.5 * 8.3 * dialog.logicalDpiX(), 0.5 * 0.3 * dialog.logicalDpiX());
    dialog.ZoomCmd->trigger();
    EXPECT_EQ(dialog.scale(), -1);
    // ZoomCmd brings back scale -1 and exactly the first page size.
    EXPECT_EQ(page->size(), wholePage);
    // The popup's second item sets -2, which is at least as wide as the whole-page view.
    dialog.PopupMenu1->actions().at(1)->trigger();
    EXPECT_EQ(dialog.scale(), -2);
    EXPECT_GE(page->width(), wholePage.width());
}

TEST(PrintPreview, TheCommandPreviewsTheFocusedEditorTitledByItsWindow)
{
    FakeHost host;
    TCommandTable commands{host};
    DeclareStandardCommands(commands);
    TWindowServices services = host.services();
    services.commands = &commands;
    TPrintEngine &engine = RegisterPrintPreviewCommands(services);
    engine.setOutputFormat(QPrinter::PdfFormat);
    // The footer uses $TITLE$, which is filled from engine.title.
    engine.settings.footer.items = {{QStringLiteral("$TITLE$ $PAGENUM$"), QFont(), 0, 1}};
    ModalScript modal;
    // Without a focused editor nothing shows.
    commands.action(Cmd::actPrintPreview)->trigger();
    EXPECT_TRUE(modal.records.empty());

    QsciScintilla *editor = editorWindow(host, QStringLiteral("one\ntwo\n"), QStringLiteral("a.xml"));
    ASSERT_TRUE(focus(host, editor));
    int pages = 0;
    QString hint;
    // The handler shows the preview, waits for layout, reads the page count, sends a status tip
    // for NextCmd to the toolbar, and reads what the status bar shows.
    modal.push([&](QDialog &d) {
        auto &dialog = static_cast<TformPrintPreviewDlg &>(d);
        dialog.show();
        (void)QTest::qWaitFor([&] { return dialog.ready(); });
        pages = dialog.pageCount();
        // The status bar shows the long hint of what the mouse is over.
        QStatusTipEvent tip(dialog.NextCmd->statusTip());
        QApplication::sendEvent(dialog.toolBar, &tip);
        hint = dialog.statusHint->text();
        dialog.CloseCmd->trigger();
        // The dialog's own result goes back to the modal script.
        return dialog.result();
    });
    commands.action(Cmd::actPrintPreview)->trigger();
    EXPECT_EQ(modal.count(QStringLiteral("TformPrintPreviewDlg")), 1);
    // Two short lines fit one page, and the title comes from the subwindow's caption.
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(engine.title, QStringLiteral("a.xml"));
    // The hint appears with two leading spaces before the tip text.
    EXPECT_EQ(hint, QStringLiteral("  Go to next page"));
}

// Print in the preview goes through the print dialog as File > Print does; a job that cannot
// print (a system without printers: a PDF printer with no file) says so in the error box, and
// the printer then takes a file and prints every page to it.
TEST(PrintPreview, PrintGoesThroughThePrintDialogAndAFailedJobLeavesThePrinterUsable)
{
    FakeHost host;
    TCommandTable commands{host};
    DeclareStandardCommands(commands);
    TWindowServices services = host.services();
    services.commands = &commands;
    RegisterEditCommands(services);
    TPrintEngine &engine = RegisterPrintPreviewCommands(services);
    // Points the print commands at the preview's engine, so File > Print and the preview's Print
    // share its settings and page count.
    PrintCommandsOf(services)->setEngine(&engine);
    engine.setOutputFormat(QPrinter::PdfFormat);
    // PDF format with an empty file name gives a job that cannot print.
    engine.setOutputFileName(QString());

    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    QsciScintilla *editor = editorWindow(host, text, QStringLiteral("a.txt"));
    ASSERT_TRUE(focus(host, editor));

    ModalScript modal;
    // The handler acts as the print dialog: it sets the output file on the dialog's printer and
    // reports Accepted.
    const auto printTo = [](const QString &file) {
        return [file](QDialog &d) {
            static_cast<QPrintDialog &>(d).printer()->setOutputFileName(file);
            return int(QDialog::Accepted);
        };
    };
    modal.push([&](QDialog &d) {
        auto &dialog = static_cast<TformPrintPreviewDlg &>(d);
        dialog.show();
        (void)QTest::qWaitFor([&] { return dialog.ready(); });
        dialog.PrintCmd->trigger();
        dialog.CloseCmd->trigger();
        return dialog.result();
    });
    // Handlers are pushed in the order the dialogs open: the preview first, then the print dialog
    // its Print command opens.
    modal.push(printTo(QString()));
    commands.action(Cmd::actPrintPreview)->trigger();
    // The records are the preview, the print dialog and the error box.
    ASSERT_EQ(modal.records.size(), 3u);
    EXPECT_EQ(modal.records[1].className, QStringLiteral("QPrintDialog"));
    EXPECT_EQ(modal.records[2].className, QStringLiteral("TformError"));
    EXPECT_EQ(modal.records[2].text, QStringLiteral("No printer is available: choose a printer "
                                                    "or a file to print to."));

    // A file that cannot be written fails too, and says so.
    QTemporaryDir dir;
    const QString unwritable = dir.filePath(QStringLiteral("missing/a.pdf"));
    // Focus is given back before each command, as the editor must hold it for the command to act.
    ASSERT_TRUE(focus(host, editor));
    modal.push(printTo(unwritable));
    commands.action(Cmd::actPrint)->trigger();
    // The print dialog and the error box add records 3 and 4.
    ASSERT_EQ(modal.records.size(), 5u);
    EXPECT_EQ(modal.records[4].text,
              QStringLiteral("The file \"%1\" could not be written.").arg(unwritable));

    const QString pdf = dir.filePath(QStringLiteral("a.pdf"));
    ASSERT_TRUE(focus(host, editor));
    modal.push(printTo(pdf));
    commands.action(Cmd::actPrint)->trigger();
    // This time only the print dialog is added, with no error.
    EXPECT_EQ(modal.records.size(), 6u);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_GT(engine.pageCount(), 1);
    // The pattern ends with a newline so that the page tree's "/Type /Pages" entry does not count;
    // that leaves one match per page.
    EXPECT_EQ(bytes.count("/Type /Page\n"), engine.pageCount());
}
