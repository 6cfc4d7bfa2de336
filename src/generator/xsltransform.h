#pragma once
// The XSLT component of the generator: one style sheet, loaded from a file or a text, that
// transforms XML texts. It loads and runs sheets with the XML layer's rules, so a template
// gives the same output here as in the debugger.
#include "xml/document.h"
#include <libxslt/security.h> // used by the XML layer's transformation header
#include "xml/transform.h"

#include <QString>

#include <memory>

class TXSLTransform {
public:
    TXSLTransform() = default;

    // Source name of the parse exceptions this component raises (empty by default).
    QString Name;

    QString XSLFileName() const { return m_xslFileName; }
    // Loads the file as the style sheet, with "[QS:APP_PATH]" (any case) expanded to the
    // application folder and a trailing separator. Raises "Cannot find file: " + path for a
    // missing file, "Loading XSL Stylesheet - " + reason + " Line " + n + " Column " + n for
    // one that does not parse.
    void SetXSLFileName(const QString &path);
    // Loads the text as the style sheet (no expansion); the same message on a parse error.
    // baseUrl, when given, is where relative includes resolve from.
    void LoadStyleSheetText(const QString &text, const QString &baseUrl = QString());
    // Loads the file as the style sheet (no expansion). A parse error raises
    // TXMLParseException with Name as source name; a missing file the file error.
    // shownPath, when given, names the sheet in the processor's messages in place of path
    // (a prepared copy of a template reports as the template).
    void LoadStyleSheetFile(const QString &path, const QString &shownPath = QString());
    // The output of the style sheet over the XML text. inputUrl, when given, is the text's
    // location: its DTD and document() hrefs read from its nodes resolve against it. A text
    // that does not parse raises TXMLParseException; a failing transformation the processor's
    // message, or "Error during Transform." when it gives none.
    QString Transform(const QString &xml, const QString &inputUrl = QString());

    // The loaded style sheet with its compiled form, which the first transformation makes.
    // Shared, so a caller can keep it and give it back with UseStyleSheet: the sheet then
    // runs again without being loaded and compiled once more.
    struct TLoadedSheet {
        xmlx::Document document;
        std::shared_ptr<xmlx::CompiledStyleSheet> compiled;
        QString path, shownPath; // the file read and the name its messages give it
    };
    std::shared_ptr<TLoadedSheet> LoadedStyleSheet() const { return m_sheet; }
    void UseStyleSheet(std::shared_ptr<TLoadedSheet> sheet);

private:
    void setStyleDocument(xmlx::Document document);
    QString m_xslFileName;
    std::shared_ptr<TLoadedSheet> m_sheet = std::make_shared<TLoadedSheet>();
};

// The text with "\" turned into "/" in every path that follows "[QS:APP_PATH]" (any case):
// sheets written on Windows refer to files below the application folder that way.
QString PortableAppPaths(const QString &text);

// Reads a text file as the generator reads its inputs: lines joined with CR LF, no final
// line end. Raises EGeneratorError "Cannot open file " + path when it can't be read.
QString ReadTextLines(const QString &path);
// The text as ISO-8859-1 bytes; characters outside it become character references.
QByteArray Latin1Bytes(QStringView text);
// The same, appended to a buffer.
void AppendLatin1(QByteArray &out, QStringView text);

// The bytes of a text that names no encoding in an XML declaration. Files the generator
// builds (its output files) are ISO-8859-1; copies of the user's files keep UTF-8.
enum class TUndeclaredEncoding { Utf8, Latin1 };

// Writes the text line by line with CR LF line ends (a last line end added), replacing the
// file through a temporary one. An XML text is stored in the encoding its declaration names
// (UTF-8 when the declaration names none), any other text as `undeclared` says; ISO-8859-1
// writes characters outside it as character references. Raises EGeneratorError when the
// file can't be written.
void WriteTextLines(const QString &path, const QString &text,
                    TUndeclaredEncoding undeclared = TUndeclaredEncoding::Utf8);
// The bytes WriteTextLines stores for the text.
QByteArray TextLinesBytes(const QString &text,
                          TUndeclaredEncoding undeclared = TUndeclaredEncoding::Utf8);
// WriteTextLines for a file the generator makes again on every run (its output, prepared
// sheets, scenario inputs): replaced through a temporary file too, but not forced to the
// disk.
void WriteGeneratedTextLines(const QString &path, const QString &text,
                             TUndeclaredEncoding undeclared = TUndeclaredEncoding::Utf8);
