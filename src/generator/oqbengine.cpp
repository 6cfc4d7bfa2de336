/*
 * Runs the query builder's catalogue statements and its result query on the session it is given.
 * The DBActive number chooses between the MySQL and Oracle statements. setSessionName must come
 * after setDBActive, because it picks the statements and creates the result model only for kinds 1
 * and 2; Notification undoes both. Table and field lists come from firstFieldOf, which runs them
 * through a temporary query factory on the same session.
 */
#include "generator/oqbengine.h"

#include <QSqlError>
#include <QSqlQuery>

TOQBEngineGBL::~TOQBEngineGBL() = default;

TDataseProvider::Dialect TOQBEngineGBL::dialect() const
{
    // Any other DBActive gives None, which makes firstFieldOf return an empty list.
    return m_dbActive == 1   ? TDataseProvider::Dialect::MySql
           : m_dbActive == 2 ? TDataseProvider::Dialect::Oracle
                             : TDataseProvider::Dialect::None;
}

void TOQBEngineGBL::setSessionName(const QSqlDatabase &session)
{
    m_session = session;
    if (m_dbActive != 1 && m_dbActive != 2)
        return;
    m_tablesStatement = m_dbActive == 1 ? MySqlTables : OracleTables;
    m_fieldsStatement = m_dbActive == 1 ? MySqlFields : OracleFields;
    m_result = std::make_unique<QSqlQueryModel>();
    emit resultChanged();
}

void TOQBEngineGBL::Notification()
{
    m_session = QSqlDatabase();
    m_result.reset();
    emit resultChanged();
}

void TOQBEngineGBL::setDatabaseName(const QString &name)
{
    m_databaseName = name;
    tableList.clear();
    CloseResult();
}

QString TOQBEngineGBL::fieldListText(const QString &table) const
{
    return TDataseProvider::BuildStatement(dialect(), m_fieldsStatement, TableNameParam, table);
}

QStringList TOQBEngineGBL::firstFieldOf(const QString &statement, const QString &value)
{
    TDataseProvider provider;
    provider.setSession(m_session);
    QStringList out;
    if (dialect() == TDataseProvider::Dialect::None || statement.isEmpty())
        return out;
    const auto rows = provider.OpenQuery(statement, TableNameParam, value);
    if (!rows)
        return out;
    for (; !rows->Eof(); rows->Next())
        out << rows->FieldText(0);
    return out;
}

void TOQBEngineGBL::LoadTableList()
{
    tableList.clear();
    tableList = firstFieldOf(m_tablesStatement, QString());
}

void TOQBEngineGBL::LoadFieldList(const QString &table)
{
    fieldList.clear();
    fieldList = firstFieldOf(m_fieldsStatement, table);
    // "*" goes first, so the list offers every column even when the statement returned no rows.
    fieldList.prepend(QStringLiteral("*"));
}

void TOQBEngineGBL::SetQueryText(const QString &text)
{
    // Without a result model (no session of kind 1 or 2) the text is dropped.
    if (m_result)
        m_queryText = text;
}

void TOQBEngineGBL::OpenResult()
{
    if (!m_result)
        return;
    QSqlQuery query(m_session);
    query.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!query.exec(m_queryText)) {
        const QSqlError error = query.lastError();
        const QString reason = error.databaseText().isEmpty() ? error.text() : error.databaseText();
        throw EGeneratorError(TDataseProvider::ErrorText(m_queryText, reason));
    }
    m_result->setQuery(std::move(query));
    // Fetches every row now, so the model holds the whole result and not only a first batch.
    while (m_result->canFetchMore())
        m_result->fetchMore();
    emit resultChanged();
}

void TOQBEngineGBL::CloseResult()
{
    if (m_result && m_result->columnCount() > 0) {
        m_result->clear();
        emit resultChanged();
    }
}
