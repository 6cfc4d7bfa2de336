#pragma once
// The database area's commands.
struct TWindowServices;

// Binds Connect, Disconnect and the database resource windows: a new resource, SQL query
// to XML; with a document manager, the SQL-to-XML editor serves ".xdb" files and both.
void RegisterDatabaseCommands(const TWindowServices &services);

// Runs the connection manager; when it connected, records the protocol, its folders and
// table-list statement, tells the generator and sets the caption. True when connected.
bool ConnectDatabase(const TWindowServices &services);

// Closes the session: the caption says so when one was open, only the commands usable
// without a database stay enabled, the windows hear of the change and the output text
// is emptied.
void DisconnectDatabase(const TWindowServices &services);
