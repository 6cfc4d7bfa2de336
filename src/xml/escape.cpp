#include "xml/escape.h"

namespace xmlx {

QString escaped(QStringView text, QStringView special)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (!special.contains(c)) {
            out += c;
            continue;
        }
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace xmlx
