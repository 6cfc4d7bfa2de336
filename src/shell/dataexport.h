#pragma once
// Exporting a grid's data to a file: CSV (separator ","), a spreadsheet (.xlsx), RTF or HTML,
// with the column names as the first row and every row's values exactly. The rows are first
// copied from the grid's model (on the model's thread), then written by ExportTable, which
// needs no model and may run on a worker thread.
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <atomic>

class QAbstractItemModel;

enum class TExportFormat { Csv, Xlsx, Rtf, Html };

// The format a file name asks for by its extension (".csv", ".xlsx", ".rtf", ".html",
// ".htm", in any case); CSV for any other.
TExportFormat ExportFormatOf(const QString &path);

// A copy of a grid's data.
struct TExportTable {
    QStringList columns;
    // Per column: the type of its values, invalid when unknown (then all are text).
    QList<QMetaType> types;
    // Each value as text: NULL as a null QString, an empty value as an empty one.
    QList<QStringList> rows;
};

// The model's column names and types (kFieldTypeRole of the headers; without it, the type
// of the first value of a column that is not text), without rows.
TExportTable ExportColumns(const QAbstractItemModel &model);
// Appends the model's rows first to last - 1 with their whole values (the edit role: a
// grid may show only the start of a long value). A value without data is NULL.
void CopyExportRows(const QAbstractItemModel &model, int first, int last, TExportTable &table);

// The spreadsheet's sheet title and page footer, and the font of the RTF and HTML tables.
inline constexpr char kExportSheetTitle[] = "Sheet 1";
inline constexpr char kExportPageFooter[] = "Page &P of &N";
inline constexpr char kExportFont[] = "Arial";

// Raises std::runtime_error "Cannot create file "<path>". <why>".
[[noreturn]] void ThrowCannotCreate(const QString &path, const QString &why);

// Writes the table to path in the format: whole or not at all (a temporary file renamed
// into place at the end). rowsDone counts the rows written. Returns false, leaving no file,
// when cancelled turns true; raises std::runtime_error with the reason when the file cannot
// be written or the data cannot be held by the format.
bool ExportTable(const TExportTable &table, TExportFormat format, const QString &path,
                 const std::atomic<bool> &cancelled, std::atomic<int> &rowsDone);
