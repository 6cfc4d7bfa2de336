#pragma once
// Mail through the desktop's mail program: xdg-email opens the user's composer with the
// recipients, subject, body and attachments filled in.
#include <QObject>
#include <QStringList>

class TMapiControl : public QObject {
    Q_OBJECT
public:
    // Results of Send: the message was handed over, or the mail program failed.
    enum Result { SendSucceeded = 0, SendFailed = -1 };

    explicit TMapiControl(QObject *owner = nullptr);

    QString Subject;
    QString Body;
    // The originator; the desktop's mail program sends as its own account, so these
    // are kept but not passed on.
    QString FromName;
    QString FromAdress;
    QStringList Recipients;
    QStringList CopyTo;
    QStringList BlindCopyTo;
    QStringList AttachedFiles;
    // The composer always shows; kept for callers that set it.
    bool ShowDialog = false;
    bool UseAppHandle = false;

    // Attachment names offered to the recipient (the files' names without their folder);
    // refilled on each send.
    const QStringList &DisplayFileName() const { return m_displayFileName; }

    // The program's argument list for the message: To, then Cc, then Bcc recipients, the
    // subject and body (when not empty), and the attachments by their full paths.
    QStringList arguments() const;

    // Hands the message to the mail program. On failure lastError() says why.
    Result Send();
    QString lastError() const { return m_lastError; }

    // The mail program's name; looked up on PATH.
    static QString mailProgram() { return QStringLiteral("xdg-email"); }

signals:
    void OnSuccess();
    void OnMapiError(int code);

private:
    QStringList m_displayFileName;
    QString m_lastError;
};

// One message to one address; an empty attachment path means no attachment. Raises
// std::runtime_error when the mail program is missing or fails.
void SendMail(const QString &address, const QString &subject, const QString &body,
              const QString &attachment);
// The same with every path of the list attached.
void SendMailFiles(const QString &address, const QString &subject, const QString &body,
                   const QStringList &attachments);
