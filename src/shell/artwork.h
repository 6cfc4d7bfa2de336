#pragma once
// The program's own pictures, painted here: its mark (the window icon) and the picture of
// the about box and splash.
#include <QIcon>
#include <QPixmap>

// The mark: a rounded tile with an XML tag's angle brackets and slash.
QPixmap OrlentaMark(int size);
// The mark at the sizes window systems ask for.
QIcon OrlentaIcon();
// The about box's picture: the mark, the product name and version, and a small tree of
// nodes; the bottom strip stays white for the box's own label.
QPixmap OrlentaAboutPicture(const QSize &size, const QString &title, const QString &version);
