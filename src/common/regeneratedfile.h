#pragma once
// A file the system writes again whenever it is needed (generated output, intermediate
// XML): the bytes go to a new file beside the target, which then takes the target's place
// by a rename, so a reader never sees half a file and a failed write leaves the old one.
// Unlike a saved document nothing is forced to the disk: after a crash the next run makes
// the file again. Never use it for a user's documents.
#include <QByteArrayView>
#include <QFile>
#include <QString>

class TRegeneratedFile {
public:
    explicit TRegeneratedFile(const QString &path);
    // Removes the new file unless it was committed.
    ~TRegeneratedFile();
    TRegeneratedFile(const TRegeneratedFile &) = delete;
    TRegeneratedFile &operator=(const TRegeneratedFile &) = delete;

    // Creates the new file beside the target (the target's folder must exist).
    bool open();
    qint64 write(QByteArrayView bytes);
    // Puts the new file in the target's place; false when any step failed.
    bool commit();
    QString errorString() const { return m_error; }

private:
    QString m_target;
    QFile m_file;
    QString m_error;
    bool m_failed = false;
    bool m_committed = false;
};

// Writes the whole file as above; false (with the reason in error) when it can't.
bool WriteRegeneratedFile(const QString &path, QByteArrayView bytes, QString *error = nullptr);
