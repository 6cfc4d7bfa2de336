#pragma once
// A style sheet on disk holds "[QS:APP_PATH]" while no workspace has it open, and the
// application folder while one has: the placeholder is expanded when a workspace opens
// the file and folded back when it closes. Both work on the file's bytes, so nothing
// but the replaced text changes (encoding, line ends, bytes no encoding can read), and
// the file is written only when something was replaced.
#include <QByteArray>
#include <QString>

struct TAppFolderRewrite {
    bool replaced = false; // the file held something to replace (and was written)
    QString error;         // the file could not be written; empty on success
};

// Every "[QS:APP_PATH]", in any case, replaced by the application folder.
TAppFolderRewrite ExpandAppPathInFile(const QString &path);
// The application folder, where it stands as a whole folder, replaced by "[QS:APP_PATH]".
TAppFolderRewrite FoldAppPathInFile(const QString &path);

// The same on bytes: the application folder is written in the encoding the bytes
// declare (UTF-8 without a declaration). Text in a UTF-16 encoding is left unchanged.
QByteArray ExpandAppPathInBytes(const QByteArray &bytes, bool *replaced = nullptr);
QByteArray FoldAppPathInBytes(const QByteArray &bytes, bool *replaced = nullptr);
