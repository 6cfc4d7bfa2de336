#pragma once
// The query builder's engine over the program's own session: the table list, the field
// list of a table and the result of the built statement. DBActive 1 is MySQL (or
// MariaDB), 2 Oracle; other values load nothing.
#include "database/dataseprovider.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <QString>
#include <QStringList>

#include <memory>

class TOQBEngineGBL : public QObject {
    Q_OBJECT
public:
    static inline const QString MySqlTables = QStringLiteral("show tables");
    static inline const QString MySqlFields = QStringLiteral("show columns from :table_name");
    static inline const QString OracleTables = QStringLiteral(
        "SELECT TABLE_NAME \"Name\", COMMENTS FROM user_tab_comments WHERE table_type ='TABLE'");
    static inline const QString OracleFields = QStringLiteral(
        "SELECT  column_name \"Field\", data_type \"Type\" FROM user_tab_columns "
        "WHERE table_name = :table_name");
    static inline const QString TableNameParam = QStringLiteral(":table_name");

    using QObject::QObject;
    ~TOQBEngineGBL() override;

    int DBActive() const { return m_dbActive; }
    void setDBActive(int value) { m_dbActive = value; }
    QSqlDatabase SessionName() const { return m_session; }
    // Stores the session; for DBActive 1 or 2 also takes that kind's statements and a new
    // result query on the session.
    void setSessionName(const QSqlDatabase &session);
    // The session is going away: the engine forgets it and its result.
    void Notification();

    // The database name the model was made on; setting it empties the table list and
    // closes the result.
    QString databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString &name);
    bool showSystemTables = false;
    bool useTableAliases = true;

    QString tableListStatement() const { return m_tablesStatement; }
    QString fieldListStatement() const { return m_fieldsStatement; }
    // The text the field list of the table runs: the table's name in place of
    // ":table_name" (quoted when it is not a plain name; an Oracle string literal).
    QString fieldListText(const QString &table) const;

    QStringList tableList;
    QStringList aliasList;
    QStringList fieldList;

    void SetQueryText(const QString &text);
    QString queryText() const { return m_queryText; }
    // Runs the table-list statement; field 0 of every row. Errors raise EGeneratorError.
    virtual void LoadTableList();
    // Runs the field-list statement for the table; field 0 of every row, "*" first.
    virtual void LoadFieldList(const QString &table);
    bool ChooseDatabase() { return true; }
    void ClearQueryText() { SetQueryText(QString()); }
    // The result of the query text, or nullptr without a session of kind 1 or 2.
    QSqlQueryModel *ResultDataSet() const { return m_result.get(); }
    // Runs the query text into the result; errors raise the query factory's error text.
    void OpenResult();
    void CloseResult();
    void SaveResult() {}

signals:
    // The result was closed or opened, so views bound to it redraw.
    void resultChanged();

private:
    TDataseProvider::Dialect dialect() const;
    QStringList firstFieldOf(const QString &statement, const QString &value);

    int m_dbActive = 0;
    QSqlDatabase m_session;
    QString m_tablesStatement;
    QString m_fieldsStatement;
    QString m_databaseName;
    QString m_queryText;
    std::unique_ptr<QSqlQueryModel> m_result;
};
