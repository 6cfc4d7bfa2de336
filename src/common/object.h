#pragma once
// Root class of the objects that the string hash map, the script host and the XSL
// preparation pass between them (keys, string lists, data sets, script strings).
// Maps hold TObject pointers without owning them.
#include <string>

class TObject {
public:
    TObject() = default;
    TObject(const TObject &) = default;
    TObject &operator=(const TObject &) = default;
    virtual ~TObject() = default;

    // The class name used in messages such as "tString cannot be compared with ...".
    virtual std::string className() const { return "TObject"; }
};
