/*
 * Builds the confirm-replace dialog: a question icon, a fixed-width wrapping label and four
 * buttons, each ending the dialog with its own result code. PlaceNearMatch puts the found text
 * into the label and moves the dialog to the position the free function ::PlaceNearMatch derives
 * from the screen area, the dialog's size and the match.
 */
#include "confirmreplacedialog.h"

#include "shell/searchstate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TConfirmReplaceDialog::TConfirmReplaceDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ConfirmReplaceDialog"));
    setWindowTitle(QStringLiteral("Confirm replace"));
    // Removes the title bar's help button.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    lblConfirmation = new QLabel(this);
    lblConfirmation->setObjectName(QStringLiteral("lblConfirmation"));
    lblConfirmation->setWordWrap(true);
    // The label wraps within a width that does not follow the text found.
    lblConfirmation->setFixedWidth(260);

    const auto button = [this](const char *name, const char *caption, int result) {
        auto *b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        // done(result) makes exec return crYes, crNo, crCancel or crYesToAll rather than Accepted
        // or Rejected.
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        return b;
    };
    btnReplace = button("btnReplace", "&Yes", crYes);
    btnReplace->setDefault(true);
    btnSkip = button("btnSkip", "&No", crNo);
    btnCancel = button("btnCancel", "Cancel", crCancel);
    btnReplaceAll = button("btnReplaceAll", "Yes to &all", crYesToAll);

    auto *top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addWidget(lblConfirmation, 1);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {btnReplace, btnSkip, btnCancel, btnReplaceAll})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // The label is measured with the text for an empty match, then the size is frozen, so longer
    // found texts wrap inside the fixed width; the placement uses this fixed size.
    lblConfirmation->setText(ConfirmReplaceText(QString()));
    adjustSize();
    setFixedSize(size());
}

void TConfirmReplaceDialog::PlaceNearMatch(const QRect &area, int x, int y1, int y2,
                                           const QString &found)
{
    lblConfirmation->setText(ConfirmReplaceText(found));
    // The qualified name calls the free placement function, not this method.
    move(::PlaceNearMatch(area, size(), x, y1, y2));
}
