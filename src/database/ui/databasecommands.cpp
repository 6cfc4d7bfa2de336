/*
 * Binds the database commands into the shared command table and runs the connect and disconnect
 * steps. The Connect handler runs ConnectDatabase, which shows the connection manager and copies
 * its outcome into the shared connection state. Only after a successful connect does the handler
 * switch on the connected command set and notify the connection's listeners. Disconnect puts the
 * table back to the categories usable offline, closes the session only when one was open, and
 * clears the connected flag last. Both handlers run their work inside guarded with the message
 * boxes.
 */
#include "databasecommands.h"

#include "shell/commands.h"
#include "shell/commandtable.h"
#include "shell/documentmanager.h"
#include "shell/maincaption.h"
#include "database/connectionstate.h"
#include "database/dbconnection.h"
#include "database/generatorport.h"
#include "database/sqltext.h"
#include "database/ui/connectdialog.h"
#include "database/ui/formquery.h"
#include "shell/outputpane.h"
#include "shell/guard.h"
#include "shell/storage.h"
#include "shell/windowservices.h"

#include <QAction>
#include <QWidget>
#include <Qsci/qsciscintilla.h>

namespace {
// After a connect every command is usable but the editing ones (a source editor's focus
// brings those back) and Connect itself.
void enableConnectedCommands(TCommandTable &commands)
{
    commands.EnableAllActions();
    // Enabling everything first and then taking Edit away leaves the edit commands off until an
    // editor turns them on. Connect goes off and Disconnect comes on, the reverse of what
    // DisconnectDatabase leaves.
    commands.EnableCategory(QStringLiteral("Edit"), false);
    commands.action(Cmd::actConnect)->setEnabled(false);
    commands.action(Cmd::actDisconnect)->setEnabled(true);
}
} // namespace

void RegisterDatabaseCommands(const TWindowServices &services)
{
    RegisterSqlToXmlEditor(services);
    TCommandTable &commands = *services.commands;
    // The handler keeps its own copy of services, so the inner lambda's reference points at that
    // copy and not at the argument of this call.
    commands.bind(QString::fromLatin1(Cmd::actConnect), [services] {
        guarded(*services.boxes, [&services] {
            // A cancelled or failed connect leaves the commands as they are and sends no change
            // notice.
            if (!ConnectDatabase(services))
                return;
            enableConnectedCommands(*services.commands);
            services.connection->notifyChanged();
        });
    });
    commands.bind(QString::fromLatin1(Cmd::actDisconnect),
                  [services] { DisconnectDatabase(services); });
    // A new database resource starts from the connection's query.
    commands.bind(QString::fromLatin1(Cmd::actXMLDBRes), [services] {
        TWindowRequest request;
        request.text = SqlText::ReplaceSchemaQuery(mxStorageText(siSqlToXml),
                                                   services.connection->sql);
        request.modified = true;
        services.documents->openNew(TDocumentKind::SqlToXmlEditor, request);
        services.commands->EnableCategory(QStringLiteral("Edit"), true);
    });
    commands.bind(QString::fromLatin1(Cmd::actSqlToXML), [services] {
        services.documents->openNew(TDocumentKind::SqlToXmlEditor, TWindowRequest{});
    });
}

bool ConnectDatabase(const TWindowServices &services)
{
    TConnectionState &state = *services.connection;
    IGeneratorPort &generator = *services.generatorPort;
    QString protocol;
    {
        // The dialog lives in its own block: protocolText is read while it exists, and it is
        // destroyed before the outcome is read.
        TformConnect dialog(generator.queryFactory(), state, *services.boxes,
                            services.mainWidget);
        dialog.exec();
        protocol = dialog.protocolText();
    }
    // connectSucceeded is static, so it reads the flag the dialog left behind rather than the
    // dialog, which is gone by now.
    state.isConnect = TformConnect::connectSucceeded();
    if (!state.isConnect)
        return false;
    state.protocol = protocol;
    generator.SetDBProtocol(protocol);
    DbConnection::LoadTableListSQL(state);
    // The metadata file and the database folder both come from the protocol. For protocol "abc"
    // the file is "abc.xdb" and the folder is "abc".
    state.metadataPathFile = protocol + QStringLiteral(".xdb");
    state.dirDatabase = protocol;
    SetMainCaption(services.mainWidget, QStringLiteral(" Orlenta connected to ") + state.dirDatabase);
    return true;
}

void DisconnectDatabase(const TWindowServices &services)
{
    guarded(*services.boxes, [&services] {
        TConnectionState &connection = *services.connection;
        TCommandTable &commands = *services.commands;
        if (connection.isConnect)
            SetMainCaption(services.mainWidget, QStringLiteral(" Orlenta disconnected "));
        // Everything is switched off first and then the five offline categories come back. Connect
        // and Exit are switched on by name below, whatever their category.
        commands.DisableAllActions();
        for (const char *category : {"View", "New", "File", "Project", "Help"})
            commands.EnableCategory(QString::fromLatin1(category), true);
        // The session is closed and listeners are told only when a connection was open, so a
        // second disconnect does neither.
        if (connection.isConnect) {
            DbConnection::CloseSession(services.generatorPort->queryFactory());
            connection.notifyChanged();
        }
        services.output->synEdit()->clear();
        commands.action(Cmd::actConnect)->setEnabled(true);
        commands.action(Cmd::actExit)->setEnabled(true);
        // The flag is cleared last because the checks above must still see whether a session was
        // open.
        connection.isConnect = false;
    });
}
