// Shut-down through the save question: every answer, and saves that fail.
#include "mainwindow_fixture.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>

// Adds only a helper, so each test starts from three files whose editors sit at known indexes.
class ShutDownTest : public MainWindowTest {
protected:
    // Opens three files; returns their paths in opening order.
    QStringList openThree(Tfrmppal &w)
    {
        QStringList paths;
        // The files are opened in the order a, b, c, so editor(i) shows paths[i]; the checks on
        // editor(0) and editor(1) below rely on this.
        for (const char *name : {"a.txt", "b.txt", "c.txt"}) {
            paths << file(QString::fromLatin1(name));
            w.OpenFile(paths.last());
        }
        return paths;
    }
};

TEST_F(ShutDownTest, YesToAllSavesEveryDocumentAfterOneQuestion)
{
    Tfrmppal &w = create(true);
    const QStringList paths = openThree(w);
    for (int i = 0; i < 3; ++i)
        editor(i)->synEdit->setText(QStringLiteral("edited %1").arg(i));
    // Only one answer is queued, and the question count below confirms that Yes to all answered
    // for the other two windows as well.
    modal.push(ModalScript::click(QStringLiteral("btnYesToAll")));
    EXPECT_TRUE(w.close());
    EXPECT_EQ(modal.count(QStringLiteral("TformQuestion")), 1);
    // The question comes from the last window opened first.
    EXPECT_EQ(modal.records.back().text, QStringLiteral("Save changes to c.txt"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(read(paths[i]), QStringLiteral("edited %1").arg(i).toUtf8());
    EXPECT_TRUE(windows().isEmpty());
}

TEST_F(ShutDownTest, CancelKeepsThatWindowAndTheRestOpenAndAsksAgainNextTime)
{
    Tfrmppal &w = create(true);
    const QStringList paths = openThree(w);
    for (int i = 0; i < 3; ++i)
        editor(i)->synEdit->setText(QStringLiteral("edited"));
    // Questions run from the last window opened: c gets No, so its edits are dropped, and b gets
    // Cancel, which stops the shut-down before a is asked.
    modal.push(ModalScript::click(QStringLiteral("btnNo")));
    modal.push(ModalScript::click(QStringLiteral("btnCancel")));
    EXPECT_FALSE(w.close());
    // Posted deferred deletions are run before counting, so c's closed window is not still counted
    // among the windows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(windows().size(), 2);
    EXPECT_EQ(editor(0)->PathFileName(), paths[0]);
    EXPECT_EQ(editor(1)->PathFileName(), paths[1]);
    // c was answered No, so it still holds the file helper's default content.
    EXPECT_EQ(read(paths[2]), QByteArray("text\r\n"));
    // Both close flags are cleared after the cancel, so the next close starts afresh: its question
    // shows all four buttons again.
    EXPECT_FALSE(w.closeFlags().showBottons);
    EXPECT_FALSE(w.closeFlags().abortClose);

    modal.push(ModalScript::click(QStringLiteral("btnCancel")));
    EXPECT_FALSE(w.close());
    EXPECT_EQ(modal.records.back().visibleButtons,
              (QStringList{"&Yes", "&No", "Cancel", "Yes to &all"}));
    EXPECT_EQ(windows().size(), 2);
}

TEST_F(ShutDownTest, AFailedOrCancelledSaveKeepsTheWindowAndStopsTheShutDown)
{
    Tfrmppal &w = create(true);
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    const QString a = file(QStringLiteral("sub/a.txt"));
    w.OpenFile(a);
    editor(0)->synEdit->setText(QStringLiteral("edited"));
    // The untitled document opened here is the last window, so the shut-down asks about it before
    // it asks about a.
    w.action(QStringLiteral("ActEmpty"))->trigger();

    // The untitled document's Save As is cancelled.
    modal.push(ModalScript::click(QStringLiteral("btnYes")));
    // Yes on the untitled window leads to the file dialog, and cancelling it stops the shut-down
    // before a's question, so both windows stay.
    EXPECT_FALSE(w.close());
    EXPECT_EQ(modal.count(QStringLiteral("QFileDialog")), 1);
    EXPECT_EQ(windows().size(), 2);

    // The file's folder is gone: its save fails with an error, after Yes to all too.
    QDir(dir.filePath(QStringLiteral("sub"))).removeRecursively();
    // No closes the untitled window unsaved; Yes to all then reaches a, whose save fails because
    // its folder was removed.
    modal.push(ModalScript::click(QStringLiteral("btnNo")));
    modal.push(ModalScript::click(QStringLiteral("btnYesToAll")));
    EXPECT_FALSE(w.close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The one error box is the failed save of a, which stays open, modified and at its own path.
    EXPECT_EQ(modal.count(QStringLiteral("TformError")), 1);
    ASSERT_EQ(windows().size(), 1);
    EXPECT_EQ(editor(0)->PathFileName(), a);
    EXPECT_TRUE(editor(0)->isModified());
}

TEST_F(ShutDownTest, AWindowClosedByItselfOffersYesAndNoOnly)
{
    Tfrmppal &w = create(true);
    w.OpenFile(file(QStringLiteral("a.txt")));
    editor(0)->synEdit->setText(QStringLiteral("edited"));
    // Closing the child window itself rather than the main window gives a question without Cancel
    // or Yes to all; No lets it close unsaved.
    modal.push(ModalScript::click(QStringLiteral("btnNo")));
    EXPECT_TRUE(windows().at(0)->close());
    EXPECT_EQ(modal.records.back().visibleButtons, (QStringList{"&Yes", "&No"}));
    // The file leaves the open-files list as soon as its window closes.
    EXPECT_TRUE(w.openFiles().isEmpty());
}
