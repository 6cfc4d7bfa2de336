/*
 * Runs the web update. Execute fetches the information page, following its mxRedirection entries,
 * parses its tag values and compares versions. It then downloads the named file into
 * downloadFolder, marks it executable when it starts like a program, and starts it through runner.
 * Each network read waits in a local QEventLoop, so the GUI keeps serving events meanwhile, and
 * the m_running flag makes a second call during a run return at once. Every decision and report
 * goes through the prompter, in the order Execute calls it.
 */
#include "webupdater.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

namespace {
// Example: "<mxVersion >1.2 </mxVersion>" gives "1.2". The match is non-greedy, so the first
// closing tag ends it. A missing tag gives an empty string, and tag names are matched
// case-sensitively.
QString tagValue(const QString &page, const char *tag)
{
    const QRegularExpression re(QStringLiteral("<%1\\s*>(.*?)</%1\\s*>").arg(QLatin1String(tag)),
                                QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = re.match(page);
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

// Example: "1.10.3" gives 1, 10, 3, while "1..2" and an empty string give nullopt. A part must
// also start with a digit, so "+1" is refused.
std::optional<QList<qulonglong>> versionParts(const QString &version)
{
    const QStringList parts = version.trimmed().split(QLatin1Char('.'));
    QList<qulonglong> numbers;
    for (const QString &part : parts) {
        bool ok = false;
        const qulonglong n = part.toULongLong(&ok);
        if (!ok || part.isEmpty() || !part.front().isDigit())
            return std::nullopt;
        numbers << n;
    }
    return numbers;
}

// Redirects are followed at most 5 times and never to a less safe scheme, such as https to http.
// The transfer aborts when no data moves for timeout milliseconds.
QNetworkRequest requestFor(const QString &url, int timeout)
{
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(timeout);
    return request;
}
} // namespace

TUpdateInfo ParseUpdateInfo(const QString &page)
{
    TUpdateInfo info;
    info.author = tagValue(page, "mxAuthor");
    info.email = tagValue(page, "mxEmail");
    info.clientSideName = tagValue(page, "mxClientSideName");
    info.download = tagValue(page, "mxDownload");
    info.product = tagValue(page, "mxProduct");
    info.redirection = tagValue(page, "mxRedirection");
    info.runParameters = tagValue(page, "mxRunParameters");
    info.version = tagValue(page, "mxVersion");
    return info;
}

// Parts are compared as numbers and a missing part counts as 0. So "1.10" is newer than "1.9", and
// "1.2" equals "1.2.0". nullopt means either side could not be parsed.
std::optional<int> CompareVersions(const QString &a, const QString &b)
{
    const auto pa = versionParts(a);
    const auto pb = versionParts(b);
    if (!pa || !pb)
        return std::nullopt;
    for (qsizetype i = 0; i < std::max(pa->size(), pb->size()); ++i) {
        const qulonglong x = i < pa->size() ? pa->at(i) : 0;
        const qulonglong y = i < pb->size() ? pb->at(i) : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

QString UpdateQuestionText(const QString &ownVersion, const QString &webVersion)
{
    return QStringLiteral("You are using version %1, but version %2 is available to \r\n"
                          "download at the author's website.\r\n"
                          "Do you want to update your application now?")
        .arg(ownVersion, webVersion);
}

namespace {
// A download is saved without execute permission; an executable or a script ("#!") gets it,
// for whoever may read the file, so that it can be started.
void makeExecutableIfProgram(const QString &path)
{
    // Only the first four bytes are read to recognise a program.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray start = file.read(4);
    file.close();
    // The literal is split after "\x7f" so that the hex escape stops there and does not take in
    // the following "E".
    if (!start.startsWith("\x7f" "ELF") && !start.startsWith("#!"))
        return;
    // Execute bits are only added for classes that can already read the file. Example: rw-r-----
    // becomes rwxr-x---.
    QFileDevice::Permissions permissions = file.permissions();
    if (permissions & QFileDevice::ReadOwner)
        permissions |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    if (permissions & QFileDevice::ReadGroup)
        permissions |= QFileDevice::ExeGroup;
    if (permissions & QFileDevice::ReadOther)
        permissions |= QFileDevice::ExeOther;
    file.setPermissions(permissions);
}
} // namespace

TWebUpdater::TWebUpdater(IWebUpdatePrompter &prompter, QObject *parent)
    : QObject(parent), m_prompter(prompter), m_network(new QNetworkAccessManager(this))
{
    // The default starts the file detached from this program. runner is a member, so it can be
    // replaced, and when it is empty the run step is skipped.
    runner = [](const QString &path, const QStringList &arguments) {
        return QProcess::startDetached(path, arguments);
    };
}

TWebUpdater::~TWebUpdater() = default;

// Waits in a local event loop until the reply finishes. The reply is deleted later but is still
// readable here, and a failed request, HTTP error statuses included, gives nullopt.
std::optional<QByteArray> TWebUpdater::fetchPage(const QString &url)
{
    QNetworkReply *reply = m_network->get(requestFor(url, transferTimeout));
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        return std::nullopt;
    return reply->readAll();
}

// Data is written in chunks as it arrives, and progress is passed on with the arguments reordered
// to (total, received). On a network error or a short write, the partial file is discarded, so any
// file already at path stays as it was.
bool TWebUpdater::download(const QString &url, const QString &path)
{
    // The file appears only when the whole download arrived.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QNetworkReply *reply = m_network->get(requestFor(url, transferTimeout));
    bool writeFailed = false;
    connect(reply, &QNetworkReply::readyRead, this, [&] {
        const QByteArray chunk = reply->readAll();
        if (file.write(chunk) != chunk.size())
            writeFailed = true;
    });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this](qint64 received, qint64 total) { m_prompter.Download(total, received); });
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    // Bytes that arrived with the finish but were not yet read are written here.
    const QByteArray rest = reply->readAll();
    if (file.write(rest) != rest.size())
        writeFailed = true;
    if (reply->error() != QNetworkReply::NoError || writeFailed) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void TWebUpdater::Execute()
{
    if (m_running)
        return;
    m_running = true;
    // Resets m_running on every return path of the run.
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_running};

    m_prompter.BeforeGetInfo();
    // The information page, following its redirections a limited number of times.
    TUpdateInfo info;
    QString url = infoUrl;
    // hop 0 is the start page. Example: with maxRedirections 2, pages are fetched at hops 0, 1 and
    // 2, and a third redirection fails as GetInfoFailed. Each redirection is resolved against the
    // current URL, so relative ones work.
    for (int hop = 0;; ++hop) {
        const std::optional<QByteArray> page =
            hop <= maxRedirections ? fetchPage(url) : std::nullopt;
        if (!page) {
            m_prompter.GetInfoFailed();
            return;
        }
        info = ParseUpdateInfo(QString::fromUtf8(*page));
        if (info.redirection.isEmpty())
            break;
        url = QUrl(url).resolved(QUrl(info.redirection)).toString();
    }
    m_prompter.AfterGetInfo(info, ownVersion);

    // An update only follows when the web version is strictly newer; an unparseable version on
    // either side ends as NoUpdateFound.
    const std::optional<int> order = CompareVersions(info.version, ownVersion);
    if (!order || *order <= 0) {
        m_prompter.NoUpdateFound();
        return;
    }
    if (!m_prompter.UpdateAvailable(ownVersion, info.version))
        return;

    // Only the name of the page's file counts: it is written into the download folder.
    QString name = QFileInfo(QString(info.clientSideName).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    // Example: mxClientSideName "C:\tools\setup.sh" gives "setup.sh". An empty name, or one ending
    // in a separator, falls back to the last path segment of mxDownload.
    if (name.isEmpty() || name == QLatin1String("..") || name == QLatin1String("."))
        name = QFileInfo(QUrl(info.download).path()).fileName();
    if (name.isEmpty() || name == QLatin1String("..") || name == QLatin1String(".")
        || info.download.isEmpty()) {
        m_prompter.DownloadError();
        return;
    }
    // The folder chain is created. A folder that cannot be made shows up later as a download error
    // when the file cannot be opened.
    QDir().mkpath(downloadFolder);
    const QString path = QDir(downloadFolder).filePath(name);
    m_prompter.GetClientFileName(path);
    if (QFileInfo::exists(path) && !m_prompter.ClientFileExists(path))
        return;
    m_prompter.BeforeDownload(path);
    // mxDownload is resolved against the last information page fetched, after any redirections.
    const QString downloadUrl = QUrl(url).resolved(QUrl(info.download)).toString();
    if (!download(downloadUrl, path)) {
        m_prompter.DownloadError();
        return;
    }
    makeExecutableIfProgram(path);
    m_prompter.AfterDownload();
    // Splits with shell-like quoting: -a "b c" gives -a and b c.
    const QStringList arguments = QProcess::splitCommand(info.runParameters);
    // With no runner nothing is asked. A declined start does nothing, and only a start that fails
    // reports RunFailed.
    if (runner && m_prompter.ConfirmRun(path, arguments) && !runner(path, arguments))
        m_prompter.RunFailed(path);
}
