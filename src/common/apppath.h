#pragma once
// The application folder and its placeholder "[QS:APP_PATH]", which lets stored
// settings, control files and style sheets move with the installation.
#include <QString>
#include <QStringList>

// The library folders the application folder holds.
QStringList LibraryFolderNames();

// The application folder, without a trailing separator, computed afresh on each call: the
// user's own data folder for the program (the application data location), which holds the
// library folders (examples, templates, scripts, output, metadata, database resources, log).
// The environment variable ORLENTA_APP_DIR, when set, takes its place (tests and relocated
// installations use it).
QString AppPath();

// The folder of the running executable: the program's own read-only files lie here.
QString ProgramPath();

// The shipped library data that seeds a new application folder: "data" beside the
// executable (a build), else "share/orlenta" beside the executable's folder (an
// installation); empty when neither exists.
QString ShippedDataPath();

// Sets up the application folder at start: each library folder that does not exist yet is
// created and filled with the shipped data of the same name. Existing folders and files
// are left as they are, so a user's changes are never overwritten. Returns an empty text,
// or a message naming what could not be created.
QString PrepareAppFolder(const QString &folder = AppPath(), const QString &shipped = ShippedDataPath());

// The text trimmed, with the application folder replaced by "[QS:APP_PATH]" wherever it
// stands as a whole folder: followed by "/", "\" or the end of the text, and not the
// tail of a longer path. The match is case-sensitive, as Linux file names are.
QString FoldAppPath(const QString &text);

// The text trimmed, with every "[QS:APP_PATH]", written in any case, replaced by the
// application folder.
QString ExpandAppPath(const QString &text);

// A stored path with its "\" separators turned into "/": stored files written on Windows
// hold "\" separators, which Linux file names do not treat as separators.
QString PortablePath(const QString &path);

// Delphi-style trim: removes characters up to and including the blank (control
// characters included) from both ends.
QString TrimText(const QString &text);
