#pragma once
// The query factory: turns an SQL statement into an open result set on the connected
// database, whatever its kind. Callers own the data set they get back.
#include "common/object.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <stdexcept>
#include <string>

// A failure raised by the generator and the query factory. The text is the message the
// user sees; what() gives it in UTF-8.
class EGeneratorError : public std::runtime_error {
public:
    explicit EGeneratorError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A forward-readable result set. A statement that returns rows leaves it on its first
// record; a statement without rows gives an empty set with no fields.
class TDataSet : public TObject {
public:
    std::string className() const override { return "TDataSet"; }

    virtual int FieldCount() const = 0;
    virtual QString FieldName(int index) const = 0;
    // Index of the named field, case-insensitive; -1 when there is none.
    int FieldIndex(const QString &name) const;
    // Number of records, or -1 when the data access layer cannot tell.
    virtual int RecordCount() const = 0;
    virtual bool Eof() const = 0;
    virtual void Next() = 0;
    // The value of a field of the current record: NULL gives an invalid QVariant.
    virtual QVariant Value(int index) const = 0;
    virtual bool Active() const = 0;
    virtual void Close() = 0;

    bool IsNull(int index) const { return Value(index).isNull(); }
    // The value as text: NULL is "", dates and times in ISO form, bytes as Latin-1.
    QString FieldText(int index) const { return ValueToText(Value(index)); }
    // True when the set has at least one record (also for forward-only results).
    bool HasRecords() const { return RecordCount() > 0 || (Active() && !Eof()); }

    static QString ValueToText(const QVariant &value);
};

// A data set over rows held in memory (results built by code, and tests).
class TMemoryDataSet : public TDataSet {
public:
    TMemoryDataSet(QStringList fieldNames, QList<QVariantList> rows);
    int FieldCount() const override { return int(m_fields.size()); }
    QString FieldName(int index) const override { return m_fields.value(index); }
    int RecordCount() const override { return m_active ? int(m_rows.size()) : 0; }
    bool Eof() const override { return !m_active || m_pos >= m_rows.size(); }
    void Next() override;
    QVariant Value(int index) const override;
    bool Active() const override { return m_active; }
    void Close() override { m_active = false; }

private:
    QStringList m_fields;
    QList<QVariantList> m_rows;
    qsizetype m_pos = 0;
    bool m_active = true;
};

class TDataseProvider {
public:
    enum class Dialect { None, MySql, Oracle };

    TDataseProvider() = default;
    virtual ~TDataseProvider() = default;
    TDataseProvider(const TDataseProvider &) = delete;
    TDataseProvider &operator=(const TDataseProvider &) = delete;

    // The connected session; the provider does not own it. A default (invalid)
    // QSqlDatabase means "not connected".
    void setSession(const QSqlDatabase &session) { m_session = session; }
    QSqlDatabase session() const { return m_session; }
    void clearSession() { m_session = QSqlDatabase(); }
    virtual Dialect dialect() const { return DialectOf(m_session); }

    // Runs the statement and returns its result set, or nullptr when no usable session
    // is connected (no error then). When value is not empty every occurrence of the
    // placeholder, in any case, is replaced by it (see BuildStatement). Failures raise
    // EGeneratorError "Error executing the statement SQL:  " + statement + "\n\r" + reason.
    virtual std::unique_ptr<TDataSet> OpenQuery(const QString &statement,
                                                const QString &placeholder = QString(),
                                                const QString &value = QString()) const;

    static Dialect DialectOf(const QSqlDatabase &session);
    // The statement text that OpenQuery sends. MySQL: a plain name ([A-Za-z0-9_$]) goes in
    // as it is; inside '...' or "..." the value is escaped for the literal; inside
    // backticks they are doubled; any other bare value is quoted with backticks, so data
    // can't change the statement's shape. Oracle: an SQL literal with inner ' doubled.
    // With namesOnly, a bare placeholder stands for a name in both dialects: a plain name
    // goes in as it is, any other value as a quoted identifier (Oracle "...").
    static QString BuildStatement(Dialect dialect, const QString &statement,
                                  const QString &placeholder, const QString &value,
                                  bool namesOnly = false);
    // "Error executing the statement SQL:  " + statement + "\n\r" + reason.
    static QString ErrorText(const QString &statement, const QString &reason);
    // True when the Oracle driver (QOCI) can be loaded here.
    static bool OracleDriverAvailable();
    static const char *const OracleDriverMissingText;

private:
    QSqlDatabase m_session;
};
