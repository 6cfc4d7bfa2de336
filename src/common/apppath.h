#pragma once
// The application folder and its placeholder "[QS:APP_PATH]", which lets stored
// settings, control files and style sheets move with the installation.
#include <QString>

// The folder of the running executable, without a trailing separator, computed afresh on
// each call. The environment variable ORLENTA_APP_DIR, when set, takes its place (tests
// and relocated installations use it).
QString AppPath();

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
