/*
 * Binds the host's string lists and data sets to scripts. compileClasses registers the TStrings
 * and TStringList members, and compileDataSets registers TField, TFields and TDataSet. Each
 * registered lambda gets its object through self, converts text with qstr and sstr, and hands the
 * work to the helpers in the anonymous namespace. Those helpers keep a script list's objects as
 * long as its lines and keep a sorted list in case-insensitive order. Field and field-list objects
 * are made on first request and cached per data set (and per index), so every later request in the
 * run gets the same object, until endRun clears both caches.
 */
#include "scripting/scriptimports.h"

#include "scripting/classesimport.h"
#include "scripting/scriptdataset.h"

#include "common/stringlist.h"
#include "database/dataseprovider.h"

#include <QFile>
#include <QStringDecoder>
#include <QVariant>

#include <algorithm>

using pascal::Call;
using pascal::Value;
using scripting::qstr;
using scripting::sstr;
using scripting::self;

namespace {

// Text files are read as UTF-8 when they are valid UTF-8, else as 8-bit text.
QString textOf(const QByteArray &bytes)
{
    // The decoder is stateless, so hasError reports any invalid sequence in this one buffer. When
    // there is an error, the whole buffer is read again through qstr, the code-page path, instead
    // of keeping replacement characters.
    auto toUtf16 = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = toUtf16(bytes);
    if (toUtf16.hasError())
        text = scripting::qstr(bytes.toStdString());
    return text;
}

// The check runs on the 64-bit argument before narrowing to int, so a huge script integer cannot
// wrap into range. For a list of 3 lines, index 3 raises with "(3)" in the message.
int listIndex(Call &c, TStringList *l, int k)
{
    int64_t i = c.i(k);
    if (i < 0 || i >= l->count())
        pascal::raiseError("ERangeError", "List index out of bounds (" + std::to_string(i) + ")");
    return int(i);
}

// A field whose data set the script has freed is an error to read.
TScriptField *liveField(Call &c)
{
    // self raises EInvalidCast first when the object is not a field.
    auto *f = self<TScriptField>(c);
    // A field holds only a raw pointer to its set, so asking the engine whether that set was freed
    // is the only guard before the set is dereferenced.
    if (c.engine().isFreed(f->set))
        pascal::raiseError("EAccessViolation", "Access violation: the field's data set has been freed");
    return f;
}

// Delimiter, quote, sorting, duplicates and objects live only on TScriptStringList. A plain host
// TStringList has nowhere to keep them, so changing any of them raises EStringListError.
TScriptStringList *settable(TStringList *l)
{
    auto *sl = dynamic_cast<TScriptStringList *>(l);
    if (!sl)
        pascal::raiseError("EStringListError", "The settings of this list cannot be changed");
    return sl;
}

const TScriptStringList &options(TStringList *l)
{
    // A default-built script list stands in for plain lists, so reading the settings of a host
    // list gives comma, double quote, unsorted and duplicates 0 without raising.
    static const TScriptStringList defaults;
    auto *sl = dynamic_cast<TScriptStringList *>(l);
    return sl ? *sl : defaults;
}

// Plain lists are therefore never sorted.
bool isSorted(TStringList *l) { return options(l).sorted; }

// The objects of a list's lines, as long as its lines; null for a list without them.
QList<TObject *> *objectsOf(TStringList *l)
{
    auto *sl = dynamic_cast<TScriptStringList *>(l);
    if (!sl)
        return nullptr;
    // Line edits made through TStringList itself (setText, clear, lines()) do not touch objects,
    // so each call first pads with nil or truncates to the line count. For example, 2 objects
    // after setText gave 5 lines become 5 entries, the last three nil. Callers index objects by
    // line only after this.
    if (sl->objects.size() < sl->count())
        sl->objects.resize(sl->count(), nullptr);
    else if (sl->objects.size() > sl->count())
        sl->objects.resize(sl->count());
    return &sl->objects;
}

int compareText(const QString &a, const QString &b)
{
    // Qt's case folding, not locale order: "apple" and "APPLE" compare equal. This one rule drives
    // sorting, Find, IndexOf and IndexOfName.
    return QString::compare(a, b, Qt::CaseInsensitive);
}

void sortLines(TStringList *l)
{
    QList<TObject *> *objects = objectsOf(l);
    // Each line is paired with its object so the object moves with the line. The stable sort keeps
    // lines that are equal apart from case in their old order, so "b", "A", "a" becomes "A", "a",
    // "b".
    std::vector<std::pair<QString, TObject *>> rows;
    for (int i = 0; i < l->count(); ++i)
        rows.emplace_back(l->strings(i), objects ? (*objects)[i] : nullptr);
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
        return compareText(a.first, b.first) < 0;
    });
    // Writing back in place leaves the line count unchanged, so objects stays aligned.
    for (int i = 0; i < l->count(); ++i) {
        l->lines()[i] = rows[size_t(i)].first;
        if (objects)
            (*objects)[i] = rows[size_t(i)].second;
    }
}

// Where a sorted list has the line or would put it.
bool findSorted(TStringList *l, const QString &s, int &index)
{
    const QStringList &lines = l->lines();
    // lower_bound needs the lines already in compareText order, which holds only for sorted lists.
    // The index it gives is both the match position and the insertion point: in "a", "c",
    // searching "B" gives index 1 and false.
    auto at = std::lower_bound(lines.begin(), lines.end(), s, [](const QString &a, const QString &b) {
        return compareText(a, b) < 0;
    });
    index = int(at - lines.begin());
    return at != lines.end() && compareText(*at, s) == 0;
}

int indexOfText(TStringList *l, const QString &s)
{
    // A linear scan returning the first case-insensitive match, or -1.
    const QStringList &lines = l->lines();
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (compareText(lines[i], s) == 0)
            return int(i);
    return -1;
}

int indexOfName(TStringList *l, const QString &name)
{
    // Only lines containing '=' have a name: the text before the first '='. So "Key=1" matches
    // "KEY", and a bare line "Key" matches nothing.
    const QStringList &lines = l->lines();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        qsizetype eq = lines[i].indexOf(QLatin1Char('='));
        if (eq >= 0 && compareText(lines[i].left(eq), name) == 0)
            return int(i);
    }
    return -1;
}

// Appends a line with its object; a sorted list puts it in its place and ignores,
// accepts or refuses a duplicate as its Duplicates says.
int addLine(TStringList *l, const QString &s, TObject *object = nullptr)
{
    // objectsOf runs before the insert, so objects already equals the line count and the two
    // inserts below stay aligned.
    QList<TObject *> *objects = objectsOf(l);
    // For an unsorted list the line goes at the end. For a sorted list, findSorted overwrites i
    // with the sorted position whether or not it finds s.
    int i = l->count();
    if (isSorted(l) && findSorted(l, s, i)) {
        // Duplicates 0 returns the existing line's index without adding. 2 raises. Any other value
        // falls through and inserts the new line beside the existing one.
        if (options(l).duplicates == 0)
            return i;
        if (options(l).duplicates == 2)
            pascal::raiseError("EStringListError", "String list does not allow duplicates");
    }
    l->lines().insert(i, s);
    if (objects)
        objects->insert(i, object);
    return i;
}

// The lines joined by the delimiter; a line with blanks, control characters, the
// delimiter or the quote is quoted, its quotes doubled.
QString delimitedText(TStringList *l, char delimiter, char quote)
{
    // Delimiter and quote are single code-page bytes. They become the matching QChar through qstr
    // so they can be compared with the QString lines.
    QChar d = scripting::qstr(std::string(1, delimiter)).at(0);
    QChar q = scripting::qstr(std::string(1, quote)).at(0);
    const QStringList &lines = l->lines();
    // A single empty line gives two quotes. Read back, "" yields one empty line, while an empty
    // text yields none.
    if (lines.size() == 1 && lines[0].isEmpty())
        return QString(2, q);
    QString result;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i)
            result += d;
        const QString &s = lines[i];
        bool quoted = false;
        // Any character at or below space (space, tab, newline) forces quoting. Lines "a b" and
        // "c" with comma and double quote give "a b",c, and a line x"y gives "x""y".
        for (QChar ch : s)
            if (ch.unicode() <= ' ' || ch == d || ch == q)
                quoted = true;
        if (!quoted) {
            result += s;
            continue;
        }
        result += q;
        for (QChar ch : s) {
            result += ch;
            if (ch == q)
                result += q;
        }
        result += q;
    }
    return result;
}

// Splits at the delimiter and, outside quotes, at blanks; a quoted item keeps its
// blanks and reads doubled quotes as one.
void setDelimitedText(TStringList *l, const QString &text, char delimiter, char quote)
{
    QChar d = scripting::qstr(std::string(1, delimiter)).at(0);
    QChar q = scripting::qstr(std::string(1, quote)).at(0);
    // NUL is not counted as blank, so it ends nothing and stays inside an unquoted item.
    auto blank = [](QChar ch) { return ch.unicode() >= 1 && ch.unicode() <= ' '; };
    // The old objects go too: the next objectsOf in addLine truncates them to the new count.
    l->clear();
    qsizetype p = 0, n = text.size();
    while (p < n && blank(text[p]))
        ++p;
    while (p < n) {
        QString item;
        // Inside quotes, a doubled quote adds one quote and a single quote ends the item. A quote
        // that is never closed runs the item to the end of the text.
        if (text[p] == q) {
            ++p;
            while (p < n) {
                if (text[p] == q) {
                    if (p + 1 < n && text[p + 1] == q) {
                        item += q;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            // An unquoted item ends at a blank or the delimiter. So "a b,c" gives "a", "b" and
            // "c": the space splits as well as the comma.
            qsizetype start = p;
            while (p < n && text[p].unicode() > ' ' && text[p] != d)
                ++p;
            item = text.mid(start, p - start);
        }
        // Going through addLine, each item obeys the list's sorting and Duplicates.
        addLine(l, item);
        while (p < n && blank(text[p]))
            ++p;
        if (p < n && text[p] == d) {
            // A delimiter as the very last character adds an empty last item, which the loop would
            // otherwise never reach: "a," gives "a" and "".
            if (p + 1 == n)
                addLine(l, QString());
            do
                ++p;
            while (p < n && blank(text[p]));
        }
    }
}

} // namespace

TScriptField *TScriptLibraryImport::field(TDataSet *set, int index)
{
    // operator[] makes an empty pointer for a new (set, index) key. Each pair therefore gets one
    // TScriptField, owned by the map and handed out again on every later request in the run.
    auto &f = m_fields[{set, index}];
    if (!f)
        f = std::make_unique<TScriptField>(set, index);
    return f.get();
}

Value TScriptLibraryImport::fieldAt(Call &c, TDataSet *d)
{
    // The index is range-checked as 64 bits against FieldCount before narrowing, like listIndex
    // does for lists.
    int64_t i = c.i(0);
    if (i < 0 || i >= d->FieldCount())
        pascal::raiseError("ERangeError", "List index out of bounds (" + std::to_string(i) + ")");
    return Value::ofObj(field(d, int(i)));
}

// FieldByName raises for a name the set lacks; FindField gives nil.
Value TScriptLibraryImport::fieldNamed(Call &c, TDataSet *d, bool required)
{
    // A name the set lacks gives a negative index.
    int i = d->FieldIndex(qstr(c.s(0)));
    if (i < 0 && required)
        pascal::raiseError("EDatabaseError", "Field '" + c.s(0) + "' not found");
    return Value::ofObj(i < 0 ? nullptr : field(d, i));
}

TScriptFields *TScriptLibraryImport::fieldList(TDataSet *set)
{
    // One TScriptFields per data set, cached the same way as fields.
    auto &f = m_fieldLists[set];
    if (!f)
        f = std::make_unique<TScriptFields>(set);
    return f.get();
}

void TScriptLibraryImport::endRun()
{
    // Frees every cached field and field list. A later request in a new run makes fresh ones.
    m_fields.clear();
    m_fieldLists.clear();
}

void TScriptLibraryImport::compileClasses(pascal::Engine &e)
{
    // The base classes are registered first; TStrings below names TPersistent as its parent.
    ImportClasses(e);

    // TStrings has what every list does; TStringList adds making, sorting and Sorted.
    pascal::ClassInfo *sl = e.addClassOf<TStringList>("TStrings", "TPersistent");
    // Both script classes map to the C++ TStringList, so TStrings members work on any host list.
    // Only TStringList has Create, Sort, Sorted and Duplicates.
    pascal::ClassInfo *sorted = e.addClassOf<TStringList>("TStringList", "TStrings");
    // Script-made lists are TScriptStringList, so they carry settings and objects.
    e.addMethod(sorted, "constructor Create", [](Call &) { return Value::ofObj(new TScriptStringList); });
    e.addMethod(sl, "function Add(const S: string): Integer", [](Call &c) {
        // Returns where the line landed: its sorted place, or the existing duplicate's index when
        // Duplicates is 0.
        return Value::ofInt(addLine(self<TStringList>(c), qstr(c.s(0))));
    });
    e.addMethod(sl, "procedure Append(const S: string)", [](Call &c) {
        addLine(self<TStringList>(c), qstr(c.s(0)));
        return Value();
    });
    e.addMethod(sl, "procedure AddStrings(Strings: TStrings)", [](Call &c) {
        TStringList *l = self<TStringList>(c);
        // A nil argument, or an object that is not a list, raises.
        auto *from = dynamic_cast<TStringList *>(c.o(0));
        if (!from)
            pascal::raiseError("EAccessViolation", "Access violation: the object is nil");
        // The lines are copied before adding, so l.AddStrings(l) doubles the list instead of
        // chasing lines it is appending. Only lines are copied; each gets a nil object.
        const QStringList lines = from->lines();
        for (const QString &line : lines)
            addLine(l, line);
        return Value();
    });
    e.addMethod(sl, "procedure Insert(Index: Integer; const S: string)", [](Call &c) {
        TStringList *l = self<TStringList>(c);
        if (isSorted(l))
            pascal::raiseError("EStringListError", "Operation not allowed on sorted list");
        int64_t i = c.i(0);
        // Index may equal Count, which appends.
        if (i < 0 || i > l->count())
            pascal::raiseError("EStringListError",
                               "List index out of bounds (" + std::to_string(i) + ")");
        // The object goes in before the line. objectsOf measures the count first, so inserting the
        // line first would make it pad and then insert one object too many.
        if (QList<TObject *> *objects = objectsOf(l))
            objects->insert(qsizetype(i), nullptr);
        l->lines().insert(qsizetype(i), qstr(c.s(1)));
        return Value();
    });
    e.addMethod(sl, "procedure Clear", [](Call &c) {
        TStringList *l = self<TStringList>(c);
        l->clear();
        // Truncates the objects to the now-empty line count.
        objectsOf(l);
        return Value();
    });
    e.addMethod(sl, "function AddObject(const S: string; AObject: TObject): Integer", [](Call &c) {
        TStringList *l = self<TStringList>(c);
        // A plain host list has no objects, so settable raises there.
        if (!objectsOf(l))
            settable(l);
        return Value::ofInt(addLine(l, qstr(c.s(0)), c.o(1)));
    });
    e.addMethod(sl, "function IndexOfObject(AObject: TObject): Integer", [](Call &c) {
        QList<TObject *> *objects = objectsOf(self<TStringList>(c));
        // Objects are compared by pointer, giving the first match; a plain list always gives -1.
        return Value::ofInt(objects ? objects->indexOf(c.o(0)) : -1);
    });
    e.addProperty(
        sl, "property Objects[Index: Integer]: TObject",
        [](Call &c) {
            TStringList *l = self<TStringList>(c);
            int i = listIndex(c, l, 0);
            QList<TObject *> *objects = objectsOf(l);
            // Reading gives nil for a plain list.
            return Value::ofObj(objects ? (*objects)[i] : nullptr);
        },
        [](Call &c) {
            TStringList *l = self<TStringList>(c);
            int i = listIndex(c, l, 0);
            // settable raises for plain lists before objectsOf is dereferenced, so the pointer
            // below is never null.
            settable(l);
            (*objectsOf(l))[i] = c.o(1);
            return Value();
        });
    // A sorted list is searched by halves; another one line by line.
    e.addMethod(sl, "function Find(const S: string; var Index: Integer): Boolean", [](Call &c) {
        TStringList *l = self<TStringList>(c);
        QString s = qstr(c.s(0));
        int i = -1;
        bool found;
        if (isSorted(l)) {
            found = findSorted(l, s, i);
        } else {
            i = indexOfText(l, s);
            found = i >= 0;
            if (!found)
                i = l->count();
        }
        *c.args[1].p = Value::ofInt(i);
        return Value::ofInt(found);
    });
    e.addProperty(
        sorted, "property Duplicates: TDuplicates",
        [](Call &c) { return Value::ofInt(options(self<TStringList>(c)).duplicates); },
        [](Call &c) {
            // The ordinal is stored as given, with the meanings described on the duplicates field.
            settable(self<TStringList>(c))->duplicates = int(c.i(0));
            return Value();
        });
    e.addMethod(sl, "procedure LoadFromStream(Stream: TStream)", [](Call &c) {
        TScriptStream &from = streamArg(c, 0);
        TStringList *l = self<TStringList>(c);
        // Reads the stream from its current position to its end and replaces every line. sortLines
        // does not apply Duplicates, so loaded duplicate lines stay.
        l->setText(textOf(from.device().readAll()));
        objectsOf(l);
        if (isSorted(l))
            sortLines(l);
        return Value();
    });
    e.addMethod(sl, "procedure SaveToStream(Stream: TStream)", [](Call &c) {
        // Always written as UTF-8, whatever encoding was read.
        streamArg(c, 0).write(self<TStringList>(c)->text().toUtf8());
        return Value();
    });
    e.addMethod(sl, "procedure Delete(Index: Integer)", [](Call &c) {
        TStringList *l = self<TStringList>(c);
        int i = listIndex(c, l, 0);
        // The object and the line are removed at the same index to keep the two aligned.
        if (QList<TObject *> *objects = objectsOf(l))
            objects->removeAt(i);
        l->lines().removeAt(i);
        return Value();
    });
    e.addMethod(sl, "procedure Exchange(Index1, Index2: Integer)", [](Call &c) {
        TStringList *l = self<TStringList>(c);
        // Both indexes are checked before anything is swapped.
        int a = listIndex(c, l, 0), b = listIndex(c, l, 1);
        if (QList<TObject *> *objects = objectsOf(l))
            objects->swapItemsAt(a, b);
        l->lines().swapItemsAt(a, b);
        return Value();
    });
    // Lists compare their strings without regard to case.
    e.addMethod(sl, "function IndexOf(const S: string): Integer", [](Call &c) {
        return Value::ofInt(indexOfText(self<TStringList>(c), qstr(c.s(0))));
    });
    e.addMethod(sl, "function IndexOfName(const Name: string): Integer", [](Call &c) {
        return Value::ofInt(indexOfName(self<TStringList>(c), qstr(c.s(0))));
    });
    e.addMethod(sorted, "procedure Sort", [](Call &c) {
        // Orders the lines once without setting Sorted, so later Adds append again.
        sortLines(self<TStringList>(c));
        return Value();
    });
    e.addMethod(sl, "procedure LoadFromFile(const FileName: string)", [](Call &c) {
        QString name = qstr(c.s(0));
        QFile f(name);
        // A file that cannot be opened raises EFOpenError naming the file.
        if (!f.open(QIODevice::ReadOnly))
            pascal::raiseError("EFOpenError", "Cannot open file " + c.s(0));
        TStringList *l = self<TStringList>(c);
        l->setText(textOf(f.readAll()));
        objectsOf(l);
        if (isSorted(l))
            sortLines(l);
        return Value();
    });
    e.addMethod(sl, "procedure SaveToFile(const FileName: string)", [](Call &c) {
        QFile f(qstr(c.s(0)));
        // An existing file is truncated. A failed open or write raises EFCreateError.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(self<TStringList>(c)->text().toUtf8()) < 0)
            pascal::raiseError("EFCreateError", "Cannot create file " + c.s(0));
        return Value();
    });
    e.addProperty(sl, "property Count: Integer", [](Call &c) {
        return Value::ofInt(self<TStringList>(c)->count());
    });
    e.addProperty(
        sl, "property Strings[Index: Integer]: string; default",
        [](Call &c) {
            TStringList *l = self<TStringList>(c);
            return Value::ofStr(sstr(l->strings(listIndex(c, l, 0))));
        },
        [](Call &c) {
            TStringList *l = self<TStringList>(c);
            // Setting a line is refused on a sorted list, where it could break the order that
            // findSorted relies on.
            if (isSorted(l))
                pascal::raiseError("EStringListError", "Operation not allowed on sorted list");
            l->lines()[listIndex(c, l, 0)] = qstr(c.s(1));
            return Value();
        });
    e.addProperty(
        sl, "property Text: string",
        [](Call &c) { return Value::ofStr(sstr(self<TStringList>(c)->text())); },
        [](Call &c) {
            TStringList *l = self<TStringList>(c);
            // Replaces all lines; objects are realigned at the next objectsOf.
            l->setText(qstr(c.s(0)));
            if (isSorted(l))
                sortLines(l);
            return Value();
        });
    e.addProperty(
        sl, "property CommaText: string",
        [](Call &c) { return Value::ofStr(sstr(delimitedText(self<TStringList>(c), ',', '"'))); },
        [](Call &c) {
            setDelimitedText(self<TStringList>(c), qstr(c.s(0)), ',', '"');
            return Value();
        });
    e.addProperty(
        sl, "property DelimitedText: string",
        [](Call &c) {
            TStringList *l = self<TStringList>(c);
            // Plain lists read the defaults here, so DelimitedText behaves like CommaText for
            // them.
            return Value::ofStr(sstr(delimitedText(l, options(l).delimiter, options(l).quoteChar)));
        },
        [](Call &c) {
            TStringList *l = self<TStringList>(c);
            setDelimitedText(l, qstr(c.s(0)), options(l).delimiter, options(l).quoteChar);
            return Value();
        });
    e.addProperty(
        sl, "property Delimiter: Char",
        [](Call &c) { return Value::ofInt(uint8_t(options(self<TStringList>(c)).delimiter)); },
        [](Call &c) {
            settable(self<TStringList>(c))->delimiter = char(c.i(0));
            return Value();
        });
    e.addProperty(
        sl, "property QuoteChar: Char",
        [](Call &c) { return Value::ofInt(uint8_t(options(self<TStringList>(c)).quoteChar)); },
        [](Call &c) {
            settable(self<TStringList>(c))->quoteChar = char(c.i(0));
            return Value();
        });
    e.addProperty(
        sorted, "property Sorted: Boolean",
        [](Call &c) { return Value::ofInt(isSorted(self<TStringList>(c))); },
        [](Call &c) {
            TScriptStringList *l = settable(self<TStringList>(c));
            // The list is sorted only when Sorted changes from false to true. Turning it off keeps
            // the current order.
            if (c.b(0) && !l->sorted)
                sortLines(l);
            l->sorted = c.b(0);
            return Value();
        });
    e.addProperty(sl, "property Names[Index: Integer]: string", [](Call &c) {
        TStringList *l = self<TStringList>(c);
        const QString &line = l->strings(listIndex(c, l, 0));
        // A line without '=' has an empty name.
        qsizetype eq = line.indexOf(QLatin1Char('='));
        return Value::ofStr(eq < 0 ? std::string() : sstr(line.left(eq)));
    });
    e.addProperty(
        sl, "property Values[Name: string]: string",
        [](Call &c) {
            TStringList *l = self<TStringList>(c);
            int i = indexOfName(l, qstr(c.s(0)));
            if (i < 0)
                return Value::ofStr(std::string());
            const QString &line = l->strings(i);
            // The value is everything after the first '=', so "a=b=c" gives "b=c".
            return Value::ofStr(sstr(line.mid(line.indexOf(QLatin1Char('=')) + 1)));
        },
        [](Call &c) {
            // An empty value removes the entry.
            TStringList *l = self<TStringList>(c);
            QString name = qstr(c.s(0)), value = qstr(c.s(1));
            int i = indexOfName(l, name);
            // Example: on "Key=1", Values['key'] := '2' gives "key=2" in place, and := '' deletes
            // the line. A new name is added through addLine, at the end or in sorted place.
            if (value.isEmpty()) {
                if (i >= 0)
                    l->lines().removeAt(i);
            } else if (i >= 0 && !isSorted(l)) {
                l->lines()[i] = name + QLatin1Char('=') + value;
            } else {
                if (i >= 0)
                    l->lines().removeAt(i);
                addLine(l, name + QLatin1Char('=') + value);
            }
            return Value();
        });

}

void TScriptLibraryImport::compileDataSets(pascal::Engine &e)
{
    pascal::ClassInfo *fld = e.addClassOf<TScriptField>("TField", "TObject");
    // Every value-reading property goes through here. It checks that the set was not freed and
    // that it is open with a current record, then returns that record's QVariant for the field's
    // index.
    auto value = [](Call &c) {
        auto *f = liveField(c);
        if (!f->set->Active() || !f->set->HasRecords())
            pascal::raiseError("EDatabaseError", "No current record");
        return f->set->Value(f->index);
    };
    e.addProperty(fld, "property FieldName: string", [](Call &c) {
        auto *f = liveField(c);
        return Value::ofStr(sstr(f->set->FieldName(f->index)));
    });
    e.addProperty(fld, "property AsString: string", [value](Call &c) {
        // AsString, Text and DisplayText all give the same ValueToText rendering.
        return Value::ofStr(sstr(TDataSet::ValueToText(value(c))));
    });
    // NULL is an unassigned variant; numbers and Booleans keep their kind, the rest is text.
    e.addProperty(fld, "property Value: Variant", [value](Call &c) {
        QVariant v = value(c);
        if (v.isNull())
            return Value();
        switch (v.typeId()) {
        // Booleans, integer kinds and floating kinds become variants of Boolean, Int64 and Real.
        // Every other type reaches the text branch.
        case QMetaType::Bool:
            return pascal::toVariant(Value::ofInt(v.toBool()), pascal::builtinType(pascal::Kind::Boolean));
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
        case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char:
        case QMetaType::SChar: case QMetaType::UChar:
            return pascal::toVariant(Value::ofInt(v.toLongLong()), pascal::builtinType(pascal::Kind::Int64));
        case QMetaType::Double: case QMetaType::Float:
            return pascal::toVariant(Value::ofReal(v.toDouble()), pascal::builtinType(pascal::Kind::Real));
        default:
            return pascal::toVariant(Value::ofStr(sstr(TDataSet::ValueToText(v))),
                                     pascal::builtinType(pascal::Kind::String));
        }
    });
    e.addProperty(fld, "property Text: string", [value](Call &c) {
        return Value::ofStr(sstr(TDataSet::ValueToText(value(c))));
    });
    e.addProperty(fld, "property DisplayText: string", [value](Call &c) {
        return Value::ofStr(sstr(TDataSet::ValueToText(value(c))));
    });
    // Gives the same text as FieldName.
    e.addProperty(fld, "property DisplayName: string", [](Call &c) {
        auto *f = liveField(c);
        return Value::ofStr(sstr(f->set->FieldName(f->index)));
    });
    // Numbers are true unless zero; texts must read True or False (in any case).
    e.addProperty(fld, "property AsBoolean: Boolean", [value](Call &c) {
        QVariant v = value(c);
        if (v.isNull())
            return Value::ofInt(0);
        bool isNumber = false;
        // Numeric text counts as a number as well: "0" is false and "2.5" is true, while "yes"
        // raises EConvertError.
        double d = v.toDouble(&isNumber);
        if (isNumber)
            return Value::ofInt(d != 0);
        QString t = v.toString().trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return Value::ofInt(1);
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return Value::ofInt(0);
        pascal::raiseError("EConvertError", "'" + sstr(t) + "' is not a valid boolean value");
    });
    e.addProperty(fld, "property AsInteger: Integer", [value](Call &c) {
        QVariant v = value(c);
        bool ok = true;
        // NULL reads as 0. A value that does not convert raises with its text in the message.
        qlonglong n = v.isNull() ? 0 : v.toLongLong(&ok);
        if (!ok)
            pascal::raiseError("EConvertError", "'" + sstr(v.toString()) +
                                                    "' is not a valid integer value");
        return Value::ofInt(n);
    });
    e.addProperty(fld, "property AsFloat: Double", [value](Call &c) {
        QVariant v = value(c);
        bool ok = true;
        // NULL reads as 0.0, as with AsInteger.
        double d = v.isNull() ? 0 : v.toDouble(&ok);
        if (!ok)
            pascal::raiseError("EConvertError", "'" + sstr(v.toString()) +
                                                    "' is not a valid floating point value");
        return Value::ofReal(d);
    });
    e.addProperty(fld, "property IsNull: Boolean", [value](Call &c) {
        // Also raises "No current record" on a closed or empty set, because it goes through value.
        return Value::ofInt(value(c).isNull());
    });

    // Fields[i] reads through the list's default property; Fields.Count works too.
    pascal::ClassInfo *fields = e.addClassOf<TScriptFields>("TFields", "TObject");
    auto fieldsSet = [](Call &c) {
        // A TFields holds a raw pointer to its set, so it gets the same freed check that fields
        // get.
        TDataSet *d = self<TScriptFields>(c)->set;
        if (c.engine().isFreed(d))
            pascal::raiseError("EAccessViolation", "Access violation: the fields' data set has been freed");
        return d;
    };
    e.addProperty(fields, "property Count: Integer", [fieldsSet](Call &c) {
        return Value::ofInt(fieldsSet(c)->FieldCount());
    });
    e.addProperty(fields, "property Fields[Index: Integer]: TField; default",
                  [this, fieldsSet](Call &c) { return fieldAt(c, fieldsSet(c)); });
    e.addMethod(fields, "function FieldByName(const FieldName: string): TField",
                [this, fieldsSet](Call &c) { return fieldNamed(c, fieldsSet(c), true); });
    e.addMethod(fields, "function FindField(const FieldName: string): TField",
                [this, fieldsSet](Call &c) { return fieldNamed(c, fieldsSet(c), false); });

    pascal::ClassInfo *ds = e.addClassOf<TDataSet>("TDataSet", "TObject");
    e.addProperty(ds, "property FieldCount: Integer", [](Call &c) {
        return Value::ofInt(self<TDataSet>(c)->FieldCount());
    });
    e.addProperty(ds, "property Fields: TFields", [this](Call &c) {
        // Returns the one cached TFields for this set.
        return Value::ofObj(fieldList(self<TDataSet>(c)));
    });
    e.addMethod(ds, "function FieldByName(const FieldName: string): TField",
                [this](Call &c) { return fieldNamed(c, self<TDataSet>(c), true); });
    e.addMethod(ds, "function FindField(const FieldName: string): TField",
                [this](Call &c) { return fieldNamed(c, self<TDataSet>(c), false); });
    e.addMethod(ds, "function IsEmpty: Boolean", [](Call &c) {
        // IsEmpty is the negation of HasRecords.
        return Value::ofInt(!self<TDataSet>(c)->HasRecords());
    });
    e.addProperty(ds, "property Eof: Boolean", [](Call &c) {
        return Value::ofInt(self<TDataSet>(c)->Eof());
    });
    e.addProperty(ds, "property RecordCount: Integer", [](Call &c) {
        return Value::ofInt(self<TDataSet>(c)->RecordCount());
    });
    e.addProperty(
        ds, "property Active: Boolean",
        [](Call &c) { return Value::ofInt(self<TDataSet>(c)->Active()); },
        [](Call &c) {
            // Only a TScriptDataSet can be opened or closed here. Setting Active on another data
            // set raises EInvalidCast, while reading it works on any TDataSet.
            auto *d = self<TScriptDataSet>(c);
            if (c.b(0))
                d->Open();
            else
                d->Close();
            return Value();
        });
    e.addMethod(ds, "procedure Next", [](Call &c) {
        // Next and Close work on any TDataSet.
        self<TDataSet>(c)->Next();
        return Value();
    });
    e.addMethod(ds, "procedure Close", [](Call &c) {
        self<TDataSet>(c)->Close();
        return Value();
    });
    ImportDataSetNavigation(e);
}
