/*
 * Paints the program's pictures with QPainter at any requested size. The mark is a gradient
 * rounded tile with two white angle brackets and an orange-accent slash. The icon bundles that
 * mark at seven pixel sizes. The about picture is a pale sky gradient holding the mark, a small
 * tree of nodes and the title and version text. All geometry is given as fractions of the target
 * size, and each helper saves and restores the painter, so the caller's pen and brush stay as they
 * were.
 */
#include "artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kDeep(14, 78, 112);
const QColor kLight(38, 150, 190);
const QColor kAccent(242, 159, 61);

void paintMark(QPainter &p, const QRectF &r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // s is the tile's width; the tile is assumed square, and every stroke and point scales with
    // it.
    const qreal s = r.width();
    QLinearGradient tile(r.topLeft(), r.bottomRight());
    tile.setColorAt(0, kLight);
    tile.setColorAt(1, kDeep);
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    // Inset by 2% of the side on every edge, with corner radii of 20% of the side.
    p.drawRoundedRect(r.adjusted(s * 0.02, s * 0.02, -s * 0.02, -s * 0.02), s * 0.2, s * 0.2);

    // Maps fractions of the side to points: on a 32-pixel tile, at(0.5, 0.5) is (16, 16). The pen
    // width has a 1.5 floor, so at 16 pixels (0.09 × 16 = 1.44) the strokes stay visible.
    const auto at = [&r, s](qreal x, qreal y) { return QPointF(r.left() + x * s, r.top() + y * s); };
    QPen bracket(Qt::white, qMax<qreal>(1.5, s * 0.09), Qt::SolidLine, Qt::RoundCap,
                 Qt::RoundJoin);
    p.setPen(bracket);
    p.setBrush(Qt::NoBrush);
    const QPointF left[] = {at(0.36, 0.28), at(0.17, 0.50), at(0.36, 0.72)};
    const QPointF right[] = {at(0.64, 0.28), at(0.83, 0.50), at(0.64, 0.72)};
    p.drawPolyline(left, 3);
    p.drawPolyline(right, 3);
    bracket.setColor(kAccent);
    p.setPen(bracket);
    p.drawLine(at(0.56, 0.24), at(0.44, 0.76));
    p.restore();
}

// A small tree of element nodes joined by their branches, as a document's outline.
void paintTree(QPainter &p, const QPointF &origin, qreal unit)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF nodes[] = {{0, 0}, {2, -1.5}, {2, 0}, {2, 1.5}, {4, -2.2}, {4, -0.8},
                             {4, 1.5}, {6, 0.8}, {6, 2.2}};
    // parents[i] is the index of node i's parent, and -1 marks the root. Branches start at index
    // 1, so the root draws none of its own.
    const int parents[] = {-1, 0, 0, 0, 1, 1, 3, 6, 6};
    const auto pos = [&](int i) { return origin + nodes[i] * unit; };
    p.setPen(QPen(QColor(kLight.red(), kLight.green(), kLight.blue(), 120), unit * 0.12));
    for (int i = 1; i < int(std::size(nodes)); ++i) {
        const QPointF from = pos(parents[i]), to = pos(i);
        QPainterPath branch(from);
        // Both control points sit at the horizontal midpoint, so each branch leaves its parent and
        // enters its child horizontally.
        branch.cubicTo(QPointF((from.x() + to.x()) / 2, from.y()),
                       QPointF((from.x() + to.x()) / 2, to.y()), to);
        p.drawPath(branch);
    }
    p.setPen(Qt::NoPen);
    for (int i = 0; i < int(std::size(nodes)); ++i) {
        // The root is deep blue, every third other node (3 and 6) is accent and the rest are
        // light. The nodes are painted after the branches, so they cover the branch ends.
        p.setBrush(i == 0 ? kDeep : (i % 3 == 0 ? kAccent : kLight));
        p.drawEllipse(pos(i), unit * 0.32, unit * 0.32);
    }
    p.restore();
}
} // namespace

QPixmap OrlentaMark(int size)
{
    QPixmap pixmap(size, size);
    // A transparent fill, so the area outside the rounded corners shows whatever lies beneath.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintMark(p, QRectF(0, 0, size, size));
    return pixmap;
}

QIcon OrlentaIcon()
{
    QIcon icon;
    // Each size is painted separately rather than scaled, so the small icons get their own stroke
    // widths.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(OrlentaMark(size));
    return icon;
}

QPixmap OrlentaAboutPicture(const QSize &size, const QString &title, const QString &version)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The picture above a white strip of about a sixth of the height.
    const qreal w = size.width(), h = size.height() * 0.83;
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(232, 244, 250));
    sky.setColorAt(1, QColor(196, 226, 240));
    p.fillRect(QRectF(0, 0, w, h), sky);
    p.setPen(QPen(kDeep, 2));
    p.drawLine(QPointF(0, h), QPointF(w, h));

    // The mark's side is 42% of the picture's height, not its width, so it stays square whatever
    // the aspect ratio.
    const qreal mark = h * 0.42;
    paintMark(p, QRectF(w * 0.07, h * 0.12, mark, mark));
    paintTree(p, QPointF(w * 0.62, h * 0.74), h * 0.06);

    // The text starts 5% of the width to the right of the mark.
    const qreal textLeft = w * 0.07 + mark + w * 0.05;
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(qRound(h * 0.15));
    p.setFont(font);
    p.setPen(kDeep);
    // The title is split at its first space: the first word is drawn large and the rest smaller
    // below it. "A B C" gives "A" and "B C"; a title without a space leaves the second line empty.
    const QString name = title.section(QLatin1Char(' '), 0, 0);
    const QString rest = title.section(QLatin1Char(' '), 1);
    p.drawText(QRectF(textLeft, h * 0.10, w - textLeft, h * 0.2),
               Qt::AlignLeft | Qt::AlignVCenter, name);
    font.setPixelSize(qRound(h * 0.09));
    p.setFont(font);
    p.setPen(kLight.darker(130));
    p.drawText(QRectF(textLeft, h * 0.30, w - textLeft, h * 0.12),
               Qt::AlignLeft | Qt::AlignVCenter, rest);
    font.setBold(false);
    font.setPixelSize(qRound(h * 0.055));
    p.setFont(font);
    p.setPen(QColor(70, 70, 70));
    p.drawText(QRectF(textLeft, h * 0.44, w - textLeft, h * 0.08),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Version ") + version);
    return pixmap;
}
