/*
 * Keeps lines in a QStringList. text() and setText() convert them to and from one string with CR
 * LF line ends, so lines that contain no CR or LF survive the round trip unchanged.
 */
#include "stringlist.h"

int TStringList::add(const QString &line)
{
    m_lines.append(line);
    // The new line is always last, so its index is count() − 1.
    return int(m_lines.size()) - 1;
}

QString TStringList::text() const
{
    QString result;
    for (const QString &line : m_lines) {
        result += line;
        // The last line also gets CR LF, and an empty list gives an empty string.
        result += QLatin1String("\r\n");
    }
    return result;
}

void TStringList::setText(const QString &text)
{
    m_lines.clear();
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        m_lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        m_lines.append(text.mid(start));
}
