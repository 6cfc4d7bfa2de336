#pragma once
// A query factory that answers statements from rows held in the test, and records what ran.
#include "database/dataseprovider.h"

#include <QMap>

class FakeProvider : public TDataseProvider {
public:
    struct Rows {
        QStringList fields;
        QList<QVariantList> rows;
    };
    QMap<QString, Rows> answers; // statement -> its rows; a statement not listed fails
    mutable QStringList ran;
    Dialect kind = Dialect::MySql;

    Dialect dialect() const override { return kind; }
    std::unique_ptr<TDataSet> OpenQuery(const QString &statement, const QString &placeholder,
                                        const QString &value) const override
    {
        if (kind == Dialect::None)
            return nullptr;
        const QString sql = BuildStatement(kind, statement, placeholder, value).trimmed();
        ran << sql;
        if (!answers.contains(sql))
            throw EGeneratorError(ErrorText(statement, "Table 'db." + sql + "' doesn't exist"));
        return std::make_unique<TMemoryDataSet>(answers[sql].fields, answers[sql].rows);
    }
};
