// The knowledge-base window among the documents: the Window menu arranges it, and the
// file commands that act on a document are off while it is active.
#include "mainwindow_fixture.h"

#include "shell/htmlview.h"
#include "shell/ui/kbbrowser.h"

TEST_F(MainWindowTest, TheKnowledgeBaseTilesWithTheDocumentsAndDisablesSave)
{
    Tfrmppal &w = create(true);
    auto *browser = new TformWebBrowser(services->window, false, new THtmlViewFake);
    QMdiSubWindow *kb = w.documents().addDocumentWindow(browser);
    kb->showMaximized();
    w.OpenFile(file("a.txt"));
    QCoreApplication::processEvents();
    QAction *save = w.action(QStringLiteral("actSave"));
    QAction *saveAs = w.action(QStringLiteral("actSaveAs"));
    EXPECT_TRUE(save->isEnabled());

    w.mdiArea()->setActiveSubWindow(kb);
    QCoreApplication::processEvents();
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(saveAs->isEnabled());
    // A category switched on meanwhile does not bring them back over the knowledge base.
    services->window.commands->EnableCategory(QStringLiteral("File"), true);
    EXPECT_FALSE(save->isEnabled());

    // Tile Vertically puts the two side by side, the knowledge base staying where it is put.
    w.action(QStringLiteral("WindowTileVertical1"))->trigger();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const QList<QMdiSubWindow *> subs = windows();
    ASSERT_EQ(subs.size(), 2);
    EXPECT_FALSE(kb->isMaximized());
    EXPECT_FALSE(subs.at(0)->geometry().intersects(subs.at(1)->geometry()));
    EXPECT_EQ(subs.at(0)->height(), subs.at(1)->height());

    w.mdiArea()->setActiveSubWindow(subs.at(1) == kb ? subs.at(0) : subs.at(1));
    QCoreApplication::processEvents();
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(saveAs->isEnabled());
    browser->SetCanClose(true);
}
