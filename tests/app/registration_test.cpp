// A window kind and a command added by an area's own registration function, with no
// change to the main window: the window is made for its files, the command reaches the
// menus, and the shut-down asks, saves and stops as for every document.
#include "mainwindow_fixture.h"

#include "shell/boxes.h"
#include "shell/commandtable.h"
#include "shell/document.h"
#include "shell/documentmanager.h"
#include "shell/windowservices.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <stdexcept>

namespace {
// A notes window: a plain text field over a document.
class TNotesWindow : public QWidget, public IDocumentWindowMessages {
public:
    TNotesWindow(const TWindowServices &services, const TWindowRequest &request)
        : document(new TDocument(*services.mainWindow, this)), edit(new QPlainTextEdit(this))
    {
        document->load(request.path);
        edit->setPlainText(document->text());
        (new QVBoxLayout(this))->addWidget(edit);
        setWindowTitle(document->displayName());
        document->setTextSource([this] { return edit->toPlainText(); });
        connect(edit, &QPlainTextEdit::textChanged, document, [this] {
            document->setModified(true);
        });
    }
    bool msgSaveAll() override { return document->save(); }
    bool msgSaveAs() override { return document->saveAs(); }

    TDocument *document;
    QPlainTextEdit *edit;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        event->setAccepted(document->queryClose());
    }
};

constexpr char actCountLines[] = "actCountLines";

// The notes area's one registration function: its window kind and its command.
void RegisterNotesArea(const TWindowServices &services)
{
    services.documents->windowFactories().registerFactory(
        TDocumentKind::ScriptEditor,
        [](const TWindowServices &s, const TWindowRequest &request) {
            return new TNotesWindow(s, request);
        });
    services.commands->add({"Edit", actCountLines, "Count lines", "", "Notes"});
    services.commands->bind(QString::fromLatin1(actCountLines), [services] {
        auto *notes = dynamic_cast<TNotesWindow *>(services.documents->activeDocument());
        if (!notes)
            throw std::runtime_error("No notes are open");
        services.boxes->ShowInformation(
            QString::number(notes->edit->document()->blockCount()) + QStringLiteral(" lines"));
    });
}
} // namespace

TEST_F(MainWindowTest, AnAreaAddsAWindowKindAndACommandThroughItsRegistration)
{
    Tfrmppal &w = create(true);
    RegisterNotesArea(services->window);
    QAction *count = services->commands.action(actCountLines);
    QMenu *notesMenu = nullptr;
    for (QAction *item : w.menuBar()->actions())
        if (item->text() == QLatin1String("Notes"))
            notesMenu = item->menu();
    ASSERT_NE(notesMenu, nullptr);
    EXPECT_TRUE(notesMenu->actions().contains(count));

    // Without a notes window the handler's error reaches the error box.
    count->trigger();
    ASSERT_EQ(modal.count(QStringLiteral("TformError")), 1);
    EXPECT_EQ(modal.records.back().text, QStringLiteral("No notes are open"));

    QDir(dir.path()).mkdir(QStringLiteral("gone"));
    const QString kept = file(QStringLiteral("gone/a.psc"), "one\n");
    const QString saved = file(QStringLiteral("b.psc"), "two\n");
    services->window.documents->OpenFile(kept);
    services->window.documents->OpenFile(saved);
    ASSERT_EQ(windows().size(), 2);
    auto *notes = dynamic_cast<TNotesWindow *>(windows().at(1)->widget());
    ASSERT_NE(notes, nullptr);
    notes->edit->setPlainText(QStringLiteral("two\nthree"));
    dynamic_cast<TNotesWindow *>(windows().at(0)->widget())->edit->setPlainText(
        QStringLiteral("one!"));
    count->trigger();
    EXPECT_EQ(modal.records.back().text, QStringLiteral("2 lines"));

    // Shut-down: b is saved on Yes; a's folder is gone, so its save fails and its window
    // stays, and the program stays open.
    QDir(dir.filePath(QStringLiteral("gone"))).removeRecursively();
    modal.push(ModalScript::click(QStringLiteral("btnYes")));
    modal.push(ModalScript::click(QStringLiteral("btnYes")));
    EXPECT_FALSE(w.close());
    ASSERT_EQ(modal.count(QStringLiteral("TformQuestion")), 2);
    EXPECT_EQ(modal.count(QStringLiteral("TformError")), 2); // the failed save
    EXPECT_EQ(read(saved), QByteArray("two\nthree"));
    ASSERT_EQ(windows().size(), 1);
    EXPECT_EQ(dynamic_cast<TNotesWindow *>(windows().at(0)->widget())->document->path(), kept);
    EXPECT_EQ(w.openFiles(), QStringList{kept});
}

// The services and the main window set every service but the navigator panels, which the
// navigator bar's registration sets before any other area registers.
TEST_F(MainWindowTest, TheMainWindowLeavesOnlyTheNavigatorsToBeSet)
{
    create();
    try {
        services->window.requireAll();
        ADD_FAILURE() << "every service set";
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "The window services have no navigators");
    }
}
