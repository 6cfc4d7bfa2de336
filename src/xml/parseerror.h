#pragma once
// Parse errors of the XML layer: the position and text of the first error a parse reports,
// with the error codes the XML editor tells apart.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

namespace xmlx {

using ErrorCode = qint32;

// Codes the editors compare against.
inline constexpr ErrorCode kErrInvalidAtTopLevel = static_cast<ErrorCode>(0xC00CE556u);
inline constexpr ErrorCode kErrMultipleRoots = static_cast<ErrorCode>(0xC00CE555u);
inline constexpr ErrorCode kErrNoRoot = static_cast<ErrorCode>(0xC00CE558u);
// Every other libxml2 error is reported as this base plus libxml2's own code, so codes stay
// nonzero, distinct from the three above and stable for a given cause.
inline constexpr ErrorCode kErrLibxmlBase = static_cast<ErrorCode>(0xC00D0000u);
// Errors the layer raises itself (file missing, refused input).
inline constexpr ErrorCode kErrFileNotFound = static_cast<ErrorCode>(0x800C0006u);
inline constexpr ErrorCode kErrResourceLimit = static_cast<ErrorCode>(0xC00CEF00u);

// Deepest element nesting a load or a re-indent accepts. Deeper documents are refused with
// nestingTooDeepMessage(): copying, transforming or selecting in them would exhaust the stack
// or silently cut results short, and indenting them grows the output with the square of the
// depth.
inline constexpr int kMaxNesting = 10000;
// libxml2-style code under which the layer records that refusal (reported as kErrResourceLimit).
inline constexpr int kXmlCodeNestingTooDeep = -1000;
QString nestingTooDeepMessage();
// Why a document whose entity references would expand to too much text is refused (also
// reported as kErrResourceLimit).
QString expansionTooLargeMessage();

// Longest source text kept for one error; longer lines are cut to a window around the column.
inline constexpr int kMaxSrcText = 4096;

struct ParseError {
    ErrorCode errorCode = 0;  // 0 = no error
    QString reason;           // the parser's message, ending with CR LF
    int line = 0;             // 1-based
    int linepos = 0;          // 1-based character column on that line
    qint64 filepos = 0;       // 0-based character offset of the error in the input
    QString srcText;          // text of the failing line (without its line end)
    QString url;              // the path loaded, empty for text
    int xmlCode = 0;          // libxml2's code (diagnostics)
    int xmlDomain = 0;        // libxml2's domain

    bool failed() const { return errorCode != 0; }
};

// The first error of a parse as libxml2 reported it; follow-on errors are ignored.
// Warnings never count. Either attach() the capture to a parser context, or install handler()
// as a structured error handler with a pointer to the capture as its data
// (xmlTextReaderSetStructuredErrorHandler, xmlSetStructuredErrorFunc, ...).
class ErrorCapture {
public:
    static void handler(void *capture, xmlErrorPtr error);
    // Routes the context's errors here (uses the context's _private field).
    void attach(xmlParserCtxtPtr ctxt);

    void record(const xmlError *error);
    void reset() { *this = ErrorCapture(); }
    // Records an error of the layer's own (no libxml2 error behind it).
    void recordOwn(int code, int domain, const QString &message, int line = 0, int column = 0);

    bool hasError() const { return m_has; }
    int code() const { return m_code; }
    int domain() const { return m_domain; }
    int line() const { return m_line; }
    int column() const { return m_column; }
    const QString &message() const { return m_message; }

private:
    bool m_has = false;
    int m_code = 0;
    int m_domain = 0;
    int m_line = 0;
    int m_column = 0;
    QString m_message;
};

// Where the text of an error's line comes from: the parsed bytes, or the file that was parsed
// (read again line by line only when an error needs it).
class ErrorSource {
public:
    // UTF-8 text (a declared encoding is not applied), or raw bytes decoded by their
    // byte-order mark or declared encoding as the parser decodes them.
    static ErrorSource fromBytes(QByteArrayView bytes, bool utf8 = true)
    {
        ErrorSource s;
        s.m_bytes = bytes;
        s.m_raw = !utf8;
        return s;
    }
    static ErrorSource fromFile(const QString &path) { ErrorSource s; s.m_path = path; return s; }

    // Fills srcText and filepos for (line, column); returns the text from the column to the
    // end of the input's next non-blank stretch (enough to classify the error).
    void locate(ParseError &error, QByteArray *restFromColumn) const;

private:
    QByteArrayView m_bytes;
    bool m_raw = false;
    QString m_path;
};

// Builds the parse error for a captured libxml2 error: classifies the top-level cases into the
// three editor codes and fills the position and line text from the source.
ParseError toParseError(const ErrorCapture &capture, const ErrorSource &source,
                        const QString &url = {});
// The same for a raw libxml2 error record.
ParseError toParseError(const xmlError *error, const ErrorSource &source,
                        const QString &url = {});

// The editor code for a libxml2 error: the three top-level situations are told apart by the
// input that follows the error position.
ErrorCode classify(int xmlCode, int xmlDomain, QByteArrayView restFromColumn);

// Formats a reason as the processor's reasons read: the message, trimmed, ending with CR LF.
QString reasonText(const QString &message);

}  // namespace xmlx
