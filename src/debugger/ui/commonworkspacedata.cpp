/*
 * Builds the pictures and highlighters every workspace shares and keeps one instance reachable
 * through instance(). It filters every application event so HTML views show no context menu. The
 * first instance constructed becomes the current one. instance() makes one parented to the
 * application when none exists or the current one is gone. LineStatePicture maps line states to
 * EditorPics indexes.
 */
#include "debugger/ui/commonworkspacedata.h"

#include "shell/htmlview.h"

#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexerxml.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QPainter>
#include <QPointer>
#include <iterator>

namespace {

QPointer<TCommonWorkSpaceData> &current()
{
    // A QPointer turns null when its instance is destroyed, so instance() then builds a new one
    // rather than returning a dangling reference.
    static QPointer<TCommonWorkSpaceData> data;
    return data;
}

QPixmap blank(int w, int h)
{
    QPixmap p(w, h);
    // Starts fully transparent so only what is drawn shows; slots 2 and 5 of EditorPics stay empty
    // pictures this way.
    p.fill(Qt::transparent);
    return p;
}

QPixmap disc(const QColor &fill, const QColor &mark = QColor())
{
    // An 11 by 14 picture with a 9-pixel disc; a valid mark colour adds a cross over it, as the
    // error and not-breakable pictures use.
    QPixmap p = blank(11, 14);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(fill.darker(150));
    g.setBrush(fill);
    g.drawEllipse(QRectF(1, 2.5, 9, 9));
    if (mark.isValid()) {
        g.setPen(QPen(mark, 1.5));
        g.drawLine(QPointF(3, 4.5), QPointF(8, 9.5));
        g.drawLine(QPointF(8, 4.5), QPointF(3, 9.5));
    }
    return p;
}

QPixmap arrow(const QColor &fill)
{
    QPixmap p = blank(11, 14);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(fill.darker(160));
    g.setBrush(fill);
    const QPointF points[] = {{1, 4}, {5, 4}, {5, 1.5}, {10, 7}, {5, 12.5}, {5, 10}, {1, 10}};
    g.drawPolygon(points, 7);
    return p;
}

QPixmap box(bool expanded)
{
    QPixmap p = blank(11, 14);
    QPainter g(&p);
    g.setPen(Qt::darkGray);
    g.setBrush(Qt::white);
    g.drawRect(1, 3, 8, 8);
    g.setPen(Qt::black);
    g.drawLine(3, 7, 7, 7);
    // Collapsed adds the vertical bar, turning the minus sign into a plus.
    if (!expanded)
        g.drawLine(5, 5, 5, 9);
    return p;
}

QPixmap letter(const QString &text, const QColor &colour)
{
    QPixmap p = blank(24, 24);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(colour.darker(140));
    g.setBrush(colour);
    g.drawRoundedRect(QRectF(2.5, 2.5, 19, 19), 4, 4);
    QFont f = g.font();
    f.setPixelSize(11);
    f.setBold(true);
    g.setFont(f);
    g.setPen(Qt::white);
    g.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, text);
    return p;
}

} // namespace

TCommonWorkSpaceData::TCommonWorkSpaceData(QObject *parent)
    : QObject(parent), SynXMLSyn(new QsciLexerXML(this)), SynHTMLSyn(new QsciLexerHTML(this))
{
    SynXMLSyn->setObjectName(QStringLiteral("SynXMLSyn"));
    SynHTMLSyn->setObjectName(QStringLiteral("SynHTMLSyn"));
    const QColor red(0xd0, 0x20, 0x20);
    // Order matters: TEditorPicture and LineStatePicture address these entries by position.
    EditorPics = {
        disc(QColor(0x40, 0x80, 0xe0)),   // 0 breakable line
        disc(red, Qt::white),              // 1 error line
        blank(11, 14),                     // 2
        disc(red),                         // 3 breakpoint
        disc(red, Qt::black),              // 4 breakpoint on a line that is not breakable
        blank(11, 14),                     // 5
        disc(Qt::gray),                    // 6 breakpoint without an analysis
        arrow(QColor(0xf0, 0xd0, 0x20)),   // 7 current line
        disc(red, Qt::white),              // 8 error entry
        arrow(QColor(0x40, 0xa0, 0x40)),   // 9 message entry
        box(true),                         // 10 expanded
        box(false),                        // 11 collapsed
    };
    // Tool-bar and page pictures by index.
    const char *labels[] = {"BP", "+W", "", "■", "▶", "↓", "→", "↑", "", "W", "E", "-W", "O",
                            "R", "BL", "", "M", "C", "V", "X", "✓", "≡", "D", "▶", "P", "▷"};
    const QColor colours[] = {Qt::darkRed, Qt::darkGreen, Qt::gray, Qt::darkRed, Qt::darkGreen,
                              Qt::darkBlue, Qt::darkBlue, Qt::darkBlue, Qt::gray, Qt::darkCyan,
                              Qt::darkCyan, Qt::darkCyan, Qt::darkYellow, Qt::darkGray,
                              Qt::darkRed, Qt::gray, Qt::darkMagenta, Qt::darkCyan,
                              Qt::darkMagenta, Qt::darkBlue, Qt::darkGreen, Qt::darkGray,
                              Qt::darkGreen, Qt::darkGreen, Qt::darkGray, Qt::darkGreen};
    // Labels and colours are paired by index, so their counts must match; an empty label gives a
    // plain coloured square.
    static_assert(std::size(labels) == std::size(colours));
    for (size_t i = 0; i < std::size(labels); ++i)
        ToolBarPics.append(letter(QString::fromUtf8(labels[i]), colours[i]));
    // Only the first instance becomes current; a later one keeps its own pictures, but instance()
    // still returns the first.
    if (!current())
        current() = this;
    // Filtering the application object lets eventFilter see every object's events.
    qApp->installEventFilter(this);
}

TCommonWorkSpaceData::~TCommonWorkSpaceData()
{
    // Skipped when no application object exists any more.
    if (qApp)
        qApp->removeEventFilter(this);
}

TCommonWorkSpaceData &TCommonWorkSpaceData::instance()
{
    if (!current())
        current() = new TCommonWorkSpaceData(qApp);
    return *current();
}

bool TCommonWorkSpaceData::eventFilter(QObject *watched, QEvent *event)
{
    // A browser engine's view asks for its menu through its context-menu policy; any
    // other view through the context-menu event of the widget under the mouse.
    if (event->type() == QEvent::Show && watched->inherits("QWebEngineView"))
        static_cast<QWidget *>(watched)->setContextMenuPolicy(Qt::NoContextMenu);
    if (event->type() == QEvent::ContextMenu && watched->isWidgetType()) {
        // Walks up the parents, so a menu request from any child of an HTML view is swallowed by
        // returning true.
        for (QObject *o = watched; o; o = o->parent())
            if (qobject_cast<THtmlView *>(o) || o->inherits("QWebEngineView"))
                return true;
    }
    return QObject::eventFilter(watched, event);
}

int LineStatePicture(int state)
{
    static const int pictures[] = {PicCurrentLine, PicErrorLine, PicBreakable, PicBreakpoint,
                                   PicBreakpointNotBreakable, -1, PicBreakpointStale};
    // Example: state 0 gives PicCurrentLine (7) and state 3 gives PicBreakpoint; state 5 and
    // anything outside 0 to 6 give -1.
    return state >= 0 && state <= 6 ? pictures[state] : -1;
}
