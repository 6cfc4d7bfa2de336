/*
 * Keeps breakpoints as items of a sorted list widget. Each item stores its tab index, line and
 * document name in user roles, takes a caption built from name and line, and holds a picture index
 * that a shared delegate draws from EditorPics. Toggling adds or removes an item by tab and line,
 * and line edits in a tab shift or drop that tab's items.
 */
#include "debugger/ui/breakpointlist.h"

#include "debugger/ui/commonworkspacedata.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace {
// Four distinct roles from Qt::UserRole up; PictureRole shares ListPictureRole (UserRole + 3), so
// any list using UsePictureListDrawing reads pictures from the same role.
enum Role { TabRole = Qt::UserRole, LineRole, NameRole, PictureRole = ListPictureRole };
} // namespace

class TPictureListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const bool focused = option.state & QStyle::State_Selected;
        painter->save();
        painter->fillRect(option.rect, focused ? option.palette.highlight() : option.palette.base());
        painter->setPen(focused ? option.palette.highlightedText().color()
                                : option.palette.text().color());
        painter->drawText(option.rect.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                          index.data(Qt::DisplayRole).toString());
        // -1 when the item holds no picture; any index outside EditorPics draws nothing.
        const int picture = index.data(PictureRole).isValid() ? index.data(PictureRole).toInt() : -1;
        const auto &pics = TCommonWorkSpaceData::instance().EditorPics;
        if (picture >= 0 && picture < pics.size()) {
            const QPixmap &p = pics[picture];
            // Centred vertically: a rect from top 20 to bottom 35 with a 14-high picture gives y
            // (20 + 35 - 14) / 2 = 20.
            painter->drawPixmap(option.rect.left() + 4,
                                (option.rect.top() + option.rect.bottom() - p.height()) / 2, p);
        }
        painter->restore();
    }
};

void UsePictureListDrawing(QListWidget &list)
{
    list.setItemDelegate(new TPictureListDelegate(&list));
}

QString TBreakPointDetails::Caption() const
{
    // The line is zero-padded to at least three digits: 7 gives "007", while 1234 stays "1234".
    return QStringLiteral("%1 [%2]").arg(documentName).arg(line, 3, 10, QLatin1Char('0'));
}

TBreakpointList::TBreakpointList(QWidget *parent) : QListWidget(parent)
{
    setSortingEnabled(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    UsePictureListDrawing(*this);
}

TBreakPointDetails TBreakpointList::Details(const QListWidgetItem *item)
{
    return {item->data(TabRole).toInt(), item->data(LineRole).toInt(),
            item->data(NameRole).toString()};
}

int TBreakpointList::Picture(const QListWidgetItem *item)
{
    // An item with no picture data gives 0.
    return item->data(PictureRole).toInt();
}

void TBreakpointList::SetPicture(QListWidgetItem *item, int picture)
{
    item->setData(PictureRole, picture);
}

void TBreakpointList::setDetails(QListWidgetItem *item, const TBreakPointDetails &details)
{
    item->setData(TabRole, details.tabIndex);
    item->setData(LineRole, details.line);
    item->setData(NameRole, details.documentName);
    item->setText(details.Caption());
}

void TBreakpointList::ToggleBreakpointItem(int tabIndex, const QString &documentName, int line,
                                           int picture)
{
    for (int i = 0; i < count(); ++i) {
        const TBreakPointDetails d = Details(item(i));
        // Matched by tab and line only; the document name is not compared.
        if (d.tabIndex == tabIndex && d.line == line) {
            delete takeItem(i);
            return;
        }
    }
    auto *added = new QListWidgetItem;
    setDetails(added, {tabIndex, line, documentName});
    SetPicture(added, picture);
    addItem(added);
}

QList<QListWidgetItem *> TBreakpointList::items() const
{
    // Taken before any caption changes: a new caption moves its item in the sorted list.
    QList<QListWidgetItem *> all;
    for (int i = 0; i < count(); ++i)
        all.append(item(i));
    return all;
}

void TBreakpointList::LinesInserted(int tabIndex, int firstLine, int count)
{
    for (QListWidgetItem *it : items()) {
        TBreakPointDetails d = Details(it);
        if (d.tabIndex == tabIndex && d.line >= firstLine) {
            d.line += count;
            setDetails(it, d);
        }
    }
}

void TBreakpointList::LinesDeleted(int tabIndex, int firstLine, int count)
{
    for (QListWidgetItem *it : items()) {
        TBreakPointDetails d = Details(it);
        if (d.tabIndex != tabIndex || d.line < firstLine)
            continue;
        if (d.line < firstLine + count) {
            delete it;
        } else {
            d.line -= count;
            setDetails(it, d);
        }
    }
}

void TBreakpointList::SetAllPictures(int picture)
{
    for (int i = 0; i < count(); ++i)
        SetPicture(item(i), picture);
}
