/*
 * Builds the tip-of-the-day dialog: a bold header, a wrapping label showing one tip from a fixed
 * list, Next and Close buttons, and a startup check box. showTip wraps its index around the list,
 * so Next cycles through the tips endlessly, while Close accepts the dialog. The check box is only
 * created here; reading its state is left to the caller.
 */
#include "tipdialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Built once on first use and shared by every dialog instance.
const QStringList &TTipDialog::tips()
{
    // Kept exactly as written, inner and trailing blanks included.
    static const QStringList list{
        QStringLiteral("F1 Display Orlenta help"),
        QStringLiteral("Ctrl + F4  Close editor  "),
        QStringLiteral("Ctrl + Shift + F4  Close all editors "),
        QStringLiteral("Shift + Ctrl + O  Show output  "),
        QStringLiteral("Ctrl + N  New stylesheet  "),
        QStringLiteral("Ctrl + O Open"),
        QStringLiteral("Ctrl + S Save  "),
        QStringLiteral("F11 Full screen"),
        QStringLiteral("Ctrl + Z Undo the last change to the topic text  "),
        QStringLiteral("Ctrl + Shift + Z   Redo the last change to the topic text"),
        QStringLiteral("Ctrl + C Copy selected text to the clipboard."),
        QStringLiteral("Ctrl + X Cut selected text to the clipboard"),
        QStringLiteral("Ctrl + V Paste the content from the clipboard"),
        QStringLiteral("Ctrl + A Select all of the text in the window"),
        QStringLiteral("Shift + F Find text"),
        QStringLiteral("F3 Find the text next"),
        QStringLiteral("Shift + F3 Find the text previous"),
    };
    return list;
}

TTipDialog::TTipDialog(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("mxTipDialog"));
    setWindowTitle(QStringLiteral("Tip of the Day"));
    lblHeader = new QLabel(QStringLiteral("Did you know..."), this);
    QFont font = lblHeader->font();
    font.setBold(true);
    lblHeader->setFont(font);
    lblTip = new QLabel(this);
    lblTip->setObjectName(QStringLiteral("lblTip"));
    lblTip->setWordWrap(true);
    lblTip->setMinimumSize(320, 80);
    btnNext = new QPushButton(QStringLiteral("&Next"), this);
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    // Close is the default button, so Enter closes the dialog rather than advancing.
    btnClose->setDefault(true);
    chkShowAtStartup = new QCheckBox(QStringLiteral("&Show tips at startup"), this);
    connect(btnNext, &QPushButton::clicked, this, &TTipDialog::nextTip);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(chkShowAtStartup);
    bottom->addStretch();
    bottom->addWidget(btnNext);
    bottom->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblHeader);
    layout->addWidget(lblTip, 1);
    layout->addLayout(bottom);
    // Starts at the first tip so the label is filled before the dialog is shown.
    showTip(0);
}

void TTipDialog::showTip(int index)
{
    // Reduced modulo the 17 tips, so showTip(17) shows tip 0; index must not be negative, because
    // % keeps the sign and at() needs a valid position.
    m_index = index % int(tips().size());
    lblTip->setText(tips().at(m_index));
}

void TTipDialog::nextTip()
{
    // After the last tip this wraps back to the first.
    showTip(m_index + 1);
}
