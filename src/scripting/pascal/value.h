#pragma once
// Run-time values of the interpreter. Ordinals (integers, booleans, chars,
// enumerations) and reals live unboxed; strings, arrays and records are shared
// heap blocks with a reference count. Records and static arrays are copied where
// the language copies them; dynamic arrays are shared like references.
#include <cstdint>
#include <string>
#include <vector>

class TObject;

namespace pascal {

struct HeapObj {
    int32_t rc = 0;
    virtual ~HeapObj() = default;
};

struct Value {
    union {
        int64_t i;
        double d;
        TObject *o;
        HeapObj *h;
        Value *p;  // the variable a var parameter stands for
    };
    bool heap = false;

    Value() : i(0) {}
    Value(const Value &o) : i(o.i), heap(o.heap)
    {
        if (heap && h)
            ++h->rc;
    }
    Value(Value &&o) noexcept : i(o.i), heap(o.heap)
    {
        o.heap = false;
        o.i = 0;
    }
    Value &operator=(const Value &o)
    {
        if (o.heap && o.h)
            ++o.h->rc;
        release();
        i = o.i;
        heap = o.heap;
        return *this;
    }
    Value &operator=(Value &&o) noexcept
    {
        if (this != &o) {
            release();
            i = o.i;
            heap = o.heap;
            o.heap = false;
            o.i = 0;
        }
        return *this;
    }
    ~Value() { release(); }

    void release()
    {
        if (heap && h && --h->rc == 0)
            delete h;
        heap = false;
        i = 0;
    }

    static Value ofInt(int64_t x)
    {
        Value v;
        v.i = x;
        return v;
    }
    static Value ofReal(double x)
    {
        Value v;
        v.d = x;
        return v;
    }
    static Value ofObj(TObject *x)
    {
        Value v;
        v.o = x;
        return v;
    }
    static Value ofRef(Value *x)
    {
        Value v;
        v.p = x;
        return v;
    }
    static Value ofHeap(HeapObj *x)
    {
        Value v;
        v.h = x;
        v.heap = x != nullptr;
        if (x)
            ++x->rc;
        return v;
    }
    static Value ofStr(std::string s);
    static Value ofChar(char c);

    const std::string &str() const;
    struct ArrObj *arr() const;
};

struct StrObj final : HeapObj {
    std::string s;
    explicit StrObj(std::string v) : s(std::move(v)) {}
};

// A set of ordinal values 0..255, one bit each. Never changed once made, so
// variables share it; the empty set is a Value without a block.
struct SetObj final : HeapObj {
    uint64_t w[4] = {0, 0, 0, 0};
};

// Elements of an array or fields of a record.
struct ArrObj final : HeapObj {
    std::vector<Value> v;
};

// The value of a Variant: its kind ('i' integer, 'r' real, 's' string, 'b' Boolean)
// and the value. Never changed once made; an unassigned variant has no block.
struct VarObj final : HeapObj {
    char tag = 'i';
    Value v;
};

inline const std::string &Value::str() const
{
    static const std::string empty;
    return heap && h ? static_cast<StrObj *>(h)->s : empty;
}

inline ArrObj *Value::arr() const { return heap ? static_cast<ArrObj *>(h) : nullptr; }

inline Value Value::ofStr(std::string s)
{
    if (s.empty())
        return Value();
    return ofHeap(new StrObj(std::move(s)));
}

inline Value Value::ofChar(char c) { return ofHeap(new StrObj(std::string(1, c))); }

} // namespace pascal
