// The debugger workspace as the user meets it: opened for a style sheet through the
// document manager, run and debugged to the end on an XML-file scenario, and closed.
#include "workspacefixture.h"

#include "debugger/scenariodocument.h"
#include "debugger/ui/errorlist.h"
#include "generator/ui/scenariodialog.h"

#include <QComboBox>
#include <QDir>
#include <QMap>
#include <QToolBar>

namespace {

const QByteArray kSheet =
    "<?xml version=\"1.0\"?>\r\n"
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\r\n"
    "<xsl:output method=\"text\"/>\r\n"
    "<xsl:template match=\"/\">\r\n"
    "<xsl:for-each select=\"a/b\"><xsl:value-of select=\".\"/>;</xsl:for-each>\r\n"
    "<xsl:text>&lt;end&amp;</xsl:text>\r\n"
    "</xsl:template>\r\n"
    "</xsl:stylesheet>\r\n";
const QByteArray kInput = "<a><b>1</b><b>2</b></a>";

// Opening a sheet that holds [QS:APP_PATH] rewrites the file on disk with the placeholder
// expanded, while the editor shows the expanded text. Closing it unchanged puts the original bytes
// back without asking anything and drops the path from the manager's open files.
TEST_F(WorkspaceTest, OpensAStyleSheetAndFoldsTheAppFolderBackOnClose)
{
    // The sheet declares iso-8859-1 and has a non-ASCII byte in a comment, so the byte comparisons
    // below show the file is read and rewritten in its declared encoding.
    const QByteArray sheet =
        "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
        "<!-- caf\xe9 [QS:APP_PATH]/x.xml -->\n"
        "<xsl:template match=\"/\"><r/></xsl:template>\n"
        "</xsl:stylesheet>\n";
    const QString path = file("s.xsl", sheet);
    TWorkSpace *ws = open(path);
    ASSERT_NE(ws, nullptr);
    // The bytes expected on disk while the workspace is open: only the placeholder differs from
    // the original.
    QByteArray expanded = sheet;
    expanded.replace("[QS:APP_PATH]", app.path().toUtf8());
    EXPECT_EQ(bytesOf(path), expanded);
    EXPECT_EQ(ws->windowTitle(), "s.xsl");
    EXPECT_EQ(ws->PathFileName(), path);
    ASSERT_EQ(ws->TabSet->count(), 1);
    EXPECT_EQ(ws->TabSet->tabText(0), "s.xsl");
    // The editor text is the file decoded as Latin-1, which matches the sheet's declaration.
    EXPECT_EQ(ws->EditorText(), QString::fromLatin1(expanded));
    QStringList pages;
    for (int i = 0; i < ws->TabWatches->count(); ++i)
        pages << ws->TabWatches->tabText(i);
    EXPECT_EQ(pages, (QStringList{"Watch ", "XPath ", "All variables ", "Context ", "Messages ",
                                  "Breakpoints list ", "Error list "}));
    // Index 3 is "Context " in the list above, so the Context page is the one shown after opening.
    EXPECT_EQ(ws->TabWatches->currentIndex(), 3);
    EXPECT_EQ(ws->coboXpath->currentText(), "<Type a new xpath query>");

    area.subWindowList().constFirst()->close();
    // The closed window leaves the area's list only once deferred deletions are delivered, so they
    // are sent before the list is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(area.subWindowList().isEmpty());
    EXPECT_EQ(modals.records.size(), 0u) << "an unchanged sheet closes without a question";
    // The file holds the original bytes again, placeholder included, although it was rewritten on
    // opening.
    EXPECT_EQ(bytesOf(path), sheet);
    EXPECT_FALSE(manager.openFiles().contains(path));
}

// Every tool-bar button can be told from the others by its picture (Scenario Properties
// and Run once drew the same one).
TEST_F(WorkspaceTest, EveryToolBarButtonHasAPictureOfItsOwn)
{
    TWorkSpace *ws = open(file("s.xsl", "<xsl:stylesheet version=\"1.0\" "
                                         "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"/>"));
    ASSERT_NE(ws, nullptr);
    // Maps the base64 of each picture's pixel bytes to the text of the first action that drew it,
    // so a repeated key names both actions in the failure.
    QMap<QString, QString> byPicture;
    for (QAction *a : ws->ToolBar->actions()) {
        if (a->isSeparator())
            continue;
        // Pictures are compared at 24x24 only, so icons that match at that size count as the same.
        const QImage picture = a->icon().pixmap(24, 24).toImage();
        EXPECT_FALSE(picture.isNull()) << a->text().toStdString();
        QByteArray bytes(reinterpret_cast<const char *>(picture.constBits()),
                         picture.sizeInBytes());
        const QString key = QString::fromLatin1(bytes.toBase64());
        EXPECT_FALSE(byPicture.contains(key))
            << a->text().toStdString() << " draws the picture of "
            << byPicture.value(key).toStdString();
        byPicture.insert(key, a->text());
    }
    // Also fails a tool bar with fewer than eight distinct pictures.
    EXPECT_GE(byPicture.size(), 8);
}

TEST_F(WorkspaceTest, AFileWithoutThePlaceholderIsNotRewritten)
{
    const QString path = file("s.xsl", kSheet);
    // Read-only for the owner, so any attempt to rewrite the file would fail and show up in
    // host.errors.
    QFile::setPermissions(path, QFile::ReadOwner);
    TWorkSpace *ws = open(path);
    ASSERT_NE(ws, nullptr);
    area.subWindowList().constFirst()->close();
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('|').toStdString();
    EXPECT_EQ(bytesOf(path), kSheet);
}

TEST_F(WorkspaceTest, DebugsAnXmlFileScenarioToTheEndAndRunsIt)
{
    const QString sheet = file("s.xsl", kSheet);
    const QString input = file("in.xml", kInput);
    TWorkSpace *ws = open(sheet);
    ASSERT_NE(ws, nullptr);
    // The scenario is given as text, so no control file is needed for this workspace.
    ws->setScenarioText(xmlFileScenario(input));
    EXPECT_TRUE(ws->aRun->isEnabled()) << "a scenario is at hand";

    // Run: the main window's output is shown and the XML file becomes the input.
    host.runOutput = QStringLiteral("1;2;<end&");
    ws->aTest->trigger();
    ASSERT_EQ(host.runs.size(), 1);
    EXPECT_EQ(output.edit.text(), "1;2;<end&");
    // Running adds the scenario's XML file as a second tab and makes it the controller's source.
    ASSERT_EQ(ws->TabSet->count(), 2);
    EXPECT_EQ(ws->TabSet->tabText(1), "in.xml");
    EXPECT_EQ(ws->Controller()->XMLSourcePath, input);
    EXPECT_TRUE(ws->aRun->isEnabled());

    // Start Debugging needs no connection: the run goes to its end.
    ws->aRun->trigger();
    // Start Debugging asks the host to build the scenario's XML once, then transforms it in the
    // debugger itself.
    EXPECT_EQ(host.builds.size(), 1);
    // The wait ends when the output shows the result and Start Debugging is enabled again, that
    // is, when the session is over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return output.edit.text() == "1;2;<end&"
                                              && ws->aRun->isEnabled(); }, 10000))
        << output.edit.text().toStdString();
    EXPECT_FALSE(ws->aStop->isEnabled());
    EXPECT_FALSE(ws->aStepIn->isEnabled());
    // Text output reaches the browser as text.
    const QString base = QUrl::fromLocalFile(dir.path() + "/").toString();
    // "<" and "&" are escaped for HTML, the text is wrapped in PRE and ends with CR LF.
    EXPECT_EQ(output.view.html,
              "<HTML><head><base href=\"" + base + "\"></head><PRE>1;2;&lt;end&amp;\r\n");
    EXPECT_EQ(output.view.baseUrl, QUrl::fromLocalFile(dir.path() + "/"));

    // A second session shows its own output, without the first one's "<PRE>".
    ws->aRun->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ws->aRun->isEnabled() && host.builds.size() == 2; },
                                10000));
    // The editor must hold exactly the result, so anything left over from the first session keeps
    // the wait from ending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return output.edit.text() == "1;2;<end&"; }, 10000))
        << output.edit.text().toStdString();
}

TEST_F(WorkspaceTest, RunAndStartDebuggingWaitForTheAnalysisOfANewlyOpenedSheet)
{
    // A sheet large enough to be still analysing while the keys are pressed.
    QByteArray big = kSheet;
    QByteArray templates;
    // 15000 named templates are inserted before the closing tag, so the analysis is still running
    // while the loop below presses the keys.
    for (int i = 0; i < 15000; ++i)
        templates += "<xsl:template name=\"t" + QByteArray::number(i)
                     + "\"><xsl:value-of select=\"'" + QByteArray::number(i) + "'\"/></xsl:template>\r\n";
    big.replace("</xsl:stylesheet>", templates + "</xsl:stylesheet>");
    const QString sheet = file("s.xsl", big);
    const QString input = file("in.xml", kInput);
    // The control file beside the sheet supplies the scenario, so only the pending analysis can
    // keep the actions from working.
    file("s.xctl", xmlFileScenario(input).toLatin1());
    // OpenFile directly rather than open(), which would wait for the analysis.
    manager.OpenFile(sheet);
    auto *ws = qobject_cast<TWorkSpace *>(area.subWindowList().constLast()->widget());
    ASSERT_NE(ws, nullptr);
    EXPECT_FALSE(ws->aTest->isEnabled());
    EXPECT_FALSE(ws->aRun->isEnabled());
    // Triggers the disabled actions until the controller reports its analysis; processEvents lets
    // that analysis proceed.
    while (!ws->Controller()->AnalysisReported()) {
        ws->aTest->trigger();
        ws->aRun->trigger();
        QCoreApplication::processEvents();
    }
    // Nothing was run or built: presses made during the analysis are dropped, not queued.
    EXPECT_TRUE(host.runs.isEmpty());
    EXPECT_TRUE(host.builds.isEmpty());
    // The fixture waits for aToggle to become enabled before the actions are checked again.
    ASSERT_TRUE(waitAnalysed(ws));
    EXPECT_TRUE(ws->aTest->isEnabled());

    // Once reported, Run keeps the sheet in the first tab and passes it as the style sheet.
    ws->aTest->trigger();
    ASSERT_EQ(host.runs.size(), 1);
    EXPECT_EQ(host.runs[0].XSLFileName, sheet);
    ASSERT_EQ(ws->TabSet->count(), 2);
    EXPECT_EQ(ws->TabSet->tabText(0), "s.xsl");
    EXPECT_EQ(ws->TabSet->tabText(1), "in.xml");
    EXPECT_EQ(ws->Controller()->StyleSheetPath, sheet);
    EXPECT_EQ(ws->Controller()->XMLSourcePath, input);
    // Saving keeps every document under its own name.
    ws->msgSaveAll();
    EXPECT_EQ(ws->windowTitle(), "s.xsl");
    EXPECT_EQ(ws->PathFileName(), sheet);
    // The XML file still holds its own bytes after saving.
    EXPECT_EQ(bytesOf(input), kInput);
}

TEST_F(WorkspaceTest, StartDebuggingWorksWithoutARunAndAsksForAMissingScenario)
{
    // The control file holds the scenario: debugging needs no Run first.
    const QString sheet = file("s.xsl", kSheet);
    const QString input = file("in.xml", kInput);
    file("s.xctl", xmlFileScenario(input).toLatin1());
    TWorkSpace *ws = open(sheet);
    ASSERT_NE(ws, nullptr);
    ASSERT_TRUE(ws->aRun->isEnabled());
    ws->aRun->trigger();
    // No Run was made, yet Start Debugging built the scenario and opened its input as the second
    // tab.
    EXPECT_TRUE(host.runs.isEmpty());
    ASSERT_EQ(host.builds.size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return output.edit.text() == "1;2;<end&"
                                              && ws->aRun->isEnabled(); }, 10000))
        << output.edit.text().toStdString();
    EXPECT_EQ(ws->TabSet->tabText(0), "s.xsl");
    EXPECT_EQ(ws->TabSet->tabText(1), "in.xml");

    // Without a control file it asks for the scenario, as Run does, and debugs with it.
    const QString other = file("t.xsl", kSheet);
    TWorkSpace *ws2 = open(other);
    ASSERT_NE(ws2, nullptr);
    ASSERT_TRUE(ws2->aRun->isEnabled());
    // The next modal dialog, if it is the scenario dialog, gets a kind-3 scenario and is then
    // rejected; the expectations below show the debugger goes ahead with that scenario anyway.
    modals.push([&](QDialog &d) {
        auto *dialog = qobject_cast<TformXSLSetting *>(&d);
        if (dialog)
            dialog->FScenarioXML = xmlFileScenario(input);
        d.reject();
        return int(QDialog::Rejected);
    });
    ws2->aRun->trigger();
    EXPECT_EQ(modals.count("TformXSLSetting"), 1);
    ASSERT_EQ(host.builds.size(), 2);
    // Waits until the session is over with the dialog's XML file as the source.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ws2->Controller()->IsActive()
                                              && ws2->Controller()->XMLSourcePath == input
                                              && ws2->aRun->isEnabled(); }, 10000));
}

TEST_F(WorkspaceTest, ADatabaseScenarioOfflineWarnsAndStartsNothing)
{
    const QString sheet = file("s.xsl", kSheet);
    TWorkSpace *ws = open(sheet);
    ASSERT_NE(ws, nullptr);
    // The connection is left as the fixture made it, so the database scenario finds no connection.
    ws->setScenarioText(scenarioOfKind(2));
    host.runOutput = QStringLiteral("out");
    // Run still shows the host's output but reports the missing connection and leaves the input
    // tab alone.
    ws->aTest->trigger();
    EXPECT_EQ(output.edit.text(), "out");
    EXPECT_EQ(host.errors, QStringList{"You aren't connected to any database and you can't use "
                                       "a database resource"});
    EXPECT_EQ(ws->TabSet->count(), 1) << "the input is unchanged";

    // Start Debugging reports the same error a second time and starts no session.
    ws->aRun->trigger();
    EXPECT_EQ(host.errors.size(), 2) << "Start Debugging warns the same";
    EXPECT_FALSE(ws->Controller()->IsActive());
    EXPECT_TRUE(ws->Controller()->XMLSourcePath.isEmpty());
}

// The generator's XML for a database scenario is ISO-8859-1 on one line, with characters
// outside it as references; the workspace re-indents it as the debugger's input.
TEST_F(WorkspaceTest, DebugsTheGeneratedInputOfADatabaseScenarioInItsEncoding)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>";
    // generated is what the generator writes to the temporary input, input is what the workspace
    // is expected to leave there after re-indenting, and output is the transformation's result.
    struct Case {
        QByteArray generated, input;
        QString output;
    } cases[] = {
        {head + "<a><b><![CDATA[caf\xe9]]></b><b>x</b></a>",
         head + "\r<a>\r\n\t<b><![CDATA[caf\xe9]]></b>\r\n\t<b>x</b>\r\n</a>",
         QStringLiteral("caf\u00e9;x;<end&")},
        // The euro sign as a character: the input is declared UTF-8 instead.
        {head + "<a><b><![CDATA[caf\xe9 ]]>&#8364;</b></a>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r<a>\r\n\t<b><![CDATA[caf\xc3\xa9 ]]>"
         "\xe2\x82\xac</b>\r\n</a>",
         QStringLiteral("caf\u00e9 \u20ac;<end&")},
    };
    const QString sheet = file("s.xsl", kSheet);
    TWorkSpace *ws = open(sheet);
    ASSERT_NE(ws, nullptr);
    // Connected, so the database scenario passes the check that stopped the previous test.
    connection.isConnect = true;
    ws->setScenarioText(scenarioOfKind(1));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        // Both host calls write the generated bytes to the workspace's temporary input, doing the
        // generator's part. The ASSERT inside the lambda returns only from the lambda.
        host.onRun = host.onBuild = [&](const TMesgTransformXSL &) {
            QFile f(ws->temporaryInputPath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.generated);
        };
        // Run gives the debugger its input, then Start Debugging transforms it.
        host.runOutput = c.output;
        ws->aTest->trigger();
        EXPECT_EQ(bytesOf(ws->temporaryInputPath()), c.input);
        // Cleared so the wait below passes only on the debugger's own result.
        output.edit.clear();
        ws->aRun->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return output.edit.text() == c.output
                                                  && !ws->Controller()->IsActive(); }, 10000))
            << output.edit.text().toStdString();
        // Debugging's build rewrote the file with the generated bytes, and the workspace
        // re-indented it again.
        EXPECT_EQ(bytesOf(ws->temporaryInputPath()), c.input);
        EXPECT_EQ(ws->TabSet->tabText(ws->TabSet->count() - 1), "XML generated");
        // Queued messages are delivered before the error list is counted.
        settle();
        EXPECT_EQ(ws->lErrors->count(), 0);
    }
    // Even a window destroyed without closing leaves no generated input behind.
    const QString input = ws->temporaryInputPath();
    delete area.subWindowList().constFirst();
    EXPECT_FALSE(QFile::exists(input));
}

} // namespace


namespace {

TEST_F(WorkspaceTest, ReadsAControlFileSavedOnWindowsInItsOwnEncoding)
{
    // The scenario's XML file below the application folder, a name outside ASCII, CR LF.
    const QString body = QString::fromUtf8(
        "<DATAPACKET>\r\n\t<TEMPLATE>\r\n\t\t<METADATA>\r\n\t\t\t<TEST_OPTIONS>\r\n"
        "\t\t\t\t<SCENARIO>3</SCENARIO>\r\n"
        "\t\t\t\t<XML_FILE.3>[QS:APP_PATH]\\in\\café.xml</XML_FILE.3>\r\n"
        "\t\t\t</TEST_OPTIONS>\r\n\t\t</METADATA>\r\n\t</TEMPLATE>\r\n</DATAPACKET>");
    // The UTF-16 variant gets its own declaration in front of the same body.
    const QString utf16 = "<?xml version='1.0' encoding='UTF-16'?>\r\n" + body;
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"ISO-8859-1", "<?xml version='1.0' encoding='iso-8859-1'?>\r\n" + body.toLatin1()},
        {"UTF-16 with mark",
         "\xFF\xFE" + QByteArray(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2)},
    };
    const QString sheet = file("s.xsl", kSheet);
    TWorkSpace *ws = open(sheet);
    ASSERT_NE(ws, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        file("s.xctl", c.bytes);
        // The scenario text is cleared, so LoadScenario must read it from the newly written
        // control file.
        ws->setScenarioText(QString());
        ws->LoadScenario();
        QString input;
        // BuildScenarioDocument returns the parsed scenario and sets input to a path, which is
        // removed after the checks.
        const TScenarioDocument scenario = BuildScenarioDocument(ws->scenarioText(), sheet, input);
        EXPECT_EQ(scenario.kind, 3);
        // In both encodings the placeholder becomes the application folder, backslashes become
        // slashes and the non-ASCII name is decoded.
        EXPECT_EQ(scenario.xmlFile, app.path() + QString::fromUtf8("/in/café.xml"));
        QFile::remove(input);
    }
}

} // namespace
