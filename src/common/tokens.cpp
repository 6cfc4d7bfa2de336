#include "tokens.h"

#include <algorithm>

QString NextToken(const QString &text, QChar separator, int &position)
{
    const int length = int(text.size());
    if (position < 0)
        position = 0;
    // Position 0 stands before the text: it is never a separator.
    auto isSeparatorAt = [&](int p) { return p >= 1 && p <= length && text.at(p - 1) == separator; };

    while (position <= length && isSeparatorAt(position))
        ++position;
    if (position > length)
        return QString();

    int end = position;
    while (end <= length && !isSeparatorAt(end))
        ++end;
    // From position 0 the token starts at the first character and so takes in the
    // separator it ran up to.
    const QString token = text.mid(std::max(position, 1) - 1, end - position);
    position = end + 1;
    return token;
}
