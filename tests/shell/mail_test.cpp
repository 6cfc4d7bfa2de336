// Mail through the desktop's mail program, with a fake xdg-email on PATH that records
// its arguments.
#include "messages_fixture.h"

#include "shell/mail.h"

#include <QFileInfo>
#include <gtest/gtest.h>

TEST(Mail, SendMailFilesPassesRecipientSubjectBodyAndAttachments)
{
    FakeMailProgram mail(0);
    SendMailFiles(QStringLiteral("prj@example.com"), QStringLiteral("Send Project Files "),
                  QStringLiteral("Attach Files"),
                  {QStringLiteral("/tmp/a b.xml"), QStringLiteral("/tmp/c.xsl")});
    EXPECT_EQ(mail.arguments(),
              (QStringList{"--utf8", "--to", "prj@example.com", "--subject",
                           "Send Project Files ", "--body", "Attach Files", "--attach",
                           "/tmp/a b.xml", "--attach", "/tmp/c.xsl"}));
}

TEST(Mail, RecipientsGoInToCcBccOrderAndAttachmentsShowTheirFileName)
{
    FakeMailProgram mail(0);
    TMapiControl control;
    control.Recipients = {QStringLiteral("to@x.org")};
    control.CopyTo = {QStringLiteral("cc1@x.org"), QStringLiteral("cc2@x.org")};
    control.BlindCopyTo = {QStringLiteral("-bcc@x.org")};
    control.AttachedFiles = {QStringLiteral("/data/dir/report.txt")};
    EXPECT_EQ(control.Send(), TMapiControl::SendSucceeded);
    EXPECT_EQ(control.DisplayFileName(), QStringList{QStringLiteral("report.txt")});
    // Empty subject and body are left out: the program refuses empty option values.
    EXPECT_EQ(mail.arguments(),
              (QStringList{"--utf8", "--to", "to@x.org", "--cc", "cc1@x.org", "--cc",
                           "cc2@x.org", "--bcc", "-bcc@x.org", "--attach",
                           "/data/dir/report.txt"}));
}

TEST(Mail, MissingOrFailingMailProgramIsAnError)
{
    {
        FakeMailProgram mail(4);
        try {
            SendMail(QStringLiteral("a@b.c"), QStringLiteral("s"), QStringLiteral("b"), QString());
            FAIL() << "no error";
        } catch (const std::runtime_error &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("exit code 4")));
        }
        EXPECT_FALSE(mail.arguments().contains(QStringLiteral("--attach")));
    }
    {
        FakeMailProgram none(-1);
        EXPECT_THROW(SendMail(QStringLiteral("a@b.c"), QStringLiteral("s"), QStringLiteral("b"),
                              QString()),
                     std::runtime_error);
    }
}
