// The web update against a loopback server: the information page, the version compare,
// the download into the download folder and the start of the downloaded file.
#include "httpserver.h"

#include "shell/webupdater.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(WebUpdateInfo, ParsesTheTagsInAnyOrderTrimmed)
{
    // The tags come in another order than the fields and sit inside unrelated HTML. The version's
    // blanks are trimmed, while quotes in the run parameters are kept.
    const TUpdateInfo info = ParseUpdateInfo(QStringLiteral(
        "<html><mxVersion> 2.1 </mxVersion><mxProduct>Orlenta</mxProduct>\n"
        "<mxRunParameters>/S \"a b\"</mxRunParameters><mxDownload>/f.bin</mxDownload>"
        "<mxAuthor>K</mxAuthor><mxEmail>k@x</mxEmail><mxClientSideName>setup.bin"
        "</mxClientSideName></html>"));
    EXPECT_EQ(info.version, QStringLiteral("2.1"));
    EXPECT_EQ(info.product, QStringLiteral("Orlenta"));
    EXPECT_EQ(info.runParameters, QStringLiteral("/S \"a b\""));
    EXPECT_EQ(info.download, QStringLiteral("/f.bin"));
    EXPECT_EQ(info.author, QStringLiteral("K"));
    EXPECT_EQ(info.email, QStringLiteral("k@x"));
    EXPECT_EQ(info.clientSideName, QStringLiteral("setup.bin"));
    // A tag missing from the page gives an empty string.
    EXPECT_EQ(info.redirection, QString());
}

TEST(WebUpdateInfo, ComparesVersionsPartByPartAsNumbers)
{
    struct Case {
        const char *a, *b;
        std::optional<int> order;
    } cases[] = {
        {"2.0.0.0", "2.0.0.0", 0}, {"2.0.0.1", "2.0.0.0", 1}, {"2.0", "2.0.0.0", 0},
        {"2.0.0.10", "2.0.0.9", 1}, {"10.0", "9.9.9.9", 1}, {"1.9", "2.0.0.0", -1},
        {"", "2.0", std::nullopt}, {"2.x", "2.0", std::nullopt}, {"2..1", "2.0", std::nullopt},
        {"-1", "2.0", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CompareVersions(QLatin1String(c.a), QLatin1String(c.b)), c.order)
            << c.a << " vs " << c.b;
}

TEST(WebUpdateInfo, QuestionKeepsTheBlankBeforeTheLineBreak)
{
    // The message's lines are joined with CRLF, and the blank that ends the first line stays
    // before the break.
    EXPECT_EQ(UpdateQuestionText(QStringLiteral("2.0.0.0"), QStringLiteral("2.1")),
              QStringLiteral("You are using version 2.0.0.0, but version 2.1 is available to "
                             "\r\ndownload at the author's website.\r\nDo you want to update "
                             "your application now?"));
}

namespace {
// Records the run's events and answers its questions as told.
class RecordingPrompter : public IWebUpdatePrompter {
public:
    void BeforeGetInfo() override { events << QStringLiteral("checking"); }
    void AfterGetInfo(const TUpdateInfo &info, const QString &own) override
    {
        events << QStringLiteral("info %1 %2").arg(info.version, own);
    }
    void GetInfoFailed() override { events << QStringLiteral("info failed"); }
    void NoUpdateFound() override { events << QStringLiteral("no update"); }
    // Returning update decides whether to go on to the download; it is true by default.
    bool UpdateAvailable(const QString &, const QString &) override
    {
        events << QStringLiteral("available");
        return update;
    }
    void GetClientFileName(const QString &path) override
    {
        events << QStringLiteral("to ") + QFileInfo(path).fileName();
    }
    // Returning false stops the run before anything is downloaded.
    bool ClientFileExists(const QString &) override
    {
        events << QStringLiteral("exists");
        return overwrite;
    }
    void BeforeDownload(const QString &) override { events << QStringLiteral("downloading"); }
    // Only the last progress pair is kept and no event is logged, so the event lists do not depend
    // on how many chunks arrive.
    void Download(qint64 total, qint64 received) override
    {
        lastProgress = {total, received};
    }
    void AfterDownload() override { events << QStringLiteral("downloaded"); }
    void DownloadError() override { events << QStringLiteral("download error"); }
    // Returning false must leave the runner uncalled.
    bool ConfirmRun(const QString &, const QStringList &) override
    {
        events << QStringLiteral("confirm run");
        return run;
    }
    void RunFailed(const QString &) override { events << QStringLiteral("run failed"); }

    QStringList events;
    bool update = true;
    bool overwrite = true;
    bool run = true;
    // -1, -1 shows that no progress was ever reported.
    std::pair<qint64, qint64> lastProgress{-1, -1};
};

class WebUpdaterTest : public ::testing::Test {
protected:
    WebUpdaterTest()
    {
        updater.infoUrl = server.url(QStringLiteral("/info"));
        updater.ownVersion = QStringLiteral("2.0.0.0");
        updater.downloadFolder = dir.path();
        // Instead of starting a process, the runner records the path and arguments joined with
        // '|', so an argument with a blank stays visible as one piece.
        updater.runner = [this](const QString &path, const QStringList &arguments) {
            runs << path + QLatin1Char('|') + arguments.join(QLatin1Char('|'));
            return true;
        };
    }
    void page(const QString &version, const QString &extra = {})
    {
        // The page names the download /setup.bin and the saved file setup.bin; extra text is
        // appended after the tags.
        server.replies[QStringLiteral("/info")].body =
            QStringLiteral("<mxVersion>%1</mxVersion><mxDownload>/setup.bin</mxDownload>"
                           "<mxClientSideName>setup.bin</mxClientSideName>"
                           "<mxRunParameters>/S \"a b\"</mxRunParameters>%2")
                .arg(version, extra)
                .toUtf8();
    }

    TestHttpServer server;
    QTemporaryDir dir;
    // The prompter is declared before the updater, so it is built first and the reference the
    // updater takes already points at a live object.
    RecordingPrompter prompter;
    TWebUpdater updater{prompter};
    QStringList runs;
    // The download body is 100000 bytes, so the saved file and the final progress can be checked
    // against its exact size.
    const QByteArray payload = QByteArray(100000, 'p');
};
} // namespace

TEST_F(WebUpdaterTest, NotNewerEndsWithNoUpdate)
{
    // Equal, equal with fewer parts, older, and an unparseable version all end with no update, and
    // the prompt shows the page's version as given.
    for (const char *version : {"2.0.0.0", "2.0", "1.9.9", "garbage"}) {
        prompter.events.clear();
        page(QLatin1String(version));
        updater.Execute();
        EXPECT_EQ(prompter.events,
                  (QStringList{QStringLiteral("checking"),
                               QStringLiteral("info %1 2.0.0.0").arg(QLatin1String(version)),
                               QStringLiteral("no update")}))
            << version;
    }
    // Across all four runs the download is never requested.
    EXPECT_FALSE(server.requested.contains(QStringLiteral("/setup.bin")));
}

TEST_F(WebUpdaterTest, NewerAndNoDownloadsNothing)
{
    page(QStringLiteral("2.0.0.1"));
    prompter.update = false;
    updater.Execute();
    // Answering no ends the run at the question, and the server saw only the information page.
    EXPECT_EQ(prompter.events.last(), QStringLiteral("available"));
    EXPECT_EQ(server.requested, QStringList{QStringLiteral("/info")});
}

TEST_F(WebUpdaterTest, NewerAndYesDownloadsTheFileAndStartsItWithItsArguments)
{
    page(QStringLiteral("2.0.0.1"));
    server.replies[QStringLiteral("/setup.bin")].body = payload;
    updater.Execute();
    // The full order: check, info, question, target name, download, then confirming the run.
    EXPECT_EQ(prompter.events,
              (QStringList{QStringLiteral("checking"), QStringLiteral("info 2.0.0.1 2.0.0.0"),
                           QStringLiteral("available"), QStringLiteral("to setup.bin"),
                           QStringLiteral("downloading"), QStringLiteral("downloaded"),
                           QStringLiteral("confirm run")}));
    QFile file(dir.filePath(QStringLiteral("setup.bin")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), payload);
    // The last progress call reports the payload size as both total and received.
    EXPECT_EQ(prompter.lastProgress, (std::pair<qint64, qint64>{payload.size(), payload.size()}));
    // The runner gets the saved file's full path, and the run parameters /S "a b" are split into
    // /S and a b, with the quotes removed.
    EXPECT_EQ(runs, QStringList{file.fileName() + QStringLiteral("|/S|a b")});
}

TEST_F(WebUpdaterTest, AnExistingFileIsKeptWhenNotToBeOverwrittenAndARefusedRunStartsNothing)
{
    page(QStringLiteral("3"));
    server.replies[QStringLiteral("/setup.bin")].body = payload;
    QFile existing(dir.filePath(QStringLiteral("setup.bin")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    existing.close();
    prompter.overwrite = false;
    // With an existing file and overwrite refused, the run stops at the exists question and never
    // requests the download.
    updater.Execute();
    EXPECT_EQ(prompter.events.last(), QStringLiteral("exists"));
    EXPECT_FALSE(server.requested.contains(QStringLiteral("/setup.bin")));
    prompter.overwrite = true;
    prompter.run = false;
    updater.Execute();
    EXPECT_EQ(prompter.events.last(), QStringLiteral("confirm run"));
    // The second run overwrites the file, but the refused run confirmation starts nothing.
    EXPECT_TRUE(runs.isEmpty());
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    // The old three bytes are replaced by the payload even though the run was refused.
    EXPECT_EQ(existing.readAll(), payload);
}

TEST_F(WebUpdaterTest, AFailedDownloadLeavesNoFileAndRunsNothing)
{
    page(QStringLiteral("3"));
    for (bool drop : {false, true}) {
        prompter.events.clear();
        if (drop)
            server.replies[QStringLiteral("/setup.bin")] = {200, payload, {}, true};
        updater.Execute();  // first a 404, then a connection dropped half way
        EXPECT_EQ(prompter.events.last(), QStringLiteral("download error")) << drop;
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("setup.bin"))));
        // Neither a partial file nor any other file is left in the download folder.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }
    EXPECT_TRUE(runs.isEmpty());
}

TEST_F(WebUpdaterTest, AnUnreadableInformationPageEndsTheCheckWithAMessage)
{
    // 404, then a refused connection.
    updater.Execute();
    EXPECT_EQ(prompter.events, (QStringList{QStringLiteral("checking"), QStringLiteral("info failed")}));
    // The port is read before closing, so the second request goes to the same port, which now
    // refuses.
    const quint16 port = server.serverPort();
    server.close();
    updater.infoUrl = QStringLiteral("http://127.0.0.1:%1/info").arg(port);
    prompter.events.clear();
    updater.Execute();
    EXPECT_EQ(prompter.events, (QStringList{QStringLiteral("checking"), QStringLiteral("info failed")}));
}

TEST_F(WebUpdaterTest, RedirectionsAreFollowedALimitedNumberOfTimes)
{
    // mxRedirection sends the check to another page, whose version then decides the outcome.
    server.replies[QStringLiteral("/info")].body = "<mxRedirection>/info2</mxRedirection>";
    server.replies[QStringLiteral("/info2")].body = "<mxVersion>2.0</mxVersion>";
    updater.Execute();
    EXPECT_EQ(prompter.events.last(), QStringLiteral("no update"));
    // A loop ends.
    server.replies[QStringLiteral("/info2")].body = "<mxRedirection>/info</mxRedirection>";
    prompter.events.clear();
    server.requested.clear();
    updater.Execute();
    // A redirection loop ends as a failed information read instead of running forever.
    EXPECT_EQ(prompter.events.last(), QStringLiteral("info failed"));
    // The loop is cut after maxRedirections redirections, so the server sees at most that many
    // requests plus the first.
    EXPECT_LE(server.requested.size(), updater.maxRedirections + 1);
    // HTTP redirects are followed too.
    server.replies[QStringLiteral("/info")] = {302, {}, "Location: /info3\r\n", false};
    server.replies[QStringLiteral("/info3")].body = "<mxVersion>1</mxVersion>";
    prompter.events.clear();
    updater.Execute();
    EXPECT_EQ(prompter.events.last(), QStringLiteral("no update"));
}

TEST_F(WebUpdaterTest, ThePagesFileNameIsCutToItsNameInTheDownloadFolder)
{
    // Parent steps, backslash separators and absolute paths in the page's file name are all cut to
    // the bare name inside the download folder.
    for (const char *name : {"../../evil.bin", "..\\\\evil.bin", "/tmp/evil.bin"}) {
        server.replies[QStringLiteral("/info")].body =
            QStringLiteral("<mxVersion>3</mxVersion><mxDownload>/p</mxDownload>"
                           "<mxClientSideName>%1</mxClientSideName>")
                .arg(QLatin1String(name))
                .toUtf8();
        server.replies[QStringLiteral("/p")].body = "x";
        prompter.events.clear();
        updater.Execute();
        EXPECT_TRUE(prompter.events.contains(QStringLiteral("to evil.bin"))) << name;
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("evil.bin")))) << name;
        // The file is removed so that the next name's existence check proves its own download.
        QFile::remove(dir.filePath(QStringLiteral("evil.bin")));
    }
}
