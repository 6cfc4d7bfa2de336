#pragma once
// The Help menu's Contents and WebSite: the help file and the maker's web site, opened by
// the desktop's handler.
#include <QString>
#include <functional>

class QUrl;
struct TWindowServices;

// Opens an address with the desktop's handler; false when it could not.
using TUrlOpener = std::function<bool(const QUrl &url)>;

// The help file: "help/Orlenta.chm" in the program's folder.
QString HelpFilePath(const QString &programFolder);

// Binds Contents and WebSite. A missing help file, or an address the opener refuses, shows
// the error box. By default the opener is the desktop's (xdg-open; when it ends without
// having opened the address, the error box says so then) and the folder the program's.
void RegisterHelpCommands(const TWindowServices &services, TUrlOpener opener = {},
                          QString programFolder = {});
