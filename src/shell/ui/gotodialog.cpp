/*
 * Builds the go-to-line dialog in code: a prompt label buddied to one line edit, with OK wired to
 * accept and Cancel to reject. Nothing is parsed or checked here, so the caller reads EdGoto's
 * text after exec returns.
 */
#include "gotodialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmGoto::TfrmGoto(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmGoto"));
    setWindowTitle(QStringLiteral("Go to"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    laGoto = new QLabel(QStringLiteral("Enter the line number"), this);
    laGoto->setObjectName(QStringLiteral("laGoto"));
    EdGoto = new QLineEdit(this);
    EdGoto->setObjectName(QStringLiteral("EdGoto"));
    laGoto->setBuddy(EdGoto);
    buOk = new QPushButton(QStringLiteral("OK"), this);
    buOk->setObjectName(QStringLiteral("buOk"));
    // As the default button, OK fires when Enter is pressed in the line edit, so typing a number
    // and pressing Enter accepts.
    buOk->setDefault(true);
    buCancel = new QPushButton(QStringLiteral("Cancel"), this);
    buCancel->setObjectName(QStringLiteral("buCancel"));
    connect(buOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(buCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(buOk);
    buttons->addWidget(buCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(laGoto);
    layout->addWidget(EdGoto);
    layout->addLayout(buttons);
    // SetFixedSize pins the dialog to the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    EdGoto->setFocus();
}
