#pragma once
// The text of files a Windows program may have written: the project lists, the URL history,
// scripts and query models were saved in the Windows code page, and an editor there may
// have saved them with a byte-order mark.
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// The bytes as Windows-1252 text: 0x80 is the euro sign and 0x93/0x94 curly quotes, not the
// control characters ISO-8859-1 puts there. The five bytes the code page leaves undefined
// keep their ISO-8859-1 meaning.
QString FromWindows1252(QByteArrayView bytes);
// The character's byte in Windows-1252; '?' for a character the code page lacks.
char ToWindows1252(char32_t character);

// A stored text file's bytes as text: the encoding a byte-order mark names (UTF-8, UTF-16,
// UTF-32; the mark itself dropped); else UTF-8 when the bytes are valid UTF-8; else
// Windows-1252.
QString DecodeStoredText(QByteArrayView bytes);
// The lines of such a file, decoded as DecodeStoredText does: split at CR LF, LF or CR, a
// final line break ending the last line.
QStringList StoredTextLines(QByteArrayView bytes);
// The text's lines: split at CR LF, LF or CR, a final line break ending the last line.
QStringList TextLines(const QString &text);

// A stored XML file's bytes as text: a byte-order mark, else the encoding its declaration
// names, else as DecodeStoredText.
QString DecodeStoredXml(QByteArrayView bytes);
