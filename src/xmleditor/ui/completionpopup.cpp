/*
 * A frameless tool window around a QListWidget whose items each store two strings: the markup that
 * is shown and the text that is inserted. setEntries fills the list and sizes the window from the
 * widest column texts. setFilter hides items whose inserted text lacks the typed prefix and
 * selects the first one left; the visible queries and currentInserted see only unhidden items. The
 * delegate paints each item from its parsed markup runs, placing columns with the width strings in
 * m_widths, and image builds and caches the letter badges that the runs name.
 */
#include "xmleditor/ui/completionpopup.h"

#include "xmleditor/editorcompletion.h"

#include <QApplication>
#include <QHash>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Each item keeps its markup under this role and its inserted text under the next.
constexpr int kShownRole = Qt::UserRole;
constexpr int kInsertedRole = Qt::UserRole + 1;
constexpr int kMargin = 1;
constexpr int kImageSize = 16;

// Draws an entry's markup: each column starts at the width of the widest texts before it.
class TProposalDelegate : public QStyledItemDelegate {
public:
    // widths points at the popup's m_widths, so after setEntries the next paint uses the new
    // column positions without a new delegate.
    TProposalDelegate(const QStringList *widths, QObject *parent)
        : QStyledItemDelegate(parent), m_widths(widths)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect, option.palette.brush(
                                           selected ? QPalette::Highlight : QPalette::Base));
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText
                                                      : QPalette::Text));
        const QFontMetrics metrics(option.font);
        int columnStart = option.rect.left() + kMargin;
        int column = 0;
        int x = columnStart;
        for (const TProposalRun &run : ParseProposalMarkup(index.data(kShownRole).toString())) {
            // Each skipped column adds the advance of its widest text to columnStart, and x never
            // moves back. E.g. widths of 30 and 20 px put column 2 at left + 1 + 50, or further
            // right if earlier text already passed it.
            while (column < run.column) {
                columnStart += metrics.horizontalAdvance(m_widths->value(column));
                x = qMax(x, columnStart);
                ++column;
            }
            // An image run has no text: it draws the cached badge at the row's top and moves x by
            // the 16-pixel image width.
            if (run.image >= 0) {
                painter->drawPixmap(x, option.rect.top(), TCompletionPopup::image(run.image));
                x += kImageSize;
                continue;
            }
            // Each text run sets its own boldness, and x then advances by the text's width in that
            // font, so the next run starts right after it.
            QFont font = option.font;
            font.setBold(run.bold);
            painter->setFont(font);
            const QRect area(x, option.rect.top(), option.rect.right() - x, option.rect.height());
            painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                              run.text);
            x += QFontMetrics(font).horizontalAdvance(run.text);
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // Every row has the fixed item height, matching setUniformItemSizes in the constructor.
        return {option.rect.width(), TCompletionPopup::kItemHeight};
    }

private:
    const QStringList *m_widths;
};

} // namespace

// Tool, frameless and refusing focus, and shown without activating, so the editor keeps the
// keyboard while the list is up.
TCompletionPopup::TCompletionPopup(QWidget *parent)
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
    , m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("SynComProposal"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setFocusPolicy(Qt::NoFocus);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setUniformItemSizes(true);
    // The delegate is parented to the list and is deleted with it.
    m_list->setItemDelegate(new TProposalDelegate(&m_widths, m_list));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_list);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { emit chosen(); });
}

void TCompletionPopup::setEntries(const QStringList &shown, const QStringList &inserted,
                                  const QStringList &columnWidths)
{
    m_widths = columnWidths;
    m_list->clear();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        auto *item = new QListWidgetItem(m_list);
        item->setData(kShownRole, shown[i]);
        // value(i) gives an empty string when inserted is shorter than shown.
        item->setData(kInsertedRole, inserted.value(i));
    }
    const QFontMetrics metrics(font());
    // Width counts the margins, one image and every column's widest text, plus 24 pixels. Height
    // fits kLines rows: 8 × 16 + 4 = 132.
    int width = 2 * kMargin + kImageSize;
    for (const QString &text : m_widths)
        width += metrics.horizontalAdvance(text);
    resize(width + 24, kItemHeight * kLines + 4);
}

int TCompletionPopup::setFilter(const QString &typed)
{
    QListWidgetItem *first = nullptr;
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        // An empty typed text shows every entry.
        const bool match = typed.isEmpty()
                           || item->data(kInsertedRole).toString().startsWith(
                               typed, Qt::CaseInsensitive);
        item->setHidden(!match);
        if (match && !first)
            first = item;
    }
    // With no match, first stays null and the current item is cleared, so currentInserted gives
    // none.
    m_list->setCurrentItem(first);
    return visibleCount();
}

int TCompletionPopup::visibleCount() const
{
    int count = 0;
    for (int row = 0; row < m_list->count(); ++row)
        count += !m_list->item(row)->isHidden();
    return count;
}

QStringList TCompletionPopup::visibleData(int role) const
{
    QStringList texts;
    for (int row = 0; row < m_list->count(); ++row) {
        if (!m_list->item(row)->isHidden())
            texts << m_list->item(row)->data(role).toString();
    }
    return texts;
}

QStringList TCompletionPopup::visibleShown() const
{
    return visibleData(kShownRole);
}

QStringList TCompletionPopup::visibleInserted() const
{
    return visibleData(kInsertedRole);
}

std::optional<QString> TCompletionPopup::currentInserted() const
{
    const QListWidgetItem *item = m_list->currentItem();
    // A current item that the filter hid does not count.
    if (!item || item->isHidden())
        return std::nullopt;
    return item->data(kInsertedRole).toString();
}

void TCompletionPopup::moveSelection(int rows)
{
    int row = m_list->currentRow();
    // Moves up to |rows| visible rows in the direction of the sign, skipping hidden ones, and
    // stops early at either end, so PageDown near the bottom lands on the last visible row. Zero
    // moves nothing, and with no current row an upward move changes nothing.
    const int step = rows < 0 ? -1 : 1;
    for (int moved = 0; moved != rows;) {
        int next = row + step;
        while (next >= 0 && next < m_list->count() && m_list->item(next)->isHidden())
            next += step;
        if (next < 0 || next >= m_list->count())
            break;
        row = next;
        moved += step;
    }
    if (row >= 0 && row < m_list->count())
        m_list->setCurrentRow(row);
}

void TCompletionPopup::popUp(const QPoint &topLeft)
{
    QPoint at = topLeft;
    if (const QScreen *screen = QApplication::screenAt(topLeft)) {
        const QRect area = screen->availableGeometry();
        // Clamps the window inside the screen's available area: with a right edge of 1919 and a
        // width of 300, x = 1800 becomes 1619. A point on no screen is used as given.
        at.setX(qMax(area.left(), qMin(at.x(), area.right() - width())));
        at.setY(qMax(area.top(), qMin(at.y(), area.bottom() - height())));
    }
    move(at);
    show();
    raise();
}

QPixmap TCompletionPopup::image(int id)
{
    // Each id's badge is drawn once and kept for the rest of the run.
    static QHash<int, QPixmap> images;
    if (images.contains(id))
        return images.value(id);
    // One colour and letter per vocabulary image: the markup kinds, attribute, value,
    // table and column.
    static const struct {
        QRgb colour;
        char letter;
    } looks[] = {{0xe07020, 'H'}, {0x2060c0, 'X'}, {0x6040a0, 'M'}, {0x208060, 'S'},
                 {0x806020, 'A'}, {0xa02060, 'F'}, {0x404040, 'D'}, {0x207080, 'S'},
                 {0xc08000, '@'}, {0x408020, 'v'}, {0x2080c0, 'T'}, {0x6080a0, 'c'}};
    QPixmap pixmap(kImageSize, kImageSize);
    pixmap.fill(Qt::transparent);
    // An id outside the table yields a transparent image, which is also cached.
    if (id >= 0 && id < int(std::size(looks))) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(looks[id].colour));
        painter.setPen(Qt::NoPen);
        // A rounded square inset by one pixel on each side, 14 px across.
        painter.drawRoundedRect(QRectF(1, 1, kImageSize - 2, kImageSize - 2), 3, 3);
        QFont font = painter.font();
        font.setPixelSize(11);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(pixmap.rect(), Qt::AlignCenter,
                         QString(QChar::fromLatin1(looks[id].letter)));
    }
    images.insert(id, pixmap);
    return pixmap;
}
