// The connection manager and the account dialog, driven as a user would.
#include "../shell/fakehost.h"

#include "common/registry.h"
#include "database/accountstore.h"
#include "database/connectionstate.h"
#include "database/dbconnection.h"
#include "database/ui/connectdialog.h"
#include "database/dataseprovider.h"
#include "support/testdb.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace AccountManager;

namespace {
// Runs fn on the next modal dialog once it is shown (the caller then opens it).
void whenModal(std::function<void(QWidget *)> fn)
{
    // The caller's click opens the dialog in a nested event loop and returns only when it closes.
    // So this must be armed before that click; the timer then polls every 10 ms from inside that
    // loop.
    auto *timer = new QTimer;
    timer->setInterval(10);
    // Stopping the timer and scheduling its deletion before fn runs keeps fn from running twice
    // while it processes events. The timer has no parent, so deleteLater is what frees it.
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        QWidget *modal = QApplication::activeModalWidget();
        // A tick before the dialog exists or is shown does nothing and waits for the next one.
        if (!modal || !modal->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        fn(modal);
    });
    timer->start();
}

// Finds a named child of type T. A missing child is reported by EXPECT, since a function returning
// a value can't use ASSERT, and null is returned to the caller.
template <typename T>
T *child(QWidget *parent, const char *name)
{
    T *found = parent->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

void click(QWidget *parent, const char *name)
{
    // Sends a real mouse click, so the button reacts as it would to a user.
    QTest::mouseClick(child<QPushButton>(parent, name), Qt::LeftButton);
}

void type(QWidget *parent, const char *name, const QString &text)
{
    QLineEdit *edit = child<QLineEdit>(parent, name);
    // Clearing first leaves the field holding exactly the text. Keystrokes, unlike setText, pass
    // through the editor's key handling; an empty text just leaves the field cleared.
    edit->clear();
    QTest::keyClicks(edit, text);
}

QString text(QWidget *parent, const char *name)
{
    return child<QLineEdit>(parent, name)->text();
}

// Each test starts with no stored account and default options, because both registry keys under
// the current user are deleted first. The provider's session is closed afterwards.
class ConnectDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteRegKey(HKEY_CURRENT_USER, QString::fromLatin1(kAccountsKey));
        DeleteRegKey(HKEY_CURRENT_USER, QString::fromLatin1(kOptionsKey));
    }
    void TearDown() override { DbConnection::CloseSession(provider); }

    std::unique_ptr<TformConnect> shown()
    {
        // Makes a new dialog on each call, over the fixture's provider, state and host, where
        // errors land. Waiting for exposure lets later mouse clicks reach it.
        auto dialog = std::make_unique<TformConnect>(provider, state, host);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }
    static void clickRow(TformConnect &dialog, int row)
    {
        // The grid is scrolled to the row first, so the cell's rectangle lies in the viewport. The
        // click hits the centre of column 1.
        auto *grid = dialog.findChild<QTableWidget *>(QStringLiteral("tvAccount"));
        grid->scrollToItem(grid->item(row, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualItemRect(grid->item(row, 1)).center());
    }
    static QStringList row(TformConnect &dialog, int r)
    {
        auto *grid = dialog.findChild<QTableWidget *>(QStringLiteral("tvAccount"));
        QStringList cells;
        // Reads the first four cells: name, login, host and database.
        for (int c = 0; c < 4; ++c)
            cells << grid->item(r, c)->text();
        return cells;
    }

    FakeHost host;
    TConnectionState state;
    TDataseProvider provider;
};
} // namespace

TEST_F(ConnectDialog, ShowsItsTextsAndFillsTheFieldsFromAClickedAccount)
{
    // Accounts are saved in the order shop, ora, pg, and the grid shows them sorted by name: ora,
    // pg, shop.
    SaveAccount("shop", "ann", "pw1", "dbhost", "shopdb", "3307", "mysql");
    SaveAccount("ora", "scott", "tiger", "orahost", "ORCL", "1521", "oracle");
    SaveAccount("pg", "u", "p", "pghost", "db", "5432", "postgresql");
    // A stale value, to show that opening the manager resets it to 0.
    state.DBActive = 5;
    auto dialog = shown();
    EXPECT_EQ(state.DBActive, 0);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Connection manager"));
    EXPECT_EQ(child<QGroupBox>(dialog.get(), "grboAccount")->title(), QStringLiteral("Accounts "));
    EXPECT_EQ(child<QGroupBox>(dialog.get(), "grboOCI")->title(),
              QStringLiteral("Connection database  "));
    EXPECT_EQ(child<QGroupBox>(dialog.get(), "grboTCP")->title(),
              QStringLiteral("Machine and port  "));
    EXPECT_EQ(child<QPushButton>(dialog.get(), "btConnect")->text(), QStringLiteral("&Ok"));
    EXPECT_EQ(child<QPushButton>(dialog.get(), "btCancel")->text(), QStringLiteral("&Cancel"));
    EXPECT_EQ(child<QLabel>(dialog.get(), "lblAppName")->text(), QStringLiteral("Orlenta "));
    QComboBox *protocol = child<QComboBox>(dialog.get(), "cbxProtocol");
    EXPECT_EQ(protocol->currentText(), QStringLiteral("mysql"));
    // The box offers two protocols, with index 1 being oracle, as the Oracle test uses.
    EXPECT_EQ(protocol->count(), 2);

    EXPECT_EQ(row(*dialog, 0), (QStringList{"ora", "scott", "orahost", "ORCL"}));
    EXPECT_EQ(row(*dialog, 2), (QStringList{"shop", "ann", "dbhost", "shopdb"}));
    // Row 0 is ora, so a click sets the protocol from the stored account.
    clickRow(*dialog, 0);
    EXPECT_EQ(protocol->currentText(), QStringLiteral("oracle"));
    clickRow(*dialog, 2);
    // Clicking shop fills every field: login, password, machine, instance, port and protocol.
    EXPECT_EQ((QStringList{text(dialog.get(), "edLogin"), text(dialog.get(), "edPassword"),
                           text(dialog.get(), "EdMachine"), text(dialog.get(), "edInstance"),
                           text(dialog.get(), "edPort"), protocol->currentText()}),
              (QStringList{"ann", "pw1", "dbhost", "shopdb", "3307", "mysql"}));
    // A protocol the box does not offer selects nothing.
    clickRow(*dialog, 1);
    // Row 1 is pg, whose protocol, postgresql, is not in the box.
    EXPECT_EQ(protocol->currentIndex(), -1);
    EXPECT_TRUE(host.errors.isEmpty());
}

TEST_F(ConnectDialog, ThePasswordFieldTakesTheCurrentPasswordOnlyWhenSavePassWordIsOn)
{
    const QString options = QString::fromLatin1(kOptionsKey);
    // The stored current password is ignored until kSavePassword reads "1".
    WriteRegString(HKEY_CURRENT_USER, options, QString::fromLatin1(kCurrentPassword), "kept");
    EXPECT_EQ(text(shown().get(), "edPassword"), QString());
    WriteRegString(HKEY_CURRENT_USER, options, QString::fromLatin1(kSavePassword), "1");
    EXPECT_EQ(text(shown().get(), "edPassword"), QStringLiteral("kept"));
}

TEST_F(ConnectDialog, AddRefusesANameInAnyCaseEditKeepsTheNameAndDeleteRemoves)
{
    SaveAccount("Local", "root", "r", "127.0.0.1", "db", "3306", "mysql");
    auto dialog = shown();
    // Fields typed into the manager become the starting values of the account dialog that Add
    // opens.
    type(dialog.get(), "edLogin", "eve");
    type(dialog.get(), "EdMachine", "box");

    // Add starts from the manager's fields; a name equal but for case is refused and the
    // account dialog stays open until a free name is given.
    whenModal([this](QWidget *account) {
        EXPECT_EQ(account->windowTitle(), QStringLiteral("Account"));
        EXPECT_EQ(account->focusWidget(), child<QLineEdit>(account, "edConectName"));
        EXPECT_EQ(text(account, "edLogin"), QStringLiteral("eve"));
        type(account, "edConectName", "LOCAL");
        click(account, "btnAdd");
        // The name check ignores case, so LOCAL clashes with Local. The dialog stays open and the
        // next try gives a free name.
        EXPECT_EQ(host.errors, QStringList{"The name already exists "});
        EXPECT_TRUE(account->isVisible());
        type(account, "edConectName", "remote");
        click(account, "btnAdd");
    });
    // This click blocks until the scripted account dialog closes.
    click(dialog.get(), "spbuAddAcount");
    // remote sorts after Local. Its database is empty since edInstance was never typed, and it
    // stores the manager's protocol, mysql.
    EXPECT_EQ(row(*dialog, 1), (QStringList{"remote", "eve", "box", ""}));
    EXPECT_EQ(ReadAccount("remote").protocol, QStringLiteral("mysql"));

    // Edit works on the selected row, so Local is clicked first.
    clickRow(*dialog, 0);
    whenModal([](QWidget *account) {
        EXPECT_TRUE(child<QLineEdit>(account, "edConectName")->isReadOnly());
        // The focus starts on the first field the user can change.
        EXPECT_EQ(account->focusWidget(), child<QLineEdit>(account, "edLogin"));
        EXPECT_EQ(text(account, "edConectName"), QStringLiteral("Local"));
        EXPECT_EQ(text(account, "edPassword"), QStringLiteral("r"));
        type(account, "edLogin", "admin");
        click(account, "btnAdd");
    });
    click(dialog.get(), "spbuEditAcount");
    // Stored values come in the order login, password, host, database, port, protocol, and only
    // the login changed.
    EXPECT_EQ(GetAccountValues(QString::fromLatin1(kAccountsKey), "Local"),
              (QStringList{"admin", "r", "127.0.0.1", "db", "3306", "mysql"}));
    EXPECT_EQ(row(*dialog, 0), (QStringList{"Local", "admin", "127.0.0.1", "db"}));

    // Close saves nothing.
    whenModal([](QWidget *account) {
        // Close discards the typed name, so nothing reaches the store.
        type(account, "edConectName", "dropped");
        click(account, "btnClose");
    });
    click(dialog.get(), "spbuAddAcount");
    EXPECT_FALSE(AccountNameExists("dropped"));

    // Row 1 is remote. Delete removes it from both the store and the grid, and the one error is
    // still the refused LOCAL.
    clickRow(*dialog, 1);
    click(dialog.get(), "spbuDelAcount");
    EXPECT_EQ(GetAccountNames(QString::fromLatin1(kAccountsKey)), QStringList{"Local"});
    EXPECT_EQ(child<QTableWidget>(dialog.get(), "tvAccount")->rowCount(), 1);
    EXPECT_EQ(host.errors.size(), 1);
}

TEST_F(ConnectDialog, AnEmptyOrNestedAccountNameIsRefusedInTheDialog)
{
    auto dialog = shown();
    whenModal([this](QWidget *account) {
        // A slash in the name is refused just like an empty name. Each refusal adds one error and
        // leaves the dialog open, so the script closes it.
        type(account, "edConectName", "a/b");
        click(account, "btnAdd");
        EXPECT_TRUE(account->isVisible());
        type(account, "edConectName", "");
        click(account, "btnAdd");
        EXPECT_EQ(host.errors.size(), 2);
        click(account, "btnClose");
    });
    click(dialog.get(), "spbuAddAcount");
    EXPECT_TRUE(GetAccountNames(QString::fromLatin1(kAccountsKey)).isEmpty());
}

TEST_F(ConnectDialog, OkConnectsFromAStoredAccountAndAFailureKeepsTheDialogOpen)
{
    ORLENTA_REQUIRE_TEST_DB();
    const testdb::Params p = testdb::params();
    // A wrong password first; the right one is typed over it in the manager below.
    SaveAccount("test", p.user, "wrong", p.host, p.database, QString::number(p.port), "mysql");
    auto dialog = shown();
    clickRow(*dialog, 0);
    click(dialog.get(), "btConnect");
    ASSERT_EQ(host.errors.size(), 1);
    // The message comes from the server and names the denied access.
    EXPECT_TRUE(host.errors[0].contains(QLatin1String("Access denied"))) << qPrintable(host.errors[0]);
    EXPECT_TRUE(dialog->isVisible());
    // A failed connect leaves state and provider untouched: DBActive stays 0 and no session is
    // open.
    EXPECT_FALSE(TformConnect::connectSucceeded());
    EXPECT_EQ(state.DBActive, 0);
    EXPECT_FALSE(provider.session().isValid());

    // The port of the failed attempt stays when the field holds no number.
    type(dialog.get(), "edPort", "port");
    type(dialog.get(), "edPassword", p.password);
    click(dialog.get(), "btConnect");
    EXPECT_EQ(host.errors.size(), 1);
    // The error count stays at 1. Success accepts and hides the dialog and sets DBActive to 1.
    EXPECT_TRUE(TformConnect::connectSucceeded());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(state.DBActive, 1);
    // The provider now holds a session on the account's database.
    auto set = provider.OpenQuery(QStringLiteral("select database()"));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->FieldText(0), p.database);
}

TEST_F(ConnectDialog, OracleReportsTheMissingDriver)
{
    // Without an Oracle driver, choosing oracle and connecting gives the driver's fixed message
    // and nothing else.
    if (TDataseProvider::OracleDriverAvailable())
        GTEST_SKIP() << "an Oracle driver is installed here";
    auto dialog = shown();
    // Index 1 selects oracle.
    child<QComboBox>(dialog.get(), "cbxProtocol")->setCurrentIndex(1);
    type(dialog.get(), "EdMachine", "dbhost");
    type(dialog.get(), "edPort", "1521");
    type(dialog.get(), "edInstance", "ORCL");
    click(dialog.get(), "btConnect");
    EXPECT_EQ(host.errors, QStringList{TDataseProvider::OracleDriverMissingText});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(state.DBActive, 0);
}
