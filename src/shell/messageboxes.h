#pragma once
// The modal error, warning and information boxes. The error box can also save its text
// to a file and send it by mail.
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The address the error box's Send mails to.
inline constexpr char kSupportMailAddress[] = "support@kestrumtech.com";
// Subject of the error box's mail.
inline constexpr char kErrorMailSubject[] = "[Orlenta 3.0.1.5]";

class TformMessageBox : public QDialog {
    Q_OBJECT
public:
    // Adds the text as a new memo line; line breaks in it give further lines.
    void addText(const QString &text);
    QStringList lines() const;

    QLabel *imgType;
    QPlainTextEdit *memoError;
    QPushButton *btnClose;

protected:
    TformMessageBox(QWidget *owner, const QString &caption, const QString &closeCaption,
                    int width);
    void btnCloseClick();
};

class TformError : public TformMessageBox {
    Q_OBJECT
public:
    explicit TformError(QWidget *owner);

    // Save: the memo's lines to a file chosen in a save dialog ("errorlog", ".txt").
    void Button1Click();
    // Send: mails the memo's text to the support address. Raises when the mail program
    // cannot be started or fails.
    void btnSendClick();

    QPushButton *Button1;
    QPushButton *btnSend;
};

class TformWarning : public TformMessageBox {
    Q_OBJECT
public:
    explicit TformWarning(QWidget *owner);
};

class TformInformation : public TformMessageBox {
    Q_OBJECT
public:
    explicit TformInformation(QWidget *owner);
};

// Creates the box with the text, shows it modally and frees it.
void ShowErrorBox(QWidget *owner, const QString &text);
void ShowWarningBox(QWidget *owner, const QString &text);
void ShowInformationBox(QWidget *owner, const QString &text);
