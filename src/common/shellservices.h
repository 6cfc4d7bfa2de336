#pragma once
// Routines that reach outside the program: an HTTP GET as text, file copy and delete,
// and resolving a link file to its target.
#include <QString>

class QObject;

// The body of an HTTP GET of the URL, as text (decoded by the answer's charset; without
// one by a byte-order mark or an XML declaration's encoding, else as UTF-8 when valid and
// ISO-8859-1 when not). Redirections are not followed: a 3xx answer other than 304 yields
// its own body. Any other answer outside 2xx, a network error, a body cut short or no
// complete answer within `timeoutMs` raises std::runtime_error with
// "Verify the format and name of the file from URL" + CR + "[" + reason + "]".
QString FetchURLText(const QString &url, int timeoutMs = 30000);

// Copies a file or a folder with its contents. When the target is an existing folder the
// source goes into it under its own name, merging with a folder of that name already
// there; otherwise the source is copied as the target. Existing files are overwritten
// and missing parent folders made, without asking. Links are copied as links. True on
// success.
bool CopyFiles(const QString &source, const QString &target);

// Deletes a file or a folder with all its contents, for good and without asking. True on
// success; false for an empty path or one that does not exist.
bool DeleteFiles(const QString &path);

// Results of ResolveShellLink besides the target.
struct TShellLinkInfo {
    QString storedPath;   // the link's target as written in the link, before resolving
    int status = 0;       // 0: resolved at once; 2: target missing (no retry can find it)
    QString description;  // links on this platform carry none: always empty
    int lastResult = 0;   // 0 when the last step succeeded, else an errno value
};

// Link files are symbolic links on this platform. Returns the absolute path of the link's
// target, or an empty text when `linkFile` is not a link or, with `resolve`, when the
// target does not exist. `owner` is unused (no user interface is shown). Never raises.
QString ResolveShellLink(QObject *owner, const QString &linkFile, bool resolve,
                         TShellLinkInfo *info = nullptr);
