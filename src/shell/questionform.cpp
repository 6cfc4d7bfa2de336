/*
 * Builds the save question with Yes, No, Cancel and Yes to all, and runs the document windows'
 * close protocol on it. Each button records its answer and ends the dialog with that answer as the
 * result code. QueryCloseDocument shows the box modally, reads answer(), and turns it into a save
 * call and changes to the TCloseProtocolFlags it is given. The host overload only wraps the
 * document's msgSaveAll as the save callback, so both overloads make the same decisions.
 */
#include "questionform.h"

#include "mainwindowintf.h"
#include "modal.h"

#include "common/constants.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TformQuestion::TformQuestion(QWidget *owner, bool showButtons, const QString &text)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("formQuestion"));
    setWindowTitle(QStringLiteral("Question"));
    memoMessage = new QPlainTextEdit(this);
    memoMessage->setObjectName(QStringLiteral("memoMessage"));
    memoMessage->setReadOnly(true);
    memoMessage->setPlainText(text);

    btnYes = new QPushButton(QStringLiteral("&Yes"), this);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnYes->setDefault(true);
    btnNo = new QPushButton(QStringLiteral("&No"), this);
    btnNo->setObjectName(QStringLiteral("btnNo"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnYesToAll = new QPushButton(QStringLiteral("Yes to &all"), this);
    btnYesToAll->setObjectName(QStringLiteral("btnYesToAll"));
    // Cancel and Yes to all stay in the layout but are hidden unless the caller offers them.
    btnCancel->setVisible(showButtons);
    btnYesToAll->setVisible(showButtons);

    // Every button ends through finish, so exec's result equals the Answer value; Answer starts at
    // 1, so no answer equals QDialog::Rejected (0).
    connect(btnYes, &QPushButton::clicked, this, [this] { finish(Yes); });
    connect(btnNo, &QPushButton::clicked, this, [this] { finish(No); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { finish(Cancel); });
    connect(btnYesToAll, &QPushButton::clicked, this, [this] { finish(YesToAll); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {btnYes, btnNo, btnCancel, btnYesToAll})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(memoMessage);
    layout->addLayout(buttons);
    resize(360, 150);
}

void TformQuestion::finish(Answer answer)
{
    // The answer is stored before done() so answer() can read it after the modal loop returns.
    m_answer = answer;
    done(answer);
}

bool QueryCloseDocument(IMainWindow &host, QWidget *window, IDocumentWindowMessages &document,
                        const QString &caption, bool needsSaving)
{
    return QueryCloseDocument(
        host.closeFlags(), window, [&document] { return document.msgSaveAll(); }, caption,
        needsSaving);
}

bool QueryCloseDocument(TCloseProtocolFlags &flags, QWidget *window,
                        const std::function<bool()> &save, const QString &caption,
                        bool needsSaving)
{
    // A document without changes asks nothing; the result then depends only on whether an earlier
    // answer over the same flags cancelled.
    if (needsSaving) {
        TformQuestion box(window, flags.showBottons,
                          QString::fromLatin1(kMsgSaveChangesTo) + caption);
        // A box closed without an answer (Escape, its title bar) discards nothing: the
        // window stays open, and a shut-down stops as with Cancel.
        if (execModal(box) == QDialog::Rejected) {
            if (flags.shuttingDown)
                flags.abortClose = true;
            return false;
        }
        const TformQuestion::Answer answer = box.answer();
        // Starts true so that No and Cancel pass the failed-save check below.
        bool saved = true;
        switch (answer) {
        case TformQuestion::Yes:
            saved = save();
            break;
        case TformQuestion::No:
            break;
        case TformQuestion::Cancel:
            flags.abortClose = true;
            break;
        case TformQuestion::YesToAll:
            // Hides the extra buttons for later questions asked over the same flags, then saves
            // this document as Yes does.
            flags.showBottons = false;
            flags.saveAll = true;
            saved = save();
            break;
        }
        // For example, a Yes whose save returns false gives false here, and during shut-down it
        // also sets abortClose, so later calls over the same flags return false.
        if (!saved) {
            if (flags.shuttingDown)
                flags.abortClose = true;
            return false;
        }
    }
    return !flags.abortClose;
}
