// URL fetch against a local HTTP server, file copy and delete, and link resolution.
#include "common/shellservices.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <unistd.h>

namespace {

// Answers each GET with the canned reply stored for its path; a path without one is
// never answered.
class TinyHttpServer : public QObject {
public:
    // Each new connection gets a readyRead handler that answers it and a disconnected handler that
    // deletes it later; the socket is the context of both, so neither outlives it.
    TinyHttpServer()
    {
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { answer(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket,
                                 &QObject::deleteLater);
            }
        });
        // With no port given the system picks a free local port, which url reads back through
        // serverPort.
        server.listen(QHostAddress::LocalHost);
    }

    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
    }

    // Each reply is keyed by the exact request path, such as "/ok", and is written verbatim as the
    // whole answer.
    std::map<QByteArray, QByteArray> replies;

private:
    void answer(QTcpSocket *socket)
    {
        // A request may arrive over several readyRead calls, so its bytes pile up per socket until
        // the blank line that ends the headers.
        QByteArray &request = pending[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        // In "GET /ok HTTP/1.1" the second space-separated token is "/ok"; value(1) gives an empty
        // array when the line has fewer tokens.
        const QByteArray path = request.split(' ').value(1);
        // A later socket may reuse this one's address.
        pending.erase(socket);
        const auto reply = replies.find(path);
        // An unknown path gets no answer and its connection stays open, which is what the timeout
        // case relies on.
        if (reply == replies.end())
            return;
        socket->write(reply->second);
        socket->disconnectFromHost();
    }

    QTcpServer server;
    std::map<QTcpSocket *, QByteArray> pending;
};

// Content-Length always matches the body; extraHeaders must end each of its headers with CRLF,
// because the blank line follows it directly.
QByteArray response(const QByteArray &status, const QByteArray &body,
                    const QByteArray &extraHeaders = "")
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

// Returns the text of the runtime_error FetchURLText throws, or "<no exception>" so that a fetch
// which succeeds fails the comparison with a readable value.
std::string fetchError(const QString &url, int timeoutMs = 30000)
{
    try {
        FetchURLText(url, timeoutMs);
    } catch (const std::runtime_error &e) {
        return e.what();
    }
    return "<no exception>";
}

// Every fetch failure starts with this text, and the reason follows inside the brackets.
const std::string kFailurePrefix = "Verify the format and name of the file from URL\r[";

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // ASSERT_TRUE works here only because the helper returns void; a failure leaves this helper,
    // not the calling test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(FetchURLText, ReturnsTheBodyOfSuccessAndRedirectionAnswers)
{
    TinyHttpServer http;
    // The charset in Content-Type decides the decoding: the e-acute arrives as two UTF-8 bytes on
    // /ok and as one ISO-8859-1 byte on /latin, and both must yield the same letter.
    http.replies["/ok"] = response("200 OK", "<a>caf\xc3\xa9</a>",
                                   "Content-Type: text/xml; charset=utf-8\r\n");
    http.replies["/latin"] = response("200 OK", "caf\xe9",
                                      "Content-Type: text/plain; charset=ISO-8859-1\r\n");
    http.replies["/moved"] = response("302 Found", "moved", "Location: /ok\r\n");
    // Without a charset: the XML declaration, else UTF-8 when the bytes are UTF-8, else
    // ISO-8859-1; never a replacement character in place of a letter.
    const QByteArray xml = "application/xml\r\n";
    http.replies["/declared"] = response(
        "200 OK", "<?xml version='1.0' encoding='iso-8859-1'?><a>caf\xe9</a>", "Content-Type: " + xml);
    http.replies["/utf8"] = response("200 OK", "<a>caf\xc3\xa9</a>", "Content-Type: " + xml);
    // The same lone byte as /latin, but with no charset and no declaration; it is not valid UTF-8,
    // so ISO-8859-1 applies.
    http.replies["/bytes"] = response("200 OK", "<a>caf\xe9</a>", "Content-Type: " + xml);

    EXPECT_EQ(FetchURLText(http.url("/ok")), QString::fromUtf8("<a>caf\xc3\xa9</a>"));
    EXPECT_EQ(FetchURLText(http.url("/latin")), QString::fromUtf8("caf\xc3\xa9"));
    EXPECT_EQ(FetchURLText(http.url("/moved")), "moved"); // the redirection is not followed
    EXPECT_EQ(FetchURLText(http.url("/declared")),
              QString::fromUtf8("<?xml version='1.0' encoding='iso-8859-1'?><a>caf\xc3\xa9</a>"));
    EXPECT_EQ(FetchURLText(http.url("/utf8")), QString::fromUtf8("<a>caf\xc3\xa9</a>"));
    EXPECT_EQ(FetchURLText(http.url("/bytes")), QString::fromUtf8("<a>caf\xc3\xa9</a>"));
}

TEST(FetchURLText, FailuresCarryTheReasonInBrackets)
{
    TinyHttpServer http;
    http.replies["/missing"] = response("404 Not Found", "nope");
    http.replies["/same"] = response("304 Not Modified", "");
    // The server promises 100 bytes and closes after 7: a cut answer is no answer.
    http.replies["/cut"] = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial";

    // For a failing status the reason in brackets is the answer's status line exactly as sent.
    const std::string missing = fetchError(http.url("/missing"));
    EXPECT_EQ(missing, kFailurePrefix + "HTTP/1.1 404 Not Found]");
    EXPECT_EQ(fetchError(http.url("/same")), kFailurePrefix + "HTTP/1.1 304 Not Modified]");

    // For a cut answer and a timeout only the prefix is pinned, not the reason text.
    const std::string cut = fetchError(http.url("/cut"));
    EXPECT_EQ(cut.rfind(kFailurePrefix, 0), 0u) << cut;

    // A limit of 300 ms against a path the server never answers makes the fetch give up quickly.
    const std::string slow = fetchError(http.url("/never-answered"), 300);
    EXPECT_EQ(slow.rfind(kFailurePrefix, 0), 0u) << slow;

    // Listening and then closing leaves a local port with nothing behind it, so the connection is
    // refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    // A refused port, text that is no URL, a file URL and an empty string must all fail in the
    // bracketed form.
    for (const QString &url : {QStringLiteral("http://127.0.0.1:%1/x").arg(port),
                               QStringLiteral("not a url"), QStringLiteral("file:///etc/hostname"),
                               QString()}) {
        const std::string message = fetchError(url);
        EXPECT_EQ(message.rfind(kFailurePrefix, 0), 0u) << message;
        EXPECT_EQ(message.back(), ']') << message;
    }
}

TEST(CopyFiles, CopiesFoldersIntoExistingFoldersAndMergesThem)
{
    QTemporaryDir dir;
    const QString src = dir.filePath("src/inc");
    writeFile(src + "/a.txt", "new a");
    writeFile(src + "/sub/b.txt", "b");
    writeFile(dir.filePath("out/inc/a.txt"), "old a");
    writeFile(dir.filePath("out/inc/kept.txt"), "kept");

    EXPECT_TRUE(CopyFiles(src, dir.filePath("out")));
    EXPECT_EQ(readFile(dir.filePath("out/inc/a.txt")), "new a");
    EXPECT_EQ(readFile(dir.filePath("out/inc/sub/b.txt")), "b");
    EXPECT_EQ(readFile(dir.filePath("out/inc/kept.txt")), "kept");

    // When the destination is missing, the source's contents go to that new path instead of under
    // the source's name.
    EXPECT_TRUE(CopyFiles(src + "/", dir.filePath("fresh/copy"))); // a new name, parents made
    EXPECT_EQ(readFile(dir.filePath("fresh/copy/sub/b.txt")), "b");

    EXPECT_TRUE(CopyFiles(src + "/a.txt", dir.filePath("out"))); // a file into a folder
    EXPECT_EQ(readFile(dir.filePath("out/a.txt")), "new a");
    EXPECT_TRUE(CopyFiles(src + "/sub/b.txt", dir.filePath("out/a.txt"))); // over a file
    EXPECT_EQ(readFile(dir.filePath("out/a.txt")), "b");

    // Links are copied as links, also over a copy made before; a link to an enclosing
    // folder does not make the copy endless.
    ASSERT_TRUE(QFile::link(src + "/a.txt", src + "/sub/a.lnk"));
    ASSERT_TRUE(QFile::link(src, src + "/sub/up"));
    // The second round copies over the links made by the first, which must be replaced rather than
    // followed.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(CopyFiles(src, dir.filePath("out")));
        EXPECT_EQ(QFileInfo(dir.filePath("out/inc/sub/a.lnk")).symLinkTarget(), src + "/a.txt");
        EXPECT_EQ(QFileInfo(dir.filePath("out/inc/sub/up")).symLinkTarget(), src);
    }

    // Copying into its own sub-folder, from a missing path or from an empty path returns false.
    EXPECT_FALSE(CopyFiles(src, src + "/sub")); // into itself
    EXPECT_FALSE(CopyFiles(dir.filePath("absent"), dir.filePath("out")));
    EXPECT_FALSE(CopyFiles("", dir.filePath("out")));
}

TEST(DeleteFiles, RemovesFoldersWithTheirContents)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("gone/a.txt"), "a");
    writeFile(dir.filePath("gone/deep/b.txt"), "b");
    writeFile(dir.filePath("target.txt"), "t");
    ASSERT_TRUE(QFile::link(dir.filePath("target.txt"), dir.filePath("gone/link")));

    // Removal descends through deep/; the link inside goes, while its target outside the folder
    // remains.
    EXPECT_TRUE(DeleteFiles(dir.filePath("gone")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("gone")));
    EXPECT_EQ(readFile(dir.filePath("target.txt")), "t"); // a link goes, not its target
    EXPECT_TRUE(DeleteFiles(dir.filePath("target.txt")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("target.txt")));

    EXPECT_FALSE(DeleteFiles(dir.filePath("gone")));
    EXPECT_FALSE(DeleteFiles(""));
}

TEST(ResolveShellLink, FollowsSymbolicLinks)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("doc.xml"), "<a/>");
    // The stored target is relative, so the result joins it to the link's folder while storedPath
    // keeps the stored text.
    ASSERT_EQ(::symlink("doc.xml", QFile::encodeName(dir.filePath("doc.lnk")).constData()), 0);
    ASSERT_EQ(::symlink("moved.xml", QFile::encodeName(dir.filePath("stale.lnk")).constData()),
              0);

    TShellLinkInfo info;
    EXPECT_EQ(ResolveShellLink(nullptr, dir.filePath("doc.lnk"), true, &info),
              dir.filePath("doc.xml"));
    EXPECT_EQ(info.storedPath, "doc.xml");
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.lastResult, 0);

    // With the third argument true a dangling link resolves to empty; with it false the joined
    // path comes back although nothing is there.
    EXPECT_EQ(ResolveShellLink(nullptr, dir.filePath("stale.lnk"), true, &info), "");
    EXPECT_EQ(info.status, 2);
    EXPECT_EQ(info.storedPath, "moved.xml");
    EXPECT_EQ(ResolveShellLink(nullptr, dir.filePath("stale.lnk"), false),
              dir.filePath("moved.xml"));

    // A plain file is no link: the result is empty and lastResult is non-zero.
    EXPECT_EQ(ResolveShellLink(nullptr, dir.filePath("doc.xml"), true, &info), "");
    EXPECT_NE(info.lastResult, 0);
    EXPECT_EQ(ResolveShellLink(nullptr, dir.filePath("absent.lnk"), true), "");
}
