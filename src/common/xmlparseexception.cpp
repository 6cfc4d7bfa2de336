/*
 * Builds the exception that carries an XML parse error together with its code, its place and the
 * text of its line.
 */
#include "common/xmlparseexception.h"

// The reason is kept twice: converted to a standard string for what() and unchanged for message();
// the other values are stored as given.
TXMLParseException::TXMLParseException(const QString &reason, qint32 errorCode, qint32 filePos,
                                       qint32 line, qint32 linePos, const QString &srcText,
                                       const QString &srcName)
    : std::runtime_error(reason.toStdString()),
      ErrorCode(errorCode),
      FilePos(filePos),
      Line(line),
      LinePos(linePos),
      SrcText(srcText),
      SrcName(srcName),
      m_message(reason)
{
}
