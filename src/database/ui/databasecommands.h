#pragma once
// The database area's commands.
struct TWindowServices;

// Binds Disconnect and the database resource windows: a new resource, SQL query to XML.
void RegisterDatabaseCommands(const TWindowServices &services);

// Closes the session: the caption says so when one was open, only the commands usable
// without a database stay enabled, and the windows hear of the change.
void DisconnectDatabase(const TWindowServices &services);
