/*
 * Registers the classes library with a pascal::Engine and keeps a process-wide registry of script
 * library factories. ImportClasses first adds the Pascal declarations, then TPersistent,
 * TComponent, TList and the TStream family, each class after the parent it names. Every method is
 * a lambda that takes its object through self<T>(c) and its arguments through c.i, c.s and c.o,
 * returns a Value, and reports script errors through pascal::raiseError, which does not return.
 * Components own and delete their children. TList holds objects it does not own. Streams hand
 * reads and writes to a QIODevice, either a QFile or a QBuffer. RegisterScriptLibrary and
 * MakeScriptLibraries share one mutex-guarded list kept sorted by order.
 */
#include "scripting/classesimport.h"

#include <QFileInfo>

#include <algorithm>
#include <mutex>

using pascal::Call;
using pascal::Value;
using scripting::qstr;
using scripting::self;
using scripting::sstr;

namespace {

// The items of a TList: objects the list does not own.
class TScriptList : public TObject {
public:
    std::string className() const override { return "TList"; }
    // Raw pointers in insertion order; every TList method changes only this vector and never
    // deletes what it points to.
    std::vector<TObject *> items;
};

// Copies every byte, zeros included, so buffer contents reach script strings byte for byte with
// the same length.
std::string bytesOf(const QByteArray &b) { return std::string(b.constData(), size_t(b.size())); }

// Raises EListError unless 0 <= i < count; the unsigned compare also rejects every index when
// count is 0. Insert passes size + 1 so the end is allowed: with 3 items, index 3 passes and 4
// raises.
int64_t listIndex(Call &c, size_t count, int k)
{
    int64_t i = c.i(k);
    if (i < 0 || uint64_t(i) >= count)
        pascal::raiseError("EListError", "List index (" + std::to_string(i) + ") out of bounds");
    return i;
}

// Pascal source added before any class: the file-mode and seek-origin constants and the types the
// methods below use. TFileStream.Create tests the high byte the way fmCreate sets it, and Seek
// reads origins 1 and 2 as soFromCurrent and soFromEnd.
const char *const declarations = R"(
const
  fmCreate = $FF00; fmOpenRead = 0; fmOpenWrite = 1; fmOpenReadWrite = 2;
  fmShareCompat = 0; fmShareExclusive = $10; fmShareDenyWrite = $20; fmShareDenyRead = $30;
  fmShareDenyNone = $40;
  soFromBeginning = 0; soFromCurrent = 1; soFromEnd = 2;
type
  TSeekOrigin = (soBeginning, soCurrent, soEnd);
  TDuplicates = (dupIgnore, dupAccept, dupError);
  TNotifyEvent = procedure(Sender: TObject);
)";

} // namespace

// Joining the owner's list is what makes the owner's destructor delete this component later; with
// a nil owner it stands alone.
TScriptComponent::TScriptComponent(pascal::Engine *engine, TScriptComponent *owner)
    : m_engine(engine), m_owner(owner)
{
    if (owner)
        owner->m_components.push_back(this);
}

TScriptComponent::~TScriptComponent()
{
    // The components it owns go with it, last made first; the script can no longer
    // free them.
    while (!m_components.empty()) {
        // Children are taken from the back, so the most recently made goes first.
        TScriptComponent *c = m_components.back();
        m_components.pop_back();
        // Cleared so the child's destructor skips searching this vector for itself; pop_back has
        // already removed it.
        c->m_owner = nullptr;
        // The engine hears of the child through disown and markFreed before delete, while the
        // pointer still names a live object; a component made without an engine skips this.
        if (m_engine) {
            m_engine->disown(c);
            m_engine->markFreed(c);
        }
        delete c;
    }
    // A component freed while its owner lives leaves the owner's list, so the owner's destructor
    // cannot delete it a second time.
    if (m_owner) {
        auto &siblings = m_owner->m_components;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

QByteArray TScriptStream::read(int64_t count)
{
    // A zero or negative count gives an empty array without touching the device; otherwise the
    // device may return fewer bytes near the end of its data.
    if (count <= 0)
        return QByteArray();
    return device().read(count);
}

void TScriptStream::write(const QByteArray &bytes)
{
    // A short write, or a failed one that returns -1, differs from the size and raises
    // EWriteError.
    if (device().write(bytes) != bytes.size())
        pascal::raiseError("EWriteError", "Stream write error");
}

TScriptStream &streamArg(Call &c, int k)
{
    // dynamic_cast gives null both for nil and for an object that is not a stream, so both raise
    // EAccessViolation.
    auto *s = dynamic_cast<TScriptStream *>(c.o(k));
    if (!s)
        pascal::raiseError("EAccessViolation", "Access violation: the stream is nil");
    return *s;
}

void ImportClasses(pascal::Engine &e)
{
    e.addDeclarations(declarations);

    // The test for membership takes the place of a single C++ type: both TScriptPersistent objects
    // and TStringList objects count as TPersistent.
    pascal::ClassInfo *pers = e.addClass("TPersistent", "TObject", [](TObject *o) {
        return dynamic_cast<TScriptPersistent *>(o) || dynamic_cast<TStringList *>(o);
    });
    e.addMethod(pers, "procedure Assign(Source: TPersistent)", [](Call &c) {
        // A string list assigned from a string list copies its lines. Otherwise the target's
        // assignFrom decides. Every other case, including a nil source, raises EConvertError and
        // names both classes.
        TObject *to = c.self, *from = c.o(0);
        auto *list = dynamic_cast<TStringList *>(to);
        auto *fromList = dynamic_cast<TStringList *>(from);
        if (list && fromList) {
            list->lines() = fromList->lines();
            return Value();
        }
        auto *p = dynamic_cast<TScriptPersistent *>(to);
        if (from && p && p->assignFrom(from))
            return Value();
        pascal::raiseError("EConvertError", "Cannot assign a " +
                                                (from ? from->className() : std::string("nil")) +
                                                " to a " + to->className());
    });

    pascal::ClassInfo *comp = e.addClassOf<TScriptComponent>("TComponent", "TPersistent");
    e.addMethod(comp, "constructor Create(AOwner: TComponent)", [](Call &c) {
        // The new component joins AOwner's list through the constructor, so freeing the owner
        // frees it too.
        return Value::ofObj(new TScriptComponent(&c.engine(), scripting::objectArg<TScriptComponent>(c, 0)));
    });
    e.addProperty(comp, "property Owner: TComponent", [](Call &c) {
        return Value::ofObj(self<TScriptComponent>(c)->owner());
    });
    e.addProperty(
        comp, "property Name: string",
        [](Call &c) { return Value::ofStr(sstr(self<TScriptComponent>(c)->name)); },
        [](Call &c) {
            auto *me = self<TScriptComponent>(c);
            // Rejects a name that another child of the same owner already has, ignoring case: with
            // a sibling named Btn, setting BTN raises EComponentError. Renaming a component to its
            // own name passes. The empty name never clashes, so many components may stay unnamed.
            QString name = qstr(c.s(0));
            if (TScriptComponent *owner = me->owner())
                for (TScriptComponent *sibling : owner->components())
                    if (sibling != me && !name.isEmpty() &&
                        sibling->name.compare(name, Qt::CaseInsensitive) == 0)
                        pascal::raiseError("EComponentError", "A component named " + c.s(0) +
                                                                  " already exists");
            me->name = name;
            return Value();
        });
    e.addProperty(
        comp, "property Tag: Integer",
        [](Call &c) { return Value::ofInt(self<TScriptComponent>(c)->tag); },
        [](Call &c) {
            self<TScriptComponent>(c)->tag = c.i(0);
            return Value();
        });
    e.addProperty(comp, "property ComponentCount: Integer", [](Call &c) {
        return Value::ofInt(int64_t(self<TScriptComponent>(c)->components().size()));
    });
    e.addProperty(comp, "property Components[Index: Integer]: TComponent", [](Call &c) {
        const auto &list = self<TScriptComponent>(c)->components();
        // The index is checked by listIndex before the vector is read, so a bad index raises
        // EListError rather than reading past the end.
        return Value::ofObj(list[size_t(listIndex(c, list.size(), 0))]);
    });
    e.addMethod(comp, "function FindComponent(const AName: string): TComponent", [](Call &c) {
        // Searches only direct children and returns the first case-insensitive match. An empty
        // name, or no match, gives nil.
        QString name = qstr(c.s(0));
        for (TScriptComponent *child : self<TScriptComponent>(c)->components())
            if (!name.isEmpty() && child->name.compare(name, Qt::CaseInsensitive) == 0)
                return Value::ofObj(child);
        return Value::ofObj(nullptr);
    });

    pascal::ClassInfo *list = e.addClassOf<TScriptList>("TList", "TObject");
    e.addMethod(list, "constructor Create", [](Call &) { return Value::ofObj(new TScriptList); });
    e.addMethod(list, "function Add(Item: TObject): Integer", [](Call &c) {
        auto &items = self<TScriptList>(c)->items;
        items.push_back(c.o(0));
        // The index of the new item is the size after the push minus one: the first Add returns 0.
        return Value::ofInt(int64_t(items.size()) - 1);
    });
    e.addMethod(list, "procedure Insert(Index: Integer; Item: TObject)", [](Call &c) {
        auto &items = self<TScriptList>(c)->items;
        int64_t i = listIndex(c, items.size() + 1, 0);
        items.insert(items.begin() + i, c.o(1));
        return Value();
    });
    e.addMethod(list, "procedure Delete(Index: Integer)", [](Call &c) {
        auto &items = self<TScriptList>(c)->items;
        items.erase(items.begin() + listIndex(c, items.size(), 0));
        return Value();
    });
    e.addMethod(list, "procedure Exchange(Index1, Index2: Integer)", [](Call &c) {
        auto &items = self<TScriptList>(c)->items;
        // Both indexes are checked before anything moves; equal indexes leave the list as it was.
        std::swap(items[size_t(listIndex(c, items.size(), 0))],
                  items[size_t(listIndex(c, items.size(), 1))]);
        return Value();
    });
    e.addMethod(list, "function IndexOf(Item: TObject): Integer", [](Call &c) {
        auto &items = self<TScriptList>(c)->items;
        // Compares pointers and finds the first occurrence only; -1 when the item is absent.
        auto it = std::find(items.begin(), items.end(), c.o(0));
        return Value::ofInt(it == items.end() ? -1 : int64_t(it - items.begin()));
    });
    e.addMethod(list, "function Remove(Item: TObject): Integer", [](Call &c) {
        auto &items = self<TScriptList>(c)->items;
        // Removes only the first occurrence and returns the index it had, or -1 when the item is
        // absent and nothing changes.
        auto it = std::find(items.begin(), items.end(), c.o(0));
        if (it == items.end())
            return Value::ofInt(-1);
        int64_t i = it - items.begin();
        items.erase(it);
        return Value::ofInt(i);
    });
    e.addMethod(list, "procedure Clear", [](Call &c) {
        self<TScriptList>(c)->items.clear();
        return Value();
    });
    e.addMethod(list, "function First: TObject", [](Call &c) {
        auto &items = self<TScriptList>(c)->items;
        // An empty list raises the same EListError that index 0 would; Last below reports index
        // -1.
        if (items.empty())
            pascal::raiseError("EListError", "List index (0) out of bounds");
        return Value::ofObj(items.front());
    });
    e.addMethod(list, "function Last: TObject", [](Call &c) {
        auto &items = self<TScriptList>(c)->items;
        if (items.empty())
            pascal::raiseError("EListError", "List index (-1) out of bounds");
        return Value::ofObj(items.back());
    });
    e.addProperty(list, "property Count: Integer", [](Call &c) {
        return Value::ofInt(int64_t(self<TScriptList>(c)->items.size()));
    });
    e.addProperty(
        list, "property Items[Index: Integer]: TObject; default",
        [](Call &c) {
            auto &items = self<TScriptList>(c)->items;
            // Both the getter and the setter check the index, so the setter can replace an item
            // but never append one.
            return Value::ofObj(items[size_t(listIndex(c, items.size(), 0))]);
        },
        [](Call &c) {
            auto &items = self<TScriptList>(c)->items;
            items[size_t(listIndex(c, items.size(), 0))] = c.o(1);
            return Value();
        });

    pascal::ClassInfo *stream = e.addClassOf<TScriptStream>("TStream", "TObject");
    // Buffers are strings: Read fills one with up to Count bytes, Write writes the
    // first Count bytes of one.
    e.addMethod(stream, "function Read(var Buffer: string; Count: Integer): Integer", [](Call &c) {
        // The result is the count actually read, which can be less than Count at the end of the
        // data. The var argument's slot is replaced by a string of exactly those bytes.
        QByteArray bytes = self<TScriptStream>(c)->read(c.i(1));
        *c.args[0].p = Value::ofStr(bytesOf(bytes));
        return Value::ofInt(bytes.size());
    });
    e.addMethod(stream, "procedure ReadBuffer(var Buffer: string; Count: Integer)", [](Call &c) {
        QByteArray bytes = self<TScriptStream>(c)->read(c.i(1));
        // A negative Count is taken as 0, so ReadBuffer(buf, -1) succeeds with an empty buffer. A
        // short read raises EReadError before the buffer is assigned, which leaves the variable
        // unchanged.
        if (bytes.size() != std::max<int64_t>(c.i(1), 0))
            pascal::raiseError("EReadError", "Stream read error");
        *c.args[0].p = Value::ofStr(bytesOf(bytes));
        return Value();
    });
    // Builds the shared body of Write (whole false) and WriteBuffer (whole true).
    auto writeFn = [](bool whole) {
        return [whole](Call &c) {
            const std::string &s = c.s(0);
            // Count is clamped to the buffer's length. With buffer 'abc' and Count 5, Write writes
            // 3 bytes and returns 3, while WriteBuffer raises because 3 differs from 5. A negative
            // Count makes Write write nothing, and WriteBuffer raises because 0 differs from the
            // Count.
            int64_t n = std::clamp<int64_t>(c.i(1), 0, int64_t(s.size()));
            if (whole && n != c.i(1))
                pascal::raiseError("EWriteError", "Stream write error");
            self<TScriptStream>(c)->write(QByteArray(s.data(), qsizetype(n)));
            return Value::ofInt(n);
        };
    };
    e.addMethod(stream, "function Write(const Buffer: string; Count: Integer): Integer",
                writeFn(false));
    e.addMethod(stream, "procedure WriteBuffer(const Buffer: string; Count: Integer)",
                writeFn(true));
    e.addMethod(stream, "function Seek(Offset: Int64; Origin: Integer): Int64", [](Call &c) {
        QIODevice &d = self<TScriptStream>(c)->device();
        // Origin 1 counts from the current position, 2 from the end, and any other value from the
        // beginning. The target stops at 0: from position 10, Seek(-15, 1) goes to 0.
        int64_t base = c.i(1) == 1 ? d.pos() : c.i(1) == 2 ? d.size() : 0;
        int64_t to = std::max<int64_t>(base + c.i(0), 0);
        d.seek(to);
        // Returns the position the device reports after seeking, not the requested target.
        return Value::ofInt(d.pos());
    });
    // Count 0 copies the whole source from its beginning.
    e.addMethod(stream, "function CopyFrom(Source: TStream; Count: Int64): Int64", [](Call &c) {
        TScriptStream &from = streamArg(c, 0);
        // A nonzero Count copies from the source's current position. A short read, including any
        // negative Count, raises EReadError before anything is written.
        int64_t n = c.i(1);
        if (n == 0) {
            from.device().seek(0);
            n = from.device().size();
        }
        QByteArray bytes = from.read(n);
        if (bytes.size() != n)
            pascal::raiseError("EReadError", "Stream read error");
        self<TScriptStream>(c)->write(bytes);
        return Value::ofInt(n);
    });
    e.addProperty(
        stream, "property Position: Int64",
        [](Call &c) { return Value::ofInt(self<TScriptStream>(c)->device().pos()); },
        [](Call &c) {
            // A negative position is taken as 0.
            self<TScriptStream>(c)->device().seek(std::max<int64_t>(c.i(0), 0));
            return Value();
        });
    e.addProperty(
        stream, "property Size: Int64",
        [](Call &c) { return Value::ofInt(self<TScriptStream>(c)->device().size()); },
        [](Call &c) {
            // A file stream resizes its file. Any other stream is taken to be a memory stream, and
            // its byte array is resized directly.
            TScriptStream *s = self<TScriptStream>(c);
            int64_t n = std::max<int64_t>(c.i(0), 0);
            if (auto *f = dynamic_cast<TScriptFileStream *>(s)) {
                if (!f->file.resize(n))
                    pascal::raiseError("EStreamError", "Stream size error");
            } else {
                auto *m = static_cast<TScriptMemoryStream *>(s);
                // The position is kept but pulled back to the new end: at position 10, setting
                // Size to 4 leaves the position at 4. Growing leaves the position where it was.
                qint64 pos = std::min<qint64>(m->buffer.pos(), n);
                m->buffer.buffer().resize(qsizetype(n));
                m->buffer.seek(pos);
            }
            return Value();
        });

    pascal::ClassInfo *fileStream = e.addClassOf<TScriptFileStream>("TFileStream", "TStream");
    e.addMethod(fileStream, "constructor Create(const FileName: string; Mode: Integer)",
                [](Call &c) {
                    // The unique_ptr deletes the stream when raiseError throws below; release
                    // hands the object to the script only after the open succeeds.
                    auto s = std::make_unique<TScriptFileStream>();
                    s->file.setFileName(qstr(c.s(0)));
                    int64_t mode = c.i(1);
                    // Create mode is recognised when all the high-byte bits are set, and it always
                    // opens read-write and truncates. Otherwise the low two bits choose read (0),
                    // write (1) or read-write (2 or 3), and ExistingOnly makes a missing file fail
                    // rather than be created.
                    bool create = (mode & 0xFF00) == 0xFF00;
                    QIODevice::OpenMode how;
                    switch (create ? 2 : mode & 3) {
                    case 0: how = QIODevice::ReadOnly; break;
                    case 1: how = QIODevice::WriteOnly; break;
                    default: how = QIODevice::ReadWrite; break;
                    }
                    if (create)
                        how |= QIODevice::Truncate;
                    else
                        how |= QIODevice::ExistingOnly;
                    // Files open for one script at a time only; the share modes ask
                    // nothing further here.
                    if (!s->file.open(how)) {
                        // A failed create raises EFCreateError and a failed open raises
                        // EFOpenError; both carry the file name and Qt's error text.
                        std::string reason = sstr(s->file.errorString());
                        if (create)
                            pascal::raiseError("EFCreateError",
                                               "Unable to create file \"" + c.s(0) + "\": " + reason);
                        pascal::raiseError("EFOpenError",
                                           "Cannot open file \"" + c.s(0) + "\": " + reason);
                    }
                    return Value::ofObj(s.release());
                });
    e.addProperty(fileStream, "property FileName: string", [](Call &c) {
        return Value::ofStr(sstr(self<TScriptFileStream>(c)->file.fileName()));
    });

    pascal::ClassInfo *memory = e.addClassOf<TScriptMemoryStream>("TMemoryStream", "TStream");
    e.addMethod(memory, "constructor Create",
                [](Call &) { return Value::ofObj(new TScriptMemoryStream); });
    // Empties the bytes and rewinds, so the next write starts at offset 0.
    e.addMethod(memory, "procedure Clear", [](Call &c) {
        auto *m = self<TScriptMemoryStream>(c);
        m->buffer.buffer().clear();
        m->buffer.seek(0);
        return Value();
    });
    e.addMethod(memory, "procedure LoadFromFile(const FileName: string)", [](Call &c) {
        // On failure EFOpenError is raised before the buffer is touched, so the old contents stay.
        // On success the whole buffer is replaced and the position goes back to 0.
        QFile f(qstr(c.s(0)));
        if (!f.open(QIODevice::ReadOnly))
            pascal::raiseError("EFOpenError", "Cannot open file \"" + c.s(0) + "\": " +
                                                  sstr(f.errorString()));
        auto *m = self<TScriptMemoryStream>(c);
        m->buffer.buffer() = f.readAll();
        m->buffer.seek(0);
        return Value();
    });
    e.addMethod(memory, "procedure SaveToFile(const FileName: string)", [](Call &c) {
        // Writes the whole buffer whatever the position is. A failure to open or to write raises
        // EFCreateError.
        QFile f(qstr(c.s(0)));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(self<TScriptMemoryStream>(c)->buffer.data()) < 0)
            pascal::raiseError("EFCreateError", "Unable to create file \"" + c.s(0) + "\": " +
                                                    sstr(f.errorString()));
        return Value();
    });
    e.addMethod(memory, "procedure LoadFromStream(Stream: TStream)", [](Call &c) {
        // The source is rewound and read to its end, so it is left positioned at its end. This
        // stream's bytes are replaced and its position is reset to 0.
        TScriptStream &from = streamArg(c, 0);
        from.device().seek(0);
        QByteArray bytes = from.device().readAll();
        auto *m = self<TScriptMemoryStream>(c);
        m->buffer.buffer() = bytes;
        m->buffer.seek(0);
        return Value();
    });
    e.addMethod(memory, "procedure SaveToStream(Stream: TStream)", [](Call &c) {
        // Writes this stream's whole buffer at the target's current position; this stream's own
        // position is unchanged.
        streamArg(c, 0).write(self<TScriptMemoryStream>(c)->buffer.data());
        return Value();
    });

    pascal::ClassInfo *strings = e.addClassOf<TScriptStringStream>("TStringStream", "TMemoryStream");
    e.addMethod(strings, "constructor Create(const AString: string)", [](Call &c) {
        // Starts holding the string's bytes at position 0, so reads begin at the start and writes
        // overwrite from the start.
        auto *s = new TScriptStringStream;
        s->buffer.buffer() = QByteArray(c.s(0).data(), qsizetype(c.s(0).size()));
        s->buffer.seek(0);
        return Value::ofObj(s);
    });
    e.addMethod(strings, "function ReadString(Count: Integer): string", [](Call &c) {
        // Up to Count bytes from the current position, fewer at the end; a Count of 0 or less
        // gives ''.
        return Value::ofStr(bytesOf(self<TScriptStringStream>(c)->read(c.i(0))));
    });
    e.addMethod(strings, "procedure WriteString(const AString: string)", [](Call &c) {
        // Writes at the current position, overwriting or extending the buffer, and moves the
        // position past the written bytes.
        self<TScriptStringStream>(c)->write(QByteArray(c.s(0).data(), qsizetype(c.s(0).size())));
        return Value();
    });
    e.addProperty(strings, "property DataString: string", [](Call &c) {
        // The whole buffer, whatever the current position is.
        return Value::ofStr(bytesOf(self<TScriptStringStream>(c)->buffer.data()));
    });
}

namespace {

// One factory with the place it takes among libraries; order sorts the list and keys it, one entry
// per value.
struct LibraryEntry {
    int order;
    std::function<std::unique_ptr<TScriptLibrary>()> make;
};

// Both the mutex and the list are function-local statics, so they are built on first use, whatever
// order static initialisation runs in.
std::mutex &librariesMutex()
{
    static std::mutex m;
    return m;
}

std::vector<LibraryEntry> &libraries()
{
    static std::vector<LibraryEntry> list;
    return list;
}

} // namespace

void RegisterScriptLibrary(TScriptLibraryOrder order,
                           std::function<std::unique_ptr<TScriptLibrary>()> make)
{
    // Under the same lock as MakeScriptLibraries, so a registration and a build never interleave.
    std::lock_guard<std::mutex> lock(librariesMutex());
    auto &list = libraries();
    // Registered once for each place.
    for (const LibraryEntry &e : list)
        if (e.order == int(order))
            return;
    list.push_back({int(order), std::move(make)});
    // Keeps the list ascending by order, so MakeScriptLibraries builds the libraries in that
    // order.
    std::stable_sort(list.begin(), list.end(),
                     [](const LibraryEntry &a, const LibraryEntry &b) { return a.order < b.order; });
}

std::vector<std::unique_ptr<TScriptLibrary>> MakeScriptLibraries()
{
    std::lock_guard<std::mutex> lock(librariesMutex());
    std::vector<std::unique_ptr<TScriptLibrary>> made;
    // Calls each factory once per call, so every call gives fresh instances in ascending order.
    for (const LibraryEntry &e : libraries())
        made.push_back(e.make());
    return made;
}
