/*
 * Builds the SQL texts that the editor inserts and decides whether a text is a single query that
 * only reads. TSqlScanner turns the text into tokens: upper-cased words, one-character
 * punctuation, and one quote character for each whole quoted text. It passes over white space and
 * comments. leadingKeyword walks these tokens past opening brackets and a WITH list, and
 * IsReadingQuery then checks that keyword and what follows a ";". The scanner holds a reference to
 * the text, so it must not outlive the string it reads.
 */
#include "sqltext.h"

#include "common/constants.h"
#include "database/databaselists.h"
#include "database/dataset.h"

#include <QStringList>

namespace SqlText {

QString BuildTableSelect(const TConnectionState &state, const TDataseProvider &provider,
                         const QString &table)
{
    QStringList fields;
    try {
        // A null set and any std::exception from the list or its rows both give an empty result
        // rather than a partial statement.
        const std::unique_ptr<TDataSet> set = DatabaseLists::OpenColumnList(state, provider, table);
        if (!set)
            return QString();
        // This is -1 when the list has no "Field" column, and each row then adds only a blank. For
        // rows "id" and "name" the list becomes " id", " name", which gives "SELECT  id, name FROM
        // t".
        const int field = set->FieldIndex(QStringLiteral("Field"));
        for (; !set->Eof(); set->Next())
            fields << QLatin1Char(' ') + (field >= 0 ? set->FieldText(field) : QString());
    } catch (const std::exception &) {
        return QString();
    }
    return QStringLiteral("SELECT ") + fields.join(QLatin1Char(',')) + QStringLiteral(" FROM ")
        + table;
}

QString FieldSelect(const QString &field, const QString &table)
{
    return QStringLiteral("SELECT ") + field + QStringLiteral(" from ") + table;
}

QString InRow(const QString &statement)
{
    return QStringLiteral("<ROW>") + statement + QStringLiteral("</ROW>");
}

bool DeclaresXml(const QString &text)
{
    return text.trimmed().toLower().startsWith(QLatin1String("<?xml"));
}

namespace {
// Reads a statement as words and punctuation, passing over white space, comments and
// the insides of quoted texts and names.
class TSqlScanner {
public:
    explicit TSqlScanner(const QString &text) : m_text(text) {}

    // The next token: a word in upper case, a quoted text as a single quote, or one
    // character of punctuation; empty at the end. Unclosed comments or quotes end it.
    QString next()
    {
        skipSpaceAndComments();
        if (m_pos >= m_text.size())
            return QString();
        const QChar c = m_text.at(m_pos);
        // A whole quoted text becomes one token, its quote character, so a ";" or keyword inside
        // it is never read as punctuation or a word: "SELECT ';'" yields SELECT and then "'".
        if (c == u'\'' || c == u'"' || c == u'`') {
            skipQuoted(c);
            return QString(c);
        }
        // Digits count as word characters, so "1e5" reads as the single word "1E5".
        if (c.isLetterOrNumber() || c == u'_' || c == u'$') {
            const qsizetype start = m_pos;
            while (m_pos < m_text.size()
                   && (m_text.at(m_pos).isLetterOrNumber() || m_text.at(m_pos) == u'_'
                       || m_text.at(m_pos) == u'$'))
                ++m_pos;
            return m_text.mid(start, m_pos - start).toUpper();
        }
        ++m_pos;
        return QString(c);
    }

    // Passes over a bracketed group whose "(" was just read; false when it never closes.
    bool skipGroup()
    {
        // For "(a (b) c)", after the first "(" the depth reaches 2 at "(b", drops to 1 at its ")"
        // and to 0 at the last ")".
        for (int depth = 1; depth > 0;) {
            const QString token = next();
            if (token.isEmpty())
                return false;
            if (token == u'(')
                ++depth;
            else if (token == u')')
                --depth;
        }
        return true;
    }

private:
    void skipSpaceAndComments()
    {
        while (m_pos < m_text.size()) {
            const QStringView rest = QStringView(m_text).mid(m_pos);
            if (rest.front().isSpace()) {
                ++m_pos;
            } else if (rest.startsWith(u"--") || rest.startsWith(u'#')) {
                const qsizetype end = m_text.indexOf(u'\n', m_pos);
                m_pos = end < 0 ? m_text.size() : end + 1;
            } else if (rest.startsWith(u"/*")) {
                const qsizetype end = m_text.indexOf(QLatin1String("*/"), m_pos + 2);
                m_pos = end < 0 ? m_text.size() : end + 2;
            } else {
                return;
            }
        }
    }

    void skipQuoted(QChar quote)
    {
        for (++m_pos; m_pos < m_text.size(); ++m_pos) {
            const QChar c = m_text.at(m_pos);
            // A backslash skips the character after it, except inside backtick-quoted names; a
            // doubled quote stays inside the text.
            if (c == u'\\' && quote != u'`') {
                ++m_pos;
            } else if (c == quote) {
                if (m_pos + 1 < m_text.size() && m_text.at(m_pos + 1) == quote)
                    ++m_pos;
                else
                    break;
            }
        }
        // Steps past the closing quote. When the quote never closes, this leaves the position past
        // the end, which next() treats as the end of the text.
        ++m_pos;
    }

    const QString &m_text;
    qsizetype m_pos = 0;
};

// The first word of the statement proper: past opening brackets and a WITH list.
QString leadingKeyword(TSqlScanner &scan)
{
    QString token = scan.next();
    while (token == u'(')
        token = scan.next();
    if (token != QLatin1String("WITH"))
        return token;
    token = scan.next();
    if (token == QLatin1String("RECURSIVE"))
        token = scan.next();
    // For "WITH a AS (SELECT 1), b(x) AS (SELECT 2) SELECT * FROM a", each pass reads a name, an
    // optional column group, and AS with its bracketed query. The "," starts the next pass and
    // SELECT ends the loop; any other shape returns empty.
    for (;;) {
        // name [(columns)] AS (query)
        if (token.isEmpty())
            return QString();
        token = scan.next();
        if (token == u'(') {
            if (!scan.skipGroup())
                return QString();
            token = scan.next();
        }
        if (token != QLatin1String("AS") || scan.next() != u'(' || !scan.skipGroup())
            return QString();
        token = scan.next();
        if (token != u',')
            break;
        token = scan.next();
    }
    while (token == u'(')
        token = scan.next();
    return token;
}
} // namespace

bool IsReadingQuery(const QString &text)
{
    TSqlScanner scan(text);
    const QString first = leadingKeyword(scan);
    if (first != QLatin1String("SELECT") && first != QLatin1String("SHOW"))
        return false;
    // One statement only: after a ";" nothing but white space, comments and further ";".
    for (QString token = scan.next(); !token.isEmpty(); token = scan.next()) {
        if (token != u';')
            continue;
        // Skips a run of ";", so "SELECT 1; ;" gives true and "SELECT 1; DELETE FROM t" gives
        // false.
        for (token = scan.next(); token == u';'; token = scan.next()) {
        }
        return token.isEmpty();
    }
    return true;
}

bool NeedsTableOfJoin(const QString &text, const QString &tableOfJoin)
{
    // contains() is case-sensitive here, unlike the replacement in ReplaceSchemaQuery.
    return tableOfJoin.isEmpty() && text.contains(QLatin1String(kNameTag));
}

QString ReplaceSchemaQuery(const QString &text, const QString &sql)
{
    if (sql.isEmpty())
        return text;
    return QString(text).replace(QString::fromLatin1(kDbSchemaQueryPlaceholder), sql,
                                 Qt::CaseInsensitive);
}

} // namespace SqlText
