#include "scripting/scriptimports.h"

namespace scripting {

namespace {

// Windows-1252 at 0x80..0x9F; the five codes it leaves unassigned keep their C1 control
// characters, so that every byte survives the way into a QString and back.
const char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char toByte(char32_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return char(u);
    for (int k = 0; k < 32; ++k)
        if (kHigh[k] == u)
            return char(0x80 + k);
    return '?';
}

} // namespace

QString qstr(const std::string &s)
{
    QString r(qsizetype(s.size()), Qt::Uninitialized);
    QChar *out = r.data();
    for (unsigned char b : s)
        *out++ = QChar(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b));
    return r;
}

std::string sstr(const QString &s)
{
    std::string r;
    r.reserve(size_t(s.size()));
    for (char32_t u : s.toUcs4())
        r += toByte(u);
    return r;
}

} // namespace scripting
