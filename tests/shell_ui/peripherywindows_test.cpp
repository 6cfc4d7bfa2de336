// The file manager, the knowledge-base browser and the web-update dialog, driven as a user
// would: double clicks, buttons, keys and the dialog's questions.
#include "shell/fakehost.h"
#include "shell/filebytes.h"
#include "shell/httpserver.h"
#include "shell/modalscript.h"

#include "shell/commands.h"
#include "shell/commandtable.h"
#include "shell/documentmanager.h"
#include "shell/htmlview.h"
#include "shell/ui/filemanager.h"
#include "shell/ui/navigatorframe.h"
#include "shell/ui/kbbrowser.h"
#include "shell/ui/webupdate.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QLineEdit>
#include <QTreeView>
#include <QUrl>
#include <gtest/gtest.h>

namespace {
class WindowsTest : public ::testing::Test {
protected:
    WindowsTest()
    {
        // The standard commands are declared first, and then the services are pointed at this
        // table and at the document manager, so every window opened later in a test reaches both
        // through services.
        DeclareStandardCommands(commands);
        services.commands = &commands;
        services.documents = &documents;
        // The area is shown at a fixed size so subwindows get real geometry: list rows get visual
        // rects, maximising has room to act, and column widths can be compared with text widths.
        area.resize(900, 600);
        area.show();
    }

    // This is the temporary folder for the files each test writes. It goes away with the fixture.
    QTemporaryDir dir;
    FakeHost host;
    TWindowServices services = host.services();
    TCommandTable commands{host};
    QMdiArea area;
    TDocumentManager documents{services, area};
    // Each push answers the next dialog that opens, in order. The records keep one entry per
    // dialog shown, and the web-update test counts an unanswered error box among them.
    ModalScript modal;
};

// Double-clicks the list's row of the file name once the model has read the folder.
void doubleClickName(TformFileManager &manager, const QString &name)
{
    // The manager's subwindow is made active first so that the clicks land on its list and not on
    // another window in the area.
    auto *sub = qobject_cast<QMdiSubWindow *>(manager.parentWidget());
    sub->mdiArea()->setActiveSubWindow(sub);
    QAbstractItemModel *model = manager.shellListView->model();
    QModelIndex found;
    // Rows may appear only after the folder has been read, so the scan repeats until the name is
    // found or qWaitFor's default timeout of five seconds passes.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QModelIndex root = manager.shellListView->rootIndex();
        for (int row = 0; row < model->rowCount(root); ++row)
            if (model->index(row, 0, root).data().toString() == name)
                found = model->index(row, 0, root);
        return found.isValid();
    }));
    QRect rect;
    // A newly inserted row can have an empty visual rect until the view lays out its items. So
    // layout is forced and the row is scrolled into view before each check, and a failure names
    // the file.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        manager.shellListView->doItemsLayout();
        manager.shellListView->scrollTo(found);
        rect = manager.shellListView->visualRect(found);
        return rect.isValid();
    })) << name.toStdString();
    // A plain click comes before the double click at the row's centre, as a user's would, so the
    // row is current when the double click arrives.
    QTest::mouseClick(manager.shellListView->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(manager.shellListView->viewport(), Qt::LeftButton, {}, rect.center());
}
} // namespace

TEST_F(WindowsTest, FileManagerOpensDocumentsInTheIdeFoldersInTheListAndOtherFilesOnTheDesktop)
{
    // The folder holds a subfolder, an upper-case .XML file, a .txt file and a long .xml name.
    // These cover the three ways a double click is handled, plus the width of the Name column.
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    writeAll(dir.filePath(QStringLiteral("X.XML")), "<x/>");
    writeAll(dir.filePath(QStringLiteral("notes.txt")), "n");
    const QString longName = QStringLiteral("customer-orders-generated-report.xml");
    writeAll(dir.filePath(longName), "<r/>");
    // ShowFileManager returns the manager window, with its list starting at the given folder.
    TformFileManager *manager = ShowFileManager(services, dir.path());
    // Once the folder is read, the Name column shows its names whole.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Up to ten seconds are allowed, because the column can only fit the names once the
            // folder's rows have arrived. The width must exceed the pixel width of the longest
            // name.
            return manager->shellListView->columnWidth(0)
                   > manager->shellListView->fontMetrics().horizontalAdvance(longName);
        },
        10000));
    QStringList opened;
    // Replacing shellOpener catches files handed to the desktop, so no real program is launched.
    // Returning true reports the open as done.
    manager->shellOpener = [&opened](const QUrl &url) {
        opened << url.toLocalFile();
        return true;
    };
    EXPECT_EQ(manager->windowTitle(), QStringLiteral("File manager"));
    EXPECT_TRUE(qobject_cast<QMdiSubWindow *>(manager->parentWidget())->isMaximized());
    EXPECT_EQ(manager->Path(), dir.path());
    // The tree is on the right.
    EXPECT_GT(manager->shellTreeView->x(), manager->shellListView->x());

    // A name ending in .XML in capitals still opens as an IDE document, so the extension match
    // ignores case, and the desktop opener is not called.
    doubleClickName(*manager, QStringLiteral("X.XML"));
    EXPECT_EQ(documents.openFiles(), QStringList{dir.filePath(QStringLiteral("X.XML"))});
    EXPECT_TRUE(opened.isEmpty());
    // The .txt file goes to the desktop opener instead, and the IDE still has only the one
    // document open.
    doubleClickName(*manager, QStringLiteral("notes.txt"));
    EXPECT_EQ(opened, QStringList{dir.filePath(QStringLiteral("notes.txt"))});
    EXPECT_EQ(documents.openFiles().size(), 1);
    // Double-clicking a folder enters it rather than opening anything.
    doubleClickName(*manager, QStringLiteral("sub"));
    EXPECT_EQ(manager->Path(), dir.filePath(QStringLiteral("sub")));
    // The tree follows the list.
    auto *treeModel = static_cast<QFileSystemModel *>(manager->shellTreeView->model());
    // The tree's current index is turned back into a path through its QFileSystemModel, to check
    // that the tree moved to the subfolder along with the list.
    EXPECT_EQ(treeModel->filePath(manager->shellTreeView->currentIndex()),
              dir.filePath(QStringLiteral("sub")));

    // The one file manager is pointed elsewhere; a missing folder changes nothing.
    EXPECT_EQ(ShowFileManager(services, dir.path()), manager);
    EXPECT_EQ(manager->Path(), dir.path());
    // The folder "gone" is never created, so the manager stays at dir.
    ShowFileManager(services, dir.filePath(QStringLiteral("gone")));
    EXPECT_EQ(manager->Path(), dir.path());
    // Closed, it is forgotten: the next folder makes a new one.
    QPointer<TformFileManager> old = manager;
    // Closing the subwindow only schedules deletion. Sending the DeferredDelete events runs it
    // now, so the QPointer reads null on the next line.
    qobject_cast<QMdiSubWindow *>(manager->parentWidget())->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    // With the old manager deleted, ShowFileManager builds a new one, this time at the subfolder.
    TformFileManager *again = ShowFileManager(services, dir.filePath(QStringLiteral("sub")));
    EXPECT_EQ(again->Path(), dir.filePath(QStringLiteral("sub")));
    qobject_cast<QMdiSubWindow *>(again->parentWidget())->close();
}

namespace {
// The knowledge-base browser here wraps a fake HTML view. Each navigation is appended to
// view->navigations, and a page finishes loading only when a test calls load.
class BrowserTest : public WindowsTest {
protected:
    BrowserTest()
    {
        view = new THtmlViewFake;
        browser = new TformWebBrowser(services, false, view);
        sub = documents.addDocumentWindow(browser);
        sub->showMaximized();
        // Processing events lets the browser start going to its index page, which the first test
        // checks is the only navigation so far.
        QCoreApplication::processEvents();  // the start page
    }
    ~BrowserTest() override
    {
        // Closing is allowed first because, as RefusesToCloseUntilAllowedOrShuttingDown shows, the
        // browser otherwise refuses to close.
        browser->SetCanClose(true);
        sub->close();
    }
    // The page the view shows finishes loading with this title.
    void load(const QString &title)
    {
        view->pageTitle = title;
        view->finishLoad(true);
    }
    // This is the base address that the index, contact and search addresses are built on.
    QString base() const { return browser->baseUrl(); }

    THtmlViewFake *view;
    TformWebBrowser *browser;
    QMdiSubWindow *sub;
};
} // namespace

TEST_F(BrowserTest, OpensTheIndexAndKeepsAHistoryOfTitledPages)
{
    EXPECT_EQ(browser->windowTitle(), QStringLiteral("Web browser knowledge base"));
    // ASSERT is used because the later steps read view->navigations.last().
    ASSERT_EQ(view->navigations, QStringList{base() + QStringLiteral("/articles/xml/")});
    // Stop is enabled while a page loads and disabled once the load finishes.
    EXPECT_TRUE(browser->actStop->isEnabled());
    load(QStringLiteral("Articles"));
    EXPECT_FALSE(browser->actStop->isEnabled());
    EXPECT_EQ(browser->windowTitle(), QStringLiteral("Articles"));
    // Links followed on the page.
    view->followLink(QStringLiteral("http://kb/b"));
    load(QStringLiteral("B"));
    // A link to a .gif loads but changes neither the title nor the history: the title stays B, and
    // after C the history holds Articles, B and C.
    view->followLink(QStringLiteral("http://kb/logo.gif"));
    load(QStringLiteral("logo"));
    EXPECT_EQ(browser->windowTitle(), QStringLiteral("B"));
    view->followLink(QStringLiteral("http://kb/c"));
    load(QStringLiteral("C"));
    EXPECT_EQ(browser->history().entries().size(), 3);
    // The address box shows the current page's address.
    EXPECT_EQ(browser->bcoboURL->currentText(), QStringLiteral("http://kb/c"));
    EXPECT_TRUE(browser->actBack->isEnabled());
    EXPECT_FALSE(browser->actForward->isEnabled());

    // Back goes to the previous entry, B. Once it loads, the zero-based history index is 1
    // (Articles 0, B 1, C 2), and Forward becomes possible.
    browser->actBack->trigger();
    EXPECT_EQ(view->navigations.last(), QStringLiteral("http://kb/b"));
    load(QStringLiteral("B"));
    EXPECT_EQ(browser->history().index(), 1);
    EXPECT_TRUE(browser->actForward->isEnabled());
    // A new page from the middle drops the later ones.
    view->followLink(QStringLiteral("http://kb/d"));
    load(QStringLiteral("D"));
    EXPECT_EQ(browser->history().entries().size(), 3);
    EXPECT_EQ(browser->history().entries().last().URL, QStringLiteral("http://kb/d"));
    // The address list holds the addresses the window went to itself, last first.
    EXPECT_EQ(browser->bcoboURL->itemText(0), QStringLiteral("http://kb/b"));
}

TEST_F(BrowserTest, ButtonsSearchAndDropDowns)
{
    load(QStringLiteral("Articles"));
    // The Question button is found on the top toolbar by its object name. It leads to the contact
    // page under the base address.
    browser->TopToolbar->findChild<QAction *>(QStringLiteral("bntQuestion"))->trigger();
    EXPECT_EQ(view->navigations.last(), base() + QStringLiteral("/contact-us.php"));
    load(QStringLiteral("Contact"));
    browser->coboSearch->setEditText(QStringLiteral("C# xml"));
    // Return in the search box runs the search, with the text URL-encoded: "C# xml" becomes
    // "C%23+xml", with # as %23 and the space as +.
    QTest::keyClick(browser->coboSearch, Qt::Key_Return);
    EXPECT_EQ(view->navigations.last(),
              base() + QStringLiteral("/search.php?searchkeyword=C%23+xml"));
    browser->coboSearch->setEditText(QStringLiteral("C# xml"));
    // The same text is searched again through actSearch. Afterwards the search box holds two
    // items, and the resulting page then loads as Results.
    browser->actSearch->trigger();
    EXPECT_EQ(browser->coboSearch->count(), 2);
    load(QStringLiteral("Results"));

    // Alt alone with Left opens the back list: the current page first, then the earlier.
    QStringList shown;
    // The zero-delay timer runs after the key press. It reads the entries of whatever popup is
    // open and closes it, so the test does not stay stuck in an open menu.
    QTimer::singleShot(0, [&shown] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *a : menu->actions())
                shown << a->text();
            menu->close();
        }
    });
    browser->setFocus();
    QTest::keyClick(browser, Qt::Key_Left, Qt::AltModifier);
    // The entries are titles, newest first: Results, then Contact, then Articles.
    EXPECT_EQ(shown, (QStringList{"Results", "Contact", "Articles"}));
    // Ctrl+Alt does nothing.
    shown.clear();
    bool opened = false;
    // If no popup opens, the timer finds none and opened stays false. The processEvents call below
    // gives the timer its chance to run.
    QTimer::singleShot(0, [&opened] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            opened = true;
            popup->close();
        }
    });
    QTest::keyClick(browser, Qt::Key_Left, Qt::AltModifier | Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
    // An entry of the list goes to its page.
    emit browser->backMenu->aboutToShow();
    browser->backMenu->actions().at(2)->trigger();
    EXPECT_EQ(view->navigations.last(), base() + QStringLiteral("/articles/xml/"));
}

TEST_F(BrowserTest, RefusesToCloseUntilAllowedOrShuttingDown)
{
    // The close request is refused: close returns false, the browser stays visible, and its
    // subwindow shows no close button.
    EXPECT_FALSE(sub->close());
    EXPECT_TRUE(browser->isVisible());
    EXPECT_FALSE(sub->windowFlags() & Qt::WindowCloseButtonHint);
    // While the host is shutting down, the refusal is lifted and the browser closes.
    host.flags.shuttingDown = true;
    EXPECT_TRUE(browser->close());
    host.flags.shuttingDown = false;
    browser->show();
    // After the browser is shown again, allowing it to close brings the close button back to its
    // subwindow.
    browser->SetCanClose(true);
    EXPECT_TRUE(sub->windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(BrowserTest, StepsBackForAnotherWindowAndReturnsMaximisedWhenRestored)
{
    QMdiArea *area = sub->mdiArea();
    area->show();
    // A new document window becomes the active, maximised one, and the browser steps back behind
    // it.
    QMdiSubWindow *other = documents.addDocumentWindow(new QWidget);
    // A few rounds of events let the activation and the maximising finish before they are checked.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(area->activeSubWindow(), other);
    EXPECT_TRUE(other->isMaximized());
    // Restored by hand while it is the active window, it maximises itself again.
    area->setActiveSubWindow(sub);
    // The browser is restored by hand while it is active. After the events it is maximised again.
    sub->showNormal();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(sub->isMaximized());
    other->close();
}

namespace {
// Builds a ModalScript answer that closes the dialog with the given button as its result and
// returns the same value.
ModalScript::Answer answer(QMessageBox::StandardButton button)
{
    return [button](QDialog &d) {
        d.done(button);
        return int(button);
    };
}
} // namespace

TEST_F(WindowsTest, WebUpdateAsksDownloadsAndStarts)
{
    TestHttpServer server;
    // The info page gives the product, author, e-mail, version, the download path on the server
    // and the name the file is saved under.
    server.replies[QStringLiteral("/info")].body =
        "<mxProduct>Orlenta</mxProduct><mxAuthor>K</mxAuthor><mxEmail>k@x</mxEmail>"
        "<mxVersion>3.1</mxVersion><mxDownload>/s.bin</mxDownload>"
        "<mxClientSideName>s.bin</mxClientSideName>";
    // The download is 5000 bytes, so the progress bar should end at 5000.
    server.replies[QStringLiteral("/s.bin")].body = QByteArray(5000, 's');
    TformWebUpdate dialog;
    dialog.mxWebUpdate.infoUrl = server.url(QStringLiteral("/info"));
    dialog.mxWebUpdate.downloadFolder = dir.path();
    QStringList runs;
    // The runner is replaced so the downloaded file is not run. It records the path and returns
    // true to report a start.
    dialog.mxWebUpdate.runner = [&runs](const QString &path, const QStringList &) {
        runs << path;
        return true;
    };
    dialog.show();
    // The update question, where the file goes, done, and the start.
    for (auto b : {QMessageBox::Yes, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Yes})
        modal.push(answer(b));
    // The click returns only after the check, the download and the start have all run. So by the
    // next line all four queued answers have been used.
    dialog.btn_Update->click();
    ASSERT_EQ(modal.records.size(), 4u);
    EXPECT_EQ(modal.records[0].title, QStringLiteral("Web update"));
    EXPECT_EQ(dialog.lbl_ProductName->text(), QStringLiteral("Orlenta"));
    EXPECT_EQ(dialog.lbl_YourVersion->text(), QStringLiteral("3.0.1.5"));
    EXPECT_EQ(dialog.lbl_WebVersion->text(), QStringLiteral("3.1"));
    EXPECT_EQ(dialog.lbl_File->text(), QStringLiteral("Downloading file s.bin"));
    EXPECT_EQ(dialog.ProgressBar->value(), 5000);
    // The "Checking for an update" form is hidden once the check is over, but it keeps its text.
    EXPECT_FALSE(dialog.messageForm()->isVisible());
    EXPECT_EQ(dialog.messageForm()->panel_message->text(), QStringLiteral("Checking for an update"));
    // The file was saved in downloadFolder under the client-side name and handed to the runner.
    EXPECT_EQ(runs, QStringList{dir.filePath(QStringLiteral("s.bin"))});

    // Unreadable page: the checking window goes and the error shows.
    dialog.mxWebUpdate.infoUrl = server.url(QStringLiteral("/none"));
    // The records are cleared so that the count covers only this click. No answers are queued, and
    // the single dialog recorded is the error.
    modal.records.clear();
    dialog.btn_Update->click();
    ASSERT_EQ(modal.records.size(), 1u);
    EXPECT_FALSE(dialog.messageForm()->isVisible());
    // Exit hides the dialog.
    dialog.btn_Exit->click();
    EXPECT_FALSE(dialog.isVisible());
}

// The program's own start: a downloaded script is made executable and starts with the
// page's arguments after Yes; a download that cannot start says so in an error box.
TEST_F(WindowsTest, WebUpdateStartsTheDownloadedProgramOrSaysItCannot)
{
    TestHttpServer server;
    const QString marker = dir.filePath(QStringLiteral("started"));
    // The run parameters are the marker path. The script writes its first argument into the file
    // that argument names, so after the start the marker holds its own path and a newline.
    server.replies[QStringLiteral("/script")].body =
        "<mxVersion>3.1</mxVersion><mxDownload>/setup.sh</mxDownload>"
        "<mxRunParameters>" + marker.toUtf8() + "</mxRunParameters>";
    server.replies[QStringLiteral("/setup.sh")].body = "#!/bin/sh\necho \"$1\" > \"$1\"\n";
    // The /data page has no client-side name, and the file is later found as setup.dat in the
    // folder, the last part of the download path.
    server.replies[QStringLiteral("/data")].body =
        "<mxVersion>3.1</mxVersion><mxDownload>/setup.dat</mxDownload>";
    server.replies[QStringLiteral("/setup.dat")].body = "no program";
    TformWebUpdate dialog;
    // No runner is set, so the dialog's own start is used and the script really runs.
    dialog.mxWebUpdate.downloadFolder = dir.path();
    dialog.show();

    dialog.mxWebUpdate.infoUrl = server.url(QStringLiteral("/script"));
    for (auto b : {QMessageBox::Yes, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Yes})
        modal.push(answer(b));
    dialog.btn_Update->click();
    ASSERT_EQ(modal.records.size(), 4u);
    // The downloaded script has been given execute permission.
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("setup.sh"))).isExecutable());
    // The script may finish after the click returns, so the marker is polled for up to qWaitFor's
    // default five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return readAll(marker) == marker.toUtf8() + "\n"; }));

    dialog.mxWebUpdate.infoUrl = server.url(QStringLiteral("/data"));
    modal.records.clear();
    for (auto b : {QMessageBox::Yes, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Yes})
        modal.push(answer(b));
    std::pair<QMessageBox::Icon, QString> failure;
    // This fifth answer, taken after the four usual ones, catches the error box that follows the
    // failed start and records its icon and text.
    modal.push([&failure](QDialog &d) {
        auto &box = static_cast<QMessageBox &>(d);
        failure = {box.icon(), box.text()};
        return int(QMessageBox::Ok);
    });
    dialog.btn_Update->click();
    ASSERT_EQ(modal.records.size(), 5u);
    // The data file is left without execute permission, and starting it fails.
    EXPECT_FALSE(QFileInfo(dir.filePath(QStringLiteral("setup.dat"))).isExecutable());
    EXPECT_EQ(failure, std::make_pair(QMessageBox::Critical,
                                      QStringLiteral("The update %1 could not be started.")
                                          .arg(dir.filePath(QStringLiteral("setup.dat")))));
}

TEST_F(WindowsTest, WebUpdateMessagesAndIcons)
{
    TformWebUpdate dialog;
    QList<std::pair<QMessageBox::Icon, QString>> boxes;
    // Each queued answer records the box's icon and text before returning its button. Answers are
    // used in order, one for each method called below.
    modal.push([&boxes](QDialog &d) {
        auto &box = static_cast<QMessageBox &>(d);
        boxes.append({box.icon(), box.text()});
        return int(QMessageBox::Ok);
    });
    // NoUpdateFound shows a Critical box whose only answer is Ok.
    dialog.NoUpdateFound();
    modal.push([&boxes](QDialog &d) {
        auto &box = static_cast<QMessageBox &>(d);
        boxes.append({box.icon(), box.text()});
        return int(QMessageBox::No);
    });
    // When answered No, UpdateAvailable returns false. Its Warning box text is the one
    // UpdateQuestionText builds from the two versions.
    EXPECT_FALSE(dialog.UpdateAvailable(QStringLiteral("1"), QStringLiteral("2")));
    modal.push([&boxes](QDialog &d) {
        auto &box = static_cast<QMessageBox &>(d);
        boxes.append({box.icon(), box.text()});
        return int(QMessageBox::Yes);
    });
    // When answered Yes, ClientFileExists returns true, meaning the existing file may be
    // overwritten.
    EXPECT_TRUE(dialog.ClientFileExists(QStringLiteral("/d/f")));
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_EQ(boxes[0], std::make_pair(QMessageBox::Critical, QStringLiteral("There is no update available!")));
    EXPECT_EQ(boxes[1].first, QMessageBox::Warning);
    EXPECT_EQ(boxes[1].second, UpdateQuestionText(QStringLiteral("1"), QStringLiteral("2")));
    EXPECT_EQ(boxes[2], std::make_pair(QMessageBox::Question, QStringLiteral("File /d/f already exists. Do you want to overwrite it?")));
}

TEST_F(WindowsTest, ANavigatorsDoubleClickedFolderOpensInTheFileManager)
{
    // FolderOpener is shared across tests, so it is saved here and restored after the one call,
    // leaving later tests unaffected.
    const auto saved = TFraNavigator::FolderOpener();
    // RegisterFileManager installs an opener that shows the file manager, so the call with dir
    // opens a manager inside this fixture's area.
    RegisterFileManager(services);
    TFraNavigator::FolderOpener()(dir.path());
    TFraNavigator::FolderOpener() = saved;
    // The manager is looked up as a child of the fixture's area, which shows the opener placed it
    // there.
    auto *manager = area.findChild<TformFileManager *>();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->Path(), dir.path());
    qobject_cast<QMdiSubWindow *>(manager->parentWidget())->close();
}
