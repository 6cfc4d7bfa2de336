// Contents and WebSite: what they hand the desktop, and what they report.
#include "fakehost.h"

#include "shell/commands.h"
#include "shell/commandtable.h"
#include "shell/helpcommands.h"

#include "common/constants.h"

#include <QAction>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

TEST(HelpCommands, ContentsOpensTheHelpFileInTheProgramsFolderOrSaysItIsMissing)
{
    FakeHost host;
    TCommandTable commands(host);
    DeclareStandardCommands(commands);
    TWindowServices services = host.services();
    services.commands = &commands;
    QTemporaryDir folder;
    QList<QUrl> opened;
    bool opens = true;
    RegisterHelpCommands(
        services,
        [&](const QUrl &url) {
            opened << url;
            return opens;
        },
        folder.path());
    const QString help = folder.filePath(QStringLiteral("help/Orlenta.chm"));
    EXPECT_EQ(HelpFilePath(folder.path()), help);

    commands.action(Cmd::actContents)->trigger();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(host.errors, QStringList{QStringLiteral("The help file \"%1\" was not found.").arg(help)});

    QDir(folder.path()).mkdir(QStringLiteral("help"));
    QFile(help).open(QIODevice::WriteOnly);
    commands.action(Cmd::actContents)->trigger();
    commands.action(Cmd::actWebSite)->trigger();
    EXPECT_EQ(opened, (QList<QUrl>{QUrl::fromLocalFile(help), QUrl(QString::fromLatin1(kWebSite))}));
    EXPECT_EQ(host.errors.size(), 1);

    opens = false;
    commands.action(Cmd::actWebSite)->trigger();
    EXPECT_EQ(host.errors.value(1),
              QStringLiteral("\"%1\" could not be opened.").arg(QString::fromLatin1(kWebSite)));
}
