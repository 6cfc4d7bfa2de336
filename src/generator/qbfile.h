#pragma once
// The query model file (".qb"): a text file, one item per line, values separated by ","
// and the last one closed by ";" (the line's last ";": the last value may hold one). Lines end with CR LF; lines ending with LF alone read too.
#include "database/generatorerror.h"
#include "generator/querymodel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// The view's state stored with the model.
struct TQBOptions {
    bool maximised = true;
    int top = 0, left = 0, height = 0, width = 0;
    bool tablesShown = true;
    int tablesWidth = 0;
    bool pagesShown = true;
    int pagesHeight = 0;
    QString databaseName;
    bool showSystemTables = false;
};

struct TQBFileContent {
    TQBOptions options;
    TQBModelData model;
};

// The first line is not "# QBuilder": the file is not a query model file.
class EQBNotQueryFile : public EGeneratorError {
public:
    using EGeneratorError::EGeneratorError;
};

namespace QBFile {

inline constexpr char Header[] = "# QBuilder";
inline constexpr char OpenTitle[] = "Open Query";
inline constexpr char SaveTitle[] = "Save Query";
inline constexpr char Filter[] = "QBuilder file (*.qb)|*.qb|All files (*.*)|*.*";
inline constexpr char Extension[] = "qb";

// The field list of a table ("*" first), as the engine reads it; may throw.
using FieldSource = std::function<QStringList(const QString &table)>;

QStringList Lines(const TQBOptions &options, const TQBModelData &model);
// The file's bytes: every line followed by CR LF, in Windows-1252 unless a name needs more
// (then UTF-8).
QByteArray Write(const TQBOptions &options, const TQBModelData &model);
// Writes the file in one step (the old file stays whole when the write fails).
void Save(const QString &path, const TQBOptions &options, const TQBModelData &model);

// The text's lines, decoded as Write encodes: a byte-order mark's encoding, else UTF-8
// when the bytes are valid UTF-8 and hold a character Windows-1252 lacks, else
// Windows-1252. So a file read and written again keeps its bytes.
QStringList SplitLines(const QByteArray &bytes);
QString NotQueryFileText(const QString &path);
// Reads the lines into a new model. A table whose field list cannot be read is skipped,
// and so are links whose ends are not there. A value that should be a number and is not
// raises the conversion error "'x' is not a valid integer value".
TQBFileContent Parse(const QStringList &lines, const FieldSource &fieldsOf);
// Reads the file: EQBNotQueryFile when line 1 is not the header, else as Parse.
TQBFileContent Open(const QString &path, const FieldSource &fieldsOf);

// Delphi's StrToInt: optional blanks before, a sign, decimal digits or "$" hex digits.
int StrToInt(const QString &text);

} // namespace QBFile
