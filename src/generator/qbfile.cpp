/*
 * Reads and writes the query model file. Lines lays out the options and model as text in a fixed
 * order: header, comment, options, database, then the Tables, Links and Columns sections and an
 * End marker. Write encodes that text and Save stores it in one commit. Open decodes the bytes
 * with SplitLines, checks the header and passes the lines to Parse. Parse walks the lines in the
 * same order with a LineReader and converts numbers with StrToInt, which throws on bad text; it
 * asks the FieldSource for each table's fields and drops tables, links and columns that do not fit
 * them.
 */
#include "generator/qbfile.h"
#include "common/storedtext.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <limits>

namespace {

// The section markers are written by Lines and also end Parse's loops.
const QString Tables = QStringLiteral("[Tables]");
const QString Links = QStringLiteral("[Links]");
const QString Columns = QStringLiteral("[Columns]");
const QString End = QStringLiteral("[End]");

// Example: {"a", "1"} gives "a,1;".
QString values(const QStringList &items)
{
    return items.join(u',') + u';';
}

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Takes the text up to the next ",", or, for the last value, up to the ";" that closes the
// line: a ";" inside the last value stays in it.
QString takeValue(QString &rest)
{
    const qsizetype comma = rest.indexOf(u',');
    if (comma >= 0) {
        const QString value = rest.left(comma);
        rest.remove(0, comma + 1);
        return value;
    }
    // Example: rest "x;y;" has no comma, so the value runs to the last ";" at index 3 and is
    // "x;y".
    const qsizetype semicolon = rest.lastIndexOf(u';');
    const QString value = semicolon >= 0 ? rest.left(semicolon) : rest;
    rest.clear();
    return value;
}

bool fitsWindows1252(const QString &text)
{
    // ToWindows1252 answers '?' for a character it cannot map, so a real '?' is let through by its
    // own test.
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c == u'?' || ToWindows1252(c.unicode()) != '?'; });
}

int takeInt(QString &rest)
{
    // An empty value, which is what a missing one reads as, throws as well.
    return QBFile::StrToInt(takeValue(rest));
}

// Lines past the end read as empty, so a cut file stops at its first missing number.
class LineReader {
public:
    explicit LineReader(const QStringList &lines) : m_lines(lines) {}
    // QStringList::value gives an empty string past the end, so reading never goes out of range.
    QString next() { return m_lines.value(m_at++); }
    QString peek() const { return m_lines.value(m_at); }
    // Whether the section ends here; a cut file never ends a section.
    bool atSection(const QString &section) const
    {
        // Running out of lines also stops the section loops; Parse then finds the missing End
        // marker.
        return m_at >= m_lines.size() || m_lines[m_at] == section;
    }
    void skip(qsizetype n) { m_at += n; }

private:
    // Only a reference is held, so the reader must not outlive the list it was given.
    const QStringList &m_lines;
    qsizetype m_at = 0;
};

} // namespace

namespace QBFile {

// Example: " -$1F" drops the blank, takes the sign, switches to base 16 and gives -31. The
// letter-or-number check on both ends rejects "12 " and "$-1". A value outside the int range, such
// as "2147483648", throws, while "-2147483648" passes.
int StrToInt(const QString &text)
{
    QStringView s(text);
    while (!s.isEmpty() && s.front().isSpace())
        s = s.mid(1);
    bool negative = false;
    if (!s.isEmpty() && (s.front() == u'-' || s.front() == u'+')) {
        negative = s.front() == u'-';
        s = s.mid(1);
    }
    int base = 10;
    if (s.startsWith(u'$')) {
        base = 16;
        s = s.mid(1);
    }
    bool ok = !s.isEmpty() && s.front().isLetterOrNumber() && s.back().isLetterOrNumber();
    const qlonglong value = ok ? s.toLongLong(&ok, base) : 0;
    const qlonglong signedValue = negative ? -value : value;
    if (!ok || signedValue < std::numeric_limits<int>::min()
        || signedValue > std::numeric_limits<int>::max())
        throw EGeneratorError(u'\'' + text + QStringLiteral("' is not a valid integer value"));
    return int(signedValue);
}

QStringList Lines(const TQBOptions &o, const TQBModelData &model)
{
    QStringList lines = {QString::fromLatin1(Header), QStringLiteral("# Don't change this file !"),
                         QStringLiteral("[Options]")};
    // A maximised view writes "+" alone, without the closing ";"; Parse accepts both forms.
    if (o.maximised)
        lines << QStringLiteral("+");
    else
        lines << values({QString::number(o.top), QString::number(o.left),
                         QString::number(o.height), QString::number(o.width)});
    lines << values({flag(o.tablesShown), QString::number(o.tablesWidth), flag(o.pagesShown),
                     QString::number(o.pagesHeight)});
    lines << QStringLiteral("[Database]") << values({o.databaseName, flag(o.showSystemTables)});
    lines << Tables;
    // Each table line holds the name, top and left, then one flag per field in field order.
    for (const TQBTableWindow &t : model.tables) {
        QStringList items = {t.name, QString::number(t.top), QString::number(t.left)};
        for (bool checked : t.checked)
            items << flag(checked);
        lines << values(items);
    }
    lines << Links;
    for (const TQBLinkItem &l : model.links)
        lines << values({l.table1, QString::number(l.field1), l.table2, QString::number(l.field2),
                         QString::number(l.op), QString::number(l.join)});
    lines << Columns;
    // Columns are numbered from 1 by grid position; Parse uses the number as the insert position.
    for (qsizetype i = 0; i < model.columns.size(); ++i) {
        const TQBColumn &c = model.columns[i];
        lines << values({QString::number(i + 1), c.field, c.table, c.show, c.sort, c.function,
                         c.group});
    }
    lines << End;
    return lines;
}

QByteArray Write(const TQBOptions &options, const TQBModelData &model)
{
    const QString crlf = QStringLiteral("\r\n");
    const QString text = Lines(options, model).join(crlf) + crlf;
    // Each character is written as one byte only when all of them map; otherwise the whole text
    // goes out as UTF-8 without a byte-order mark.
    if (!fitsWindows1252(text))
        return text.toUtf8();
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes[i] = ToWindows1252(text.at(i).unicode());
    return bytes;
}

void Save(const QString &path, const TQBOptions &options, const TQBModelData &model)
{
    QSaveFile file(path);
    // A failure in open, write or commit throws with the file's error text.
    if (!file.open(QIODevice::WriteOnly) || file.write(Write(options, model)) < 0
        || !file.commit())
        throw EGeneratorError(QStringLiteral("Cannot write the file ") + path + QStringLiteral(": ")
                              + file.errorString());
}

QStringList SplitLines(const QByteArray &bytes)
{
    // Read as Write chose: UTF-8 only when the text needs more than the code page, so that
    // code-page bytes that happen to be valid UTF-8 ("Ã©") read back as they were written.
    if (!QStringConverter::encodingForData(bytes)) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(bytes);
        // Bytes that are not valid UTF-8, or whose text the code page could hold, are read as
        // Windows-1252.
        if (utf8.hasError() || fitsWindows1252(text))
            return TextLines(FromWindows1252(bytes));
    }
    return StoredTextLines(bytes);
}

QString NotQueryFileText(const QString &path)
{
    return QStringLiteral("File ") + path + QStringLiteral(" is not QBuilder's query file.");
}

TQBFileContent Parse(const QStringList &lines, const FieldSource &fieldsOf)
{
    TQBFileContent content;
    TQBOptions &o = content.options;
    LineReader in(lines);
    // Skips the header, the comment and "[Options]".
    in.skip(3);
    QString rest = in.next();
    // Both "+" as written and "+;" mean maximised.
    o.maximised = rest == u'+' || rest == QLatin1String("+;");
    if (!o.maximised) {
        o.top = takeInt(rest);
        o.left = takeInt(rest);
        o.height = takeInt(rest);
        o.width = takeInt(rest);
    }
    rest = in.next();
    o.tablesShown = takeInt(rest) != 0;
    o.tablesWidth = takeInt(rest);
    o.pagesShown = takeInt(rest) != 0;
    o.pagesHeight = takeInt(rest);
    // Skips "[Database]"; the later skip(1) calls step over "[Tables]", "[Links]" and "[Columns]".
    in.skip(1);
    rest = in.next();
    o.databaseName = takeValue(rest);
    o.showSystemTables = takeInt(rest) != 0;
    in.skip(1);

    TQBModelData &model = content.model;
    while (!in.atSection(Links)) {
        rest = in.next();
        TQBTableWindow window;
        window.name = window.alias = takeValue(rest);
        window.top = takeInt(rest);
        window.left = takeInt(rest);
        QStringList checks;
        // The remaining values are check flags, kept as text so an empty one stays unchecked.
        while (!rest.isEmpty())
            checks << takeValue(rest);
        // The line is already consumed, so a table that cannot be read simply leaves no window.
        try {
            window.fields = fieldsOf(window.name);
        } catch (const std::exception &) {
            continue; // a window that cannot be built is skipped
        }
        bool known = false;
        for (const TQBTableWindow &t : std::as_const(model.tables))
            known = known || t.name == window.name;
        // The first window of a name wins; later duplicates and nameless lines are dropped.
        if (known || window.name.isEmpty())
            continue;
        // Flags beyond the field count are ignored, and missing ones stay false. Example: fields
        // {"*", "a"} with flags "1", "0", "1" give {true, false}.
        window.checked = QList<bool>(window.fields.size(), false);
        for (qsizetype i = 0; i < window.fields.size() && i < checks.size(); ++i)
            if (!checks[i].isEmpty())
                window.checked[i] = StrToInt(checks[i]) != 0;
        model.tables << window;
    }
    in.skip(1);

    // An unknown table gives -1, so no field index passes the bounds test against it.
    const auto fieldCount = [&](const QString &name) -> qsizetype {
        for (const TQBTableWindow &t : std::as_const(model.tables))
            if (t.name == name)
                return t.fields.size();
        return -1;
    };
    while (!in.atSection(Columns)) {
        rest = in.next();
        TQBLinkItem link;
        link.table1 = takeValue(rest);
        link.field1 = takeInt(rest);
        link.table2 = takeValue(rest);
        link.field2 = takeInt(rest);
        link.op = takeInt(rest);
        link.join = takeInt(rest);
        // A link is kept only between two different kept tables, with both field indexes in range
        // and a valid operator and join type.
        if (link.table1 != link.table2 && link.field1 >= 0 && link.field2 >= 0
            && link.field1 < fieldCount(link.table1) && link.field2 < fieldCount(link.table2)
            && link.op >= 0 && link.op < TQueryModel::Operators().size() && link.join >= 0
            && link.join < TQueryModel::JoinTexts().size())
            model.links << link;
    }
    in.skip(1);

    while (!in.atSection(End)) {
        rest = in.next();
        const int number = takeInt(rest);
        TQBColumn column;
        column.field = takeValue(rest);
        column.table = takeValue(rest);
        column.show = takeValue(rest);
        column.sort = takeValue(rest);
        column.function = takeValue(rest);
        column.group = takeValue(rest);
        if (fieldCount(column.table) >= 0) // a skipped table's columns go with it
            model.columns.insert(std::clamp<qsizetype>(number - 1, 0, model.columns.size()),
                                 column);
    }
    if (in.peek() != End) // the file was cut before its end
        StrToInt(QString());
    return content;
}

TQBFileContent Open(const QString &path, const FieldSource &fieldsOf)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EGeneratorError(QStringLiteral("Cannot open the file ") + path + QStringLiteral(": ")
                              + file.errorString());
    const QStringList lines = SplitLines(file.readAll());
    // The header is checked on the first decoded line, before any parsing.
    if (lines.value(0) != QLatin1String(Header))
        throw EQBNotQueryFile(NotQueryFileText(path));
    return Parse(lines, fieldsOf);
}

} // namespace QBFile
