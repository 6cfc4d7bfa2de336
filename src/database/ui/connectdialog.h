#pragma once
// The connection manager: a modal dialog that connects the program to one database from
// the typed fields or a stored account, and edits the stored accounts through the small
// account dialog. On success the factory holds the opened session and connectSucceeded()
// reads true until the next manager is made.
#include "database/accountstore.h"

#include <QDialog>
#include <QList>
#include <QSqlDatabase>
#include <QStringList>

class IMessageBoxes;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TConnectionState;
class TDataseProvider;

class TformConnect : public QDialog {
    Q_OBJECT
public:
    TformConnect(TDataseProvider &provider, TConnectionState &state, IMessageBoxes &boxes,
                 QWidget *parent = nullptr);
    ~TformConnect() override;

    // True after the last manager made connected; false from a manager's creation.
    static bool connectSucceeded();
    QString protocolText() const;

    void RefreshAccounts();
    void ApplySettings();
    // Opens the session from the applied settings; raises with the driver's message.
    void Connect();

    void tvAccountCellClick();
    void btConnectClick();
    void spbuAddAcountClick();
    void spbuEditAcountClick();
    void spbuDelAcountClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    int focusedAccount() const;

    TDataseProvider &m_provider;
    TConnectionState &m_state;
    IMessageBoxes &m_boxes;
    QList<QStringList> accountList;
    int m_port = 3306;
    QString m_oracleServer;
    QSqlDatabase m_session;

    QTableWidget *tvAccount;
    QComboBox *cbxProtocol;
    QLineEdit *edLogin, *edPassword, *edInstance, *EdMachine, *edPort;
    QPushButton *btConnect, *btCancel;
    QLabel *lblAppName;
};

// Adds a stored account, or in edit mode rewrites the named one.
class TformAccount : public QDialog {
    Q_OBJECT
public:
    TformAccount(IMessageBoxes &boxes, QWidget *parent = nullptr);

    void setEditMode(bool editMode);
    // Fills the fields; the protocol selects its item, none when it has no item.
    void setAccount(const TAccount &account);
    void btnAddClick();

    bool editMode = false;
    QLineEdit *edConectName, *edLogin, *edPassword, *edInstance, *EdMachine, *edPort;
    QComboBox *cbxProtocol;

private:
    void AddAccount();
    void UpdateAccount();
    void save();

    IMessageBoxes &m_boxes;
};
