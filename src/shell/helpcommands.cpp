#include "helpcommands.h"

#include "commands.h"
#include "commandtable.h"
#include "windowservices.h"

#include "common/apppath.h"
#include "common/constants.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <stdexcept>

namespace {
void open(const TUrlOpener &opener, const QUrl &url, const QString &name)
{
    if (!opener(url))
        throw std::runtime_error(
            QStringLiteral("\"%1\" could not be opened.").arg(name).toStdString());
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
        opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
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
