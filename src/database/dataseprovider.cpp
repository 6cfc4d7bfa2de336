#include "database/dataseprovider.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <mysql.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

const char *const TDataseProvider::OracleDriverMissingText =
    "The Oracle driver (QOCI) is not available on this system";

namespace {

// The character set number of binary strings (BINARY, VARBINARY, BLOB, GEOMETRY).
constexpr unsigned kBinaryCharset = 63;

// The client library's pointer a driver handle holds, or nullptr when it holds another kind.
// The type is named after the typedef or after the struct, depending on how the driver
// declared it.
template <typename T>
T *clientHandle(const QVariant &handle, const char *typedefName, const char *structName)
{
    const char *type = handle.typeName();
    if (!type || (std::strcmp(type, typedefName) != 0 && std::strcmp(type, structName) != 0))
        return nullptr;
    return *static_cast<T *const *>(handle.constData());
}

// The server's text of an error, or the driver's when the server gave none.
QString reasonOf(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

// The MySQL driver's buffered result behind a plain (unprepared) query, or nullptr.
MYSQL_RES *mySqlResult(const QSqlQuery &query)
{
    const QSqlResult *result = query.result();
    return result ? clientHandle<MYSQL_RES>(result->handle(), "MYSQL_RES*", "st_mysql_res*")
                  : nullptr;
}

// A result read straight from the server, forward only: rows are not copied.
class TSqlDataSet : public TDataSet {
public:
    explicit TSqlDataSet(QSqlQuery &&query) : m_query(std::move(query))
    {
        m_record = m_query.record();
        m_active = m_query.isSelect();
        if (m_active) {
            findTextFields();
            m_query.next();
        }
    }
    QStringList RowText() const override
    {
        // The driver's text of a string or (at high precision) a decimal field is its
        // UTF-8 bytes as the server sent them, and an integer's is its number printed
        // again, which is the server's text unless that has leading zeros. Such values are
        // decoded here once per row instead of going through a QVariant and the driver's
        // number parsing per value. Dates, times and BIT fields are made from the server's
        // value too (see Via); other fields go through the driver.
        const MYSQL_ROW row = currentRow();
        const unsigned long *lengths = row ? mysql_fetch_lengths(m_mySql) : nullptr;
        if (!lengths)
            return TDataSet::RowText();
        const int fields = FieldCount();
        QStringList texts;
        texts.reserve(fields);
        for (int i = 0; i < fields; ++i)
            texts << serverText(i, row[i], qsizetype(lengths[i]));
        return texts;
    }
    QString FieldText(int index) const override
    {
        const MYSQL_ROW row = currentRow();
        const unsigned long *lengths = row ? mysql_fetch_lengths(m_mySql) : nullptr;
        if (!lengths || index < 0 || index >= FieldCount())
            return TDataSet::FieldText(index);
        return serverText(index, row[index], qsizetype(lengths[index]));
    }
    int FieldCount() const override { return m_active ? m_record.count() : 0; }
    QString FieldName(int index) const override { return m_record.fieldName(index); }
    QMetaType FieldType(int index) const override
    {
        // A BIT field's value is the number its bytes hold (see Value).
        if (index >= 0 && index < int(m_via.size()) && m_via[index] == Via::Bits)
            return QMetaType::fromType<qulonglong>();
        return m_record.field(index).metaType();
    }
    // A text field's length in characters: the driver gives it in bytes of the result's
    // character set.
    int FieldSize(int index) const override
    {
        int n = std::max(m_record.field(index).length(), 0);
        MYSQL_RES *result = mySqlResult(m_query);
        if (n && result && unsigned(index) < mysql_num_fields(result)
            && m_record.field(index).metaType().id() == QMetaType::QString)
            if (const MYSQL_FIELD *field = mysql_fetch_field_direct(result, unsigned(index)))
                if (const MARIADB_CHARSET_INFO *cs = mariadb_get_charset_by_nr(field->charsetnr))
                    if (cs->char_maxlen > 1)
                        n /= int(cs->char_maxlen);
        return n;
    }
    int RecordCount() const override { return m_active ? m_query.size() : 0; }
    bool Eof() const override { return !m_active || !m_query.isValid(); }
    void Next() override
    {
        if (!Eof())
            m_query.next();
    }
    QVariant Value(int index) const override
    {
        if (Eof())
            return QVariant();
        // The driver reads a BIT field's bytes as text and a text field of a binary
        // collation (JSON, *_bin) as bytes: both are taken from the server's value here.
        const MYSQL_ROW row = currentRow();
        if (row && index >= 0 && index < int(m_via.size())
            && (m_via[index] == Via::Bits || m_via[index] == Via::BinaryText)) {
            const unsigned long *lengths = mysql_fetch_lengths(m_mySql);
            if (!row[index] || !lengths)
                return m_via[index] == Via::Bits ? QVariant(QMetaType::fromType<qulonglong>())
                                                 : QVariant(QMetaType::fromType<QString>());
            if (m_via[index] == Via::Bits)
                return QVariant(bitsValue(row[index], qsizetype(lengths[index])));
            return QVariant(QString::fromUtf8(row[index], qsizetype(lengths[index])));
        }
        return m_query.value(index);
    }
    bool Active() const override { return m_active; }
    void Close() override
    {
        m_active = false;
        m_query.finish();
    }

private:
    // How a field's text is made: by the driver, or from the server's value as UTF-8 text
    // (strings, decimals, dates and times as the server writes them, so zero dates and
    // fractions of a second stay), as an integer, or as the number a BIT field's bytes hold.
    enum class Via : char { Driver, Text, BinaryText, Integer, Bits };

    MYSQL_ROW currentRow() const { return (m_mySql && !Eof()) ? m_mySql->current_row : nullptr; }

    static qulonglong bitsValue(const char *bytes, qsizetype length)
    {
        qulonglong value = 0;
        for (qsizetype i = 0; i < length; ++i)
            value = (value << 8) | uchar(bytes[i]);
        return value;
    }

    QString serverText(int i, const char *value, qsizetype length) const
    {
        const Via via = m_via[i];
        if (via != Via::Driver && !value)
            return QString();
        switch (via) {
        case Via::Text:
        case Via::BinaryText:
            return QString::fromUtf8(value, length);
        case Via::Bits:
            return QString::number(bitsValue(value, length));
        case Via::Integer:
            if (isCanonicalInteger(value, length))
                return QString::fromLatin1(value, length);
            break;
        case Via::Driver:
            break;
        }
        return TDataSet::FieldText(i);
    }

    // "0", or digits after an optional minus without a leading zero.
    static bool isCanonicalInteger(const char *text, qsizetype length)
    {
        qsizetype i = (length > 1 && text[0] == '-') ? 1 : 0;
        if (i == length || (text[i] == '0' && length - i > 1) || (i == 1 && text[1] == '0'))
            return false;
        for (; i < length; ++i)
            if (text[i] < '0' || text[i] > '9')
                return false;
        return true;
    }

    void findTextFields()
    {
        m_mySql = mySqlResult(m_query);
        const int fields = m_record.count();
        if (!m_mySql || m_query.numericalPrecisionPolicy() != QSql::HighPrecision
            || mysql_num_fields(m_mySql) != unsigned(fields)) {
            m_mySql = nullptr;
            return;
        }
        m_via.assign(fields, Via::Driver);
        for (int i = 0; i < fields; ++i) {
            const MYSQL_FIELD *field = mysql_fetch_field_direct(m_mySql, unsigned(i));
            if (field && field->type == MYSQL_TYPE_BIT) {
                m_via[i] = Via::Bits;
                continue;
            }
            if (field
                && (field->type == MYSQL_TYPE_DATE || field->type == MYSQL_TYPE_NEWDATE
                    || field->type == MYSQL_TYPE_DATETIME || field->type == MYSQL_TYPE_TIMESTAMP
                    || field->type == MYSQL_TYPE_TIME)) {
                m_via[i] = Via::Text;
                continue;
            }
            switch (m_record.field(i).metaType().id()) {
            case QMetaType::QString:
            case QMetaType::Double:
                m_via[i] = Via::Text;
                break;
            case QMetaType::QByteArray:
                // Only the binary character set holds bytes; any other is text.
                if (field && field->charsetnr != kBinaryCharset)
                    m_via[i] = Via::BinaryText;
                break;
            case QMetaType::Char:
            case QMetaType::UChar:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
                if (field && !(field->flags & ZEROFILL_FLAG) && field->type != MYSQL_TYPE_BIT)
                    m_via[i] = Via::Integer;
                break;
            default:
                break;
            }
        }
    }

    QSqlQuery m_query;
    QSqlRecord m_record;
    bool m_active = false;
    // The MySQL result whose current row the query is on, and how each field's text is
    // made from the server's.
    MYSQL_RES *m_mySql = nullptr;
    std::vector<Via> m_via;
};

// A character of an unquoted name.
bool isNameChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
        || u == '_' || u == '$';
}

bool isPlainName(const QString &value)
{
    return !value.isEmpty() && std::all_of(value.begin(), value.end(), isNameChar);
}

// The words MariaDB reserves: a name spelled like one can't stand bare where a name goes.
// In strcmp order, for the binary search.
const char *const kReservedWords[] = {
    "ACCESSIBLE", "ADD", "ALL", "ALTER", "ANALYZE", "AND", "AS", "ASC", "ASENSITIVE", "BEFORE",
    "BETWEEN", "BIGINT", "BINARY", "BLOB", "BOTH", "BY", "CALL", "CASCADE", "CASE", "CHANGE",
    "CHAR", "CHARACTER", "CHECK", "COLLATE", "COLUMN", "CONDITION", "CONSTRAINT", "CONTINUE",
    "CONVERT", "CREATE", "CROSS", "CURRENT_DATE", "CURRENT_ROLE", "CURRENT_TIME",
    "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATABASES", "DAY_HOUR", "DAY_MICROSECOND",
    "DAY_MINUTE", "DAY_SECOND", "DEC", "DECIMAL", "DECLARE", "DEFAULT", "DELAYED", "DELETE",
    "DELETE_DOMAIN_ID", "DESC", "DESCRIBE", "DETERMINISTIC", "DISTINCT", "DISTINCTROW", "DIV",
    "DOUBLE", "DO_DOMAIN_IDS", "DROP", "DUAL", "EACH", "ELSE", "ELSEIF", "ENCLOSED", "ESCAPED",
    "EXCEPT", "EXISTS", "EXIT", "EXPLAIN", "FALSE", "FETCH", "FLOAT", "FLOAT4", "FLOAT8",
    "FOR", "FORCE", "FOREIGN", "FROM", "FULLTEXT", "GRANT", "GROUP", "HAVING", "HIGH_PRIORITY",
    "HOUR_MICROSECOND", "HOUR_MINUTE", "HOUR_SECOND", "IF", "IGNORE", "IGNORE_DOMAIN_IDS",
    "IN", "INDEX", "INFILE", "INNER", "INOUT", "INSENSITIVE", "INSERT", "INT", "INT1", "INT2",
    "INT3", "INT4", "INT8", "INTEGER", "INTERSECT", "INTERVAL", "INTO", "IS", "ITERATE",
    "JOIN", "KEY", "KEYS", "KILL", "LEADING", "LEAVE", "LEFT", "LIKE", "LIMIT", "LINEAR",
    "LINES", "LOAD", "LOCALTIME", "LOCALTIMESTAMP", "LOCK", "LONG", "LONGBLOB", "LONGTEXT",
    "LOOP", "LOW_PRIORITY", "MASTER_DEMOTE_TO_REPLICA", "MASTER_DEMOTE_TO_SLAVE",
    "MASTER_SSL_VERIFY_SERVER_CERT", "MATCH", "MAXVALUE", "MEDIUMBLOB", "MEDIUMINT",
    "MEDIUMTEXT", "MIDDLEINT", "MINUTE_MICROSECOND", "MINUTE_SECOND", "MOD", "MODIFIES",
    "NATURAL", "NOT", "NO_WRITE_TO_BINLOG", "NULL", "NUMERIC", "OFFSET", "ON", "OPTIMIZE",
    "OPTIONALLY", "OR", "ORDER", "OUT", "OUTER", "OUTFILE", "OVER", "PAGE_CHECKSUM",
    "PARSE_VCOL_EXPR", "PARTITION", "PORTION", "PRECISION", "PRIMARY", "PROCEDURE", "PURGE",
    "RANGE", "READ", "READS", "READ_WRITE", "REAL", "RECURSIVE", "REFERENCES", "REF_SYSTEM_ID",
    "REGEXP", "RELEASE", "RENAME", "REPEAT", "REPLACE", "REQUIRE", "RESIGNAL", "RESTRICT",
    "RETURN", "RETURNING", "REVOKE", "RIGHT", "RLIKE", "ROWS", "ROW_NUMBER", "SCHEMAS",
    "SECOND_MICROSECOND", "SELECT", "SENSITIVE", "SEPARATOR", "SET", "SHOW", "SIGNAL",
    "SMALLINT", "SPATIAL", "SPECIFIC", "SQL", "SQLEXCEPTION", "SQLSTATE", "SQLWARNING",
    "SQL_BIG_RESULT", "SQL_CALC_FOUND_ROWS", "SQL_SMALL_RESULT", "SSL", "STARTING",
    "STATS_AUTO_RECALC", "STATS_PERSISTENT", "STATS_SAMPLE_PAGES", "STRAIGHT_JOIN", "TABLE",
    "TERMINATED", "THEN", "TINYBLOB", "TINYINT", "TINYTEXT", "TO", "TRAILING", "TRIGGER",
    "TRUE", "UNDO", "UNION", "UNIQUE", "UNLOCK", "UNSIGNED", "UPDATE", "USAGE", "USE", "USING",
    "UTC_DATE", "UTC_TIME", "UTC_TIMESTAMP", "VALUES", "VARBINARY", "VARCHAR", "VARCHARACTER",
    "VARYING", "WHEN", "WHERE", "WHILE", "WITH", "WRITE", "XOR", "YEAR_MONTH", "ZEROFILL"};

// The words Oracle reserves (its pseudo-columns among them: a bare ROWID or USER names the
// pseudo-column, not a column of that name). In strcmp order, for the binary search.
const char *const kOracleReservedWords[] = {
    "ACCESS", "ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "AUDIT", "BETWEEN", "BY",
    "CHAR", "CHECK", "CLUSTER", "COLUMN", "COLUMN_VALUE", "COMMENT", "COMPRESS", "CONNECT",
    "CREATE", "CURRENT", "DATE", "DECIMAL", "DEFAULT", "DELETE", "DESC", "DISTINCT", "DROP",
    "ELSE", "EXCLUSIVE", "EXISTS", "FILE", "FLOAT", "FOR", "FROM", "GRANT", "GROUP", "HAVING",
    "IDENTIFIED", "IMMEDIATE", "IN", "INCREMENT", "INDEX", "INITIAL", "INSERT", "INTEGER",
    "INTERSECT", "INTO", "IS", "LEVEL", "LIKE", "LOCK", "LONG", "MAXEXTENTS", "MINUS",
    "MLSLABEL", "MODE", "MODIFY", "NESTED_TABLE_ID", "NOAUDIT", "NOCOMPRESS", "NOT", "NOWAIT",
    "NULL", "NUMBER", "OF", "OFFLINE", "ON", "ONLINE", "OPTION", "OR", "ORDER", "PCTFREE",
    "PRIOR", "PUBLIC", "RAW", "RENAME", "RESOURCE", "REVOKE", "ROW", "ROWID", "ROWNUM", "ROWS",
    "SELECT", "SESSION", "SET", "SHARE", "SIZE", "SMALLINT", "START", "SUCCESSFUL", "SYNONYM",
    "SYSDATE", "TABLE", "THEN", "TO", "TRIGGER", "UID", "UNION", "UNIQUE", "UPDATE", "USER",
    "VALIDATE", "VALUES", "VARCHAR", "VARCHAR2", "VIEW", "WHENEVER", "WHERE", "WITH"};

template <std::size_t N>
bool isListedWord(const char *const (&words)[N], const QString &value)
{
    const QByteArray upper = value.toUpper().toLatin1();
    const auto less = [](const char *a, const char *b) { return std::strcmp(a, b) < 0; };
    const auto at = std::lower_bound(std::begin(words), std::end(words), upper.constData(), less);
    return at != std::end(words) && std::strcmp(*at, upper.constData()) == 0;
}

// A name the dialect takes bare: letters, digits, "_" and "$", not beginning with a digit
// (12 or 1e5 would read as a number) and not one of the dialect's reserved words.
bool isBareName(TDataseProvider::Dialect dialect, const QString &value)
{
    if (!isPlainName(value) || value.front().isDigit())
        return false;
    return dialect == TDataseProvider::Dialect::Oracle ? !isListedWord(kOracleReservedWords, value)
                                                       : !isListedWord(kReservedWords, value);
}

// One name where a name goes: bare when the dialect takes it so, else quoted (MySQL with
// backticks, Oracle with double quotes).
QString quotedName(TDataseProvider::Dialect dialect, const QString &name)
{
    if (isBareName(dialect, name))
        return name;
    const QChar quote = dialect == TDataseProvider::Dialect::Oracle ? u'"' : u'`';
    return quote + QString(name).replace(quote, QString(2, quote)) + quote;
}

// A name that may be qualified ("shop.customer"): each part is quoted on its own. With an
// empty part it is no qualified name, and is quoted whole.
QString qualifiedName(TDataseProvider::Dialect dialect, const QString &name)
{
    QStringList parts = name.split(u'.');
    if (parts.contains(QString()))
        return quotedName(dialect, name);
    for (QString &part : parts)
        part = quotedName(dialect, part);
    return parts.join(u'.');
}

// Text that can stand inside an unquoted name, qualified or not.
bool isNameText(const QString &value)
{
    return std::all_of(value.begin(), value.end(),
                       [](QChar c) { return isNameChar(c) || c == u'.'; });
}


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

QString TDataseProvider::QuoteIdentifier(Dialect dialect, const QString &name)
{
    return quotedName(dialect, name);
}

QString TDataseProvider::BuildStatement(Dialect dialect, const QString &statement,
                                        const QString &placeholder, const QString &value,
                                        bool namesOnly)
{
    if (value.isEmpty() || placeholder.isEmpty())
        return statement;
    QString out;
    out.reserve(statement.size() + value.size() + 8);
    QChar quote; // the quote character of the literal or name we are inside, if any
    const qsizetype n = statement.size();
    const auto atPlaceholder = [&](qsizetype at) {
        return QStringView(statement).mid(at).startsWith(placeholder, Qt::CaseInsensitive);
    };
    for (qsizetype i = 0; i < n;) {
        if (atPlaceholder(i)) {
            if (quote.isNull() && (dialect != Dialect::Oracle || namesOnly)) {
                // A name position. The name characters around the placeholder (other
                // placeholders among them) make one name with the value.
                qsizetype start = out.size();
                while (start > 0 && isNameChar(out.at(start - 1)))
                    --start;
                QString after;
                qsizetype j = i + placeholder.size();
                while (j < n) {
                    if (atPlaceholder(j)) {
                        after += value;
                        j += placeholder.size();
                    } else if (isNameChar(statement.at(j))) {
                        after += statement.at(j++);
                    } else {
                        break;
                    }
                }
                const QString name = out.mid(start) + value + after;
                out.truncate(start);
                // Inside a longer name ("tbl_[QS:NAME]") a value that fits there goes in as
                // it is; alone, or bringing other characters, the name is quoted where needed.
                if (name.size() > value.size() && isNameText(value))
                    out += name;
                else
                    out += qualifiedName(dialect, name);
                i = j;
            } else {
                if (dialect == Dialect::Oracle && quote.isNull())
                    out += oracleLiteral(value);
                else if (quote == u'`' || dialect == Dialect::Oracle)
                    out += QString(value).replace(quote, QString(2, quote));
                else
                    out += escapeMySqlLiteral(value, quote);
                i += placeholder.size();
            }
            continue;
        }
        const QChar c = statement.at(i);
        out += c;
        ++i;
        if (quote.isNull()) {
            if (c == u'\'' || c == u'"' || c == u'`')
                quote = c;
        } else if (c == u'\\' && quote != u'`' && dialect == Dialect::MySql && i < n) {
            out += statement.at(i++); // an escaped character inside a MySQL literal
        } else if (c == quote) {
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
    if (kind == Dialect::None)
        return nullptr;
    if (kind == Dialect::Oracle && (!m_session.isValid() || !OracleDriverAvailable()))
        throw EGeneratorError(ErrorText(statement, QString::fromLatin1(OracleDriverMissingText)));

    const QString sql = BuildStatement(kind, statement, placeholder, value);
    // A server that restarted (or dropped an idle session) has closed the connection: it is
    // opened again with the session's settings before the statement goes, as the SQL-to-XML
    // editor opens a connection for each of its runs, instead of every statement failing
    // until the user connects again.
    if (kind == Dialect::MySql && (!m_session.isOpen() || closedByServer(m_session)))
        reopenSession(statement, QString());
    const auto run = [&](QSqlQuery &query) {
        query.setForwardOnly(true);
        query.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (kind == Dialect::Oracle)
            return query.prepare(sql) && query.exec();
        return query.exec(sql);
    };
    QSqlQuery query(m_session);
    if (run(query))
        return std::make_unique<TSqlDataSet>(std::move(query));

    const QSqlError error = query.lastError();
    QString reason = reasonOf(error);
    if (kind == Dialect::MySql && error.nativeErrorCode() == QLatin1String("2006")) {
        // The statement did not reach the server: it is sent again on a new connection.
        reopenSession(statement, reason);
        QSqlQuery again(m_session);
        if (run(again))
            return std::make_unique<TSqlDataSet>(std::move(again));
        reason = reasonOf(again.lastError());
    } else if (kind == Dialect::MySql && error.nativeErrorCode() == QLatin1String("2013")) {
        // Lost while the server had it: it may have run, so it is not sent twice.
        reopenSession(statement, reason);
        reason += QStringLiteral(". The connection to the database server has been opened "
                                 "again; the statement was not repeated, as the server may "
                                 "have run it.");
    }
    throw EGeneratorError(ErrorText(statement, reason));
}

bool TDataseProvider::closedByServer(const QSqlDatabase &session)
{
    const QSqlDriver *driver = session.driver();
    MYSQL *mySql =
        driver ? clientHandle<MYSQL>(driver->handle(), "MYSQL*", "st_mysql*") : nullptr;
    const my_socket socket = mySql ? mysql_get_socket(mySql) : my_socket(-1);
    if (socket < 0)
        return false;
    // Between statements the server owes nothing: a connection that reads as ended (or
    // fails) was closed from its side. Waiting data is left alone.
    char byte;
    const ssize_t read = recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return read == 0 || (read < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

void TDataseProvider::reopenSession(const QString &statement, const QString &reason) const
{
    QSqlDatabase session = m_session;
    session.close();
    if (session.open())
        return;
    QString text = reason.isEmpty() ? QString() : reason + QStringLiteral(". ");
    text += QStringLiteral("The connection to the database server was lost and could not be "
                           "opened again (") +
            reasonOf(session.lastError()) +
            QStringLiteral("). Once the server is running, the next statement connects again.");
    throw EGeneratorError(ErrorText(statement, text));
}
