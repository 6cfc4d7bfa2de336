// The error, warning and information boxes.
#include "messages_fixture.h"
#include "modalscript.h"

#include "shell/messageboxes.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(MessageBoxes, CaptionsButtonsAndTextLines)
{
    // No answers are scripted, so each box is recorded and then closed, and the three calls return
    // without waiting for a user.
    ModalScript modal;
    ShowErrorBox(nullptr, QStringLiteral("one"));
    ShowWarningBox(nullptr, QStringLiteral("first\nsecond"));
    ShowInformationBox(nullptr, QStringLiteral("a\r\nb"));
    ASSERT_EQ(modal.records.size(), 3u);
    EXPECT_EQ(modal.records[0].title, QStringLiteral("Error"));
    // The error box offers Close, Save and Send; the warning offers only Ok.
    EXPECT_EQ(modal.records[0].visibleButtons, (QStringList{"&Close", "&Save", "S&end "}));
    EXPECT_EQ(modal.records[0].text, QStringLiteral("one"));
    EXPECT_EQ(modal.records[1].title, QStringLiteral("Warning"));
    EXPECT_EQ(modal.records[1].visibleButtons, QStringList{QStringLiteral("&Ok")});
    // The warning's "\n" keeps its two lines.
    EXPECT_EQ(modal.records[1].text.split(QLatin1Char('\n')).size(), 2);
    EXPECT_EQ(modal.records[2].title, QStringLiteral("Info"));
    // The "\r\n" of the information text is shown as a single "\n".
    EXPECT_EQ(modal.records[2].text, QStringLiteral("a\nb"));
}

TEST(MessageBoxes, ErrorBoxSavesItsLinesToTheChosenFile)
{
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("errorlog"));
    ModalScript modal;
    QString offeredName, offeredSuffix;
    // The scripted answer notes the file name and extension the save dialog offers, then picks a
    // name with no extension and accepts.
    modal.push([&](QDialog &d) {
        auto &dialog = static_cast<QFileDialog &>(d);
        offeredSuffix = dialog.defaultSuffix();
        // If the dialog has no child by that name, offeredName stays empty and the check below
        // fails.
        if (auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            offeredName = name->text();
        dialog.selectFile(chosen);
        d.accept();
        return int(QDialog::Accepted);
    });
    TformError box(nullptr);
    box.addText(QStringLiteral("line 1\nline 2"));
    box.Button1Click();
    EXPECT_EQ(offeredName, QStringLiteral("errorlog"));
    EXPECT_EQ(offeredSuffix, QStringLiteral("txt"));
    // The dialog adds the default extension to a name typed without one.
    QFile saved(chosen + QStringLiteral(".txt"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << qPrintable(chosen);
    // Each line is written with a "\r\n" ending, the last one included.
    EXPECT_EQ(saved.readAll(), QByteArray("line 1\r\nline 2\r\n"));
}

TEST(MessageBoxes, ErrorBoxSaveCancelledWritesNothing)
{
    QTemporaryDir dir;
    ModalScript modal;
    // A name is chosen in the folder, then the dialog is cancelled.
    modal.push([&](QDialog &d) {
        // Picking a name and then rejecting checks that a chosen name alone writes nothing.
        static_cast<QFileDialog &>(d).selectFile(dir.filePath(QStringLiteral("errorlog.txt")));
        d.reject();
        return int(QDialog::Rejected);
    });
    TformError box(nullptr);
    box.addText(QStringLiteral("x"));
    box.Button1Click();
    // Exactly one file dialog was shown, and the folder is still empty afterwards.
    EXPECT_EQ(modal.count(QStringLiteral("QFileDialog")), 1);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(MessageBoxes, ErrorBoxSendsItsTextToSupport)
{
    FakeMailProgram mail(0);
    TformError box(nullptr);
    box.addText(QStringLiteral("it broke"));
    box.btnSendClick();
    // The body is the box's text, sent to the support address with a fixed subject tag and no
    // attachment.
    EXPECT_EQ(mail.arguments(),
              (QStringList{"--utf8", "--to", kSupportMailAddress, "--subject",
                           "[Orlenta 3.0.1.5]", "--body", "it broke"}));
}

TEST(MessageBoxes, AFailedSendIsShownInAnotherErrorBox)
{
    FakeMailProgram mail(3);
    ModalScript modal;
    TformError box(nullptr);
    box.addText(QStringLiteral("it broke"));
    // The click goes through the button itself, so the handler is reached through its connection.
    // Code 3 makes the send fail.
    box.btnSend->click();
    // The failure opens one further error box modally, and ModalScript records it.
    ASSERT_EQ(modal.count(QStringLiteral("TformError")), 1);
    // Said plainly, with the message to copy instead of the mail program's own output.
    EXPECT_EQ(modal.records.back().text.toStdString(),
              std::string("No mail program is set up on this computer.\nThe message was not "
                          "sent. To send it yourself, copy its text to ")
                  + kSupportMailAddress + ":\n\nit broke");
}
