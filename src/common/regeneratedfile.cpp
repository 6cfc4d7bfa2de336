/*
 * Writes a file by creating a randomly named sibling, writing to it, and renaming it over the
 * target in commit. The destructor removes the sibling unless commit succeeded. m_failed latches
 * the first failure, so later write and commit calls return at once, and m_error keeps the reason.
 * WriteRegeneratedFile chains open, write and commit and stops at the first false.
 */
#include "common/regeneratedfile.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>

TRegeneratedFile::TRegeneratedFile(const QString &path)
{
    // A link is followed, so the file it points at is the one replaced.
    const QFileInfo info(path);
    m_target = info.isSymLink() ? info.symLinkTarget() : path;
}

TRegeneratedFile::~TRegeneratedFile()
{
    if (!m_committed && !m_file.fileName().isEmpty()) {
        m_file.close();
        m_file.remove();
    }
}

bool TRegeneratedFile::open()
{
    // A fresh name each try; NewOnly never opens a file someone else made.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // The suffix is a random 32-bit number in base 36, up to seven characters, so "out.xml"
        // gets a sibling such as "out.xml." followed by that suffix.
        m_file.setFileName(m_target + u'.'
                           + QString::number(QRandomGenerator::global()->generate(), 36));
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        if (!QFile::exists(m_file.fileName()))
            break; // not a clash of names: trying again won't help
    }
    m_error = m_file.errorString();
    // Clearing the name keeps the destructor from removing a file this object did not create.
    m_file.setFileName(QString());
    m_failed = true;
    return false;
}

qint64 TRegeneratedFile::write(QByteArrayView bytes)
{
    if (m_failed || !m_file.isOpen())
        return -1;
    const qint64 written = m_file.write(bytes.data(), bytes.size());
    // A short write counts as a failure, so partial content never reaches commit.
    if (written != bytes.size()) {
        m_error = m_file.errorString();
        m_failed = true;
        return -1;
    }
    return written;
}

bool TRegeneratedFile::commit()
{
    if (m_failed || !m_file.isOpen())
        return false;
    m_file.close();
    // close flushes buffered data, so errors from the last writes show up only here.
    if (m_file.error() != QFileDevice::NoError) {
        m_error = m_file.errorString();
        m_failed = true;
        return false;
    }
    // The replaced file's permissions stay.
    if (QFile::exists(m_target))
        m_file.setPermissions(QFile::permissions(m_target));
    // std::rename is used because QFile::rename refuses a destination that exists. On failure
    // errno gives the reason.
    if (std::rename(QFile::encodeName(m_file.fileName()).constData(),
                    QFile::encodeName(m_target).constData())
        != 0) {
        m_error = qt_error_string(errno);
        m_failed = true;
        return false;
    }
    m_committed = true;
    return true;
}

bool WriteRegeneratedFile(const QString &path, QByteArrayView bytes, QString *error)
{
    TRegeneratedFile file(path);
    const bool ok = file.open() && file.write(bytes) >= 0 && file.commit();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}
