#pragma once
// The classes library's objects, components, lists and streams, as the other
// libraries (graphics, string lists) reach them.
#include "scripting/scriptimports.h"

#include <QBuffer>
#include <QFile>

// A stream over a device: a file, or bytes held in memory.
class TScriptStream : public TObject {
public:
    std::string className() const override { return "TStream"; }
    virtual QIODevice &device() = 0;
    // Reads up to count bytes from the position.
    QByteArray read(int64_t count);
    // Writes the bytes at the position, raising EWriteError when they do not all go.
    void write(const QByteArray &bytes);
};

class TScriptFileStream : public TScriptStream {
public:
    std::string className() const override { return "TFileStream"; }
    QIODevice &device() override { return file; }
    QFile file;
};

class TScriptMemoryStream : public TScriptStream {
public:
    TScriptMemoryStream() { buffer.open(QIODevice::ReadWrite); }
    std::string className() const override { return "TMemoryStream"; }
    QIODevice &device() override { return buffer; }
    QBuffer buffer;
};

class TScriptStringStream : public TScriptMemoryStream {
public:
    std::string className() const override { return "TStringStream"; }
};

// The stream an argument names; EAccessViolation for nil.
TScriptStream &streamArg(pascal::Call &c, int k);

void ImportClasses(pascal::Engine &engine);
