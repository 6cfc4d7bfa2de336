#pragma once
// A fake mail program on PATH: records its arguments, one per line, and exits with the
// given code; with a negative code no program is on PATH at all. When it fails it prints
// what the real one prints: the message as a mailto URL.
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

class FakeMailProgram {
public:
    explicit FakeMailProgram(int exitCode) : m_oldPath(qgetenv("PATH"))
    {
        if (exitCode >= 0) {
            QFile script(m_dir.filePath(QStringLiteral("xdg-email")));
            script.open(QIODevice::WriteOnly);
            script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                         + m_dir.filePath(QStringLiteral("args")).toUtf8() + "'\n"
                         + "if [ " + QByteArray::number(exitCode) + " != 0 ]; then\n"
                         + "  echo \"xdg-email: no method available for opening "
                           "'mailto:?body=it%20broke'\"\n"
                         + "  echo \"xdg-email: 786: w3m: not found\" >&2\nfi\n"
                         + "exit " + QByteArray::number(exitCode) + "\n");
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Only the fake's folder: a real xdg-email must not be found. The fake needs
        // nothing but the shell's built-in commands.
        qputenv("PATH", m_dir.path().toLocal8Bit());
    }
    ~FakeMailProgram() { qputenv("PATH", m_oldPath); }

    QStringList arguments() const
    {
        QFile f(m_dir.filePath(QStringLiteral("args")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        lines.removeLast();
        return lines;
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};
