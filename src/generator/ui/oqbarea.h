#pragma once
// The query builder's query area: a grey scrolling surface on which each table of the model
// is a window (its name as caption, a close button, a check box per field) that moves by its
// caption and resizes by its lower right corner, and each link is a line between the two
// field rows it joins. Tables come from the table list by drag and drop; a field dragged
// onto a field of another window makes a link; a link's menu sets its operator and join and
// deletes it. What the user does goes to the model, and the area follows the model.
#include "generator/querymodel.h"

#include <QGraphicsObject>
#include <QGraphicsView>
#include <QHash>
#include <QListWidget>

#include <functional>

class QGraphicsLineItem;
class QMenu;
class TOQBArea;
class TOQBFormCore;

// The database's tables; an item dragged out carries the table's name.
class TOQBTableList : public QListWidget {
    Q_OBJECT
public:
    static inline const QString MimeType = QStringLiteral("application/x-orlenta-qbtable");
    explicit TOQBTableList(QWidget *parent = nullptr);

protected:
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override;
};

// One table window.
class TOQBTableItem : public QGraphicsObject {
    Q_OBJECT
public:
    enum { Type = UserType + 1 };
    static constexpr int CaptionHeight = 20;
    static constexpr int RowHeight = 18;
    // How far an arrow key moves the window.
    static constexpr int KeyStep = 8;

    TOQBTableItem(TOQBArea &area, const QString &name);
    int type() const override { return Type; }
    QString name() const { return m_name; }
    QSizeF size() const { return m_size; }
    // Shows the model's window: fields, checks, position and size (fitted to the fields when
    // the model has none).
    void setContent(const TQBTableWindow &window);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
               QWidget *widget) override;

    // Where a link meets the field's row: on the left or the right edge, kept inside the
    // field list when the row is scrolled out of sight. Scene coordinates.
    QPointF anchor(int field, bool right) const;
    // The field whose row is under the scene point; -1 outside the field list.
    int fieldAt(const QPointF &scenePos) const;
    // In the window's own coordinates.
    QRectF captionRect() const;
    QRectF closeRect() const;
    QRectF gripRect() const;
    QRectF rowRect(int field) const;
    QRectF checkRect(int field) const;
    // The first field shown when the list is taller than the window.
    int firstRow() const { return m_firstRow; }

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void wheelEvent(QGraphicsSceneWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    enum class Drag { None, Move, Resize, Link, Close };
    QRectF listRect() const;
    int visibleRows() const;
    void setSize(const QSizeF &size);
    QSizeF fittedSize() const;
    void scrollRows(int first);

    TOQBArea &m_area;
    QString m_name;
    QStringList m_fields;
    QList<bool> m_checked;
    QSizeF m_size;
    int m_firstRow = 0;
    Drag m_drag = Drag::None;
    QPointF m_pressScene;
    QPointF m_pressPos;
    QSizeF m_pressSize;
};

// One link: a line from the first table's field row to the second table's.
class TOQBLinkLine : public QGraphicsItem {
public:
    enum { Type = UserType + 2 };
    TOQBLinkLine(TOQBArea &area, int link, TOQBTableItem *first, int field1,
                 TOQBTableItem *second, int field2);
    int type() const override { return Type; }
    int link() const { return m_link; }
    TOQBTableItem *first() const { return m_first; }
    TOQBTableItem *second() const { return m_second; }
    QLineF line() const { return m_line; }
    // Follows the two windows: each end on the side facing the other window.
    void updatePosition();

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
               QWidget *widget) override;

protected:
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;

private:
    TOQBArea &m_area;
    int m_link;
    TOQBTableItem *m_first;
    int m_field1;
    TOQBTableItem *m_second;
    int m_field2;
    QLineF m_line;
};

class TOQBArea : public QGraphicsView {
    Q_OBJECT
public:
    // Runs a user's action, showing its error instead of letting it leave the event.
    using TGuard = std::function<void(const std::function<void()> &)>;
    // The captions of the join kinds, by join type.
    static const QStringList &JoinCaptions();

    TOQBArea(TOQBFormCore &core, TGuard guard, QWidget *parent = nullptr);

    TQueryModel &model() const;
    TOQBTableItem *tableItem(const QString &name) const { return m_tables.value(name); }
    // The link lines in the model's order.
    const QList<TOQBLinkLine *> &linkLines() const { return m_links; }
    // The menu of a link: its operator, its join kind, and Delete link.
    QMenu *linkMenu(int link);
    // Adds the table's window with its top left corner at the scene point; an existing
    // window of the table is selected instead.
    void addTableAt(const QString &table, const QPointF &scenePos);

    // Called by the windows.
    void tableGeometryChanged(TOQBTableItem *item);
    void commitGeometry(TOQBTableItem *item, bool resized);
    void removeTable(const QString &name);
    void toggleField(const QString &table, int field);
    void beginLink(TOQBTableItem *source, int field, const QPointF &scenePos);
    void dragLink(const QPointF &scenePos);
    void endLink(const QPointF &scenePos);
    // Raises the window above the others.
    void raise(TOQBTableItem *item);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync();
    void updateSceneRect();
    TOQBTableItem *tableAt(const QPointF &scenePos, const TOQBTableItem *except) const;

    TOQBFormCore &m_core;
    TGuard m_guard;
    QGraphicsScene *m_scene;
    QHash<QString, TOQBTableItem *> m_tables;
    QList<TOQBLinkLine *> m_links;
    QGraphicsLineItem *m_rubber;
    TOQBTableItem *m_linkSource = nullptr;
    int m_linkField = -1;
    qreal m_topZ = 0;
    QMenu *m_menu = nullptr;
};
