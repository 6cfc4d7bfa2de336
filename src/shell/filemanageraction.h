#pragma once
// What a double click in the file manager's list does with an item.
#include <QString>

enum class TFileManagerAction {
    OpenInIde,   // an XML document, style sheet or database resource
    EnterFolder, // the list shows the folder
    ShellOpen,   // the desktop's handler for the file
};

// Folders open in the list; files ending ".xml", ".xsl" or ".xdb" in any case open in the
// IDE; other files go to the desktop.
TFileManagerAction FileManagerActionFor(const QString &path, bool isFolder);
