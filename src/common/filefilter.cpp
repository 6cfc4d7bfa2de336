/*
 * Turns a filter of alternating description and pattern fields, split at "|", into Qt's dialog
 * syntax: one "description (patterns)" entry per pair, the entries joined by ";;". Each pattern
 * field is split at ";", empty parts are dropped and the rest joined by blanks. A description with
 * no usable patterns is kept on its own, and a blank one is dropped.
 */
#include "filefilter.h"

#include <QStringList>

namespace {

// The description without a trailing "(...)": Qt would read that as the patterns.
QString plainDescription(const QString &description)
{
    QString text = description.trimmed();
    if (text.endsWith(QLatin1Char(')'))) {
        const qsizetype open = text.lastIndexOf(QLatin1Char('('));
        // An open bracket at position 0 leaves the text whole, so a description such as "(*.txt)"
        // is not cut down to nothing.
        if (open > 0)
            text = text.left(open).trimmed();
    }
    return text;
}

QString qtPatterns(const QString &patterns)
{
    QStringList result;
    for (const QString &part : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString pattern = part.trimmed();
        if (pattern.isEmpty())
            continue;
        result << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
    }
    return result.join(QLatin1Char(' '));
}

} // namespace

QString QtFileFilter(const QString &filter)
{
    const QStringList fields = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i < fields.size(); i += 2) {
        // A last description with no field after it gets no patterns: "Text|*.txt|All" gives "Text
        // (*.txt);;All".
        const QString patterns = i + 1 < fields.size() ? qtPatterns(fields.at(i + 1)) : QString();
        if (patterns.isEmpty()) {
            if (!fields.at(i).trimmed().isEmpty())
                entries << fields.at(i).trimmed();
            continue;
        }
        entries << plainDescription(fields.at(i)) + QStringLiteral(" (") + patterns
                       + QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}
