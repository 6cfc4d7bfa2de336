#include "databasecommands.h"

#include "shell/commands.h"
#include "shell/commandtable.h"
#include "shell/documentmanager.h"
#include "database/connectionstate.h"
#include "shell/guard.h"
#include "shell/storage.h"
#include "shell/windowservices.h"

#include <QAction>
#include <QWidget>

void RegisterDatabaseCommands(const TWindowServices &services)
{
    TCommandTable &commands = *services.commands;
    commands.bind(QString::fromLatin1(Cmd::actDisconnect),
                  [services] { DisconnectDatabase(services); });
    // A new database resource starts from the connection's query.
    commands.bind(QString::fromLatin1(Cmd::actXMLDBRes), [services] {
        TWindowRequest request;
        request.text = NewDatabaseResourceText(services.connection->sql);
        request.modified = true;
        services.documents->openNew(TDocumentKind::SqlToXmlEditor, request);
        services.commands->EnableCategory(QStringLiteral("Edit"), true);
    });
    commands.bind(QString::fromLatin1(Cmd::actSqlToXML), [services] {
        services.documents->openNew(TDocumentKind::SqlToXmlEditor, TWindowRequest{});
    });
}

void DisconnectDatabase(const TWindowServices &services)
{
    guarded(*services.boxes, [&services] {
        TConnectionState &connection = *services.connection;
        TCommandTable &commands = *services.commands;
        if (connection.isConnect)
            services.mainWidget->setWindowTitle(QStringLiteral(" Orlenta disconnected "));
        commands.DisableAllActions();
        for (const char *category : {"View", "New", "File", "Project", "Help"})
            commands.EnableCategory(QString::fromLatin1(category), true);
        // Closing the session: no session exists until the connection manager opens one.
        if (connection.isConnect)
            connection.notifyChanged();
        commands.action(Cmd::actConnect)->setEnabled(true);
        commands.action(Cmd::actExit)->setEnabled(true);
        connection.isConnect = false;
    });
}
