// The document manager on its own: opening files, the open-file list and the shut-down
// through the close protocol.
#include "fakehost.h"
#include "filebytes.h"
#include "modalscript.h"

#include "shell/document.h"
#include "shell/documentmanager.h"
#include "shell/standineditor.h"

#include <Qsci/qsciscintilla.h>
#include <QCoreApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Members initialize in declaration order: host exists before services is taken from it, and
// services and area exist before docs is built on them.
class DocumentManagerTest : public ::testing::Test {
protected:
    // Writes "text" with a CR LF line end and returns the path; the folder must already exist,
    // which is why the first test makes "sub" first.
    QString file(const QString &name) { return writeAll(dir.filePath(name), "text\r\n"); }
    TformStandInEditor *editor(int index) const
    {
        // Yields null if the window at that index holds some other kind of widget.
        return qobject_cast<TformStandInEditor *>(docs.windows().at(index)->widget());
    }

    QTemporaryDir dir;
    FakeHost host;
    QMdiArea area;
    TWindowServices services = host.services();
    TDocumentManager docs{services, area};
    ModalScript modal;
};
} // namespace

TEST_F(DocumentManagerTest, ShutDownAsksSavesOnYesAndKeepsAWindowWhoseSaveFails)
{
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    const QString a = file(QStringLiteral("sub/a.txt")), b = file(QStringLiteral("b.txt"));
    QStringList opened;
    QObject::connect(&docs, &TDocumentManager::fileOpened, [&](const QString &path) {
        opened << path;
    });
    docs.OpenFile(a);
    docs.OpenFile(b);
    // The "sub/.." spelling names b again, so the expected list shows it opens no second window
    // and emits no second fileOpened.
    docs.OpenFile(dir.path() + QStringLiteral("/sub/../b.txt"));
    EXPECT_EQ(opened, (QStringList{a, b}));
    ASSERT_EQ(docs.windows().size(), 2);
    editor(0)->synEdit->setText(QStringLiteral("edited a"));
    editor(1)->synEdit->setText(QStringLiteral("edited b"));
    EXPECT_TRUE(editor(0)->document().isModified());

    // b's save succeeds; a's folder is gone, so its save fails.
    QDir(dir.filePath(QStringLiteral("sub"))).removeRecursively();
    // One Yes for each modified window; the question for b comes first, as records[0] shows.
    modal.push(ModalScript::click(QStringLiteral("btnYes")));
    modal.push(ModalScript::click(QStringLiteral("btnYes")));
    EXPECT_FALSE(docs.closeAll());
    // Closed windows are deleted later, so deferred deletes are flushed before the remaining
    // windows are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_EQ(modal.count(QStringLiteral("TformQuestion")), 2);
    EXPECT_EQ(modal.records[0].text, QStringLiteral("Save changes to b.txt"));
    EXPECT_EQ(modal.records[0].visibleButtons,
              (QStringList{"&Yes", "&No", "Cancel", "Yes to &all"}));
    EXPECT_EQ(readAll(b), QByteArray("edited b"));
    EXPECT_EQ(host.errors.size(), 1);
    ASSERT_EQ(docs.windows().size(), 1);
    EXPECT_EQ(editor(0)->PathFileName(), a);
    EXPECT_TRUE(editor(0)->isModified());
    EXPECT_EQ(docs.openFiles(), QStringList{a});
    // A shut-down that stops at a failed save leaves none of the host's close flags set.
    EXPECT_FALSE(host.flags.shuttingDown || host.flags.showBottons || host.flags.abortClose);
}

TEST_F(DocumentManagerTest, AWindowsPathLeavesTheListOnlyWhenTheWindowCloses)
{
    const QString a = file(QStringLiteral("a.txt"));
    docs.OpenFile(a);
    editor(0)->synEdit->setText(QStringLiteral("edited"));
    // No answer is scripted, so the question closes unanswered, the window refuses to close and
    // its path stays listed.
    EXPECT_FALSE(docs.windows().at(0)->close()); // the question is closed unanswered
    EXPECT_EQ(docs.openFiles(), QStringList{a});
    modal.push(ModalScript::click(QStringLiteral("btnNo")));
    EXPECT_TRUE(docs.windows().at(0)->close());
    EXPECT_TRUE(docs.openFiles().isEmpty());
    EXPECT_EQ(readAll(a), QByteArray("text\r\n"));
}
