#include "shellservices.h"

#include "constants.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fetchFailed(const QString &reason)
{
    throw std::runtime_error((QString::fromLatin1(kMsgVerifyUrl) + QLatin1Char('\r')
                              + QLatin1Char('[') + reason + QLatin1Char(']'))
                                 .toStdString());
}

// The encoding named by an XML declaration at the start of the body, if any.
QByteArray declaredXmlEncoding(const QByteArray &body)
{
    static const QRegularExpression declaration(
        QStringLiteral("^\\s*<\\?xml\\s[^>]*?encoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"));
    const QRegularExpressionMatch match =
        declaration.match(QString::fromLatin1(body.left(512)));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

QString decodeWith(const QByteArray &name, const QByteArray &body, bool *done)
{
    QStringDecoder decoder(name.constData());
    *done = decoder.isValid();
    return *done ? decoder.decode(body) : QString();
}

// The body as text: by the answer's charset; without one, by a byte-order mark or the
// XML declaration's encoding, else as UTF-8 when the bytes are valid UTF-8 and as
// ISO-8859-1 when they are not, so that no character is lost.
QString decodeBody(const QByteArray &body, const QString &contentType)
{
    static const QString marker = QStringLiteral("charset=");
    bool done = false;
    const qsizetype at = contentType.indexOf(marker, 0, Qt::CaseInsensitive);
    if (at >= 0) {
        QString charset = contentType.mid(at + marker.size()).section(QLatin1Char(';'), 0, 0);
        charset = charset.trimmed().remove(QLatin1Char('"'));
        const QString text = decodeWith(charset.toLatin1(), body, &done);
        if (done)
            return text;
    }
    if (const auto bom = QStringConverter::encodingForData(body)) {
        QStringDecoder decoder(*bom);
        return decoder.decode(body);
    }
    const QByteArray declared = declaredXmlEncoding(body);
    if (!declared.isEmpty()) {
        const QString text = decodeWith(declared, body, &done);
        if (done)
            return text;
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(body);
    return utf8.hasError() ? QString::fromLatin1(body) : text;
}

fs::path toPath(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

// The path without trailing separators, so that its file name is its last folder's name.
fs::path withoutTrailingSeparator(fs::path p)
{
    while (p.has_relative_path() && p.filename().empty())
        p = p.parent_path();
    return p;
}

bool isInside(const fs::path &inner, const fs::path &outer)
{
    std::error_code ec;
    const fs::path a = fs::weakly_canonical(inner, ec);
    const fs::path b = fs::weakly_canonical(outer, ec);
    auto i = a.begin();
    for (auto j = b.begin(); j != b.end(); ++j, ++i) {
        if (i == a.end() || *i != *j)
            return false;
    }
    return true;
}

// Copies one item: a link as a link (the shell copies a shortcut file, not its target,
// and a link to an enclosing folder must not make the copy endless), a folder with its
// contents merged into a folder already there, a file over a file.
void copyItem(const fs::path &from, const fs::path &to, std::error_code &ec)
{
    const fs::file_status status = fs::symlink_status(from, ec);
    if (ec)
        return;
    if (fs::is_symlink(status)) {
        const fs::file_status existing = fs::symlink_status(to, ec);
        ec.clear();
        if (fs::exists(existing) && !fs::is_directory(existing))
            fs::remove(to, ec);
        if (!ec)
            fs::copy_symlink(from, to, ec);
        return;
    }
    if (!fs::is_directory(status)) {
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        return;
    }
    fs::create_directory(to, ec);
    if (ec)
        return;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        copyItem(it->path(), to / it->path().filename(), ec);
    }
}

} // namespace

QString FetchURLText(const QString &url, int timeoutMs)
{
    const QUrl target(url, QUrl::StrictMode);
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        fetchFailed(QStringLiteral("Unsupported or malformed URL: ") + url);

    QNetworkAccessManager manager;
    QNetworkRequest request(target);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = manager.get(request);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!reply->isFinished()) {
        reply->abort();
        delete reply;
        fetchFailed(QStringLiteral("Read timed out"));
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString phrase =
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    const QByteArray body = reply->readAll();
    const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    delete reply;

    if (status == 0)
        fetchFailed(errorText);
    const bool success = (status >= 200 && status < 300)
                         || (status >= 300 && status < 400 && status != 304);
    if (!success)
        fetchFailed(QStringLiteral("HTTP/1.1 %1 %2").arg(status).arg(phrase).trimmed());
    // An answer that broke off before its end is no answer.
    if (error != QNetworkReply::NoError)
        fetchFailed(errorText);
    return decodeBody(body, contentType);
}

bool CopyFiles(const QString &source, const QString &target)
{
    if (source.isEmpty() || target.isEmpty())
        return false;
    std::error_code ec;
    const fs::path from = withoutTrailingSeparator(toPath(source));
    if (!fs::exists(fs::symlink_status(from, ec)))
        return false;
    fs::path to = withoutTrailingSeparator(toPath(target));
    if (fs::is_directory(to, ec))
        to /= from.filename();
    // A folder copied into itself would never end.
    if (fs::is_directory(from, ec) && isInside(to, from))
        return false;
    if (to.has_parent_path())
        fs::create_directories(to.parent_path(), ec);
    ec.clear();
    copyItem(from, to, ec);
    return !ec;
}

bool DeleteFiles(const QString &path)
{
    if (path.isEmpty())
        return false;
    std::error_code ec;
    const fs::path p = withoutTrailingSeparator(toPath(path));
    if (!fs::exists(fs::symlink_status(p, ec)))
        return false;
    if (fs::weakly_canonical(p, ec) == fs::path("/"))
        return false;
    fs::remove_all(p, ec);
    return !ec;
}

QString ResolveShellLink(QObject * /*owner*/, const QString &linkFile, bool resolve,
                         TShellLinkInfo *info)
{
    TShellLinkInfo local;
    TShellLinkInfo &out = info ? *info : local;
    out = TShellLinkInfo();

    std::error_code ec;
    const fs::path link = toPath(linkFile);
    const fs::path stored = fs::read_symlink(link, ec);
    if (ec) {
        out.lastResult = ec.value();
        return QString();
    }
    if (resolve) {
        out.storedPath = QFile::decodeName(QByteArray::fromStdString(stored.string()));
        if (!fs::exists(link, ec)) {
            // A moved target cannot be searched for: the link stays unresolved.
            out.status = 2;
            out.lastResult = ENOENT;
            return QString();
        }
    }
    return QFileInfo(linkFile).symLinkTarget();
}
