#pragma once
// Escaping of text written into XML markup by hand.
#include <QString>
#include <QStringView>

namespace xmlx {

// The text with each of the characters in `special` (any of & < > " ') replaced by its
// entity reference; every other character is kept as it is.
QString escaped(QStringView text, QStringView special);

} // namespace xmlx
