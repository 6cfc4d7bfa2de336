/*
 * Turns a query-builder model into SQL text in three stages. BuildLists names every shown column,
 * join, WHERE condition, group key and sort key through a Namer that quotes names and applies
 * aliases for the dialect. Compose glues the lists into SELECT/FROM/WHERE/GROUP BY/ORDER BY
 * clauses, and PostProcess lays the text out outside quoted names. Links with an outer join are
 * folded into JoinChain entries, so a table joined several times sits in a single FROM entry;
 * links with join 0 become WHERE conditions. Build runs the three stages and gives nothing when no
 * column is shown.
 */
#include "generator/sqlbuilder.h"

#include <algorithm>

namespace {

using QBSql::Dialect;

// A from entry: a first table, then the tables joined to it, each with its ON conditions.
struct JoinChain {
    // One joined entry; text() writes it as joinText, entry, " ON " and its conditions joined by
    // AND.
    struct Step {
        QString joinText;
        QString entry;       // "name alias", or a whole chain in parentheses
        QStringList tables;  // the tables the entry brings in
        QStringList conditions;
    };
    QString head;
    QString headTable;
    QList<Step> steps;

    // stepOf gives -1 for the head and an index of 0 or more for a step, so any value of -1 or
    // more means the table is somewhere in the chain.
    bool holds(const QString &table) const { return stepOf(table) >= -1; }
    // -1 for the first table, the step's index for a joined one, -2 when absent.
    int stepOf(const QString &table) const
    {
        if (table == headTable)
            return -1;
        for (qsizetype i = 0; i < steps.size(); ++i)
            if (steps[i].tables.contains(table))
                return int(i);
        return -2;
    }
    // The head table first, then each step's tables in order; a whole chain nested into another
    // brings all of these with it.
    QStringList tables() const
    {
        QStringList all = {headTable};
        for (const Step &s : steps)
            all += s.tables;
        return all;
    }
    // No blank is added around joinText, so the spacing around the join words comes from the
    // JoinTexts entry itself. For example, head "a" with one step (J, "b", {c1, c2}) gives "a" + J
    // + "b ON c1 AND c2".
    QString text() const
    {
        QString out = head;
        for (const Step &s : steps)
            out += s.joinText + s.entry + QStringLiteral(" ON ") + s.conditions.join(" AND ");
        return out;
    }
};

// The join seen from its second table: left and right swap, full stays.
int reversed(int join)
{
    // Used when a link's first table is the one being appended after the second: join 1 becomes 2,
    // 2 becomes 1, and any other value stays the same.
    return join == 1 ? 2 : join == 2 ? 1 : join;
}

// Bundles the model, the alias flag and the dialect, so every name in the lists is quoted and
// aliased the same way.
struct Namer {
    const TQBModelData &model;
    bool useAliases;
    Dialect dialect;

    // Linear search by name that returns the first match, or null when the model has no window for
    // that name.
    const TQBTableWindow *window(const QString &name) const
    {
        for (const TQBTableWindow &t : model.tables)
            if (t.name == name)
                return &t;
        return nullptr;
    }
    // The alias is used only when useAliases is set and the table has a window; otherwise the
    // table's own name is used.
    QString ref(const QString &table) const
    {
        const TQBTableWindow *w = window(table);
        return QBSql::QuoteName(dialect, useAliases && w ? w->alias : table);
    }
    // The FROM form of a table: its quoted name, followed by the quoted alias when aliases are in
    // use.
    QString entry(const QString &table) const
    {
        const TQBTableWindow *w = window(table);
        QString text = QBSql::QuoteName(dialect, table);
        if (useAliases && w)
            text += u' ' + QBSql::QuoteName(dialect, w->alias);
        return text;
    }
    QString field(const QString &table, const QString &field) const
    {
        return ref(table) + u'.' + QBSql::QuoteName(dialect, field);
    }
    // field1 and field2 are indexes into the windows' field lists. An index that is out of range,
    // or a missing window, yields an empty field name, which QuoteName leaves empty, so the
    // reference reads "table.". An unknown operator index likewise yields no operator text.
    QString condition(const TQBLinkItem &link) const
    {
        const TQBTableWindow *first = window(link.table1);
        const TQBTableWindow *second = window(link.table2);
        return field(link.table1, first ? first->fields.value(link.field1) : QString())
            + TQueryModel::Operators().value(link.op)
            + field(link.table2, second ? second->fields.value(link.field2) : QString());
    }
};

// Builds the FROM entries. Each usable outer-join link either starts a new chain, extends the
// chain that already holds one of its tables, adds its condition to an existing step, or nests one
// chain inside another. Tables that end up in no chain are then listed on their own.
QStringList joinEntries(const Namer &n)
{
    QList<JoinChain> chains;
    // Captures chains by reference, so it always sees chains that were merged or removed by
    // earlier links.
    const auto chainOf = [&](const QString &table) -> int {
        for (qsizetype i = 0; i < chains.size(); ++i)
            if (chains[i].holds(table))
                return int(i);
        return -1;
    };
    for (const TQBLinkItem &link : n.model.links) {
        // Join 0 is a WHERE condition handled by BuildLists; any value outside the JoinTexts range
        // is skipped here and appears in neither FROM nor WHERE.
        if (link.join <= 0 || link.join >= TQueryModel::JoinTexts().size())
            continue;
        const QString condition = n.condition(link);
        const int a = chainOf(link.table1);
        const int b = chainOf(link.table2);
        const auto step = [&](int join, const QString &entry, const QStringList &tables) {
            return JoinChain::Step{TQueryModel::JoinTexts()[join], entry, tables, {condition}};
        };
        // Neither table has been seen yet: table1 becomes the head of a new chain and table2 its
        // first step.
        if (a < 0 && b < 0) {
            JoinChain chain;
            chain.headTable = link.table1;
            chain.head = n.entry(link.table1);
            chain.steps << step(link.join, n.entry(link.table2), {link.table2});
            chains << chain;
        } else if (a >= 0 && b < 0) {
            chains[a].steps << step(link.join, n.entry(link.table2), {link.table2});
        } else if (a < 0) {
            // Only table2 is chained, so table1 is appended to that chain with the join direction
            // reversed.
            chains[b].steps << step(reversed(link.join), n.entry(link.table1), {link.table1});
        } else if (a == b) {
            // Both ends are in already: the condition joins the later of the two.
            JoinChain &chain = chains[a];
            // The head counts as -1, so the larger position is the step that comes later in the
            // text. Its ON clause is the first point where both tables are in scope.
            const int at = std::max(chain.stepOf(link.table1), chain.stepOf(link.table2));
            if (at >= 0)
                chain.steps[at].conditions << condition;
        } else {
            // The two tables sit in different chains: chain b is removed and nested in parentheses
            // as one step of chain a. Removing b shifts later chains down by one; for example,
            // with a=3 and b=1, chain a now sits at index 2.
            const JoinChain other = chains.takeAt(b);
            JoinChain &chain = chains[a < b ? a : a - 1];
            // The nested step lists all of the other chain's tables, so later links to any of them
            // find chain a.
            chain.steps << step(link.join, u'(' + other.text() + u')', other.tables());
        }
    }
    QStringList entries;
    for (const JoinChain &chain : std::as_const(chains))
        entries << chain.text();
    // Tables in no chain follow the chains in model order; Compose separates all entries with
    // commas.
    for (const TQBTableWindow &t : n.model.tables) {
        if (chainOf(t.name) < 0)
            entries << n.entry(t.name);
    }
    return entries;
}

// FUNC(table.field); over "*" of a table, FUNC(*), as SQL allows no other form.
QString applyFunction(const QString &function, const QString &column)
{
    if (function.isEmpty())
        return column;
    const bool star = column.endsWith(QLatin1String(".*"));
    return function.toUpper() + u'(' + (star ? QStringLiteral("*") : column) + u')';
}

// The three quote characters whose enclosed text PostProcess copies unchanged.
bool isQuote(QChar c)
{
    return c == u'`' || c == u'"' || c == u'\'';
}

} // namespace

namespace QBSql {

// Every dialect other than Oracle is quoted the MySql way. Empty and "*" are returned untouched,
// which keeps "t.*" bare so applyFunction can recognise it.
QString QuoteName(Dialect dialect, const QString &name)
{
    if (name.isEmpty() || name == QLatin1String("*"))
        return name;
    return TDataseProvider::QuoteIdentifier(dialect == Dialect::Oracle ? Dialect::Oracle
                                                                       : Dialect::MySql,
                                            name);
}

TQBSqlLists BuildLists(const TQBModelData &model, bool useAliases, Dialect dialect)
{
    const Namer n{model, useAliases, dialect};
    TQBSqlLists lists;
    // Hidden columns keep 0. For example, shown, hidden, shown gives 1, 0, 2.
    QList<int> shownAt(model.columns.size(), 0); // 1-based position among shown columns
    for (qsizetype i = 0; i < model.columns.size(); ++i) {
        const TQBColumn &c = model.columns[i];
        // Only marked columns enter the three column lists, which stay parallel index by index.
        if (c.show != TQueryModel::ShowMark)
            continue;
        lists.columns << n.field(c.table, c.field);
        lists.columnTables << c.table;
        lists.columnFunctions << c.function;
        shownAt[i] = int(lists.columns.size());
    }
    lists.from = joinEntries(n);
    for (const TQBLinkItem &link : model.links)
        if (link.join == 0)
            lists.where << n.condition(link);
    // Grouping takes every column with a group entry, whether shown or hidden, in model order.
    for (const TQBColumn &c : model.columns)
        if (!c.group.isEmpty())
            lists.groupBy << n.field(c.table, c.field);
    for (qsizetype i = 0; i < model.columns.size(); ++i) {
        const TQBColumn &c = model.columns[i];
        if (c.sort.isEmpty())
            continue;
        QString key = n.field(c.table, c.field);
        // A sorted column with a function orders by its position number when it is shown; when
        // hidden, it orders by the function applied to the field.
        if (!c.function.isEmpty())
            key = shownAt[i] > 0 ? QString::number(shownAt[i]) : applyFunction(c.function, key);
        // Any non-empty sort value other than "Desc" sorts with no keyword, that is, ascending.
        if (c.sort == QLatin1String("Desc"))
            key += QStringLiteral(" DESC");
        lists.orderBy << key;
    }
    return lists;
}

// value(i) gives an empty function when columnFunctions is shorter than columns, so such a column
// is written plain.
QString Compose(const TQBSqlLists &lists)
{
    QStringList columns;
    for (qsizetype i = 0; i < lists.columns.size(); ++i)
        columns << applyFunction(lists.columnFunctions.value(i), lists.columns[i]);
    QString sql = QStringLiteral("SELECT ") + columns.join(u',') + QStringLiteral("\nFROM ")
        + lists.from.join(u',');
    if (!lists.where.isEmpty())
        sql += QStringLiteral("\nWHERE ") + lists.where.join(QStringLiteral(" AND "));
    if (!lists.groupBy.isEmpty())
        sql += QStringLiteral("\nGROUP BY ") + lists.groupBy.join(u',');
    if (!lists.orderBy.isEmpty())
        sql += QStringLiteral("\nORDER BY ") + lists.orderBy.join(u',');
    return sql;
}

// quote holds the opening quote character while inside quoted text, and everything is copied
// verbatim until that same character appears again. For example, "a,  b" becomes "a,\n b": the
// comma gains a line feed, the first blank is kept because out then ends in a line feed, and the
// second blank is dropped.
QString PostProcess(const QString &sql)
{
    QString out;
    // Leaves room for the line feeds added after commas.
    out.reserve(sql.size() + sql.size() / 8);
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (isQuote(c)) {
            quote = c;
            out += c;
        } else if (c == u' ' && out.endsWith(u' ')) {
            // a second blank in a row is dropped
        } else if (c == u'\r' && i > 0 && sql.at(i - 1) == u'\n') {
            // Both characters of the pair disappear: the CR is not copied, and chop removes the LF
            // copied just before it.
            out.chop(1); // an LF CR pair goes
        } else if (c == u',') {
            out += QStringLiteral(",\n");
        } else {
            out += c;
        }
    }
    return out;
}

// Returns nullopt when no column is shown; a caller can then report NoColumnsText.
std::optional<QString> Build(const TQBModelData &model, bool useAliases, Dialect dialect)
{
    const TQBSqlLists lists = BuildLists(model, useAliases, dialect);
    if (lists.columns.isEmpty())
        return std::nullopt;
    return PostProcess(Compose(lists));
}

} // namespace QBSql
