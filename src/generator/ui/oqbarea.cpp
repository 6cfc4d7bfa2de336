/*
 * Draws and edits the query builder's diagram. A QGraphicsView (TOQBArea) shows one TOQBTableItem
 * window per model table and one TOQBLinkLine per link, and a QListWidget (TOQBTableList) drags
 * table names into it. User actions (moving, resizing, ticking fields, linking, deleting, menu
 * choices) go to TQueryModel or the form core, and the model's changed signal runs sync, which
 * updates windows by name, drops vanished ones and rebuilds every line. During a move or a resize,
 * a window keeps its live position or size and ignores the model's value for it until release
 * commits it. Link dragging is area state (source, field, dashed rubber line) set by beginLink and
 * cleared by endLink.
 */
#include "generator/ui/oqbarea.h"

#include "generator/oqbformcore.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPathStroker>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPad = 4;
constexpr int kCheck = 13;
constexpr int kClose = 14;
constexpr int kGrip = 10;
constexpr int kMinWidth = 80;
// Bounds of the size a window fits to its fields when the model gives none; kMinWidth is the floor
// for any size.
constexpr int kFitMinWidth = 120;
constexpr int kFitMaxWidth = 240;
constexpr int kFitMaxRows = 12;
// Room kept right and below the windows, so that one can be dragged further out.
constexpr int kSceneMargin = 40;

const QColor kAreaColor(0x80, 0x80, 0x80);
const QColor kCaptionColor(0x50, 0x50, 0x50);

// Rounds to the nearest integer, with halves going away from zero.
int roundTo(qreal value)
{
    return int(std::lround(value));
}

// The same font is used for measuring in fittedSize and for painting, so the fitted width matches
// the drawn text.
QFont fontOf()
{
    return QApplication::font();
}

} // namespace

// ---------------------------------------------------------------- table list

TOQBTableList::TOQBTableList(QWidget *parent) : QListWidget(parent)
{
    setObjectName(QStringLiteral("QBTables"));
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A long table list lays out without measuring every item.
    setUniformItemSizes(true);
}

QStringList TOQBTableList::mimeTypes() const
{
    return {MimeType};
}

// Only the first item counts, since the selection is single. Its text goes out as UTF-8 under
// MimeType, which dropEvent reads back, and as plain text.
QMimeData *TOQBTableList::mimeData(const QList<QListWidgetItem *> &items) const
{
    if (items.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    data->setData(MimeType, items.first()->text().toUtf8());
    data->setText(items.first()->text());
    return data;
}

// ---------------------------------------------------------------- table window

TOQBTableItem::TOQBTableItem(TOQBArea &area, const QString &name) : m_area(area), m_name(name)
{
    // ItemSendsGeometryChanges is what makes itemChange receive ItemPositionHasChanged, which
    // keeps the lines attached.
    setFlags(ItemIsFocusable | ItemIsSelectable | ItemSendsGeometryChanges);
    setAcceptHoverEvents(true);
}

// Fields are stored first because fittedSize and scrollRows depend on them. A width or height of 0
// from the model means the fitted size. scrollRows re-clamps the first row for a new field count
// or a new size.
void TOQBTableItem::setContent(const TQBTableWindow &window)
{
    const bool fieldsChanged = window.fields != m_fields;
    m_fields = window.fields;
    m_checked = window.checked;
    if (m_drag != Drag::Resize)
        setSize(window.width > 0 && window.height > 0 ? QSizeF(window.width, window.height)
                                                      : fittedSize());
    if (fieldsChanged)
        m_firstRow = 0;
    scrollRows(m_firstRow);
    if (m_drag != Drag::Move)
        setPos(window.left, window.top);
    update();
}

// For example, a widest text needing 90 pixels is raised to 120, and 20 fields show 12 rows. With
// no fields, the height is the caption plus 2, and setSize then raises it to one row.
QSizeF TOQBTableItem::fittedSize() const
{
    const QFontMetrics metrics(fontOf());
    int width = metrics.horizontalAdvance(m_name) + kClose + 4 * kPad;
    for (const QString &field : m_fields)
        width = std::max(width, metrics.horizontalAdvance(field) + kCheck + 4 * kPad);
    width = std::clamp(width, kFitMinWidth, kFitMaxWidth);
    const int rows = std::min(int(m_fields.size()), kFitMaxRows);
    return QSizeF(width, CaptionHeight + rows * RowHeight + 2);
}

void TOQBTableItem::setSize(const QSizeF &size)
{
    // A window is never smaller than kMinWidth wide and one row tall.
    const QSizeF bounded(std::max<qreal>(size.width(), kMinWidth),
                         std::max<qreal>(size.height(), CaptionHeight + RowHeight + 2));
    // An unchanged size returns early, so no needless prepareGeometryChange is made.
    if (bounded == m_size)
        return;
    prepareGeometryChange();
    m_size = bounded;
    // A taller window shows more rows, so the first row may need to move back.
    scrollRows(m_firstRow);
}

QRectF TOQBTableItem::boundingRect() const
{
    return QRectF(QPointF(0, 0), m_size);
}

QRectF TOQBTableItem::captionRect() const
{
    return QRectF(0, 0, m_size.width(), CaptionHeight);
}

QRectF TOQBTableItem::closeRect() const
{
    return QRectF(m_size.width() - kClose - 3, (CaptionHeight - kClose) / 2.0, kClose, kClose);
}

QRectF TOQBTableItem::gripRect() const
{
    return QRectF(m_size.width() - kGrip, m_size.height() - kGrip, kGrip, kGrip);
}

QRectF TOQBTableItem::listRect() const
{
    return QRectF(1, CaptionHeight, m_size.width() - 2, m_size.height() - CaptionHeight - 1);
}

int TOQBTableItem::visibleRows() const
{
    // At least 1, even when the list area is shorter than a row.
    return std::max(1, int(listRect().height()) / RowHeight);
}

void TOQBTableItem::scrollRows(int first)
{
    // The highest first row that still fills the window. For example, 20 fields with 8 visible
    // allow 0 to 12; with fewer fields than rows, only 0.
    const int last = std::max(0, int(m_fields.size()) - visibleRows());
    m_firstRow = std::clamp(first, 0, last);
}

QRectF TOQBTableItem::rowRect(int field) const
{
    // Rows above m_firstRow get negative offsets outside listRect, and paint's clipping hides
    // them.
    return QRectF(1, CaptionHeight + (field - m_firstRow) * RowHeight, m_size.width() - 2,
                  RowHeight);
}

QRectF TOQBTableItem::checkRect(int field) const
{
    const QRectF row = rowRect(field);
    return QRectF(row.left() + kPad, row.center().y() - kCheck / 2.0, kCheck, kCheck);
}

QPointF TOQBTableItem::anchor(int field, bool right) const
{
    const QRectF list = listRect();
    // Clamped into the list area, so a line to a field scrolled out of view ends at the list's top
    // or bottom edge.
    const qreal y = std::clamp(rowRect(field).center().y(), list.top() + 2, list.bottom() - 2);
    return mapToScene(QPointF(right ? m_size.width() : 0, y));
}

int TOQBTableItem::fieldAt(const QPointF &scenePos) const
{
    const QPointF local = mapFromScene(scenePos);
    if (!listRect().contains(local))
        return -1;
    // Returns -1 outside the list area and below the last field.
    const int field = m_firstRow + int((local.y() - CaptionHeight) / RowHeight);
    return field >= 0 && field < m_fields.size() ? field : -1;
}

void TOQBTableItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *widget)
{
    const QRectF frame = boundingRect();
    painter->save();
    painter->setClipRect(frame);
    painter->fillRect(frame, Qt::white);
    const QPalette palette = QApplication::palette();
    const QRectF caption = captionRect();
    painter->fillRect(caption, isSelected() ? palette.color(QPalette::Highlight) : kCaptionColor);
    painter->setFont(fontOf());
    painter->setPen(isSelected() ? palette.color(QPalette::HighlightedText) : QColor(Qt::white));
    const QRectF title = caption.adjusted(kPad, 0, -kClose - 2 * kPad, 0);
    painter->drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
                      painter->fontMetrics().elidedText(m_name, Qt::ElideRight,
                                                        int(title.width())));
    // The close button: a cross in a box.
    const QRectF close = closeRect();
    painter->fillRect(close, QColor(0xe0, 0xe0, 0xe0));
    painter->setPen(QPen(Qt::black, 1.5));
    painter->drawLine(close.topLeft() + QPointF(4, 4), close.bottomRight() - QPointF(4, 4));
    painter->drawLine(close.topRight() + QPointF(-4, 4), close.bottomLeft() + QPointF(4, -4));

    const QRectF list = listRect();
    painter->setClipRect(list);
    QStyle *style = widget ? widget->style() : QApplication::style();
    // One row beyond the visible count is drawn, so a partly visible last row appears, clipped.
    const int last = std::min(int(m_fields.size()), m_firstRow + visibleRows() + 1);
    for (int field = m_firstRow; field < last; ++field) {
        QStyleOptionButton check;
        check.rect = checkRect(field).toRect();
        check.state = QStyle::State_Enabled
            | (m_checked.value(field) ? QStyle::State_On : QStyle::State_Off);
        check.palette = palette;
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter, widget);
        painter->setPen(Qt::black);
        const QRectF row = rowRect(field).adjusted(kCheck + 2 * kPad, 0, -kPad, 0);
        painter->drawText(row, Qt::AlignVCenter | Qt::AlignLeft,
                          painter->fontMetrics().elidedText(m_fields[field], Qt::ElideRight,
                                                            int(row.width())));
    }
    // A bar at the right edge tells how much of a long field list shows.
    if (m_fields.size() > visibleRows()) {
        // For example, 24 fields with 6 visible and first row 6 give a bar a quarter of the list
        // tall, starting a quarter of the way down.
        const qreal share = qreal(visibleRows()) / m_fields.size();
        const qreal top = list.top() + list.height() * m_firstRow / m_fields.size();
        painter->fillRect(QRectF(list.right() - 4, top, 3, list.height() * share),
                          QColor(0xa0, 0xa0, 0xa0));
    }
    painter->setClipRect(frame);
    // The resize grip: two diagonal strokes in the lower right corner.
    const QRectF grip = gripRect();
    painter->setPen(QColor(0x90, 0x90, 0x90));
    painter->drawLine(grip.topRight() + QPointF(-1, 3), grip.bottomLeft() + QPointF(3, -1));
    painter->drawLine(grip.topRight() + QPointF(-1, 6), grip.bottomLeft() + QPointF(6, -1));
    painter->setPen(QPen(isSelected() ? palette.color(QPalette::Highlight) : QColor(Qt::black),
                         hasFocus() ? 2 : 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(frame.adjusted(0.5, 0.5, -0.5, -0.5));
    painter->restore();
}

QVariant TOQBTableItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // Every setPos (dragging, arrow keys, setContent) reaches the area here, which moves the
    // attached lines and grows the scene.
    if (change == ItemPositionHasChanged)
        m_area.tableGeometryChanged(this);
    return QGraphicsObject::itemChange(change, value);
}

void TOQBTableItem::focusInEvent(QFocusEvent *event)
{
    // Focus gained by any means leaves this window as the only one selected and raises it.
    if (!isSelected()) {
        if (scene())
            scene()->clearSelection();
        setSelected(true);
    }
    m_area.raise(this);
    QGraphicsObject::focusInEvent(event);
}

void TOQBTableItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Other buttons are ignored, so the item does not grab the mouse for them.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (!isSelected()) {
        scene()->clearSelection();
        setSelected(true);
    }
    m_area.raise(this);
    m_pressScene = event->scenePos();
    m_pressPos = pos();
    m_pressSize = m_size;
    const QPointF at = event->pos();
    const int field = fieldAt(event->scenePos());
    // Hit zones are tested in this order: close button, grip, caption, outside the fields, a check
    // box slightly enlarged by 2 pixels, and anything else on a field starts a link. A check box
    // hit toggles at once and does not set m_drag.
    if (closeRect().contains(at))
        m_drag = Drag::Close;
    else if (gripRect().contains(at))
        m_drag = Drag::Resize;
    else if (captionRect().contains(at))
        m_drag = Drag::Move;
    else if (field < 0)
        m_drag = Drag::None;
    else if (checkRect(field).adjusted(-2, -2, 2, 2).contains(at))
        m_area.toggleField(m_name, field);
    else {
        m_drag = Drag::Link;
        m_area.beginLink(this, field, event->scenePos());
    }
    event->accept();
}

void TOQBTableItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    const QPointF moved = event->scenePos() - m_pressScene;
    switch (m_drag) {
    case Drag::Move: {
        // Windows stay inside the area: the area grows right and down only.
        const QPointF to = m_pressPos + moved;
        // Rounded to whole pixels and clamped at 0.
        setPos(std::max<qreal>(0, std::round(to.x())), std::max<qreal>(0, std::round(to.y())));
        break;
    }
    case Drag::Resize:
        // The size is computed from the size at press plus the total movement, so rounding does
        // not accumulate. Moving the grip leaves pos() unchanged and itemChange silent, so the
        // area is told directly.
        setSize(QSizeF(std::round(m_pressSize.width() + moved.x()),
                       std::round(m_pressSize.height() + moved.y())));
        m_area.tableGeometryChanged(this);
        break;
    case Drag::Link:
        m_area.dragLink(event->scenePos());
        break;
    case Drag::None:
    case Drag::Close:
        break;
    }
}

void TOQBTableItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    const Drag drag = m_drag;
    // Cleared before calling the area: committing leads to sync and setContent, which must accept
    // the model's values again.
    m_drag = Drag::None;
    switch (drag) {
    case Drag::Move:
    case Drag::Resize:
        // A press with no movement commits nothing.
        if (pos() != m_pressPos || m_size != m_pressSize)
            m_area.commitGeometry(this, drag == Drag::Resize);
        break;
    case Drag::Link:
        m_area.endLink(event->scenePos());
        break;
    case Drag::Close:
        // The window goes with the model's table: nothing of it is used after this.
        if (closeRect().contains(event->pos()))
            m_area.removeTable(m_name);
        break;
    case Drag::None:
        break;
    }
}

void TOQBTableItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    const QPointF at = event->pos();
    if (gripRect().contains(at))
        setCursor(Qt::SizeFDiagCursor);
    else if (captionRect().contains(at) && !closeRect().contains(at))
        setCursor(Qt::SizeAllCursor);
    else
        unsetCursor();
}

void TOQBTableItem::wheelEvent(QGraphicsSceneWheelEvent *event)
{
    const int before = m_firstRow;
    // A standard notch of 120 scrolls 3 rows, and a positive delta scrolls toward the first field.
    // When nothing moves, the ignored event goes on to the view.
    scrollRows(m_firstRow - event->delta() / 40);
    if (m_firstRow == before) {
        event->ignore();
        return;
    }
    update();
    // Line anchors depend on m_firstRow, so the lines follow the scroll.
    m_area.tableGeometryChanged(this);
    event->accept();
}

void TOQBTableItem::keyPressEvent(QKeyEvent *event)
{
    QPointF step;
    switch (event->key()) {
    case Qt::Key_Delete:
        m_area.removeTable(m_name);
        return;
    case Qt::Key_Left:
        step = QPointF(-KeyStep, 0);
        break;
    case Qt::Key_Right:
        step = QPointF(KeyStep, 0);
        break;
    case Qt::Key_Up:
        step = QPointF(0, -KeyStep);
        break;
    case Qt::Key_Down:
        step = QPointF(0, KeyStep);
        break;
    default:
        event->ignore();
        return;
    }
    const QPointF to = pos() + step;
    // Arrow keys move by KeyStep, clamped at 0, and commit at once because there is no release.
    // The size stays as it is in the model.
    setPos(std::max<qreal>(0, to.x()), std::max<qreal>(0, to.y()));
    m_area.commitGeometry(this, false);
}

// ---------------------------------------------------------------- link line

TOQBLinkLine::TOQBLinkLine(TOQBArea &area, int link, TOQBTableItem *first, int field1,
                           TOQBTableItem *second, int field2)
    : m_area(area), m_link(link), m_first(first), m_field1(field1), m_second(second),
      m_field2(field2)
{
    // Below the windows: a line passes behind a window it crosses.
    setZValue(-1);
    updatePosition();
}

void TOQBLinkLine::updatePosition()
{
    const qreal c1 = m_first->sceneBoundingRect().center().x();
    const qreal c2 = m_second->sceneBoundingRect().center().x();
    // The ends sit on the facing sides. When the second window's centre lies at or right of the
    // first's, the line leaves the first window's right edge and enters the second's left edge.
    const QLineF line(m_first->anchor(m_field1, c2 >= c1), m_second->anchor(m_field2, c2 < c1));
    // An unchanged line returns early, so no needless prepareGeometryChange is made.
    if (line == m_line)
        return;
    prepareGeometryChange();
    m_line = line;
}

QRectF TOQBLinkLine::boundingRect() const
{
    // The 6-pixel margin covers the 2-pixel pen and the end dots of radius 3.
    return QRectF(m_line.p1(), m_line.p2()).normalized().adjusted(-6, -6, 6, 6);
}

QPainterPath TOQBLinkLine::shape() const
{
    QPainterPath path(m_line.p1());
    path.lineTo(m_line.p2());
    QPainterPathStroker stroker;
    // The 8-pixel stroke lets clicks near the thin line hit it.
    stroker.setWidth(8);
    return stroker.createStroke(path);
}

void TOQBLinkLine::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(Qt::black, 2));
    painter->drawLine(m_line);
    painter->setBrush(Qt::black);
    painter->drawEllipse(m_line.p1(), 3, 3);
    painter->drawEllipse(m_line.p2(), 3, 3);
}

void TOQBLinkLine::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    // linkMenu returns null for an index the model no longer has; the event is accepted either
    // way.
    if (QMenu *menu = m_area.linkMenu(m_link))
        menu->popup(event->screenPos());
    event->accept();
}

// ---------------------------------------------------------------- area

const QStringList &TOQBArea::JoinCaptions()
{
    // Indexed by a link's join value, with 0 meaning a WHERE condition.
    static const QStringList captions = {"WHERE", "LEFT OUTER JOIN", "RIGHT OUTER JOIN",
                                         "FULL OUTER JOIN"};
    return captions;
}

TOQBArea::TOQBArea(TOQBFormCore &core, TGuard guard, QWidget *parent)
    : QGraphicsView(parent), m_core(core), m_guard(std::move(guard)),
      m_scene(new QGraphicsScene(this)), m_rubber(new QGraphicsLineItem)
{
    setObjectName(QStringLiteral("QBArea"));
    // Windows move all the time and there are few of them: no index to keep up to date.
    m_scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    setScene(m_scene);
    setBackgroundBrush(kAreaColor);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    m_rubber->setPen(QPen(Qt::black, 1, Qt::DashLine));
    // Far above any window, whose z values grow one by one from m_topZ.
    m_rubber->setZValue(1e9);
    m_rubber->hide();
    m_scene->addItem(m_rubber);
    connect(&m_core.model(), &TQueryModel::changed, this, &TOQBArea::sync);
    // Builds the diagram from the model as it already is; later changes come through the
    // connection.
    sync();
}

TQueryModel &TOQBArea::model() const
{
    return m_core.model();
}

void TOQBArea::sync()
{
    // The lines hold their windows: they go first and come back over the current windows.
    qDeleteAll(m_links);
    m_links.clear();
    const QList<TQBTableWindow> &tables = model().tables();
    QSet<QString> names;
    for (const TQBTableWindow &window : tables) {
        names.insert(window.name);
        TOQBTableItem *item = m_tables.value(window.name);
        if (!item) {
            item = new TOQBTableItem(*this, window.name);
            // New windows go on top of all others.
            item->setZValue(++m_topZ);
            m_scene->addItem(item);
            m_tables.insert(window.name, item);
        }
        item->setContent(window);
    }
    for (auto it = m_tables.begin(); it != m_tables.end();) {
        if (names.contains(it.key())) {
            ++it;
            continue;
        }
        TOQBTableItem *gone = it.value();
        if (gone == m_linkSource) {
            // A window being used as a link source is forgotten, so endLink never touches it.
            m_linkSource = nullptr;
            m_rubber->hide();
        }
        // The window may be the one whose event removed it: it is freed afterwards.
        m_scene->removeItem(gone);
        gone->deleteLater();
        it = m_tables.erase(it);
    }
    const QList<TQBLinkItem> &links = model().links();
    for (int i = 0; i < links.size(); ++i) {
        TOQBTableItem *first = m_tables.value(links[i].table1);
        TOQBTableItem *second = m_tables.value(links[i].table2);
        // A link whose tables have no window draws nothing. The line keeps the model's link index
        // i, which the menu uses.
        if (!first || !second)
            continue;
        auto *line = new TOQBLinkLine(*this, i, first, links[i].field1, second, links[i].field2);
        const TQBLink named = model().linkList().value(i);
        // Reads as table1.field1 op table2.field2, with the join caption in parentheses only for
        // outer joins. Field names come from linkList, and table names come from the link.
        line->setToolTip(links[i].table1 + u'.' + named.field1 + u' '
                         + TQueryModel::Operators().value(links[i].op) + u' ' + links[i].table2
                         + u'.' + named.field2
                         + (links[i].join > 0 ? QStringLiteral(" (") + JoinCaptions()[links[i].join]
                                                    + u')'
                                              : QString()));
        m_scene->addItem(line);
        m_links.append(line);
    }
    updateSceneRect();
}

void TOQBArea::updateSceneRect()
{
    // The scene is at least the viewport and reaches kSceneMargin past the farthest window. For
    // example, with a 600-wide viewport and a window edge at 700, the scene is 740 wide.
    qreal right = viewport()->width();
    qreal bottom = viewport()->height();
    for (const TOQBTableItem *item : std::as_const(m_tables)) {
        const QRectF r = item->sceneBoundingRect();
        right = std::max(right, r.right() + kSceneMargin);
        bottom = std::max(bottom, r.bottom() + kSceneMargin);
    }
    const QRectF rect(0, 0, right, bottom);
    if (rect != sceneRect())
        setSceneRect(rect);
}

void TOQBArea::resizeEvent(QResizeEvent *event)
{
    // The base class runs first, so viewport() already has the new size.
    QGraphicsView::resizeEvent(event);
    updateSceneRect();
}

void TOQBArea::raise(TOQBTableItem *item)
{
    // m_topZ only grows, so the raised window is in front of all others.
    if (item->zValue() < m_topZ)
        item->setZValue(++m_topZ);
}

void TOQBArea::tableGeometryChanged(TOQBTableItem *item)
{
    for (TOQBLinkLine *line : std::as_const(m_links))
        if (line->first() == item || line->second() == item)
            line->updatePosition();
    updateSceneRect();
}

void TOQBArea::commitGeometry(TOQBTableItem *item, bool resized)
{
    // Committed in this order: size (only after a resize), then position. moveTable takes top
    // before left.
    const QString name = item->name();
    // A size the user gave is the model's; a window never resized keeps fitting its fields.
    if (resized) {
        const QSize size = item->size().toSize();
        model().resizeTable(name, size.width(), size.height());
    }
    const QPointF at = item->pos();
    model().moveTable(name, roundTo(at.y()), roundTo(at.x()));
}

void TOQBArea::removeTable(const QString &name)
{
    const TOQBTableItem *item = m_tables.value(name);
    // Read before the model removes the table, since removing it leads to the window's deletion.
    const bool hadFocus = item && item->hasFocus();
    model().removeTable(name);
    if (!hadFocus)
        return;
    // The keyboard goes on with the window on top.
    TOQBTableItem *top = nullptr;
    // Focus passes to the window with the highest z value in m_tables.
    for (TOQBTableItem *other : std::as_const(m_tables))
        if (!top || other->zValue() > top->zValue())
            top = other;
    if (top)
        top->setFocus(Qt::OtherFocusReason);
}

void TOQBArea::toggleField(const QString &table, int field)
{
    const TQBTableWindow *window = model().table(table);
    // Field indexes outside the checked list are ignored; otherwise the flag is flipped through
    // the model.
    if (window && field >= 0 && field < window->checked.size())
        model().setChecked(table, field, !window->checked[field]);
}

TOQBTableItem *TOQBArea::tableAt(const QPointF &scenePos, const TOQBTableItem *except) const
{
    // items() lists the front-most item first, so the front-most window other than except wins;
    // lines and the rubber line fail the cast.
    for (QGraphicsItem *item : m_scene->items(scenePos)) {
        auto *table = qgraphicsitem_cast<TOQBTableItem *>(item);
        if (table && table != except)
            return table;
    }
    return nullptr;
}

void TOQBArea::beginLink(TOQBTableItem *source, int field, const QPointF &scenePos)
{
    m_linkSource = source;
    m_linkField = field;
    // The line is set before it is shown, so it never appears at an old position.
    dragLink(scenePos);
    m_rubber->show();
}

void TOQBArea::dragLink(const QPointF &scenePos)
{
    if (!m_linkSource)
        return;
    // The rubber line leaves the source window on the side facing the pointer.
    const bool right = scenePos.x() >= m_linkSource->sceneBoundingRect().center().x();
    m_rubber->setLine(QLineF(m_linkSource->anchor(m_linkField, right), scenePos));
}

void TOQBArea::endLink(const QPointF &scenePos)
{
    m_rubber->hide();
    TOQBTableItem *source = m_linkSource;
    // Cleared before addLink, because the model change runs sync.
    m_linkSource = nullptr;
    if (!source)
        return;
    // The source is excluded, so a link always joins two different windows. A release outside any
    // other window's fields adds nothing.
    TOQBTableItem *target = tableAt(scenePos, source);
    const int field = target ? target->fieldAt(scenePos) : -1;
    if (field >= 0)
        model().addLink(source->name(), m_linkField, target->name(), field);
}

void TOQBArea::addTableAt(const QString &table, const QPointF &scenePos)
{
    // Runs under m_guard. Negative drop positions are clamped to 0. If AddTable fails and the
    // table is not already present, nothing more happens; otherwise the table's window, whether
    // new or existing, takes focus and is scrolled into view.
    m_guard([&] {
        if (!m_core.AddTable(table, std::max(0, roundTo(scenePos.y())),
                             std::max(0, roundTo(scenePos.x()))) && !model().table(table))
            return;
        if (TOQBTableItem *item = m_tables.value(table)) {
            setFocus();
            item->setFocus(Qt::OtherFocusReason);
            ensureVisible(item);
        }
    });
}

QMenu *TOQBArea::linkMenu(int link)
{
    // A stale link index gives no menu.
    if (link < 0 || link >= model().links().size())
        return nullptr;
    // Only one link menu exists at a time; the previous one is deleted.
    delete m_menu;
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("QBLinkMenu"));
    const TQBLinkItem current = model().links()[link];
    TQueryModel *m = &model();
    QMenu *operators = m_menu->addMenu(QStringLiteral("Operator"));
    for (int i = 0; i < TQueryModel::Operators().size(); ++i) {
        QAction *a = operators->addAction(TQueryModel::Operators()[i]);
        a->setCheckable(true);
        a->setChecked(current.op == i);
        // The actions capture the model and the link index, not a copy of the link, and act on
        // that index when triggered.
        connect(a, &QAction::triggered, this, [m, link, i] { m->setLinkOperator(link, i); });
    }
    QMenu *joins = m_menu->addMenu(QStringLiteral("Join"));
    for (int i = 0; i < JoinCaptions().size(); ++i) {
        QAction *a = joins->addAction(JoinCaptions()[i]);
        a->setCheckable(true);
        a->setChecked(current.join == i);
        connect(a, &QAction::triggered, this, [m, link, i] { m->setLinkJoin(link, i); });
    }
    m_menu->addSeparator();
    QAction *remove = m_menu->addAction(QStringLiteral("Delete link"));
    connect(remove, &QAction::triggered, this, [m, link] { m->removeLink(link); });
    return m_menu;
}

void TOQBArea::dragEnterEvent(QDragEnterEvent *event)
{
    // Only the table list's format is accepted; other drags are refused.
    if (event->mimeData()->hasFormat(TOQBTableList::MimeType))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TOQBArea::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasFormat(TOQBTableList::MimeType))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TOQBArea::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasFormat(TOQBTableList::MimeType)) {
        event->ignore();
        return;
    }
    const QString table = QString::fromUtf8(event->mimeData()->data(TOQBTableList::MimeType));
    event->acceptProposedAction();
    // The drop point, mapped from the viewport to the scene, becomes the new window's top-left
    // corner.
    addTableAt(table, mapToScene(event->position().toPoint()));
}
