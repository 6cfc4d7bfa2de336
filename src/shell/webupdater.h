#pragma once
// The web update: reads the product's information page, compares the version published
// there with the program's own, downloads the new version into the download folder (a
// program, an executable or a script, made executable) and starts it. Every question and message goes through the prompter the window supplies.
//
// The information page holds the values as <tag>value</tag> pairs with the tags mxAuthor,
// mxEmail, mxClientSideName, mxDownload, mxProduct, mxRedirection, mxRunParameters and
// mxVersion, in any order, anywhere in the page. A page with mxRedirection sends the
// reader to another information page.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QNetworkAccessManager;

struct TUpdateInfo {
    QString author;
    QString email;
    QString clientSideName;
    QString download;
    QString product;
    QString redirection;
    QString runParameters;
    QString version;
};

TUpdateInfo ParseUpdateInfo(const QString &page);
// Dotted numeric versions, missing parts 0: -1, 0 or 1 as a is older, equal or newer than
// b; nothing when either is not such a version.
std::optional<int> CompareVersions(const QString &a, const QString &b);
// The update question.
QString UpdateQuestionText(const QString &ownVersion, const QString &webVersion);

// The program's own version, which the update compares with.
inline constexpr char kOwnVersion[] = "3.0.1.5";
// The settings value that overrides the information page's address, and its default.
inline constexpr char kRegWebUpdateUrl[] = "WebUpdateURL";
inline constexpr char kDefaultWebUpdateUrl[] = "https://www.kestrumtech.com/orlenta/update.html";

// The questions and messages of a run, in the order a run reaches them.
class IWebUpdatePrompter {
public:
    virtual ~IWebUpdatePrompter() = default;
    virtual void BeforeGetInfo() = 0;
    virtual void AfterGetInfo(const TUpdateInfo &info, const QString &ownVersion) = 0;
    // The information page could not be read (after BeforeGetInfo, instead of AfterGetInfo).
    virtual void GetInfoFailed() = 0;
    virtual void NoUpdateFound() = 0;
    virtual bool UpdateAvailable(const QString &ownVersion, const QString &webVersion) = 0;
    virtual void GetClientFileName(const QString &path) = 0;
    virtual bool ClientFileExists(const QString &path) = 0;
    virtual void BeforeDownload(const QString &path) = 0;
    virtual void Download(qint64 total, qint64 received) = 0;
    virtual void AfterDownload() = 0;
    virtual void DownloadError() = 0;
    // Whether the downloaded file may be started with the arguments.
    virtual bool ConfirmRun(const QString &path, const QStringList &arguments) = 0;
    // The confirmed start of the downloaded file failed.
    virtual void RunFailed(const QString &path) = 0;
};

class TWebUpdater : public QObject {
    Q_OBJECT
public:
    // Starts a downloaded file with its arguments; false when it could not start.
    using Runner = std::function<bool(const QString &path, const QStringList &arguments)>;

    TWebUpdater(IWebUpdatePrompter &prompter, QObject *parent = nullptr);
    ~TWebUpdater() override;

    QString infoUrl;
    QString ownVersion = QString::fromLatin1(kOwnVersion);
    QString downloadFolder;
    Runner runner;
    // Information pages followed through mxRedirection before giving up.
    int maxRedirections = 3;
    // Milliseconds without data before a transfer fails.
    int transferTimeout = 30000;

    // One check-and-update run; returns when it has ended, events served meanwhile.
    void Execute();
    bool running() const { return m_running; }

private:
    std::optional<QByteArray> fetchPage(const QString &url);
    bool download(const QString &url, const QString &path);

    IWebUpdatePrompter &m_prompter;
    QNetworkAccessManager *m_network;
    bool m_running = false;
};
