#pragma once
// Project lists: a ".oprj" file names the files a developer keeps together, "[FILES]" on
// its first line and one path a line after it, lines ending in CR LF. Readers skip every
// line holding "[", so no bracketed line is ever taken for a file.
#include <QString>
#include <QStringList>
#include <functional>

// Reads and writes one project list file.
class ControlFile {
public:
    void SetFileName(const QString &path) { m_path = path; }
    QString fileName() const { return m_path; }

    // Makes the file holding "[FILES]" alone when it does not exist; an existing one is
    // left as it is. Raises std::runtime_error when it cannot be written.
    void CreateNew();
    // Appends the path as the last line when the list exists (a last line without its
    // line end gets one first); false when it does not. Raises when it cannot be written.
    bool AddFile(const QString &path);
    // Drops every line whose file name (after the last "/" or "\") is name, compared
    // case-sensitively; the other lines keep their bytes and order. The file is replaced
    // whole, so a failed write leaves it as it was (raises then). False when it does not
    // exist.
    bool RemoveFile(const QString &name);
    // The same for the lines naming exactly this path ("\" read as "/").
    bool RemoveFilePath(const QString &path);
    bool DeleteList();
    // Every line without "[" that is not empty (a byte-order mark alone counts as empty), in
    // file order, "\" read as "/"; empty when the file does not exist. Lines are UTF-8, or
    // Windows-1252 when not valid UTF-8.
    QStringList GetFiles() const;

    // The part of a stored path after its last "/" or "\".
    static QString FileNamePart(const QString &path);

private:
    bool removeLines(const std::function<bool(const QString &)> &drop);

    QString m_path;
};
