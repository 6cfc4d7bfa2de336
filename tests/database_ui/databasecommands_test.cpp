// Disconnect: the caption, the commands left usable and the windows' notice.
#include "../shell/fakehost.h"

#include "database/ui/databasecommands.h"
#include "shell/commands.h"
#include "shell/commandtable.h"
#include "database/connectionstate.h"
#include "shell/windowservices.h"

#include <QAction>
#include <QSignalSpy>
#include <gtest/gtest.h>

TEST(DatabaseCommands, DisconnectClosesAnOpenSessionAndLeavesTheOfflineCommands)
{
    FakeHost host;
    TCommandTable commands(host);
    DeclareStandardCommands(commands);
    TConnectionState connection;
    QWidget main;
    main.setWindowTitle(QStringLiteral("connected"));
    TWindowServices services;
    services.commands = &commands;
    services.connection = &connection;
    services.boxes = &host;
    services.mainWidget = &main;
    RegisterDatabaseCommands(services);

    connection.isConnect = true;
    QSignalSpy changed(&connection, &TConnectionState::changed);
    commands.action(Cmd::actDisconnect)->trigger();
    EXPECT_FALSE(connection.isConnect);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(main.windowTitle(), QStringLiteral(" Orlenta disconnected "));
    for (QAction *act : commands.actions()) {
        const QString category = TCommandTable::category(act);
        const bool expected = QStringList{"View", "New", "File", "Project", "Help"}.contains(category)
                              || act->objectName() == QLatin1String(Cmd::actConnect);
        EXPECT_EQ(act->isEnabled(), expected) << qPrintable(act->objectName());
    }

    // Without a session nobody is told and the caption stays.
    main.setWindowTitle(QStringLiteral("offline"));
    DisconnectDatabase(services);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(main.windowTitle(), QStringLiteral("offline"));
    EXPECT_TRUE(host.errors.isEmpty());
}
