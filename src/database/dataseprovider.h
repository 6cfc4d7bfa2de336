#pragma once
// The query factory: turns an SQL statement into an open result set on the connected
// database, whatever its kind. Callers own the data set they get back.
#include "database/dataset.h"
#include "database/generatorerror.h"

#include <QSqlDatabase>
#include <QString>

#include <memory>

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
    // A MySQL session the server has closed (a restart) is opened again first; when that
    // fails, the reason says the connection was lost and how it comes back.
    virtual std::unique_ptr<TDataSet> OpenQuery(const QString &statement,
                                                const QString &placeholder = QString(),
                                                const QString &value = QString()) const;

    static Dialect DialectOf(const QSqlDatabase &session);
    // The statement text that OpenQuery sends. MySQL: a bare placeholder stands for a name;
    // each dotted part of the value goes in as it is when it is a plain name ([A-Za-z0-9_$],
    // not beginning with a digit, not a word the dialect reserves), else quoted with
    // backticks, so data can't change the statement's shape. A placeholder inside a longer name
    // ("tbl_[QS:NAME]") takes a value of name characters and dots as it is; any other value
    // quotes the whole name, part by part. Inside '...' or "..." the value is escaped for the
    // literal; inside backticks they are doubled.
    // Oracle: an SQL literal with inner ' doubled. With namesOnly, a bare placeholder stands
    // for a name in both dialects, as above (Oracle quotes with "...").
    static QString BuildStatement(Dialect dialect, const QString &statement,
                                  const QString &placeholder, const QString &value,
                                  bool namesOnly = false);
    // One name (dots and all) as a statement takes it: bare when the dialect allows, else
    // quoted (MySQL `...`, Oracle "...").
    static QString QuoteIdentifier(Dialect dialect, const QString &name);
    // "Error executing the statement SQL:  " + statement + "\n\r" + reason.
    static QString ErrorText(const QString &statement, const QString &reason);
    // True when the Oracle driver (QOCI) can be loaded here.
    static bool OracleDriverAvailable();
    static const char *const OracleDriverMissingText;

    // Whether the server has closed the MySQL session's connection since its last statement.
    static bool closedByServer(const QSqlDatabase &session);

private:
    // Closes and opens the session with its settings; raises the statement's error with
    // reason and what happened when the server cannot be reached.
    void reopenSession(const QString &statement, const QString &reason) const;

    QSqlDatabase m_session;
};
