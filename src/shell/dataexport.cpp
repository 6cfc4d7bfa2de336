/*
 * Exports a table of text cells to CSV, HTML, RTF or an xlsx spreadsheet. ExportColumns reads the
 * header captions and column types from a model. CopyExportRows turns model rows into strings,
 * where a null QString marks a missing value and an empty one marks an empty value. ExportTable
 * writes the rows in the format ExportFormatOf picks from the file suffix. Text formats stream
 * through TExportFile, which buffers output and swaps the target in only on commit; spreadsheets
 * are built by TSheetWriter in a temporary folder, then copied through TExportFile. The cancelled
 * flag is polled once per row and progress is stored in rowsDone, and every failure raises
 * std::runtime_error.
 */
#include "shell/dataexport.h"

#include "common/gridroles.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTime>

#include <xlsxwriter.h>
#include <zlib.h>

#include <charconv>
#include <stdexcept>

#if defined(__linux__)
#include <dlfcn.h>
#endif

namespace {

// Every export error travels as a std::runtime_error carrying the message text.
[[noreturn]] void raise(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// Collects a text file's bytes and writes them to a temporary file beside path, which
// commit() renames to path.
class TExportFile {
public:
    explicit TExportFile(const QString &path) : m_file(path)
    {
        if (!m_file.open(QIODevice::WriteOnly))
            fail();
        // Room for the flush threshold plus a little more, so most appends that cross the
        // threshold do not reallocate before the flush.
        m_buffer.reserve(kFlushSize + 4096);
    }
    void add(const QString &text)
    {
        // Text is stored as UTF-8. Once the buffer holds 1 << 20 = 1048576 bytes or more, it is
        // written out.
        m_buffer += text.toUtf8();
        if (m_buffer.size() >= kFlushSize)
            flush();
    }
    void add(const QByteArray &bytes)
    {
        m_buffer += bytes;
        if (m_buffer.size() >= kFlushSize)
            flush();
    }
    void commit()
    {
        // Any bytes still buffered are written first; QSaveFile::commit then puts the temporary
        // file in place of the target.
        flush();
        if (!m_file.commit())
            fail();
    }
    // Gives the temporary file up: nothing is left behind.
    void cancel() { m_file.cancelWriting(); }

private:
    static constexpr qsizetype kFlushSize = 1 << 20;

    void flush()
    {
        // A short write counts as a failure, just like an error.
        if (!m_buffer.isEmpty() && m_file.write(m_buffer) != m_buffer.size())
            fail();
        m_buffer.clear();
    }
    [[noreturn]] void fail()
    {
        // The error text is captured first, then the temporary file is discarded, and the
        // exception names the target path.
        const QString why = m_file.errorString();
        m_file.cancelWriting();
        ThrowCannotCreate(m_file.fileName(), why);
    }

    QSaveFile m_file;
    QByteArray m_buffer;
};

// Bool counts as a number type, but its text "true" or "false" fails sheetNumberDecimals, so such
// values end up in the sheet as text.
bool isNumberType(const QMetaType &type)
{
    switch (type.id()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

QString valueText(const QVariant &value)
{
    // The date and time texts use the layouts that sheetDateTime parses. A time with milliseconds,
    // such as 12:30:05.250, is 12 characters long, fails that parse, and is written to the sheet
    // as text.
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return value.toTime().toString(value.toTime().msec() ? QStringLiteral("HH:mm:ss.zzz")
                                                             : QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime: {
        const QDateTime at = value.toDateTime();
        return at.toString(at.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                            : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    default:
        return value.toString();
    }
}

// ---- CSV

QString csvField(const QString &text)
{
    // An empty value is quoted, so that it differs from a NULL, which is nothing.
    if (text.isNull())
        return QString();
    // Only values with a comma, quote or line break are quoted. For example, a"b becomes "a""b",
    // while abc stays as it is.
    if (!text.isEmpty() && !text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n')
        && !text.contains(u'\r'))
        return text;
    return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString csvLine(const QStringList &values)
{
    QString line;
    for (qsizetype c = 0; c < values.size(); ++c) {
        if (c)
            line += u',';
        line += csvField(values.at(c));
    }
    // Every line, the header included, ends with CR LF.
    return line + QStringLiteral("\r\n");
}

// ---- HTML

QString htmlText(const QString &text)
{
    // Only &, < and > are escaped, because the text goes only into element content and the title,
    // never into an attribute.
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        default: out += ch;
        }
    }
    return out;
}

QString htmlRow(const QStringList &values, bool header)
{
    QString row = QStringLiteral("<tr>");
    for (const QString &value : values) {
        if (header)
            row += QStringLiteral("<th>") + htmlText(value) + QStringLiteral("</th>");
        else if (value.isNull())
            row += QStringLiteral("<td class=\"null\"></td>");
        else
            row += QStringLiteral("<td>") + htmlText(value) + QStringLiteral("</td>");
    }
    return row + QStringLiteral("</tr>\n");
}

QString htmlStart(const QString &title)
{
    // The title is escaped, and the font is filled in at both %2 places. pre-wrap keeps the line
    // breaks and runs of spaces inside cells.
    return QStringLiteral(
               "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n"
               "<style>\n"
               "table { border-collapse: collapse; font-family: %2; font-size: 10pt; }\n"
               "th, td { font-family: %2; border: 1px solid #808080; padding: 2px 4px;"
               " vertical-align: top; white-space: pre-wrap; }\n"
               "th { font-weight: bold; background-color: #e0e0e0; }\n"
               "</style>\n</head>\n<body>\n<table>\n")
        .arg(htmlText(title), QLatin1String(kExportFont));
}

// ---- RTF

// The text in RTF's ASCII: control characters escaped, line breaks as \line, every
// character beyond ASCII as \u (UTF-16 units as signed numbers) with "?" for readers
// without Unicode.
QByteArray rtfText(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\r' || u == '\n') {
            // A CR LF pair becomes a single \line, not two.
            if (u == '\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            out += "\\line ";
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(int(qint16(u))) + '?';
        }
    }
    return out;
}

QByteArray rtfRow(const QByteArray &rowDefinition, const QStringList &values, bool header)
{
    // Each row repeats the full row definition, so every row carries its own cell borders and
    // widths.
    QByteArray row = rowDefinition;
    for (const QString &value : values) {
        row += header ? "\\pard\\intbl\\b " : "\\pard\\intbl ";
        row += rtfText(value);
        row += header ? "\\b0\\cell\n" : "\\cell\n";
    }
    return row + "\\row\n";
}

// ---- spreadsheet

// The number of decimals of a number as the sheet can hold it exactly (an optional minus,
// digits, an optional fraction, at most 15 significant digits), 0x100 for one written with
// an exponent, or -1 when the text is not such a number.
int sheetNumberDecimals(const QString &text)
{
    // Traced on some inputs: "-12.50" gives 2, "0.000123" gives 6 (leading zeros do not count as
    // significant), "1e5" gives 0x100, and "12" gives 0. The inputs "1.", ".5", "12abc" and 16
    // significant digits each give -1.
    qsizetype i = (text.startsWith(u'-')) ? 1 : 0;
    int significant = 0;
    bool leading = true;
    int decimals = -1;
    int digits = 0;
    const qsizetype start = i;
    for (; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch.isDigit() && ch.unicode() < 0x80) {
            ++digits;
            if (decimals >= 0)
                ++decimals;
            if (ch != u'0' || !leading) {
                leading = false;
                ++significant;
            }
        } else if (ch == u'.' && decimals < 0 && digits > 0) {
            decimals = 0;
        } else {
            break;
        }
    }
    // "1." stops with decimals at 0 (a point with no digits after it), so it is rejected here, as
    // are a lone "-" and text without digits.
    if (digits == 0 || decimals == 0 || significant > 15)
        return -1;
    // No leading zero before other digits: "007" is a code, not a number.
    if (text.size() > start + 1 && text.at(start) == u'0' && text.at(start + 1).isDigit())
        return -1;
    // Every character was used, so the text is plain: its decimal count, or 0 when there is no
    // point.
    if (i == text.size())
        return qMax(decimals, 0);
    if (text.at(i) != u'e' && text.at(i) != u'E')
        return -1;
    ++i;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    if (i == text.size())
        return -1;
    for (; i < text.size(); ++i)
        if (!text.at(i).isDigit() || text.at(i).unicode() >= 0x80)
            return -1;
    // Exponent numbers get 0x100, for which decimalsFormat returns no format, so the sheet's
    // default number display is used.
    return 0x100;
}

// The number of the count digits at text[from], or -1.
int digitsAt(const QString &text, qsizetype from, int count)
{
    // Callers check the text length first, so every index read here exists. For example, "12"
    // gives 12 and "1a" gives -1; a -1 then fails the validity checks that follow.
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "yyyy-MM-dd", "HH:mm:ss" or "yyyy-MM-dd HH:mm:ss" (by the parts asked for) as the sheet
// holds it: a day from 1900 on, a time of day. Parsed by hand: Qt's parser with a format
// looks up the local time zone on every value.
bool sheetDateTime(const QString &text, bool date, bool time, lxw_datetime &at)
{
    // Date only is 10 characters, time only is 8, and a date with a time is 10 + 1 + 8 = 19.
    const qsizetype size = (date ? 10 : 0) + (date && time ? 1 : 0) + (time ? 8 : 0);
    if (text.size() != size)
        return false;
    // Fields for the parts not asked for stay zero.
    at = lxw_datetime{};
    if (date) {
        if (text.at(4) != u'-' || text.at(7) != u'-')
            return false;
        at.year = digitsAt(text, 0, 4);
        at.month = digitsAt(text, 5, 2);
        at.day = digitsAt(text, 8, 2);
        // A year of -1 from a non-digit also fails here, because it is below 1900.
        if (at.year < 1900 || !QDate::isValid(at.year, at.month, at.day))
            return false;
    }
    if (time) {
        const qsizetype t = date ? 11 : 0;
        if ((date && text.at(10) != u' ') || text.at(t + 2) != u':' || text.at(t + 5) != u':')
            return false;
        at.hour = digitsAt(text, t, 2);
        at.min = digitsAt(text, t + 3, 2);
        const int second = digitsAt(text, t + 6, 2);
        if (!QTime::isValid(at.hour, at.min, second))
            return false;
        at.sec = second;
    }
    return true;
}

// Wraps a libxlsxwriter workbook with one sheet in constant-memory mode. In that mode the library
// writes each row out once a later row starts, so rows must come in ascending order, which is how
// writeSheet sends them. close() must be called for a complete file; the destructor only releases
// the workbook.
class TSheetWriter {
public:
    explicit TSheetWriter(const QString &file)
    {
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE;
        // Kept as a member so that the pointer handed to the options stays valid for as long as
        // the workbook exists.
        m_tmpDir = QDir::tempPath().toLocal8Bit();
        options.tmpdir = m_tmpDir.data();
        m_book = workbook_new_opt(QFile::encodeName(file).constData(), &options);
        if (!m_book)
            raise(QStringLiteral("The spreadsheet could not be started."));
        m_sheet = workbook_add_worksheet(m_book, kExportSheetTitle);
        worksheet_set_footer(m_sheet, kExportPageFooter);
        // The three date and time formats are made once and shared by every cell of their kind.
        m_date = format("yyyy-mm-dd");
        m_dateTime = format("yyyy-mm-dd hh:mm:ss");
        m_time = format("hh:mm:ss");
    }
    ~TSheetWriter()
    {
        // This path is reached when close() was not called, for example on an exception or a
        // cancel; the half-built file stays in the temporary folder that writeSheet removes.
        if (m_book)
            workbook_close(m_book);
    }
    void close()
    {
        const lxw_error error = workbook_close(m_book);
        // The pointer is cleared before any exception, so the destructor does not close the
        // workbook a second time.
        m_book = nullptr;
        if (error != LXW_NO_ERROR)
            raise(QString::fromUtf8(lxw_strerror(error)));
    }

    void header(const QStringList &columns)
    {
        // The header goes in row 0 as text, whatever the column types are, so data row r lands in
        // sheet row r + 1.
        for (qsizetype c = 0; c < columns.size(); ++c)
            text(0, c, columns.at(c), columns);
    }

    void row(lxw_row_t row, const QStringList &values, const QList<QMetaType> &types,
             const QStringList &columns)
    {
        for (qsizetype c = 0; c < values.size(); ++c) {
            const QString &value = values.at(c);
            // A NULL gets no cell at all. A type missing for column c comes back from
            // types.value(c) as an invalid QMetaType, so the value is written as text.
            if (value.isNull())
                continue;
            if (!typed(row, c, value, types.value(c), columns))
                text(row, c, value, columns);
        }
    }

private:
    lxw_format *format(const char *numberFormat)
    {
        lxw_format *made = workbook_add_format(m_book);
        format_set_num_format(made, numberFormat);
        return made;
    }

    lxw_format *decimalsFormat(int decimals)
    {
        if (decimals == 0x100)
            return nullptr;
        // Formats are cached by decimal count, capped at 15. For example, "0.0000000000000001" has
        // 16 decimals and uses the 15-decimal format "0.000000000000000", and 2 decimals give
        // "0.00".
        lxw_format *&made = m_decimals[qMin(decimals, 15)];
        if (!made)
            made = format(decimals ? ("0." + QByteArray(decimals, '0')).constData() : "0");
        return made;
    }

    void check(lxw_error error, lxw_row_t row, qsizetype column, const QString &value,
               const QStringList &columns)
    {
        if (error == LXW_NO_ERROR)
            return;
        // The row in the message is the sheet row, where the first data row is 1, and the column
        // is named by its caption.
        if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
            raise(QStringLiteral("The value in row %1 of the column \"%2\" has %3 characters: "
                                 "a spreadsheet cell holds at most 32767.")
                      .arg(row)
                      .arg(columns.value(column))
                      .arg(value.size()));
        if (error == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE)
            raise(QStringLiteral("A spreadsheet holds at most %1 rows and %2 columns.")
                      .arg(LXW_ROW_MAX)
                      .arg(LXW_COL_MAX));
        raise(QString::fromUtf8(lxw_strerror(error)));
    }

    void text(lxw_row_t row, qsizetype column, const QString &value, const QStringList &columns)
    {
        // Clamping gives an index of exactly LXW_COL_MAX, which is past the last column, so the
        // library reports the out-of-range error instead of the index wrapping in the narrower
        // lxw_col_t.
        const auto col = lxw_col_t(qMin<qsizetype>(column, LXW_COL_MAX));
        // The library leaves an empty text out; a formula giving "" keeps it apart from a
        // NULL, which has no cell.
        const lxw_error error
            = value.isEmpty() ? worksheet_write_formula_str(m_sheet, row, col, "=\"\"", nullptr, "")
                              : worksheet_write_string(m_sheet, row, col, utf8(value), nullptr);
        check(error, row, column, value, columns);
    }

    // Writes a number or a date the sheet holds exactly; false for a value to write as text.
    bool typed(lxw_row_t row, qsizetype column, const QString &value, const QMetaType &type,
               const QStringList &columns)
    {
        const auto col = lxw_col_t(qMin<qsizetype>(column, LXW_COL_MAX));
        lxw_error error = LXW_NO_ERROR;
        if (isNumberType(type)) {
            const int decimals = sheetNumberDecimals(value);
            // The text must fit the fixed 64-byte buffer below; anything longer is written as
            // text.
            if (decimals < 0 || value.size() > 64)
                return false;
            // Plain ASCII by now: read without the locale-aware conversion.
            char ascii[64];
            for (qsizetype i = 0; i < value.size(); ++i)
                ascii[i] = char(value.at(i).unicode());
            double number = 0;
            // from_chars ignores the locale, so "1.5" always reads as one and a half. A failed
            // parse falls back to text.
            if (std::from_chars(ascii, ascii + value.size(), number).ec != std::errc())
                return false;
            error = worksheet_write_number(m_sheet, row, col, number, decimalsFormat(decimals));
        } else if (type.id() == QMetaType::QDate || type.id() == QMetaType::QDateTime
                   || type.id() == QMetaType::QTime) {
            // QDateTime needs both parts, QDate only the date and QTime only the time; the
            // matching format is chosen below.
            const bool date = type.id() != QMetaType::QTime;
            const bool time = type.id() != QMetaType::QDate;
            lxw_datetime at;
            if (!sheetDateTime(value, date, time, at))
                return false;
            error = worksheet_write_datetime(m_sheet, row, col, &at,
                                             date ? (time ? m_dateTime : m_date) : m_time);
        } else {
            return false;
        }
        check(error, row, column, value, columns);
        return true;
    }

    // The value as a NUL-terminated UTF-8 string, in a buffer kept from cell to cell.
    const char *utf8(const QString &value)
    {
        // A UTF-16 unit takes at most 3 bytes in UTF-8 (a surrogate pair takes 4 bytes for 2
        // units), so size * 3 + 1 holds the text and the terminating NUL.
        if (m_utf8.size() < value.size() * 3 + 1)
            m_utf8.resize(value.size() * 3 + 1);
        char *end = m_encoder.appendToBuffer(m_utf8.data(), value);
        *end = '\0';
        return m_utf8.constData();
    }

    QStringEncoder m_encoder{QStringEncoder::Utf8};
    QByteArray m_utf8;
    QByteArray m_tmpDir;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_date = nullptr;
    lxw_format *m_dateTime = nullptr;
    lxw_format *m_time = nullptr;
    lxw_format *m_decimals[16] = {};
};

// Returns false when cancelled. The temporary folder, with any partial sheet, is removed when work
// goes out of scope, and the target is then left untouched.
bool writeSheet(const TExportTable &table, const QString &path,
                const std::atomic<bool> &cancelled, std::atomic<int> &rowsDone)
{
    // The library writes the archive to a name of its own: a private folder holds it until
    // it is copied into place whole.
    QTemporaryDir work;
    if (!work.isValid())
        ThrowCannotCreate(path, work.errorString());
    const QString sheetFile = work.filePath(QStringLiteral("export.xlsx"));
    {
        TSheetWriter sheet(sheetFile);
        sheet.header(table.columns);
        for (qsizetype r = 0; r < table.rows.size(); ++r) {
            if (cancelled.load(std::memory_order_relaxed))
                return false;
            // Rows past the sheet's limit are clamped to LXW_ROW_MAX, which the library rejects,
            // so check raises the limits message.
            sheet.row(lxw_row_t(qMin<qsizetype>(r + 1, LXW_ROW_MAX)), table.rows.at(r),
                      table.types, table.columns);
            rowsDone.store(int(r + 1), std::memory_order_relaxed);
        }
        // The archive is written when the workbook closes, so the file is complete only after this
        // call, and only then is it read back.
        sheet.close();
    }
    QFile built(sheetFile);
    if (!built.open(QIODevice::ReadOnly))
        ThrowCannotCreate(path, built.errorString());
    TExportFile out(path);
    while (!built.atEnd()) {
        if (cancelled.load(std::memory_order_relaxed)) {
            out.cancel();
            return false;
        }
        // The copy goes in 1 MiB pieces through TExportFile, so the target is replaced only on
        // commit, and a cancel in between discards the copy.
        out.add(built.read(1 << 20));
    }
    out.commit();
    return true;
}

} // namespace

#if defined(__linux__)
// libxlsxwriter has the archive's parts deflated by minizip at zlib's default level (6) and
// offers no setting for it. On a sheet's XML, level 3 makes an archive of about the same
// size in about half the time, and deflating the sheet is close to half of a large
// export. This definition of minizip's entry point is the one the library's call binds to
// (the program's own symbols come first); it asks for level 3 where the default was asked
// and passes everything else on to minizip unchanged.
extern "C" __attribute__((visibility("default"))) int zipOpenNewFileInZip4_64(
    void *file, const char *filename, const void *zipfi, const void *extrafield_local,
    unsigned size_extrafield_local, const void *extrafield_global,
    unsigned size_extrafield_global, const char *comment, int method, int level, int raw,
    int windowBits, int memLevel, int strategy, const char *password,
    unsigned long crcForCrypting, unsigned long versionMadeBy, unsigned long flagBase, int zip64)
{
    using TOpen = int (*)(void *, const char *, const void *, const void *, unsigned,
                          const void *, unsigned, const char *, int, int, int, int, int, int,
                          const char *, unsigned long, unsigned long, unsigned long, int);
    // Looked up once, on the first archive entry. RTLD_NEXT skips this definition and finds the
    // next one in lookup order, which is minizip's own.
    static const auto minizip
        = reinterpret_cast<TOpen>(dlsym(RTLD_NEXT, "zipOpenNewFileInZip4_64"));
    if (!minizip)
        return -104; // ZIP_INTERNALERROR: the library reports the archive as not written.
    // Only the default level is changed; a level a caller set explicitly, or a stored entry,
    // passes through as it is.
    if (method == Z_DEFLATED && level == Z_DEFAULT_COMPRESSION)
        level = 3;
    return minizip(file, filename, zipfi, extrafield_local, size_extrafield_local,
                   extrafield_global, size_extrafield_global, comment, method, level, raw,
                   windowBits, memLevel, strategy, password, crcForCrypting, versionMadeBy,
                   flagBase, zip64);
}
#endif

void ThrowCannotCreate(const QString &path, const QString &why)
{
    // The path is shown with the platform's separators, followed by the reason.
    raise(QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(path), why));
}

TExportFormat ExportFormatOf(const QString &path)
{
    // The suffix is compared without regard to case, so "Data.HTM" gives Html. Any other suffix,
    // or none, such as "data.txt", gives Csv.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"xlsx")
        return TExportFormat::Xlsx;
    if (suffix == u"rtf")
        return TExportFormat::Rtf;
    if (suffix == u"html" || suffix == u"htm")
        return TExportFormat::Html;
    return TExportFormat::Csv;
}

TExportTable ExportColumns(const QAbstractItemModel &model)
{
    TExportTable table;
    const int columns = model.columnCount();
    for (int c = 0; c < columns; ++c) {
        table.columns << model.headerData(c, Qt::Horizontal).toString();
        const QVariant type = model.headerData(c, Qt::Horizontal, kFieldTypeRole);
        // A column with no type role gets an invalid QMetaType, which CopyExportRows may fill in
        // from the first non-string value. The rows stay empty.
        table.types << (type.isValid() ? QMetaType(type.toInt()) : QMetaType());
    }
    return table;
}

// Copies rows from first up to, but not including, last, appending them to table.rows, so it can
// be called in chunks. Only as many columns as ExportColumns found are read.
void CopyExportRows(const QAbstractItemModel &model, int first, int last, TExportTable &table)
{
    const int columns = int(table.columns.size());
    for (int r = first; r < last; ++r) {
        QStringList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            const QVariant value = model.data(model.index(r, c), Qt::EditRole);
            // The null QString carries NULL through to the outputs: nothing in CSV, a cell with
            // the null class in HTML, no cell in the sheet.
            if (!value.isValid() || value.isNull()) {
                row << QString();
                continue;
            }
            // A model without column types: the first typed value gives its column's type.
            if (!table.types[c].isValid() && value.typeId() != QMetaType::QString)
                table.types[c] = value.metaType();
            QString text = valueText(value);
            // A value whose conversion yields a null string, such as a type toString cannot
            // render, is still a value. It is made empty, so it is not written as a NULL.
            if (text.isNull())
                text = QLatin1String("");
            row << text;
        }
        table.rows << row;
    }
}

bool ExportTable(const TExportTable &table, TExportFormat format, const QString &path,
                 const std::atomic<bool> &cancelled, std::atomic<int> &rowsDone)
{
    // Progress starts at 0 for each export, so a watcher never sees the count from an earlier one.
    rowsDone.store(0, std::memory_order_relaxed);
    if (format == TExportFormat::Xlsx)
        return writeSheet(table, path, cancelled, rowsDone);

    TExportFile out(path);
    QByteArray rtfRowDefinition;
    switch (format) {
    case TExportFormat::Csv:
        out.add(csvLine(table.columns));
        break;
    case TExportFormat::Html:
        out.add(htmlStart(QFileInfo(path).completeBaseName()));
        out.add(htmlRow(table.columns, true));
        break;
    case TExportFormat::Rtf: {
        out.add(QByteArray("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss "
                           "\\fcharset0 ")
                + kExportFont + ";}}\n\\f0\\fs20\n");
        rtfRowDefinition = "\\trowd\\trgaph70";
        // Every cell is 2000 twips wide with borders on all four sides. For three columns the
        // right edges fall at \cellx2000, \cellx4000 and \cellx6000.
        for (qsizetype c = 0; c < table.columns.size(); ++c)
            rtfRowDefinition += "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs"
                                "\\cellx"
                                + QByteArray::number((c + 1) * 2000);
        rtfRowDefinition += '\n';
        out.add(rtfRow(rtfRowDefinition, table.columns, true));
        break;
    }
    case TExportFormat::Xlsx:
        break;
    }
    for (qsizetype r = 0; r < table.rows.size(); ++r) {
        // A cancel discards the temporary file, leaving any earlier file at the path as it was.
        if (cancelled.load(std::memory_order_relaxed)) {
            out.cancel();
            return false;
        }
        const QStringList &row = table.rows.at(r);
        switch (format) {
        case TExportFormat::Csv: out.add(csvLine(row)); break;
        case TExportFormat::Html: out.add(htmlRow(row, false)); break;
        case TExportFormat::Rtf: out.add(rtfRow(rtfRowDefinition, row, false)); break;
        case TExportFormat::Xlsx: break;
        }
        rowsDone.store(int(r + 1), std::memory_order_relaxed);
    }
    // Only HTML and RTF need closing text; CSV ends with its last line.
    if (format == TExportFormat::Html)
        out.add(QStringLiteral("</table>\n</body>\n</html>\n"));
    else if (format == TExportFormat::Rtf)
        out.add(QByteArray("\\pard\\par\n}\n"));
    out.commit();
    return true;
}
