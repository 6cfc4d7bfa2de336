/*
 * Builds the three modal message boxes on one fixed-size dialog: a picture for the box's kind, a
 * read-only memo holding the text, and a row of buttons laid out from the right edge. The free
 * Show*Box functions create a box on the stack, add the text and run it through execModal.
 * TMessageBoxes passes its own parent to those functions. The error box adds Save and Send.
 * Exceptions from Save and Send are caught in their click handlers and shown in a further error
 * box, so they do not propagate out of the button's clicked signal.
 */
#include "messageboxes.h"

#include "boxes.h"
#include "mail.h"
#include "modal.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStyle>
#include <QVBoxLayout>
#include <stdexcept>

TformMessageBox::TformMessageBox(QWidget *owner, const QString &caption,
                                 const QString &closeCaption, int width)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(caption);
    // The height is fixed at 151 pixels. The memo ends at 111, and placeButtons puts the button
    // row 34 pixels above the bottom (y 117 to 142), so the buttons sit under the memo.
    setFixedSize(width, 151);

    // The picture at the left stands for the box's kind.
    imgType = new QLabel(this);
    imgType->setObjectName(QStringLiteral("imgType"));
    imgType->setGeometry(16, 16, 64, 64);

    memoError = new QPlainTextEdit(this);
    memoError->setObjectName(QStringLiteral("memoError"));
    memoError->setReadOnly(true);
    memoError->setGeometry(96, 10, 286, 101);

    btnClose = new QPushButton(closeCaption, this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // As the default button it also answers Enter. Its click rejects the dialog, so closing the
    // box that way gives execModal a rejected result.
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &TformMessageBox::btnCloseClick);
}

void TformMessageBox::addText(const QString &text)
{
    // Windows line ends become single newlines before the text is appended, so lines() splits each
    // line once and keeps no stray carriage return.
    memoError->appendPlainText(QString(text).replace(QLatin1String("\r\n"),
                                                     QLatin1String("\n")));
}

QStringList TformMessageBox::lines() const
{
    // The text is split on newlines only. An empty memo gives a list with one empty line.
    return memoError->toPlainText().split(QLatin1Char('\n'));
}

void TformMessageBox::btnCloseClick()
{
    reject();
}

static void placeButtons(QDialog *box, const QList<QPushButton *> &buttons)
{
    // Lays the buttons out from the last in the list to the first. Each is 75 by 25, with 6 pixels
    // between buttons and at the right edge, so the list's order is their order from left to
    // right. Example: on the 388-wide error box, btnSend lands at x 307, Button1 at 226 and
    // btnClose at 145. The call has to come after the size is set, because it reads width() and
    // height().
    int x = box->width() - 6;
    for (int i = int(buttons.size()) - 1; i >= 0; --i) {
        QPushButton *b = buttons[i];
        b->resize(75, 25);
        x -= b->width();
        b->move(x, box->height() - 34);
        x -= 6;
    }
}

TformError::TformError(QWidget *owner)
    : TformMessageBox(owner, QStringLiteral("Error"), QStringLiteral("&Close"), 388)
{
    setObjectName(QStringLiteral("formError"));
    imgType->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));
    Button1 = new QPushButton(QStringLiteral("&Save"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    btnSend = new QPushButton(QStringLiteral("S&end "), this);
    btnSend->setObjectName(QStringLiteral("btnSend"));
    placeButtons(this, {btnClose, Button1, btnSend});
    connect(Button1, &QPushButton::clicked, this, [this] {
        try {
            Button1Click();
        } catch (const std::exception &e) {
            ShowErrorBox(this, QString::fromUtf8(e.what()));
        }
    });
    // If sending fails, the box that shows the reason also carries the memo's full text, so the
    // user can still copy it.
    connect(btnSend, &QPushButton::clicked, this, [this] {
        try {
            btnSendClick();
        } catch (const std::exception &e) {
            // The reason, and the message itself to copy from this box and send otherwise.
            ShowErrorBox(this, QString::fromUtf8(e.what())
                                   + QStringLiteral("\nThe message was not sent. To send it "
                                                    "yourself, copy its text to %1:\n\n")
                                         .arg(QString::fromLatin1(kSupportMailAddress))
                                   + memoError->toPlainText());
        }
    });
}

void TformError::Button1Click()
{
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setNameFilter(QStringLiteral("Text files (*.txt);;All files (*)"));
    // Offered as "errorlog"; the dialog adds ".txt" to a name given without an extension.
    dialog.selectFile(QStringLiteral("errorlog"));
    // Cancelling, or accepting with no file selected, returns without writing anything.
    if (execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString fileName = dialog.selectedFiles().constFirst();
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file unchanged.
    QSaveFile file(fileName);
    QByteArray bytes;
    // Each memo line is written as UTF-8 and ends with CR LF, the last line included.
    for (const QString &line : lines())
        bytes += line.toUtf8() + "\r\n";
    // A failed open, a short write or a failed commit raises an error that names the file. The
    // Save handler shows it in an error box.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(("Cannot write " + fileName + ": " + file.errorString())
                                     .toStdString());
}

void TformError::btnSendClick()
{
    // The empty attachment path means no attachment. SendMail's runtime_error on failure reaches
    // the Send handler.
    SendMail(QString::fromLatin1(kSupportMailAddress), QString::fromLatin1(kErrorMailSubject),
             memoError->toPlainText(), QString());
}

TformWarning::TformWarning(QWidget *owner)
    : TformMessageBox(owner, QStringLiteral("Warning"), QStringLiteral("&Ok"), 389)
{
    setObjectName(QStringLiteral("formWarning"));
    imgType->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    btnClose->setToolTip(QStringLiteral("Ok"));
    placeButtons(this, {btnClose});
}

TformInformation::TformInformation(QWidget *owner)
    : TformMessageBox(owner, QStringLiteral("Info"), QStringLiteral("&Ok"), 389)
{
    setObjectName(QStringLiteral("formInformation"));
    imgType->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    btnClose->setToolTip(QStringLiteral("Ok"));
    placeButtons(this, {btnClose});
}

template <typename Box>
static void showBox(QWidget *owner, const QString &text)
{
    // The box lives on the stack, so it is freed as soon as execModal returns.
    Box box(owner);
    box.addText(text);
    execModal(box);
}

void ShowErrorBox(QWidget *owner, const QString &text)
{
    showBox<TformError>(owner, text);
}

void ShowWarningBox(QWidget *owner, const QString &text)
{
    showBox<TformWarning>(owner, text);
}

void ShowInformationBox(QWidget *owner, const QString &text)
{
    showBox<TformInformation>(owner, text);
}

void TMessageBoxes::ShowError(const QString &text)
{
    ShowErrorBox(m_parent, text);
}

void TMessageBoxes::ShowWarning(const QString &text)
{
    ShowWarningBox(m_parent, text);
}

void TMessageBoxes::ShowInformation(const QString &text)
{
    ShowInformationBox(m_parent, text);
}
