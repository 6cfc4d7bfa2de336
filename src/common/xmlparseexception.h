#pragma once
// The exception that carries an XML parse error, with its place in the parsed text, between
// the well-formedness check, the XSLT component, the debugger and their callers.
#include <QString>
#include <QtGlobal>

#include <stdexcept>

class TXMLParseException : public std::runtime_error {
public:
    // The message is the parser's reason text.
    TXMLParseException(const QString &reason, qint32 errorCode, qint32 filePos, qint32 line,
                       qint32 linePos, const QString &srcText, const QString &srcName);

    // The reason as the parser gave it (what() holds the same text in UTF-8).
    const QString &message() const { return m_message; }

    qint32 ErrorCode;  // the parser's error code
    qint32 FilePos;    // character position of the error in the parsed text
    qint32 Line;       // line of the error
    qint32 LinePos;    // position of the error within that line
    QString SrcText;   // text of the line in error
    QString SrcName;   // name of the source; empty from CheckWellFormed

private:
    QString m_message;
};
