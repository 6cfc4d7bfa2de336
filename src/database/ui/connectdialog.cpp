/*
 * Two dialogs for choosing a database connection. TformConnect lists the accounts stored by
 * AccountManager in a table, keeping the table row for row with accountList, and fills its fields
 * from a clicked row. On Ok it turns the fields into a port or an Oracle server text, opens a
 * session through DbConnection and hands the session to the provider before accepting.
 * TformAccount adds or overwrites one stored account; the manager's Add and Edit buttons open it
 * and then reload the list. Success is kept in a file-level flag shared by every dialog, which the
 * constructor and each connect attempt reset.
 */
#include "connectdialog.h"

#include "database/connectionstate.h"
#include "database/dbconnection.h"
#include "database/ui/buttonrow.h"
#include "database/dataseprovider.h"
#include "shell/boxes.h"
#include "shell/guard.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Reset by each TformConnect constructor and each Connect(), and set only after a session opens.
// Because it is file-level, it outlives the dialog that set it.
bool g_connectSucceeded = false;

// With CustomizeWindowHint and only the title hint, the title bar shows no close or other system
// buttons, so the dialogs are left through their own buttons.
const Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint
                                     | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint;

QLineEdit *lineEdit(const char *name, QWidget *parent, bool masked = false)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    if (masked)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QComboBox *protocolBox(QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("cbxProtocol"));
    box->addItems({QStringLiteral("mysql"), QStringLiteral("oracle")});
    box->setCurrentIndex(0);
    return box;
}

QPushButton *button(const char *name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Keeps Enter from pressing whichever button has focus; the account dialog then makes its Ok
    // button the one default.
    b->setAutoDefault(false);
    return b;
}

QGroupBox *group(const char *name, const QString &title, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}
} // namespace

// ---------------------------------------------------------------- connection manager

TformConnect::TformConnect(TDataseProvider &provider, TConnectionState &state,
                           IMessageBoxes &boxes, QWidget *parent)
    : QDialog(parent, kDialogFlags), m_provider(provider), m_state(state), m_boxes(boxes)
{
    setObjectName(QStringLiteral("formConnect"));
    setWindowTitle(QStringLiteral("Connection manager"));
    setToolTip(QStringLiteral("Orlenta connection manager"));

    auto *accounts = group("grboAccount", QStringLiteral("Accounts "), this);
    // Four visible columns plus a hidden fifth one, which RefreshAccounts never fills.
    tvAccount = new QTableWidget(0, 5, accounts);
    tvAccount->setObjectName(QStringLiteral("tvAccount"));
    tvAccount->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Login"),
                                          QStringLiteral("Machine"),
                                          QStringLiteral("Database"), QString()});
    tvAccount->setColumnHidden(4, true);
    tvAccount->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvAccount->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvAccount->setSelectionMode(QAbstractItemView::SingleSelection);
    tvAccount->verticalHeader()->hide();
    tvAccount->horizontalHeader()->setStretchLastSection(true);
    // cellClicked fires only for a mouse click on a cell, so moving to another row with the
    // keyboard does not copy that account into the fields.
    connect(tvAccount, &QTableWidget::cellClicked, this, [this] { tvAccountCellClick(); });
    auto *add = button("spbuAddAcount", QStringLiteral("Add"), accounts);
    auto *edit = button("spbuEditAcount", QStringLiteral("Edit"), accounts);
    auto *del = button("spbuDelAcount", QStringLiteral("Delete"), accounts);
    connect(add, &QPushButton::clicked, this, [this] { spbuAddAcountClick(); });
    connect(edit, &QPushButton::clicked, this, [this] { spbuEditAcountClick(); });
    connect(del, &QPushButton::clicked, this, [this] { spbuDelAcountClick(); });
    auto *accountButtons = new QHBoxLayout;
    accountButtons->addWidget(add);
    accountButtons->addWidget(edit);
    accountButtons->addWidget(del);
    accountButtons->addStretch();
    auto *accountLayout = new QVBoxLayout(accounts);
    accountLayout->addWidget(tvAccount);
    accountLayout->addLayout(accountButtons);

    auto *database = group("grboOCI", QStringLiteral("Connection database  "), this);
    cbxProtocol = protocolBox(database);
    edLogin = lineEdit("edLogin", database);
    edPassword = lineEdit("edPassword", database, true);
    edInstance = lineEdit("edInstance", database);
    auto *databaseLayout = new QFormLayout(database);
    databaseLayout->addRow(QStringLiteral("Type"), cbxProtocol);
    databaseLayout->addRow(QStringLiteral("Login"), edLogin);
    databaseLayout->addRow(QStringLiteral("Password"), edPassword);
    databaseLayout->addRow(QStringLiteral("Name"), edInstance);

    auto *tcp = group("grboTCP", QStringLiteral("Machine and port  "), this);
    EdMachine = lineEdit("EdMachine", tcp);
    edPort = lineEdit("edPort", tcp);
    auto *tcpLayout = new QFormLayout(tcp);
    tcpLayout->addRow(QStringLiteral("Name or IP"), EdMachine);
    tcpLayout->addRow(QStringLiteral("Port"), edPort);

    lblAppName = new QLabel(this);
    lblAppName->setObjectName(QStringLiteral("lblAppName"));
    lblAppName->setText(QStringLiteral("Orlenta "));
    lblAppName->hide();
    btConnect = button("btConnect", QStringLiteral("&Ok"), this);
    btCancel = button("btCancel", QStringLiteral("&Cancel"), this);
    connect(btConnect, &QPushButton::clicked, this, [this] { btConnectClick(); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(accounts);
    layout->addWidget(database);
    layout->addWidget(tcp);
    layout->addWidget(lblAppName);
    layout->addLayout(ButtonRow(btConnect, btCancel));

    g_connectSucceeded = false;
    // Clears the database kind, so until a connect succeeds the state names none.
    m_state.DBActive = 0;
}

TformConnect::~TformConnect()
{
    // A session opened but never handed over is closed with the dialog.
    if (m_session.isValid())
        DbConnection::DropSession(m_session);
}

bool TformConnect::connectSucceeded()
{
    return g_connectSucceeded;
}

QString TformConnect::protocolText() const
{
    return cbxProtocol->currentText();
}

void TformConnect::showEvent(QShowEvent *event)
{
    // When saving passwords is on, the field is filled from CurrentPassword, which is given the
    // field's current text.
    if (AccountManager::SavePasswordEnabled())
        edPassword->setText(AccountManager::CurrentPassword(edPassword->text()));
    // Runs on every showing, so accounts changed since the last one appear when the dialog
    // reopens.
    guarded(m_boxes, [this] { RefreshAccounts(); });
    QDialog::showEvent(event);
}

void TformConnect::RefreshAccounts()
{
    const QString key = QString::fromLatin1(AccountManager::kAccountsKey);
    const QStringList names = AccountManager::GetAccountNames(key);
    // Dropping all rows first deletes the old items before the table is rebuilt at the new size.
    tvAccount->setRowCount(0);
    accountList.clear();
    tvAccount->setRowCount(int(names.size()));
    for (int row = 0; row < names.size(); ++row) {
        // Values are read by index: 0 login, 1 password, 2 machine, 3 database, 4 port, 5
        // protocol, so each account needs at least six. The table shows the name with values 0, 2
        // and 3.
        const QStringList values = AccountManager::GetAccountValues(key, names[row]);
        const QStringList cells{names[row], values[0], values[2], values[3]};
        for (int column = 0; column < cells.size(); ++column)
            tvAccount->setItem(row, column, new QTableWidgetItem(cells[column]));
        // accountList grows in the same order as the table rows, which focusedAccount and the
        // click handlers rely on.
        accountList << values;
    }
}

int TformConnect::focusedAccount() const
{
    const int row = tvAccount->currentRow();
    // Gives -1 when no row is current or when the row has no entry in accountList.
    return row >= 0 && row < accountList.size() ? row : -1;
}

void TformConnect::tvAccountCellClick()
{
    const int row = focusedAccount();
    if (row < 0)
        return;
    const QStringList &values = accountList[row];
    edLogin->setText(values[0]);
    edPassword->setText(values[1]);
    EdMachine->setText(values[2]);
    edInstance->setText(values[3]);
    edPort->setText(values[4]);
    // findText gives -1 for a protocol that is not in the list, which leaves the box with nothing
    // selected.
    cbxProtocol->setCurrentIndex(cbxProtocol->findText(values[5]));
}

void TformConnect::ApplySettings()
{
    // For mysql only the port matters: an empty port field keeps the earlier m_port, which PortOf
    // also gets as its fallback. For oracle, machine, port and instance are combined into one
    // server text instead.
    if (protocolText() != QLatin1String("oracle")) {
        if (!edPort->text().isEmpty())
            m_port = DbConnection::PortOf(edPort->text(), m_port);
    } else {
        m_oracleServer = DbConnection::OracleServerText(EdMachine->text(), edPort->text(),
                                                        edInstance->text());
    }
}

void TformConnect::Connect()
{
    // The password is remembered before the attempt, so it is kept even when opening fails.
    AccountManager::RememberPassword(edPassword->text());
    g_connectSucceeded = false;
    const QString protocol = protocolText();
    // A session left from an earlier attempt in this dialog is dropped before a new one opens.
    if (m_session.isValid())
        DbConnection::DropSession(m_session);
    TConnectParams params;
    params.protocol = protocol;
    params.login = edLogin->text();
    params.password = edPassword->text();
    params.machine = EdMachine->text();
    params.instance = edInstance->text();
    params.port = m_port;
    // Both m_port and m_oracleServer are passed; whichever one ApplySettings did not refresh keeps
    // its earlier value.
    m_session = DbConnection::OpenSession(params, m_oracleServer);
    // Set only once the session is open, so a failure leaves no database kind behind.
    m_state.DBActive = DbConnection::DBActiveOf(protocol, m_state.DBActive);
    g_connectSucceeded = true;
}

void TformConnect::btConnectClick()
{
    const bool ok = guarded(m_boxes, [this] {
        ApplySettings();
        Connect();
    });
    // A false ok or an unset flag leaves the dialog open with its fields as typed, and nothing is
    // handed over.
    if (!ok || !g_connectSucceeded)
        return;
    m_provider.setSession(m_session);
    // Clearing the member after the hand-over keeps the destructor from dropping the session that
    // the provider now uses.
    m_session = QSqlDatabase();
    accept();
}

void TformConnect::spbuAddAcountClick()
{
    TformAccount account(m_boxes, this);
    account.setEditMode(false);
    // A new account starts from the fields as typed, with an empty name for the user to fill in.
    account.setAccount({QString(), edLogin->text(), edPassword->text(), EdMachine->text(),
                        edInstance->text(), edPort->text(), protocolText()});
    account.exec();
    // The list is reloaded whether the account dialog was accepted or closed, so the table matches
    // what the manager holds.
    guarded(m_boxes, [this] { RefreshAccounts(); });
}

void TformConnect::spbuEditAcountClick()
{
    const int row = focusedAccount();
    if (row < 0)
        return;
    const QStringList &v = accountList[row];
    TformAccount account(m_boxes, this);
    account.setEditMode(true);
    // The name comes from the table's first column and the rest from accountList, in the field
    // order setAccount reads.
    account.setAccount({tvAccount->item(row, 0)->text(), v[0], v[1], v[2], v[3], v[4], v[5]});
    account.exec();
    guarded(m_boxes, [this] { RefreshAccounts(); });
}

void TformConnect::spbuDelAcountClick()
{
    const int row = focusedAccount();
    if (row < 0)
        return;
    // The row is removed only when the manager reports the deletion, and the list is then rebuilt
    // from the manager anyway.
    if (AccountManager::DeleteAccount(tvAccount->item(row, 0)->text())) {
        tvAccount->removeRow(row);
        accountList.removeAt(row);
        guarded(m_boxes, [this] { RefreshAccounts(); });
    }
}

// ---------------------------------------------------------------- account dialog

TformAccount::TformAccount(IMessageBoxes &boxes, QWidget *parent)
    : QDialog(parent, kDialogFlags), m_boxes(boxes)
{
    setObjectName(QStringLiteral("formAccount"));
    setWindowTitle(QStringLiteral("Account"));
    edConectName = lineEdit("edConectName", this);
    edLogin = lineEdit("edLogin", this);
    edPassword = lineEdit("edPassword", this, true);
    cbxProtocol = protocolBox(this);
    edInstance = lineEdit("edInstance", this);
    EdMachine = lineEdit("EdMachine", this);
    edPort = lineEdit("edPort", this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Name"), edConectName);
    form->addRow(QStringLiteral("Login"), edLogin);
    form->addRow(QStringLiteral("Password"), edPassword);
    form->addRow(QStringLiteral("Type"), cbxProtocol);
    form->addRow(QStringLiteral("DB Name"), edInstance);
    form->addRow(QStringLiteral("Name"), EdMachine);
    form->addRow(QStringLiteral("Port"), edPort);

    auto *btnAdd = button("btnAdd", QStringLiteral("&Ok"), this);
    btnAdd->setDefault(true);
    auto *btnClose = button("btnClose", QStringLiteral("&Close"), this);
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(ButtonRow(btnAdd, btnClose));
}

void TformAccount::setEditMode(bool edit)
{
    editMode = edit;
    edConectName->setReadOnly(edit);
    // The name of an account being edited cannot change: the focus starts on the first
    // field that can, and Tab passes the name by (a click still selects it for copying).
    edConectName->setFocusPolicy(edit ? Qt::ClickFocus : Qt::StrongFocus);
    (edit ? edLogin : edConectName)->setFocus();
}

void TformAccount::setAccount(const TAccount &account)
{
    edConectName->setText(account.name);
    edLogin->setText(account.login);
    edPassword->setText(account.password);
    EdMachine->setText(account.machine);
    edInstance->setText(account.instance);
    edPort->setText(account.port);
    cbxProtocol->setCurrentIndex(cbxProtocol->findText(account.protocol));
}

void TformAccount::btnAddClick()
{
    guarded(m_boxes, [this] {
        // Edit mode saves over the account with that name; add mode first checks that the name is
        // free.
        if (editMode)
            UpdateAccount();
        else
            AddAccount();
    });
}

void TformAccount::AddAccount()
{
    // The throw skips save() and its accept(), so the dialog stays open with what was typed.
    if (AccountManager::AccountNameExists(edConectName->text()))
        throw std::runtime_error(AccountManager::kNameExists);
    save();
}

void TformAccount::UpdateAccount()
{
    save();
}

// Shared by add and edit; accept() runs only once SaveAccount returns without throwing.
void TformAccount::save()
{
    AccountManager::SaveAccount(edConectName->text(), edLogin->text(), edPassword->text(),
                                EdMachine->text(), edInstance->text(), edPort->text(),
                                cbxProtocol->currentText());
    accept();
}
