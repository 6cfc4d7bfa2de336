/*
 * Builds the engine's error record, with every line break stripped so the message stays on one
 * line.
 */
#include "debugger/debuggerinterfaces.h"

TDebuggerException::TDebuggerException(int line, QString fileName, QString message)
    : line(line), fileName(std::move(fileName)), message(std::move(message))
{
    this->message.remove(QLatin1Char('\n'));
    this->message.remove(QLatin1Char('\r'));
}
