// Start-up of the main window: first-run settings, the disconnected state, splash, tip
// of the day and the stored view state.
#include "mainwindow_fixture.h"

#include "common/registry.h"
#include "shell/aboutbox.h"
#include "shell/tipdialog.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QToolBar>

// With no settings stored, start-up writes the first-run marker and every folder name, then reads
// the folder names back.
TEST_F(MainWindowTest, FirstStartWritesTheFolderSettingsAndReadsThemBack)
{
    create();
    EXPECT_EQ(ReadUserRegString(QStringLiteral("IsInsRegister"), QString()),
              QStringLiteral("true"));
    QStringList names;
    // The value names under the program's key are sorted before comparing, because the test does
    // not rely on the order they are listed in.
    ListRegValueNames(HKEY_CURRENT_USER, QString::fromLatin1(kRegKeyOrlenta), QString(), names);
    names.sort();
    EXPECT_EQ(names, (QStringList{"IsInsRegister", "code-library", "common", "dbresource",
                                  "examples", "metadata", "output", "script-library",
                                  "template-library"}));
    EXPECT_EQ(services->folders.includesFolder, QStringLiteral("includes"));
    EXPECT_EQ(services->folders.dirLibrary, QStringLiteral("code-library"));
    // The folder path is the fixture's temporary folder, not a folder taken from the settings.
    EXPECT_EQ(services->folders.path, dir.path());
    EXPECT_EQ(modal.count(QStringLiteral("TfrmAboutBox")), 1);
}

TEST_F(MainWindowTest, StoredFolderNamesAreUsedAndTheFirstRunMarkerIsCaseSensitive)
{
    // A marker of "False" is not taken as a first run, so nothing is written: the marker keeps its
    // stored spelling and "examples" stays absent.
    WriteUserRegString(QStringLiteral("IsInsRegister"), QStringLiteral("False"));
    WriteUserRegString(QStringLiteral("code-library"), QStringLiteral("my-library"));
    create();
    EXPECT_EQ(ReadUserRegString(QStringLiteral("IsInsRegister"), QString()),
              QStringLiteral("False"));
    EXPECT_EQ(ReadUserRegString(QStringLiteral("examples"), QStringLiteral("absent")),
              QStringLiteral("absent"));
    // A stored folder name wins; a name that was never stored falls back to its default without
    // being written.
    EXPECT_EQ(services->folders.dirLibrary, QStringLiteral("my-library"));
    EXPECT_EQ(services->folders.examplesFolder, QStringLiteral("examples"));
}

TEST_F(MainWindowTest, StartUpLeavesTheDisconnectedCommandSet)
{
    Tfrmppal &w = create();
    // While disconnected, only these five categories, plus Connect and Exit, stay enabled; every
    // other action must be disabled.
    const QStringList enabledCategories{"View", "New", "File", "Project", "Help"};
    for (QAction *act : w.appActionList()) {
        // The trace names the action, so a failure shows which one had the wrong state.
        SCOPED_TRACE(act->objectName().toStdString());
        const bool expected = enabledCategories.contains(act->property("category").toString())
                              || act->objectName() == QLatin1String("actConnect")
                              || act->objectName() == QLatin1String("actExit");
        EXPECT_EQ(act->isEnabled(), expected);
    }
    EXPECT_TRUE(w.action(QStringLiteral("ActMapping"))->isVisible());
    EXPECT_TRUE(w.action(QStringLiteral("actWizard"))->isVisible());
    EXPECT_FALSE(services->connection.isConnect);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Orlenta XML IDE"));
    // In Qt, isVisible is false until the window is shown, so the toolbar checks need show first.
    w.show();
    EXPECT_FALSE(w.TBToolbarSearch->isVisible());
    EXPECT_TRUE(w.TBTobaEdit->isVisible());
}

TEST_F(MainWindowTest, TipOfTheDayShowsOnceAndOnlyWhenWanted)
{
    Tfrmppal &w = create(true);
    // Start-up arms the timer; its first tick shows the tip, later ticks do not.
    EXPECT_TRUE(tipTimerArmed);
    // The first tick of the after-show timer shows the tip; calling the slot again directly leaves
    // the count at one.
    w.afterShow->start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return modal.count(QStringLiteral("TTipDialog")) == 1; }, 10000));
    w.afterShowTimer();
    EXPECT_EQ(modal.count(QStringLiteral("TTipDialog")), 1);
    // The Tip command shows the tip whatever the start-up setting says.
    w.action(QStringLiteral("ActTip"))->trigger();
    EXPECT_EQ(modal.count(QStringLiteral("TTipDialog")), 2);
    EXPECT_EQ(TTipDialog::tips().size(), 17);
    EXPECT_EQ(TTipDialog::tips().at(1), QStringLiteral("Ctrl + F4  Close editor  "));
    // The setting is not written while the start-up box stays ticked.
    EXPECT_EQ(ReadUserRegString(QStringLiteral("showTip"), QStringLiteral("absent")),
              QStringLiteral("absent"));

    // Unticking the start-up box keeps the tip away at the next start.
    frm.reset();
    Tfrmppal &second = create(true);
    // The scripted answer unticks the box and accepts, so this second start's tip raises the count
    // to 2 + 1 = 3.
    modal.push([](QDialog &d) {
        static_cast<TTipDialog &>(d).chkShowAtStartup->setChecked(false);
        return int(QDialog::Accepted);
    });
    second.afterShowTimer();
    EXPECT_EQ(ReadUserRegString(QStringLiteral("showTip"), QString()), QStringLiteral("false"));
    frm.reset();
    // The third start finds showTip set to "false", so its tick shows nothing and the count stays
    // at 3.
    create(true).afterShowTimer();
    EXPECT_EQ(modal.count(QStringLiteral("TTipDialog")), 3);
}

TEST_F(MainWindowTest, ViewStateAndRecentFilesSurviveARestart)
{
    const QString a = file(QStringLiteral("a.txt"));
    {
        Tfrmppal &w = create(true);
        w.OpenFile(a);
        // Each trigger flips a checkable view action: the search bar goes from hidden to shown,
        // and the metadata panel goes to unchecked.
        w.action(QStringLiteral("actTooFind"))->trigger();
        w.action(QStringLiteral("actMetadata"))->trigger();
        // The file was not edited, so close asks no question and should succeed, storing the view
        // state and the recent list.
        ASSERT_TRUE(w.close());
    }
    frm.reset();
    Tfrmppal &w = create(true);
    EXPECT_EQ(w.recentFiles(), QStringList{a});
    EXPECT_TRUE(w.TBToolbarSearch->isVisible());
    EXPECT_TRUE(w.action(QStringLiteral("actTooFind"))->isChecked());
    EXPECT_FALSE(w.action(QStringLiteral("actMetadata"))->isChecked());
    // An action left untouched comes back with its default checked state.
    EXPECT_TRUE(w.action(QStringLiteral("actDatabaseRes"))->isChecked());
}

TEST_F(MainWindowTest, WindowsCarryTheProgramsIconAndTheAboutBoxItsPicture)
{
    Tfrmppal &w = create(true);
    EXPECT_FALSE(w.windowIcon().isNull());
    w.OpenFile(file(QStringLiteral("a.txt")));
    // An equal cache key means the child window shows the same icon as the main window.
    EXPECT_EQ(windows().at(0)->windowIcon().cacheKey(), w.windowIcon().cacheKey());

    // The box shows a picture, not a white field with the one label.
    TfrmAboutBox box(&w);
    const QImage shot = box.grab().toImage();
    // More than half of the grabbed pixels must differ from white, so a bare white box with only
    // its label fails.
    qsizetype coloured = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            coloured += shot.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_GT(coloured, qsizetype(shot.width()) * shot.height() / 2);
    EXPECT_EQ(box.labAppName->text(), QStringLiteral("Orlenta XML IDE, 3.0"));
}
