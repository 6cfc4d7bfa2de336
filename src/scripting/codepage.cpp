/*
 * Converts strings between scripts, one Windows-1252 byte per character, and QString, in both
 * directions.
 */
#include "scripting/scriptimports.h"

#include "common/storedtext.h"

namespace scripting {

QString qstr(const std::string &s)
{
    return FromWindows1252(QByteArrayView(s.data(), qsizetype(s.size())));
}

std::string sstr(const QString &s)
{
    std::string r;
    r.reserve(size_t(s.size()));
    for (char32_t u : s.toUcs4())
        r += ToWindows1252(u);
    return r;
}

} // namespace scripting
