// The messages the document windows send to the main window.
#include "mainwindow_fixture.h"

#include "common/debugrecords.h"
#include "common/xmlparseexception.h"

#include <Qsci/qsciscintilla.h>
#include <QCoreApplication>
#include <stdexcept>
#include <vector>

namespace {
// The template generator's test-scenario runs, scripted.
class ScriptedRunner : public IScenarioRunner {
public:
    QString RunTestScenario(const QString &scenarioXML) override
    {
        scenarios << scenarioXML;
        raise();
        return QStringLiteral("output of ") + scenarioXML;
    }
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
} // namespace

TEST_F(MainWindowTest, StatusBarTextGoesToPanelZeroOrOne)
{
    Tfrmppal &w = create();
    for (int panel : {0, 7, -1, 1}) {
        const QString text = QStringLiteral("text %1").arg(panel);
        w.msgStatusBarText(TMesgStatusBar{panel, text});
        EXPECT_EQ(w.statusText(panel == 0 ? 0 : 1), text);
    }
    EXPECT_EQ(w.statusText(0), QStringLiteral("text 0"));
}

TEST_F(MainWindowTest, OnlyInformationOfKindFourIsShown)
{
    Tfrmppal &w = create();
    for (int kind : {0, 5, 4})
        w.msgShowInfo(TMesgInfo{QStringLiteral("kind %1").arg(kind), kind});
    EXPECT_EQ(modal.count(QStringLiteral("TformInformation")), 1);
    EXPECT_EQ(modal.records.back().text, QStringLiteral("kind 4"));
}

TEST_F(MainWindowTest, RunScenarioFillsTheOutputEditor)
{
    Tfrmppal &w = create();
    ScriptedRunner runner;
    w.setScenarioRunner(&runner);
    QsciScintilla output;
    output.setText(QStringLiteral("old"));
    w.msgRunScenario(TMesgTransformXSL{&output, QStringLiteral("<scenario/>"),
                                       QStringLiteral("/t/a.xsl"), nullptr});
    EXPECT_EQ(output.text(), QStringLiteral("output of <scenario/>"));
    w.msgBuildScenarioXML(TMesgTransformXSL{&output, QStringLiteral("<b/>"), QString(), nullptr});
    EXPECT_EQ(runner.scenarios, (QStringList{"<scenario/>", "<b/>"}));
}

TEST_F(MainWindowTest, ScenarioParseErrorsReachTheAskingWorkspaceAsLogRecords)
{
    Tfrmppal &w = create();
    // Another window is active: the record still goes to the one that asked.
    w.action(QStringLiteral("ActEmpty"))->trigger();
    ScriptedRunner runner;
    runner.parseError = true;
    w.setScenarioRunner(&runner);
    LogSink workspace;
    QsciScintilla output;
    output.setText(QStringLiteral("kept"));
    w.msgRunScenario(TMesgTransformXSL{&output, QStringLiteral("<s/>"), QStringLiteral("/t/a.xsl"),
                                       &workspace});
    w.msgBuildScenarioXML(TMesgTransformXSL{&output, QStringLiteral("<s/>"),
                                            QStringLiteral("/t/b.xsl"), &workspace});
    EXPECT_TRUE(workspace.records.empty()); // posted, not sent
    QCoreApplication::sendPostedEvents(&workspace);
    ASSERT_EQ(workspace.records.size(), 2u);
    const TLogRecordHolder &run = *workspace.records[0];
    EXPECT_EQ(run.kind, TLogRecordHolder::TextEntry);
    EXPECT_EQ(run.number, 3);
    EXPECT_EQ(run.fileName, QStringLiteral("/t/a.xsl"));
    EXPECT_EQ(run.text, QStringLiteral("reason Column 7 Line 3"));
    EXPECT_EQ(workspace.records[1]->text, QStringLiteral("reason"));
    EXPECT_EQ(workspace.records[1]->fileName, QStringLiteral("/t/b.xsl"));
    EXPECT_EQ(output.text(), QStringLiteral("kept"));
    EXPECT_EQ(modal.count(QStringLiteral("TformError")), 0);

    // Nobody to receive it: the record is dropped, not leaked.
    w.mdiArea()->closeAllSubWindows();
    w.msgBuildScenarioXML(TMesgTransformXSL{nullptr, QString(), QString(), nullptr});
    QCoreApplication::sendPostedEvents();
}

TEST_F(MainWindowTest, OtherScenarioErrorsGoToTheErrorBox)
{
    Tfrmppal &w = create();
    ScriptedRunner runner;
    runner.otherError = true;
    w.setScenarioRunner(&runner);
    LogSink workspace;
    w.msgRunScenario(TMesgTransformXSL{nullptr, QString(), QString(), &workspace});
    QCoreApplication::sendPostedEvents(&workspace);
    EXPECT_TRUE(workspace.records.empty());
    EXPECT_EQ(modal.count(QStringLiteral("TformError")), 1);
    EXPECT_EQ(modal.records.back().text, QStringLiteral("database gone"));

    // Until the generator is plugged in, a run says the generator is missing.
    w.setScenarioRunner(nullptr);
    w.msgBuildScenarioXML(TMesgTransformXSL{nullptr, QString(), QString(), &workspace});
    EXPECT_TRUE(modal.records.back().text.contains(QStringLiteral("not built")));
}
