#include "mail.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <stdexcept>

namespace {
// How long the mail program may take to hand the message to the composer.
constexpr int kMailProgramTimeoutMs = 30000;
constexpr char kNoMailProgram[] = "No mail program is set up on this computer.";
} // namespace

TMapiControl::TMapiControl(QObject *owner) : QObject(owner) {}

QStringList TMapiControl::arguments() const
{
    QStringList args{QStringLiteral("--utf8")};
    // The mail program refuses an option with an empty value; an empty address line
    // leaves the address to the user, in the composer.
    const auto addRecipients = [&args](const QString &option, const QStringList &lines) {
        for (const QString &line : lines)
            if (!line.isEmpty())
                args << option << line;
    };
    addRecipients(QStringLiteral("--to"), Recipients);
    addRecipients(QStringLiteral("--cc"), CopyTo);
    addRecipients(QStringLiteral("--bcc"), BlindCopyTo);
    if (!Subject.isEmpty())
        args << QStringLiteral("--subject") << Subject;
    if (!Body.isEmpty())
        args << QStringLiteral("--body") << Body;
    for (const QString &file : AttachedFiles)
        args << QStringLiteral("--attach") << file;
    return args;
}

TMapiControl::Result TMapiControl::Send()
{
    m_lastError.clear();
    m_displayFileName.clear();
    for (const QString &file : AttachedFiles)
        m_displayFileName << QFileInfo(file).fileName();

    const QString program = QStandardPaths::findExecutable(mailProgram());
    if (program.isEmpty()) {
        m_lastError = QString::fromLatin1(kNoMailProgram);
        emit OnMapiError(SendFailed);
        return SendFailed;
    }
    // The process outlives this call when the program takes long to hand over the
    // message; it then frees itself when it ends.
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments());
    // Its output (the message as a URL and the browsers it tried) means nothing to the
    // user; the exit code says what happened.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted()) {
        m_lastError = QStringLiteral("The mail program %1 could not be started: %2")
                          .arg(mailProgram(), process->errorString());
        delete process;
        emit OnMapiError(SendFailed);
        return SendFailed;
    }
    if (!process->waitForFinished(kMailProgramTimeoutMs)) {
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        emit OnSuccess();
        return SendSucceeded;
    }
    const bool ok = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    const int code = process->exitCode();
    delete process;
    if (!ok) {
        // Exit code 3: no tool to hand the message to, that is no mail program set up.
        m_lastError = code == 3 ? QString::fromLatin1(kNoMailProgram)
                                : QStringLiteral("The mail program %1 could not send the "
                                                 "message (exit code %2).")
                                      .arg(mailProgram())
                                      .arg(code);
        emit OnMapiError(code == 0 ? SendFailed : code);
        return SendFailed;
    }
    emit OnSuccess();
    return SendSucceeded;
}

void SendMailFiles(const QString &address, const QString &subject, const QString &body,
                   const QStringList &attachments)
{
    TMapiControl control;
    control.ShowDialog = true;
    control.Recipients = QStringList{address};
    control.Subject = subject;
    control.Body = body;
    control.AttachedFiles = attachments;
    if (control.Send() != TMapiControl::SendSucceeded)
        throw std::runtime_error(control.lastError().toStdString());
}

void SendMail(const QString &address, const QString &subject, const QString &body,
              const QString &attachment)
{
    SendMailFiles(address, subject, body,
                  attachment.isEmpty() ? QStringList() : QStringList{attachment});
}
