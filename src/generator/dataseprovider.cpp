/*
 * Runs SQL on the Qt session a TDataseProvider holds and hands back the result as a forward-only
 * TDataSet. The driver name decides the dialect. BuildStatement then puts the caller's value into
 * the statement, escaping it for the quoting context it lands in. OpenQuery executes the statement
 * and wraps the live QSqlQuery in TSqlDataSet, so rows are read from the server one at a time.
 * With no known driver the provider returns nothing instead of throwing.
 */
#include "generator/dataseprovider.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

const char *const TDataseProvider::OracleDriverMissingText =
    "The Oracle driver (QOCI) is not available on this system";

namespace {

// A result read straight from the server, forward only: rows are not copied.
class TSqlDataSet : public TDataSet {
public:
    // The record layout is taken once; a select is moved straight onto its first row, so Eof is
    // immediately true for an empty result.
    explicit TSqlDataSet(QSqlQuery &&query) : m_query(std::move(query))
    {
        m_record = m_query.record();
        m_active = m_query.isSelect();
        if (m_active)
            m_query.next();
    }
    int FieldCount() const override { return m_active ? m_record.count() : 0; }
    QString FieldName(int index) const override { return m_record.fieldName(index); }
    // QSqlQuery::size gives -1 when the driver cannot count rows, which forward-only queries often
    // can't; HasRecords covers that case through Eof.
    int RecordCount() const override { return m_active ? m_query.size() : 0; }
    // isValid turns false once next() has passed the last row.
    bool Eof() const override { return !m_active || !m_query.isValid(); }
    void Next() override
    {
        if (!Eof())
            m_query.next();
    }
    QVariant Value(int index) const override
    {
        return Eof() ? QVariant() : m_query.value(index);
    }
    bool Active() const override { return m_active; }
    void Close() override
    {
        m_active = false;
        m_query.finish();
    }

private:
    QSqlQuery m_query;
    QSqlRecord m_record;
    bool m_active = false;
};

// ASCII letters, digits, '_' and '$' only, and never empty, so only such values go into a
// statement unquoted.
bool isPlainName(const QString &value)
{
    for (QChar c : value) {
        const ushort u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
              || u == '_' || u == '$'))
            return false;
    }
    return !value.isEmpty();
}

// Example for quote ': O'Brien becomes O''Brien, and a\b becomes a\\b; a NUL character becomes the
// two characters \0.
QString escapeMySqlLiteral(const QString &value, QChar quote)
{
    QString out;
    out.reserve(value.size() + 8);
    for (QChar c : value) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == quote)
            out += QString(2, quote);
        else if (c == QChar(0))
            out += QStringLiteral("\\0");
        else
            out += c;
    }
    return out;
}

// Example: a'b becomes 'a''b'.
QString oracleLiteral(const QString &value)
{
    QString inner = value;
    inner.replace(u'\'', QStringLiteral("''"));
    return u'\'' + inner + u'\'';
}

} // namespace

// ---------------------------------------------------------------------------------------
// Provider

TDataseProvider::Dialect TDataseProvider::DialectOf(const QSqlDatabase &session)
{
    // An invalid (unconnected) QSqlDatabase has an empty driver name and so yields None, which
    // makes OpenQuery return nullptr.
    const QString driver = session.driverName();
    if (driver == QLatin1String("QOCI"))
        return Dialect::Oracle;
    if (driver == QLatin1String("QMYSQL") || driver == QLatin1String("QMARIADB"))
        return Dialect::MySql;
    return Dialect::None;
}

bool TDataseProvider::OracleDriverAvailable()
{
    return QSqlDatabase::isDriverAvailable(QStringLiteral("QOCI"));
}

QString TDataseProvider::ErrorText(const QString &statement, const QString &reason)
{
    return QStringLiteral("Error executing the statement SQL:  ") + statement
        + QStringLiteral("\n\r") + reason;
}

QString TDataseProvider::BuildStatement(Dialect dialect, const QString &statement,
                                        const QString &placeholder, const QString &value,
                                        bool namesOnly)
{
    // An empty value leaves the placeholder text in place.
    if (value.isEmpty() || placeholder.isEmpty())
        return statement;
    QString out;
    out.reserve(statement.size() + value.size() + 8);
    QChar quote; // the quote character of the literal or name we are inside, if any
    const qsizetype n = statement.size();
    for (qsizetype i = 0; i < n;) {
        // The placeholder is tested before any quote tracking, so it is replaced inside literals
        // as well. Example, MySQL, placeholder ":T", value a'b: FROM :T gives FROM `a'b`, and N =
        // ':T' gives N = 'a''b'.
        if (QStringView(statement).mid(i).startsWith(placeholder, Qt::CaseInsensitive)) {
            if (dialect == Dialect::Oracle) {
                // Inside Oracle quotes only the enclosing quote character is doubled, with no
                // backslash escapes, since the text is already within a literal or name.
                if (!quote.isNull())
                    out += QString(value).replace(quote, QString(2, quote));
                else if (!namesOnly)
                    out += oracleLiteral(value);
                else if (isPlainName(value))
                    out += value;
                else
                    out += u'"' + QString(value).replace(u'"', QStringLiteral("\"\"")) + u'"';
            } else if (quote == u'`') {
                // Inside backticks only backticks need doubling.
                out += QString(value).replace(u'`', QStringLiteral("``"));
            } else if (!quote.isNull()) {
                out += escapeMySqlLiteral(value, quote);
            } else if (isPlainName(value)) {
                out += value;
            } else {
                out += u'`' + QString(value).replace(u'`', QStringLiteral("``")) + u'`';
            }
            i += placeholder.size();
            continue;
        }
        const QChar c = statement.at(i);
        out += c;
        ++i;
        // The quote state follows copied characters only, so quote characters inside a substituted
        // value never change it.
        if (quote.isNull()) {
            if (c == u'\'' || c == u'"' || c == u'`')
                quote = c;
        } else if (c == u'\\' && quote != u'`' && dialect == Dialect::MySql && i < n) {
            // The escaped character is copied without a placeholder test and cannot close the
            // literal.
            out += statement.at(i++); // an escaped character inside a MySQL literal
        } else if (c == quote) {
            // A doubled quote is copied as a pair and the scan stays inside the literal.
            if (i < n && statement.at(i) == quote)
                out += statement.at(i++); // a doubled quote stays inside
            else
                quote = QChar();
        }
    }
    return out;
}

std::unique_ptr<TDataSet> TDataseProvider::OpenQuery(const QString &statement,
                                                     const QString &placeholder,
                                                     const QString &value) const
{
    const Dialect kind = dialect();
    // No known driver means no usable session: nullptr, and no error.
    if (kind == Dialect::None)
        return nullptr;
    // QOCI may be missing at run time, so this is reported as a statement error rather than as a
    // failed query.
    if (kind == Dialect::Oracle && (!m_session.isValid() || !OracleDriverAvailable()))
        throw EGeneratorError(ErrorText(statement, QString::fromLatin1(OracleDriverMissingText)));

    const QString sql = BuildStatement(kind, statement, placeholder, value);
    QSqlQuery query(m_session);
    // Forward-only saves caching rows on the client; HighPrecision has numeric columns returned
    // without rounding through double.
    query.setForwardOnly(true);
    query.setNumericalPrecisionPolicy(QSql::HighPrecision);
    bool ok = false;
    // Oracle goes through prepare and exec; MySQL runs the text directly.
    if (kind == Dialect::Oracle)
        ok = query.prepare(sql) && query.exec();
    else
        ok = query.exec(sql);
    if (!ok) {
        const QSqlError error = query.lastError();
        // The server's own message is preferred, falling back to Qt's combined text when the
        // server gives none.
        QString reason = error.databaseText();
        if (reason.isEmpty())
            reason = error.text();
        // The message quotes the caller's statement as written, before the value was substituted.
        throw EGeneratorError(ErrorText(statement, reason));
    }
    return std::make_unique<TSqlDataSet>(std::move(query));
}
