#pragma once
// What the mapper form does with its query model apart from showing it: new, open and save
// of the model file, the table list, Build SQL and Run SQL over the engine.
#include "generator/oqbengine.h"
#include "generator/qbfile.h"
#include "generator/querymodel.h"

#include <QObject>
#include <QString>

#include <optional>

class TOQBFormCore : public QObject {
    Q_OBJECT
public:
    static inline const QString Caption = QStringLiteral("Mapper builder");

    explicit TOQBFormCore(TOQBEngineGBL &engine, QObject *parent = nullptr);

    TOQBEngineGBL &engine() { return m_engine; }
    TQueryModel &model() { return m_model; }
    // The view's state: the form fills it before a save and applies it after an open.
    TQBOptions options;
    // The built statement (the SQL page's text).
    QString sql() const { return m_sql; }
    QString caption() const { return m_caption; }

    // The engine's table list and aliases, the caption "Mapper builder [database]"; a
    // database error is swallowed and leaves the list as it was.
    void LoadTables();
    // There is no database to choose: the model is cleared and the tables read again.
    void ChooseAndLoadTables();
    // New Model: the model emptied (its listeners told), the SQL emptied, the result closed.
    void ClearModel();
    // A window for the table with the engine's field list; false when it is there already.
    bool AddTable(const QString &table, int top = 0, int left = 0);
    // Open Model. The file is read into a new model first: a file that is not a model file
    // (EQBNotQueryFile) or a bad one (EGeneratorError) leaves everything as it was.
    void OpenModel(const QString &path);
    void SaveModel(const QString &path) const;
    // Build SQL: the statement, also kept as sql(). Without a shown column the SQL is
    // emptied and nothing is returned, so what runs or maps the SQL stops too.
    std::optional<QString> BuildSql();
    // Run SQL: Build SQL, then the result reopened on it; false when Build SQL stopped.
    bool RunSql();

signals:
    void sqlChanged();
    void captionChanged();

private:
    void setSql(const QString &sql);
    QStringList fieldsOf(const QString &table);

    TOQBEngineGBL &m_engine;
    TQueryModel m_model;
    QString m_sql;
    QString m_caption = Caption;
};
