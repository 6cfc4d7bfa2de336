// Print settings: margins keeping their size across units, the margin texts, the macros,
// header/footer lines as items; and the engine's header and footer on a PDF print.
#include "shell/printengine.h"
#include "shell/printsettings.h"

#include <Qsci/qsciscintilla.h>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A margin is set in one unit and read in another, so the stored size must not change. For
// example, 25.4 mm read in inches gives 1, and 10 mm gives 10 / 25.4.
TEST(PrintMargins, KeepTheirSizeWhenTheUnitChanges)
{
    struct Case {
        TPrintUnit from;
        double value;
        TPrintUnit to;
        const char *shown;
    } cases[] = {
        {TPrintUnit::Millimetres, 25.4, TPrintUnit::Inches, "1"},
        {TPrintUnit::Inches, 1, TPrintUnit::ThousandthsOfInches, "1000"},
        {TPrintUnit::Centimetres, 2.54, TPrintUnit::Millimetres, "25.4"},
        {TPrintUnit::Millimetres, 10, TPrintUnit::Inches, "0.393700787401575"},
        {TPrintUnit::Millimetres, 0, TPrintUnit::Centimetres, "0"},
    };
    for (const Case &c : cases) {
        TPrintMargins margins;
        margins.unit = c.from;
        margins.setValue(TPrintMargins::Gutter, c.value);
        margins.unit = c.to;
        // format drops trailing zeros, giving "1" and "25.4", and keeps up to 15 significant
        // digits, as in 0.393700787401575.
        EXPECT_EQ(TPrintMargins::format(margins.value(TPrintMargins::Gutter)),
                  QLatin1String(c.shown))
            << c.value;
    }
}

TEST(PrintMargins, ReadNumbersWithADecimalPointOnly)
{
    // Spaces around the number are trimmed and a minus sign is accepted.
    EXPECT_EQ(TPrintMargins::parse(QStringLiteral(" 2.5 ")), 2.5);
    EXPECT_EQ(TPrintMargins::parse(QStringLiteral("-1")), -1.0);
    for (const char *bad : {"", "abc", "2,5", "1.2.3"})
        EXPECT_FALSE(TPrintMargins::parse(QLatin1String(bad))) << bad;
}

TEST(PrintMacros, AreReplacedEveryTimeTheyOccur)
{
    const QDateTime clock(QDate(2024, 3, 9), QTime(14, 5));
    const QLocale locale;
    // Every occurrence of a macro is replaced. An unknown one such as $FOO$ is left as written.
    EXPECT_EQ(ExpandPrintMacros(QStringLiteral("Page $PAGENUM$ of $PAGECOUNT$"), 2, 5, {}, clock),
              QStringLiteral("Page 2 of 5"));
    EXPECT_EQ(ExpandPrintMacros(QStringLiteral("$TITLE$-$TITLE$ $FOO$"), 1, 1,
                                QStringLiteral("a.txt"), clock),
              QStringLiteral("a.txt-a.txt $FOO$"));
    // Date and time follow the default locale's short formats, so the expected text is built with
    // the same QLocale calls.
    EXPECT_EQ(ExpandPrintMacros(QStringLiteral("$DATE$ $TIME$"), 1, 1, {}, clock),
              locale.toString(clock.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                  + locale.toString(clock.time(), QLocale::ShortFormat));
}

TEST(HeaderFooterLines, BecomeItemsOfTheEditsAlignmentWithEmptyLinesCounted)
{
    QFont bold;
    bold.setBold(true);
    // Each line becomes an item with its own font and the alignment given (2 here), numbered from
    // 1.
    const QList<THeaderFooterItem> items = THeaderFooter::itemsFromLines(
        {QStringLiteral("a"), QString(), QStringLiteral("c")}, {bold, QFont(), QFont()}, 2);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0], (THeaderFooterItem{QStringLiteral("a"), bold, 2, 1}));
    // The empty line stays an item, so "c" keeps line number 3.
    EXPECT_EQ(items[1].lineNumber, 2);
    EXPECT_EQ(items[1].text, QString());
    EXPECT_EQ(items[2].lineNumber, 3);
}

TEST(PrintSettings, StartWithTheEngineDefaults)
{
    const TPrintSettings settings;
    // The header and footer share a 13-pixel default font; the body uses an 11-pixel font and
    // 8-column tabs.
    EXPECT_EQ(settings.header.defaultFont.family(), QStringLiteral("Arial"));
    EXPECT_EQ(settings.header.defaultFont.pixelSize(), 13);
    EXPECT_EQ(settings.footer.defaultFont.pixelSize(), 13);
    EXPECT_EQ(settings.bodyFont.family(), QStringLiteral("MS Shell Dlg 2"));
    EXPECT_EQ(settings.bodyFont.pixelSize(), 11);
    EXPECT_EQ(settings.tabWidth, 8);
    EXPECT_FALSE(settings.margins.mirrorMargins);
}

namespace {
// Records the header and footer texts instead of only drawing them.
class RecordingEngine : public TPrintEngine {
public:
    // The texts in the order they are drawn: each page's header, then its footer.
    QStringList drawn;

protected:
    void drawHeaderFooterText(QPainter &painter, const QRect &rect, int flags,
                              const QString &text) override
    {
        // The text is recorded and then passed on to the base class, so the page is still drawn.
        drawn << text;
        TPrintEngine::drawHeaderFooterText(painter, rect, flags, text);
    }
};

QString linesOf(int count, int width)
{
    // Builds count lines of width "x" characters, each ending with "\n".
    QString text;
    for (int i = 0; i < count; ++i)
        text += QString(width, QLatin1Char('x')) + QLatin1Char('\n');
    return text;
}
} // namespace

TEST(PrintEngine, FooterKnowsThePageCountAndTitleOnEveryPage)
{
    QTemporaryDir dir;
    RecordingEngine engine;
    engine.setOutputFormat(QPrinter::PdfFormat);
    engine.setOutputFileName(dir.filePath(QStringLiteral("out.pdf")));
    engine.title = QStringLiteral("a.xml");
    engine.settings.footer.items = {
        {QStringLiteral("Page $PAGENUM$ of $PAGECOUNT$"), QFont(), 2, 1}};
    engine.settings.header.items = {{QStringLiteral("$TITLE$"), QFont(), 0, 1}};
    QsciScintilla editor;
    editor.setText(linesOf(1, 10));
    // One page holds some tens of lines; find how many make three pages.
    int lines = 60;
    // Starting at 60 lines and adding 20 each round, the first count that reaches three pages
    // gives exactly three, as long as a page holds more than 20 lines. The check below asserts it.
    for (;; lines += 20) {
        editor.setText(linesOf(lines, 10));
        // Cleared each round, so only the final print's texts remain.
        engine.drawn.clear();
        ASSERT_TRUE(engine.print(&editor));
        if (engine.pageCount() >= 3)
            break;
    }
    ASSERT_EQ(engine.pageCount(), 3);
    // "Page 1 of 3" already knows the total, so the page count is known before any footer is
    // drawn.
    EXPECT_EQ(engine.drawn,
              (QStringList{QStringLiteral("a.xml"), QStringLiteral("Page 1 of 3"),
                           QStringLiteral("a.xml"), QStringLiteral("Page 2 of 3"),
                           QStringLiteral("a.xml"), QStringLiteral("Page 3 of 3")}));
    EXPECT_GT(QFileInfo(engine.outputFileName()).size(), 0);
}

TEST(PrintEngine, WrappingLongLinesTakesMorePagesAndLeavesTheEditorAsItWas)
{
    QTemporaryDir dir;
    TPrintEngine engine;
    engine.setOutputFormat(QPrinter::PdfFormat);
    engine.setOutputFileName(dir.filePath(QStringLiteral("out.pdf")));
    QsciScintilla editor;
    QString words;
    for (int i = 0; i < 40; ++i)
        words += QStringLiteral("word ").repeated(120) + QLatin1Char('\n');
    editor.setText(words);
    editor.setMarginWidth(0, 33);
    engine.settings.lineNumbers = true;
    ASSERT_TRUE(engine.print(&editor));
    const int unwrapped = engine.pageCount();
    engine.settings.wrapLines = true;
    ASSERT_TRUE(engine.print(&editor));
    EXPECT_GT(engine.pageCount(), unwrapped);
    // The plain copy in the body font wraps too.
    engine.settings.syntaxPrint = false;
    ASSERT_TRUE(engine.print(&editor));
    EXPECT_GT(engine.pageCount(), unwrapped);
    // Printing with line numbers must give the editor back its own margin width of 33.
    EXPECT_EQ(editor.marginWidth(0), 33);
    QsciScintilla empty;
    // An empty document and a null editor both print nothing and return false.
    EXPECT_FALSE(engine.print(&empty));
    EXPECT_FALSE(engine.print(nullptr));
}

TEST(PrintEngine, ThePageCountIsThePagesPrintedWhateverTheLayout)
{
    QTemporaryDir dir;
    QsciScintilla editor;
    QString text;
    // Lines of varied length, plus a last line with no line end, so that it is still printed.
    for (int i = 0; i < 997; ++i)
        text += QStringLiteral("line %1 ").arg(i).repeated(i % 7 + 1) + QLatin1Char('\n');
    editor.setText(text + QStringLiteral("no line end"));
    for (int layout = 0; layout < 4; ++layout) {
        RecordingEngine engine;
        engine.setOutputFormat(QPrinter::PdfFormat);
        engine.setOutputFileName(dir.filePath(QStringLiteral("out.pdf")));
        engine.settings.footer.items = {{QStringLiteral("$PAGENUM$/$PAGECOUNT$"), QFont(), 2, 1}};
        engine.settings.lineNumbers = layout & 1;
        engine.settings.wrapLines = layout == 3;
        engine.settings.margins.mirrorMargins = layout >= 2;
        if (layout >= 2)
            engine.settings.header.items = {{QStringLiteral("a"), QFont(), 0, 1},
                                            {QStringLiteral("b"), QFont(), 0, 3}};
        ASSERT_TRUE(engine.print(&editor));
        const QString count = QString::number(engine.pageCount());
        // The last footer drawn must read "n/n" for the page count n, so the count matches the
        // pages printed.
        EXPECT_EQ(engine.drawn.last(), count + QLatin1Char('/') + count) << layout;
        // Only footers contain "/", so their number equals the page count; the header texts "a"
        // and "b" do not count.
        EXPECT_EQ(engine.drawn.filter(QLatin1String("/")).size(), engine.pageCount()) << layout;
    }
}

TEST(PrintLayout, APreviewPictureGetsThePrintsPagesOneAtATime)
{
    QTemporaryDir dir;
    QsciScintilla editor;
    QString text;
    for (int i = 0; i < 700; ++i)
        text += QStringLiteral("word ").repeated(i % 40 + 1) + QLatin1Char('\n');
    editor.setText(text);
    for (bool wrap : {false, true}) {
        RecordingEngine engine;
        engine.setOutputFormat(QPrinter::PdfFormat);
        engine.setOutputFileName(dir.filePath(QStringLiteral("out.pdf")));
        engine.settings.wrapLines = wrap;
        engine.settings.footer.items = {{QStringLiteral("Page $PAGENUM$ of $PAGECOUNT$"), QFont(), 2, 1}};
        ASSERT_TRUE(engine.print(&editor));
        const int printed = engine.pageCount();
        ASSERT_GT(printed, 2);

        // The picture is the full page at 150 dpi, and TPrintLayout draws the printed pages into
        // it.
        QImage picture(engine.pageLayout().fullRectPixels(150).size(), QImage::Format_RGB32);
        // Dots per metre for 150 dpi: 150 / 0.0254 is about 5906.
        picture.setDotsPerMeterX(qRound(150 / 0.0254));
        picture.setDotsPerMeterY(qRound(150 / 0.0254));
        TPrintLayout layout(engine, &editor, picture);
        int steps = 1;
        // layoutSome(2) returns true once the layout is finished; steps counts the calls it took.
        while (!layout.layoutSome(2))
            ++steps;
        // Wrapped text is laid out a few pages per step; unwrapped text at once.
        EXPECT_EQ(steps > 1, wrap);
        EXPECT_EQ(layout.pageCount(), printed) << wrap;
        engine.drawn.clear();
        picture.fill(Qt::white);
        QPainter painter(&picture);
        layout.drawPage(2, painter);
        // Page printed + 1 does not exist and draws nothing, so only page 2's footer is recorded.
        layout.drawPage(printed + 1, painter);
        EXPECT_EQ(engine.drawn, QStringList{QStringLiteral("Page 2 of %1").arg(printed)});
    }
}
