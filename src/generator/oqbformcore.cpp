/*
 * Carries out the mapper form's model operations through the engine: loading table lists, opening
 * and saving model files, and building and running the SQL. The engine and the query model hold
 * most of the state. This class keeps only the built SQL and the caption, and signals when either
 * changes.
 */
#include "generator/oqbformcore.h"

#include "generator/sqlbuilder.h"

TOQBFormCore::TOQBFormCore(TOQBEngineGBL &engine, QObject *parent)
    : QObject(parent), m_engine(engine)
{
}

void TOQBFormCore::setSql(const QString &sql)
{
    if (sql != m_sql) {
        m_sql = sql;
        emit sqlChanged();
    }
}

QStringList TOQBFormCore::fieldsOf(const QString &table)
{
    m_engine.LoadFieldList(table);
    return m_engine.fieldList;
}

void TOQBFormCore::LoadTables()
{
    try {
        m_engine.LoadTableList();
        // Aliases start as a plain copy of the table names.
        m_engine.aliasList = m_engine.tableList;
        m_caption = Caption + QStringLiteral(" [") + m_engine.databaseName() + u']';
        emit captionChanged();
    } catch (const std::exception &) {
        // The table list stays as it was.
    }
}

void TOQBFormCore::ChooseAndLoadTables()
{
    if (!m_engine.ChooseDatabase())
        return;
    ClearModel();
    m_engine.tableList.clear();
    LoadTables();
}

void TOQBFormCore::ClearModel()
{
    m_model.clear();
    setSql(QString());
    m_engine.CloseResult();
    m_engine.ClearQueryText();
}

bool TOQBFormCore::AddTable(const QString &table, int top, int left)
{
    if (m_model.table(table))
        return false;
    return m_model.addTable(table, fieldsOf(table), top, left);
}

void TOQBFormCore::OpenModel(const QString &path)
{
    // Reading the file before ClearModel means a bad file throws first, leaving the current model,
    // options and engine settings untouched.
    const TQBFileContent content
        = QBFile::Open(path, [this](const QString &table) { return fieldsOf(table); });
    ClearModel();
    options = content.options;
    m_engine.setDatabaseName(content.options.databaseName);
    m_engine.showSystemTables = content.options.showSystemTables;
    LoadTables();
    m_model.assign(content.model);
}

void TOQBFormCore::SaveModel(const QString &path) const
{
    QBFile::Save(path, options, m_model.data());
}

std::optional<QString> TOQBFormCore::BuildSql()
{
    // Any DBActive other than 2, including 0, builds MySQL syntax.
    const auto dialect = m_engine.DBActive() == 2 ? QBSql::Dialect::Oracle : QBSql::Dialect::MySql;
    const std::optional<QString> sql
        = QBSql::Build(m_model.data(), m_engine.useTableAliases, dialect);
    setSql(sql.value_or(QString()));
    return sql;
}

bool TOQBFormCore::RunSql()
{
    const std::optional<QString> sql = BuildSql();
    if (!sql)
        return false;
    // Closing first empties the old rows and tells views, even when OpenResult then throws on the
    // new text.
    m_engine.CloseResult();
    m_engine.SetQueryText(*sql);
    m_engine.OpenResult();
    return true;
}
