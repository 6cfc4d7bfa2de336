// Mail through the desktop's mail program, with a fake xdg-email on PATH that records
// its arguments.
#include "messages_fixture.h"

#include "shell/mail.h"

#include <QFileInfo>
#include <gtest/gtest.h>

// The fake program prints each argument on its own line, so "/tmp/a b.xml" arriving whole shows
// the path went as one argument. The trailing space of the subject is kept.
TEST(Mail, SendMailFilesPassesRecipientSubjectBodyAndAttachments)
{
    FakeMailProgram mail(0);
    SendMailFiles(QStringLiteral("prj@example.com"), QStringLiteral("Send Project Files "),
                  QStringLiteral("Attach Files"),
                  {QStringLiteral("/tmp/a b.xml"), QStringLiteral("/tmp/c.xsl")});
    // The order is --utf8, --to, --subject and --body, then one --attach for each file, in the
    // order given.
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
    // A value starting with "-" still comes after its --bcc option, so it is passed as an address,
    // not as an option.
    control.BlindCopyTo = {QStringLiteral("-bcc@x.org")};
    control.AttachedFiles = {QStringLiteral("/data/dir/report.txt")};
    EXPECT_EQ(control.Send(), TMapiControl::SendSucceeded);
    // DisplayFileName gives each attachment without its folder.
    EXPECT_EQ(control.DisplayFileName(), QStringList{QStringLiteral("report.txt")});
    // Empty subject and body are left out: the program refuses empty option values.
    EXPECT_EQ(mail.arguments(),
              (QStringList{"--utf8", "--to", "to@x.org", "--cc", "cc1@x.org", "--cc",
                           "cc2@x.org", "--bcc", "-bcc@x.org", "--attach",
                           "/data/dir/report.txt"}));
}

TEST(Mail, MissingOrFailingMailProgramIsAnErrorSaidPlainly)
{
    // -1: no program on PATH; 3: the program found no mail client to hand the message to.
    const struct {
        int exitCode;
        const char *error;
    } cases[] = {
        {-1, "No mail program is set up on this computer."},
        {3, "No mail program is set up on this computer."},
        {4, "The mail program xdg-email could not send the message (exit code 4)."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exitCode);
        FakeMailProgram mail(c.exitCode);
        try {
            SendMail(QStringLiteral("a@b.c"), QStringLiteral("s"), QStringLiteral("it broke"),
                     QString());
            // Reached only if SendMail returns normally, which these failing cases must not do.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        // An empty attachment adds no --attach. With code -1 no program runs, so the recorded list
        // is empty.
        EXPECT_FALSE(mail.arguments().contains(QStringLiteral("--attach")));
    }
}
