// The messages the document windows send to the main window.
#include "mainwindow_fixture.h"

#include "common/debugrecords.h"
#include "common/xmlparseexception.h"

#include <QLabel>
#include <Qsci/qsciscintilla.h>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <stdexcept>
#include <vector>

namespace {
// The template generator's test-scenario runs, scripted.
class ScriptedRunner : public IScenarioRunner {
public:
    // Records the scenario, then lets raise() throw before any output exists; otherwise it echoes
    // the input, e.g. "<scenario/>" gives "output of <scenario/>".
    QString RunTestScenario(const QString &scenarioXML) override
    {
        scenarios << scenarioXML;
        raise();
        return QStringLiteral("output of ") + scenarioXML;
    }
    // Records the scenario in call order, like RunTestScenario, and can throw the same way.
    void BuildScenarioXML(const QString &scenarioXML) override
    {
        scenarios << scenarioXML;
        raise();
    }
    void raise()
    {
        if (parseError)
            throw TXMLParseException(QStringLiteral("reason"), 1, 40, 3, 7, QStringLiteral("<a"),
                                     QString());
        if (otherError)
            throw std::runtime_error("database gone");
    }
    QStringList scenarios;
    bool parseError = false;
    bool otherError = false;
};

// A workspace that asks: keeps the log records posted to it.
class LogSink : public QObject {
public:
    // Takes ownership of each posted log record and consumes the event by returning true; every
    // other event goes to the base class.
    bool event(QEvent *e) override
    {
        if (e->type() == postedMessageType(WM_LOGADD)) {
            records.push_back(static_cast<TLogAddEvent *>(e)->takeRecord());
            return true;
        }
        return QObject::event(e);
    }
    std::vector<std::unique_ptr<TLogRecordHolder>> records;
};

// Counts the log records delivered to any object while it lives.
class LogWatch : public QObject {
public:
    // Installed on the application, so it sees events sent to every object. It returns false so
    // that it only counts and never blocks delivery.
    LogWatch() { QCoreApplication::instance()->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        delivered += e->type() == postedMessageType(WM_LOGADD);
        return false;
    }
    int delivered = 0;
};
} // namespace

// Panel 0 gets only panel 0's text; 7, -1 and 1 all land in panel 1. The loop ends with 1, so
// panel 0 still shows "text 0".
TEST_F(MainWindowTest, StatusBarTextGoesToPanelZeroOrOne)
{
    Tfrmppal &w = create();
    for (int panel : {0, 7, -1, 1}) {
        const QString text = QStringLiteral("text %1").arg(panel);
        w.msgStatusBarText(TMesgStatusBar{panel, text});
        EXPECT_EQ(w.statusText(panel == 0 ? 0 : 1), text);
    }
    EXPECT_EQ(w.statusText(0), QStringLiteral("text 0"));

    // The right panel shows its whole text however long it grows.
    w.show();
    auto *right = w.findChild<QLabel *>(QStringLiteral("statusPanel1"));
    ASSERT_NE(right, nullptr);
    for (const char *text : {"  Ln 1 Col 52", "Not modified", "  Ln 1051746 Col 1052"}) {
        w.msgStatusBarText(TMesgStatusBar{1, QString::fromLatin1(text)});
        QCoreApplication::processEvents();
        // The label must be at least as wide as the text it holds, even for the longest position
        // string.
        EXPECT_GE(right->contentsRect().width(),
                  right->fontMetrics().horizontalAdvance(QString::fromLatin1(text)))
            << text;
    }
}

// The panels show the active window's texts: another window's goes when it comes, and a
// window's own come back with it.
TEST_F(MainWindowTest, TheStatusPanelsShowTheActiveWindowsTexts)
{
    Tfrmppal &w = create(true);
    w.OpenFile(file("a.txt"));
    w.OpenFile(file("b.txt"));
    const QList<QMdiSubWindow *> subs = windows();
    ASSERT_EQ(subs.size(), 2);
    // Activates the subwindow, gives its widget focus and processes events so that the main window
    // handles the focus change before the panels are read.
    const auto focusIn = [&](QMdiSubWindow *sub) {
        w.mdiArea()->setActiveSubWindow(sub);
        sub->widget()->setFocus();
        QCoreApplication::processEvents();
    };
    focusIn(subs[0]);
    w.msgStatusBarText(TMesgStatusBar{0, QStringLiteral("Load Error.")});
    w.msgStatusBarText(TMesgStatusBar{1, QStringLiteral("Modified")});
    // The second window has posted nothing yet, so both panels go empty.
    focusIn(subs[1]);
    EXPECT_EQ(w.statusText(0), QString());
    EXPECT_EQ(w.statusText(1), QString());
    // Text posted while the second window is active belongs to that window.
    w.msgStatusBarText(TMesgStatusBar{1, QStringLiteral("  Ln 3 Col 4")});
    focusIn(subs[0]);
    EXPECT_EQ(w.statusText(0), QStringLiteral("Load Error."));
    EXPECT_EQ(w.statusText(1), QStringLiteral("Modified"));
    focusIn(subs[1]);
    EXPECT_EQ(w.statusText(0), QString());
    EXPECT_EQ(w.statusText(1), QStringLiteral("  Ln 3 Col 4"));
}

TEST_F(MainWindowTest, OnlyInformationOfKindFourIsShown)
{
    Tfrmppal &w = create();
    // Of kinds 0, 5 and 4, only 4 opens a TformInformation box, so there is one box and it shows
    // "kind 4".
    for (int kind : {0, 5, 4})
        w.msgShowInfo(TMesgInfo{QStringLiteral("kind %1").arg(kind), kind});
    EXPECT_EQ(modal.count(QStringLiteral("TformInformation")), 1);
    EXPECT_EQ(modal.records.back().text, QStringLiteral("kind 4"));
}

TEST_F(MainWindowTest, RunScenarioReturnsTheOutput)
{
    create();
    ScriptedRunner runner;
    services->scenarioRuns.setRunner(&runner);
    EXPECT_EQ(services->scenarioRuns.RunScenario(TMesgTransformXSL{QStringLiteral("<scenario/>"),
                                                 QStringLiteral("/t/a.xsl"), nullptr}),
              QStringLiteral("output of <scenario/>"));
    // With a null workspace the build call still reaches the runner, after the run, so the runner
    // records both scenarios in that order.
    services->scenarioRuns.BuildScenarioXML(TMesgTransformXSL{QStringLiteral("<b/>"), QString(), nullptr});
    EXPECT_EQ(runner.scenarios, (QStringList{"<scenario/>", "<b/>"}));
}

TEST_F(MainWindowTest, ScenarioParseErrorsReachTheAskingWorkspaceAsLogRecords)
{
    Tfrmppal &w = create();
    // Another window is active: the record still goes to the one that asked.
    w.action(QStringLiteral("ActEmpty"))->trigger();
    ScriptedRunner runner;
    runner.parseError = true;
    services->scenarioRuns.setRunner(&runner);
    LogSink workspace;
    // A parse failure gives no output, so RunScenario returns nullopt.
    EXPECT_EQ(services->scenarioRuns.RunScenario(
                  TMesgTransformXSL{QStringLiteral("<s/>"), QStringLiteral("/t/a.xsl"), &workspace}),
              std::nullopt);
    services->scenarioRuns.BuildScenarioXML(
        TMesgTransformXSL{QStringLiteral("<s/>"), QStringLiteral("/t/b.xsl"), &workspace});
    // Records are posted, not sent, so they arrive only once the workspace's posted events are
    // delivered.
    EXPECT_TRUE(workspace.records.empty()); // posted, not sent
    QCoreApplication::sendPostedEvents(&workspace);
    ASSERT_EQ(workspace.records.size(), 2u);
    const TLogRecordHolder &run = *workspace.records[0];
    EXPECT_EQ(run.kind, TLogRecordHolder::TextEntry);
    // The run's record takes its number and position from the exception and its file name from the
    // message's style sheet path; the build's record below carries only the bare reason.
    EXPECT_EQ(run.number, 3);
    EXPECT_EQ(run.fileName, QStringLiteral("/t/a.xsl"));
    EXPECT_EQ(run.text, QStringLiteral("reason Column 7 Line 3"));
    EXPECT_EQ(workspace.records[1]->text, QStringLiteral("reason"));
    EXPECT_EQ(workspace.records[1]->fileName, QStringLiteral("/t/b.xsl"));
    // Parse errors go only to the log, so no error box opens.
    EXPECT_EQ(modal.count(QStringLiteral("TformError")), 0);

    // Nobody asked: the record reaches no object, the active window neither, and is freed
    // at once.
    ASSERT_NE(w.mdiArea()->activeSubWindow(), nullptr);
    // Created before the null-workspace call so that any delivery at all would be counted.
    LogWatch watch;
    services->scenarioRuns.BuildScenarioXML(TMesgTransformXSL{QString(), QString(), nullptr});
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(watch.delivered, 0);
    EXPECT_EQ(modal.count(QStringLiteral("TformError")), 0);
    // probe shares its data with the list copied into the record. Posting to a null target
    // destroys the record at once, so probe is the sole owner again and reports itself detached.
    const QList<TXmlNodeSnapshot> probe{TXmlNodeSnapshot{}}; // shared with the record below
    postLogRecord(nullptr, std::make_unique<TLogRecordHolder>(
                               1, QString(), TLogRecordHolder::MessageEntry,
                               std::make_unique<TVariableHolder>(QString(), TXmlNodeList{probe, {}})));
    EXPECT_TRUE(probe.isDetached());
}

TEST_F(MainWindowTest, OtherScenarioErrorsGoToTheErrorBox)
{
    create();
    ScriptedRunner runner;
    runner.otherError = true;
    services->scenarioRuns.setRunner(&runner);
    LogSink workspace;
    // A non-parse failure posts nothing and opens one TformError box showing the exception's
    // message.
    services->scenarioRuns.RunScenario(TMesgTransformXSL{QString(), QString(), &workspace});
    QCoreApplication::sendPostedEvents(&workspace);
    EXPECT_TRUE(workspace.records.empty());
    EXPECT_EQ(modal.count(QStringLiteral("TformError")), 1);
    EXPECT_EQ(modal.records.back().text, QStringLiteral("database gone"));

    // Without a runner of its own the template generator serves again: it refuses a
    // scenario it cannot read.
    services->scenarioRuns.setRunner(nullptr);
    services->scenarioRuns.BuildScenarioXML(TMesgTransformXSL{QString(), QString(), &workspace});
    EXPECT_TRUE(modal.records.back().text.startsWith(QStringLiteral("The test scenario is not readable")));
}

// The template generator behind 5122 and 5123, on scenarios whose source is an XML file
// (no database needed). The application folder holds the style sheet and the sources.
class ScenarioRunTest : public MainWindowTest {
protected:
    // The fixture's temporary folder acts as the application folder. The sources are copied under
    // examples/, and log/ is created so that the generator can write its temporary input there.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        QDir app(dir.path());
        app.mkpath(QStringLiteral("examples"));
        app.mkpath(QStringLiteral("log"));
        for (const char *name : {"list.xsl", "items.xml", "broken.xml"})
            QFile::copy(QStringLiteral(ORLENTA_FIXTURES "/app/scenario/") + QLatin1String(name),
                        app.filePath(QStringLiteral("examples/") + QLatin1String(name)));
        xsl = app.filePath(QStringLiteral("examples/list.xsl"));
        tempInput = app.filePath(QStringLiteral("log/scenario.xml"));
    }

    // The workspace's scenario document: the template's control-file text with the
    // temporary style sheet and input.
    static QString scenario(int number, const QString &source)
    {
        // [QS:APP_PATH] is left for the generator to resolve. For example, scenario(3, "x") yields
        // <SCENARIO>3</SCENARIO><XML_FILE.3>x</XML_FILE.3>.
        return QStringLiteral("<?xml version='1.0' encoding='iso-8859-1'?>"
                              "<DATAPACKET><TEMPLATE><METADATA><TEST_OPTIONS>"
                              "<SCENARIO>%1</SCENARIO><XML_FILE.%1>%2</XML_FILE.%1>"
                              "</TEST_OPTIONS>"
                              "<FILE_TMP_XSL>[QS:APP_PATH]/examples/list.xsl</FILE_TMP_XSL>"
                              "<FILE_TMP_XML>[QS:APP_PATH]/log/scenario.xml</FILE_TMP_XML>"
                              "</METADATA></TEMPLATE></DATAPACKET>")
            .arg(number)
            .arg(source);
    }

    // xsl is the copied style sheet; tempInput is where the generator writes the scenario's input.
    QString xsl, tempInput;
    LogSink workspace;
};

TEST_F(ScenarioRunTest, RunShowsTheOutputAndStartDebuggingOnlyWritesTheInput)
{
    create();
    // The source path uses backslashes, yet it still resolves: the copied input in tempInput
    // equals items.xml.
    const QString text = scenario(3, QStringLiteral("[QS:APP_PATH]\\examples\\items.xml"));
    EXPECT_EQ(services->scenarioRuns.RunScenario(TMesgTransformXSL{text, xsl, &workspace}),
              QStringLiteral("item one;item two;"));
    EXPECT_EQ(read(tempInput), read(dir.filePath(QStringLiteral("examples/items.xml"))));

    // Removing the file first proves that the build call writes it anew.
    QFile::remove(tempInput);
    services->scenarioRuns.BuildScenarioXML(TMesgTransformXSL{text, xsl, &workspace});
    EXPECT_EQ(read(tempInput), read(dir.filePath(QStringLiteral("examples/items.xml"))));

    QCoreApplication::sendPostedEvents(&workspace);
    // A successful run or build posts no log record.
    EXPECT_TRUE(workspace.records.empty());
    EXPECT_EQ(modal.count(QStringLiteral("TformError")), 0);
}

TEST_F(ScenarioRunTest, ASourceThatDoesNotParseBecomesOneEntryOfTheWorkspacesErrorList)
{
    create();
    EXPECT_EQ(services->scenarioRuns.RunScenario(TMesgTransformXSL{
                  scenario(3, QStringLiteral("[QS:APP_PATH]/examples/broken.xml")), xsl,
                  &workspace}),
              std::nullopt);
    QCoreApplication::sendPostedEvents(&workspace);
    ASSERT_EQ(workspace.records.size(), 1u);
    const TLogRecordHolder &record = *workspace.records[0];
    EXPECT_EQ(record.kind, TLogRecordHolder::TextEntry);
    EXPECT_EQ(record.number, 4); // the line of the mismatched end tag
    EXPECT_EQ(record.fileName, xsl);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\S.* Column [1-9][0-9]* Line 4$"))
                    .match(record.text)
                    .hasMatch())
        << qPrintable(record.text);
    EXPECT_EQ(modal.count(QStringLiteral("TformError")), 0);
}

TEST_F(ScenarioRunTest, OtherFailuresGoToTheErrorBoxAndPostNothing)
{
    create();
    const QString missing = scenario(3, QStringLiteral("[QS:APP_PATH]/examples/missing.xml"));
    // run selects RunScenario or BuildScenarioXML; message is the expected opening of the box
    // text. scenario(1, QString()) leaves XML_FILE.1 empty, which triggers the required-tag
    // message.
    const struct {
        bool run;
        QString scenario;
        const char *message;
    } cases[] = {
        {true, missing, "Cannot open file"},
        {false, missing, "Cannot open file"},
        {true, QString(), "The test scenario is not readable"},
        {false, scenario(1, QString()), "The tag /DATAPACKET/TEMPLATE/METADATA/TEST_OPTIONS/"
                                        "XML_FILE.1 is required. "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        const TMesgTransformXSL msg{c.scenario, xsl, &workspace};
        // The box count is taken before each case so that exactly one new box can be checked.
        const size_t boxes = modal.records.size();
        if (c.run)
            EXPECT_EQ(services->scenarioRuns.RunScenario(msg), std::nullopt);
        else
            services->scenarioRuns.BuildScenarioXML(msg);
        ASSERT_EQ(modal.records.size(), boxes + 1);
        EXPECT_EQ(modal.records.back().className, QStringLiteral("TformError"));
        EXPECT_TRUE(modal.records.back().text.startsWith(QString::fromLatin1(c.message)))
            << qPrintable(modal.records.back().text);
    }
    // None of these failures posted a record to the workspace.
    QCoreApplication::sendPostedEvents(&workspace);
    EXPECT_TRUE(workspace.records.empty());
}
