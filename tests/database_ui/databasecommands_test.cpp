// Disconnect: the caption, the commands left usable and the windows' notice.
#include "../shell/fakehost.h"

#include "database/connectionstate.h"
#include "database/ui/databasecommands.h"
#include "generator/generatorservice.h"
#include "shell/commands.h"
#include "shell/commandtable.h"
#include "shell/windowservices.h"
#include "support/testdb.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

namespace {
// The database area's commands registered over the test services; the main window is a
// widget of its own, whose caption the commands set.
class DatabaseCommands : public ::testing::Test {
protected:
    DatabaseCommands()
    {
        // mainWidget is set before registration, because the commands set the caption on the
        // widget the services name.
        services.mainWidget = &main;
        RegisterDatabaseCommands(services);
    }
    // host is declared first: the references below bind to its fixture, and services is copied
    // from host.services() before the constructor sets mainWidget.
    FakeHost host;
    TTestServices &fixture = host.fixture();
    TCommandTable &commands = fixture.commands;
    TConnectionState &connection = fixture.connection;
    TGeneratorService &generator = fixture.generator;
    TSilentOutputPane &output = fixture.output;
    QWidget main;
    TWindowServices services = host.services();
};
} // namespace

TEST_F(DatabaseCommands, DisconnectClosesAnOpenSessionAndLeavesTheOfflineCommands)
{
    main.setWindowTitle(QStringLiteral("connected"));

    // With isConnect set, Disconnect clears it, emits changed once and sets the disconnected
    // caption.
    connection.isConnect = true;
    QSignalSpy changed(&connection, &TConnectionState::changed);
    commands.action(Cmd::actDisconnect)->trigger();
    EXPECT_FALSE(connection.isConnect);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(main.windowTitle(), QStringLiteral(" Orlenta disconnected "));
    // Offline, only actions of the View, New, File, Project and Help categories and Connect itself
    // stay enabled. Every other action is disabled.
    for (QAction *act : commands.actions()) {
        const QString category = TCommandTable::category(act);
        const bool expected = QStringList{"View", "New", "File", "Project", "Help"}.contains(category)
                              || act->objectName() == QLatin1String(Cmd::actConnect);
        EXPECT_EQ(act->isEnabled(), expected) << qPrintable(act->objectName());
    }

    // Without a session nobody is told and the caption stays; the output text goes.
    main.setWindowTitle(QStringLiteral("offline"));
    // A second disconnect without a session emits no signal and keeps the caption, yet it still
    // clears the output pane's text.
    output.setText(QStringLiteral("last output"));
    DisconnectDatabase(services);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(main.windowTitle(), QStringLiteral("offline"));
    EXPECT_EQ(output.synEdit()->text(), QString());
    EXPECT_TRUE(host.errors.isEmpty());
}

namespace {
// Fills the connection manager when it shows and presses a button of it.
void answerManager(const testdb::Params &p, const char *button)
{
    // Queued with zero delay, this runs inside the modal loop that the Connect trigger opens, so
    // it must be set up before that trigger. The ASSERT only leaves the lambda.
    QTimer::singleShot(0, [p, button] {
        QWidget *manager = QApplication::activeModalWidget();
        ASSERT_NE(manager, nullptr);
        const std::pair<const char *, QString> fields[] = {
            {"edLogin", p.user},     {"edPassword", p.password},
            {"EdMachine", p.host},   {"edInstance", p.database},
            {"edPort", QString::number(p.port)}};
        // setText writes the fields directly; no keystrokes are needed here.
        for (const auto &[name, value] : fields)
            manager->findChild<QLineEdit *>(QString::fromLatin1(name))->setText(value);
        QTest::mouseClick(manager->findChild<QPushButton *>(QString::fromLatin1(button)),
                          Qt::LeftButton);
    });
}

// Names come in the table's order, so two lists compare equal only when the same actions are
// enabled.
QStringList enabledCommands(TCommandTable &commands)
{
    QStringList names;
    for (QAction *act : commands.actions())
        if (act->isEnabled())
            names << act->objectName();
    return names;
}
} // namespace

TEST_F(DatabaseCommands, ConnectSwitchesToTheConnectedStateAndDisconnectBack)
{
    ORLENTA_REQUIRE_TEST_DB();
    main.setWindowTitle(QStringLiteral("Orlenta XML IDE"));
    // Starts from a disconnected state and records its enabled commands as the offline set.
    DisconnectDatabase(services);
    const QStringList offline = enabledCommands(commands);
    QSignalSpy changed(&connection, &TConnectionState::changed);

    // Cancel: nothing changes.
    answerManager(testdb::params(), "btCancel");
    // Cancel connects nothing, emits no signal, and leaves the commands and caption as they were.
    commands.action(Cmd::actConnect)->trigger();
    EXPECT_FALSE(connection.isConnect);
    EXPECT_EQ(enabledCommands(commands), offline);
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Orlenta XML IDE"));
    EXPECT_EQ(changed.size(), 0);

    answerManager(testdb::params(), "btConnect");
    commands.action(Cmd::actConnect)->trigger();
    // On failure, the host's errors say why.
    ASSERT_TRUE(connection.isConnect) << qPrintable(host.errors.join('\n'));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(main.windowTitle(), QStringLiteral(" Orlenta connected to mysql"));
    EXPECT_EQ(connection.DBActive, 1);
    EXPECT_EQ(connection.protocol, QStringLiteral("mysql"));
    // A MySQL connect fills in the table-status statement, its Name column, the mysql.xdb metadata
    // file and the mysql resource folder. It also gives the generator's catalogue the protocol.
    EXPECT_EQ(connection.sql, QStringLiteral("show table status"));
    EXPECT_EQ(connection.nameTable, QStringLiteral("Name"));
    EXPECT_EQ(connection.metadataPathFile, QStringLiteral("mysql.xdb"));
    EXPECT_EQ(connection.dirDatabase, QStringLiteral("mysql"));
    EXPECT_EQ(generator.catalogue.DBProtocol(), QStringLiteral("mysql"));
    // While connected, every action is enabled except those of the Edit category and Connect
    // itself.
    for (QAction *act : commands.actions()) {
        const bool expected = TCommandTable::category(act) != QLatin1String("Edit")
                              && act->objectName() != QLatin1String(Cmd::actConnect);
        EXPECT_EQ(act->isEnabled(), expected) << qPrintable(act->objectName());
    }
    // The generator's provider now holds the session.
    ASSERT_TRUE(generator.dataseProvider.OpenQuery(QStringLiteral("show table status")));

    // Disconnect returns exactly to the offline set, and the provider then refuses queries.
    commands.action(Cmd::actDisconnect)->trigger();
    EXPECT_FALSE(connection.isConnect);
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(main.windowTitle(), QStringLiteral(" Orlenta disconnected "));
    EXPECT_EQ(enabledCommands(commands), offline);
    EXPECT_EQ(generator.dataseProvider.OpenQuery(QStringLiteral("select 1")), nullptr);
    EXPECT_TRUE(host.errors.isEmpty()) << qPrintable(host.errors.join('\n'));
}
