#pragma once
// XML services shared by every part of the system: the reader of a template's control file,
// the control file's name, the re-indenter used before XML the system built is saved, and the
// well-formedness check.
#include <QString>

class tStringHash;

// The template path with the extension of its file name replaced by ".xctl". Only the final
// extension is replaced (a folder such as "t.xsl.d" keeps its name); a file name without an
// extension gets ".xctl" appended, so the template never names itself as its control file.
QString ControlFileName(const QString &templatePath);

// Reads the template's control file into `map` (keys as strings, values new TStringList
// objects the map does not own: free them with deleteAll). Returns false, with the map left
// as it was, when the control file is missing or does not parse. "[QS:APP_PATH]", in any
// case, is replaced by the application folder before parsing.
bool LoadControlFile(const QString &templatePath, tStringHash &map);

// True when the map holds a string list under `key` whose text, trimmed, is exactly "true".
bool IsMetadataFlagSet(const QString &key, const tStringHash &map);

// The text re-indented: its declaration (the text up to the first ">" when it begins with an
// XML declaration, else "<?xml version='1.0' encoding='iso-8859-1'?>"), a lone CR, then the
// body with one tab per nesting level and CR LF line ends. Comments, CDATA sections, the
// DOCTYPE, processing instructions and entity references are kept; whitespace-only text
// between elements is dropped; elements holding text keep their content as written. The
// document is streamed, never built as a tree. Raises std::runtime_error with the parser's
// message when the text is not well-formed.
QString IndentXML(const QString &text);

// True when the text is well-formed XML; raises TXMLParseException with the parser's reason,
// error code and position otherwise. External entities and DTDs are never fetched.
bool CheckWellFormed(const QString &text);
