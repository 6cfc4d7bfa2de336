#include "helpcommands.h"

#include "boxes.h"
#include "commands.h"
#include "commandtable.h"
#include "windowservices.h"

#include "common/apppath.h"
#include "common/constants.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QUrl>
#include <stdexcept>

namespace {
QString notOpenedText(const QString &name)
{
    return QStringLiteral("\"%1\" could not be opened.").arg(name);
}

void open(const TUrlOpener &opener, const QUrl &url, const QString &name)
{
    if (!opener(url))
        throw std::runtime_error(notOpenedText(name).toStdString());
}

// The desktop's opener, xdg-open. That it cannot start is known at once; that it found no
// program for the address (no browser, no viewer) only when it ends, with a failure code:
// that is reported then, in the error box, with the reason it wrote last.
TUrlOpener desktopOpener(const TWindowServices &services)
{
    QPointer<QObject> owner = services.mainWidget.get();
    IMessageBoxes *boxes = services.boxes;
    return [owner, boxes](const QUrl &url) {
        const QString name = url.isLocalFile() ? url.toLocalFile() : url.toString();
        auto *process = new QProcess(owner.data());
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QStringLiteral("xdg-open"), {name});
        if (!process->waitForStarted()) {
            delete process;
            return false;
        }
        QObject::connect(process, &QProcess::finished, process,
                         [process, boxes, name](int code, QProcess::ExitStatus status) {
                             process->deleteLater();
                             if (status == QProcess::NormalExit && code == 0)
                                 return;
                             QString text = notOpenedText(name);
                             // Its last line says why; the lines before list what it tried.
                             const QString said = QString::fromLocal8Bit(process->readAll())
                                                      .trimmed()
                                                      .section(u'\n', -1);
                             if (!said.isEmpty())
                                 text += QStringLiteral("\r\n") + said;
                             boxes->ShowError(text);
                         });
        return true;
    };
}
} // namespace

QString HelpFilePath(const QString &programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("help/Orlenta.chm"));
}

void RegisterHelpCommands(const TWindowServices &services, TUrlOpener opener,
                          QString programFolder)
{
    if (!opener)
        opener = desktopOpener(services);
    TCommandTable &commands = *services.commands;
    commands.bind(QString::fromLatin1(Cmd::actContents), [opener, programFolder] {
        const QString help =
            HelpFilePath(programFolder.isEmpty() ? ProgramPath() : programFolder);
        if (!QFileInfo(help).isFile())
            throw std::runtime_error(
                QStringLiteral("The help file \"%1\" was not found.").arg(help).toStdString());
        open(opener, QUrl::fromLocalFile(help), help);
    });
    commands.bind(QString::fromLatin1(Cmd::actWebSite), [opener] {
        open(opener, QUrl(QString::fromLatin1(kWebSite)), QString::fromLatin1(kWebSite));
    });
}
