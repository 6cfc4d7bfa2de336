// The command table: look-ups by name, handlers under the error guard, categories.
#include "fakehost.h"

#include "shell/commandtable.h"

#include <QAction>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
// Four commands in three categories, in this order. boxes records the error messages the table
// shows, and it is declared first so it exists when table is built.
class CommandTable : public ::testing::Test {
protected:
    CommandTable()
    {
        table.add({{"File", "cmdOpen", "Open", "Ctrl+O"},
                   {"File", "cmdSave", "Save"},
                   {"Edit", "cmdUndo", "Undo"},
                   {"View", "cmdBar", "Bar"}});
        // A checkable command; the second test shows that triggering it does not reach the unbound
        // handler.
        table.action("cmdBar")->setCheckable(true);
    }
    FakeHost boxes;
    TCommandTable table{boxes};
};
} // namespace

// Each misuse throws std::logic_error: an unknown name in any call, a name differing only in case,
// a second add of one name, and a second bind. The failed add leaves the four actions as they
// were.
TEST_F(CommandTable, MistakenNamesFailLoudly)
{
    EXPECT_THROW(table.action("cmdMissing"), std::logic_error);
    EXPECT_THROW(table.action(QStringLiteral("cmdopen")), std::logic_error); // case counts
    EXPECT_THROW(table.bind(QStringLiteral("cmdMissing"), [] {}), std::logic_error);
    EXPECT_THROW(table.isBound(QStringLiteral("cmdMissing")), std::logic_error);
    EXPECT_THROW(table.add({"File", "cmdOpen", "Again"}), std::logic_error);
    table.bind(QStringLiteral("cmdOpen"), [] {});
    EXPECT_THROW(table.bind(QStringLiteral("cmdOpen"), [] {}), std::logic_error);
    try {
        table.action("cmdMissing");
    } catch (const std::logic_error &e) {
        // The message names the command that was asked for.
        EXPECT_STREQ(e.what(), "Unknown command: cmdMissing");
    }
    EXPECT_EQ(table.actions().size(), 4);
    EXPECT_EQ(table.action("cmdOpen")->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
}

// A handler's exception ends in the error box instead of leaving trigger. Only unbound commands
// reach the fallback, which receives the action.
TEST_F(CommandTable, HandlersRunGuardedAndUnboundCommandsReachTheFallback)
{
    int opened = 0;
    table.bind(QStringLiteral("cmdOpen"), [&] { ++opened; });
    table.bind(QStringLiteral("cmdSave"), [] { throw std::runtime_error("disk full"); });
    QStringList unbound;
    table.setUnboundHandler([&](QAction *act) { unbound << act->objectName(); });

    table.action("cmdOpen")->trigger();
    table.action("cmdSave")->trigger(); // the exception stops in the error box
    table.action("cmdUndo")->trigger();
    table.action("cmdBar")->trigger(); // a switch's check is its state
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(boxes.errors, QStringList{"disk full"});
    EXPECT_EQ(unbound, QStringList{"cmdUndo"});
    EXPECT_TRUE(table.isBound(QStringLiteral("cmdSave")));
    EXPECT_FALSE(table.isBound(QStringLiteral("cmdUndo")));

    // An exception from the fallback is caught the same way and adds a second message.
    table.setUnboundHandler([](QAction *) { throw std::runtime_error("not yet"); });
    table.action("cmdUndo")->trigger();
    EXPECT_EQ(boxes.errors, (QStringList{"disk full", "not yet"}));
}

TEST_F(CommandTable, CategoriesSwitchTheirCommands)
{
    // Lists the enabled commands in the table's order, which follows the order of add.
    const auto enabled = [this] {
        QStringList names;
        for (QAction *act : table.actions())
            if (act->isEnabled())
                names << act->objectName();
        return names;
    };
    table.DisableAllActions();
    EXPECT_EQ(enabled(), QStringList{});
    table.EnableCategory(QStringLiteral("File"), true);
    EXPECT_EQ(enabled(), (QStringList{"cmdOpen", "cmdSave"}));
    table.EnableAllActions();
    table.EnableCategory(QStringLiteral("File"), false);
    EXPECT_EQ(enabled(), (QStringList{"cmdUndo", "cmdBar"}));
    EXPECT_EQ(TCommandTable::category(table.action("cmdUndo")), QStringLiteral("Edit"));
}

// The fifth field of add is the menu. commandAdded carries the new action, and a command added
// without a menu has an empty one.
TEST_F(CommandTable, AnAddedCommandIsAnnouncedWithItsMenu)
{
    QSignalSpy added(&table, &TCommandTable::commandAdded);
    QAction *act = table.add({"Tools", "cmdRun", "Run", "", "Tools"});
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added.at(0).at(0).value<QAction *>(), act);
    EXPECT_EQ(TCommandTable::menu(act), QStringLiteral("Tools"));
    EXPECT_EQ(TCommandTable::menu(table.action("cmdOpen")), QString());
}
