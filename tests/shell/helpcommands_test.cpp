// Contents and WebSite: what they hand the desktop, and what they report.
#include "fakehost.h"

#include "shell/commands.h"
#include "shell/commandtable.h"
#include "shell/helpcommands.h"

#include "common/constants.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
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
    // The opener records each URL and returns opens as its result, so the test decides success
    // without a desktop. The temporary folder stands as the program's folder.
    RegisterHelpCommands(
        services,
        [&](const QUrl &url) {
            opened << url;
            return opens;
        },
        folder.path());
    const QString help = folder.filePath(QStringLiteral("help/Orlenta.chm"));
    EXPECT_EQ(HelpFilePath(folder.path()), help);

    // No help file exists yet, so Contents reports the missing path and never calls the opener.
    commands.action(Cmd::actContents)->trigger();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(host.errors, QStringList{QStringLiteral("The help file \"%1\" was not found.").arg(help)});

    QDir(folder.path()).mkdir(QStringLiteral("help"));
    // An empty file at that path is enough for Contents to hand its local URL to the opener.
    QFile(help).open(QIODevice::WriteOnly);
    commands.action(Cmd::actContents)->trigger();
    commands.action(Cmd::actWebSite)->trigger();
    EXPECT_EQ(opened, (QList<QUrl>{QUrl::fromLocalFile(help), QUrl(QString::fromLatin1(kWebSite))}));
    EXPECT_EQ(host.errors.size(), 1);

    // With the opener reporting failure, WebSite adds the second error, naming the site.
    opens = false;
    commands.action(Cmd::actWebSite)->trigger();
    EXPECT_EQ(host.errors.value(1),
              QStringLiteral("\"%1\" could not be opened.").arg(QString::fromLatin1(kWebSite)));
}

// The program's own opener is the desktop's xdg-open: when it finds no browser it ends with a
// failure code, and that shows the error box; without xdg-open the box shows at once.
TEST(HelpCommands, WebSiteSaysSoWhenNoBrowserCanBeStarted)
{
    FakeHost host;
    TCommandTable commands(host);
    DeclareStandardCommands(commands);
    TWindowServices services = host.services();
    services.commands = &commands;
    // With no opener given, the program's own opener is used, which is xdg-open found on PATH.
    RegisterHelpCommands(services);
    QTemporaryDir bin;
    QFile opener(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    // The script prints two lines and exits with 3. The expected error adds only its last line,
    // after a CR LF.
    opener.write("#!/bin/sh\necho \"xdg-open: 882: lynx: not found\"\n"
                 "echo \"xdg-open: no method available for opening '$1'\"\nexit 3\n");
    opener.close();
    opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // PATH holds only the temporary folder, so this script is the xdg-open that gets found.
    qputenv("PATH", bin.path().toLocal8Bit());
    const QString site = QString::fromLatin1(kWebSite);

    commands.action(Cmd::actWebSite)->trigger();
    // The failure is known only when the started process ends, so the test waits for the error.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !host.errors.isEmpty(); }));
    EXPECT_EQ(host.errors.value(0),
              QStringLiteral("\"%1\" could not be opened.\r\n"
                             "xdg-open: no method available for opening '%1'")
                  .arg(site));

    // With the script gone there is no xdg-open on PATH, and the error is already there when
    // checked without waiting, with no process output.
    QFile::remove(opener.fileName());
    commands.action(Cmd::actWebSite)->trigger();
    EXPECT_EQ(host.errors.value(1), QStringLiteral("\"%1\" could not be opened.").arg(site));
    qputenv("PATH", path);
}
