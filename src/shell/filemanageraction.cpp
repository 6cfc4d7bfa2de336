/*
 * Chooses what a double click does with a file-manager item, from whether it is a folder and its
 * lower-cased suffix.
 */
#include "filemanageraction.h"

#include <QFileInfo>

TFileManagerAction FileManagerActionFor(const QString &path, bool isFolder)
{
    // A folder is never a document, whatever its name.
    if (isFolder)
        return TFileManagerAction::EnterFolder;
    // suffix() is the part after the last dot, so "a.tar.XML" gives "xml" and opens in the IDE.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xml") || suffix == QLatin1String("xsl")
        || suffix == QLatin1String("xdb"))
        return TFileManagerAction::OpenInIde;
    return TFileManagerAction::ShellOpen;
}
