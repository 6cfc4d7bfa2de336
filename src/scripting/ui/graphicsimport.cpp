/*
 * Gives scripts the graphics classes: colours, fonts, pens, brushes, bitmaps and a canvas that
 * draws on an image through Qt. Colours are script integers with red in the low byte; scriptColor
 * turns them and the system colour constants into a QColor, and scriptColorOf turns a QColor back.
 * Font, pen and brush hold plain fields that the script's properties set, and each setter calls
 * notify. A canvas keeps its own font, pen, brush and pen position, and every drawing call opens a
 * QPainter on the canvas's target image inside gui.call, set up from those three. A bitmap keeps a
 * QImage and a size that Width and Height change, and loads and saves through files or streams.
 */
#include "scripting/ui/graphicsimport.h"

#include "scripting/classesimport.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>
#include <QPalette>

using pascal::Call;
using pascal::Value;
using scripting::qstr;
using scripting::self;
using scripting::sstr;

namespace {

const char *const declarations = R"(
type
  TColor = Integer;
  TFontStyle = (fsBold, fsItalic, fsUnderline, fsStrikeOut);
  TFontStyles = set of TFontStyle;
  TPenStyle = (psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear);
  TBrushStyle = (bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross,
    bsDiagCross);
  TRect = record Left, Top, Right, Bottom: Integer; end;
  TPoint = record X, Y: Integer; end;
const
  clBlack = $000000; clMaroon = $000080; clGreen = $008000; clOlive = $008080;
  clNavy = $800000; clPurple = $800080; clTeal = $808000; clGray = $808080;
  clSilver = $C0C0C0; clRed = $0000FF; clLime = $00FF00; clYellow = $00FFFF;
  clBlue = $FF0000; clFuchsia = $FF00FF; clAqua = $FFFF00; clWhite = $FFFFFF;
  clLtGray = $C0C0C0; clDkGray = $808080; clMoneyGreen = $C0DCC0; clSkyBlue = $F0CAA6;
  clCream = $F0FBFF; clMedGray = $A4A0A0;
  clNone = $1FFFFFFF; clDefault = $20000000;
  clScrollBar = -2147483648; clBackground = -2147483647; clActiveCaption = -2147483646;
  clInactiveCaption = -2147483645; clMenu = -2147483644; clWindow = -2147483643;
  clWindowFrame = -2147483642; clMenuText = -2147483641; clWindowText = -2147483640;
  clCaptionText = -2147483639; clActiveBorder = -2147483638; clInactiveBorder = -2147483637;
  clAppWorkSpace = -2147483636; clHighlight = -2147483635; clHighlightText = -2147483634;
  clBtnFace = -2147483633; clBtnShadow = -2147483632; clGrayText = -2147483631;
  clBtnText = -2147483630; clInactiveCaptionText = -2147483629; clBtnHighlight = -2147483628;
  cl3DDkShadow = -2147483627; cl3DLight = -2147483626; clInfoText = -2147483625;
  clInfoBk = -2147483624;
)";

// The low eight bits of a set's first word, with fsBold as bit 0; a nil or non-heap value is the
// empty set, 0. For example [fsBold, fsUnderline] gives 1 + 4 = 5.
int setBits(const Value &v)
{
    if (!v.heap || !v.h)
        return 0;
    return int(static_cast<pascal::SetObj *>(v.h)->w[0] & 0xFF);
}

// TRect is built as an array of four integers in field order Left, Top, Right, Bottom, as rectArg
// reads it back.
Value rectValue(int l, int t, int r, int b)
{
    auto *a = new pascal::ArrObj;
    Value v = Value::ofHeap(a);
    for (int x : {l, t, r, b})
        a->v.push_back(Value::ofInt(x));
    return v;
}

QRect rectArg(Call &c, int k)
{
    // A missing or short array gives a null rectangle, which fills nothing. Right and Bottom are
    // exclusive: Rect(10, 10, 20, 20) becomes a 10 by 10 square from 10,10 to 19,19.
    pascal::ArrObj *a = c.args[k].arr();
    if (!a || a->v.size() < 4)
        return QRect();
    int l = int(a->v[0].i), t = int(a->v[1].i), r = int(a->v[2].i), b = int(a->v[3].i);
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

QPen qpen(const TScriptPen &p)
{
    // psClear draws no outline; the other styles follow TPenStyle order, clamped to
    // psSolid..psDashDotDot, and the width is at least 1.
    if (p.style == 5)
        return Qt::NoPen;
    static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine,
                                          Qt::DashDotLine, Qt::DashDotDotLine};
    QPen pen(scriptColor(p.color), std::max(p.width, 1), styles[std::clamp(p.style, 0, 4)]);
    // Flat caps and mitred joins keep line ends and corners at the given points rather than past
    // them.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

QBrush qbrush(const TScriptBrush &b)
{
    // Indexed in TBrushStyle order, so bsClear is no brush; values outside 0..7 are clamped.
    static const Qt::BrushStyle styles[] = {Qt::SolidPattern, Qt::NoBrush, Qt::HorPattern,
                                            Qt::VerPattern, Qt::FDiagPattern, Qt::BDiagPattern,
                                            Qt::CrossPattern, Qt::DiagCrossPattern};
    return QBrush(scriptColor(b.color), styles[std::clamp(b.style, 0, 7)]);
}

// An image file's bytes; the formats Qt reads, a bitmap's by default.
QImage imageOf(const QByteArray &bytes)
{
    QImage image;
    if (!image.loadFromData(bytes))
        pascal::raiseError("EInvalidGraphic", "Bitmap image is not valid");
    // Decoded images become 32-bit ARGB, so drawing and Pixels always see one format.
    return image.convertToFormat(QImage::Format_ARGB32);
}

QByteArray bytesOf(const QImage &image, const char *format)
{
    // The encoded bytes collect in the array behind the buffer; Qt picks the writer from the
    // format name.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The format a file name's extension names, a bitmap when it names none Qt writes.
QByteArray formatOf(const QString &path)
{
    // Compared in lower case: Photo.JPG gives jpg, notes.tiff gives bmp.
    QByteArray ext = QFileInfo(path).suffix().toLower().toLatin1();
    static const QList<QByteArray> known = {"png", "jpg", "jpeg", "bmp", "gif", "ppm", "xpm"};
    return known.contains(ext) ? ext : QByteArray("bmp");
}

} // namespace

QColor scriptColor(int64_t color)
{
    // The top bit marks a system colour whose low byte picks a palette role, as the declarations
    // number them: clWindow ($80000005) is Base, clMenuText, clWindowText, clCaptionText and
    // clInfoText are Text, and any byte not listed gives the window colour.
    auto c = uint32_t(color);
    if (c & 0x80000000u) {
        const QPalette pal = QApplication::palette();
        switch (c & 0xFF) {
        case 5: return pal.color(QPalette::Base);
        case 8: case 7: case 9: case 23: return pal.color(QPalette::Text);
        case 13: return pal.color(QPalette::Highlight);
        case 14: return pal.color(QPalette::HighlightedText);
        case 17: return pal.color(QPalette::Disabled, QPalette::Text);
        case 18: return pal.color(QPalette::ButtonText);
        case 24: return pal.color(QPalette::ToolTipBase);
        default: return pal.color(QPalette::Window);
        }
    }
    // clNone is transparent and clDefault is the window colour.
    if (c == 0x1FFFFFFFu)
        return Qt::transparent;
    if (c == 0x20000000u)
        return QApplication::palette().color(QPalette::Window);
    // Plain colours keep red in the low byte: clRed, $0000FF, is 255,0,0 and clBlue, $FF0000, is
    // 0,0,255.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

pascal::Value ScriptSetOf(int bits)
{
    // No bits give the nil set, which setBits reads back as 0.
    if (!bits)
        return Value();
    auto *s = new pascal::SetObj;
    s->w[0] = uint64_t(bits);
    return Value::ofHeap(s);
}

int64_t scriptColorOf(const QColor &color)
{
    // The inverse of scriptColor's plain case; alpha is dropped.
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

// The font colour starts as clWindowText, the system text colour.
TScriptFont::TScriptFont() : color(-2147483640) {}

QFont TScriptFont::font() const
{
    // Starts from the application font so an empty name keeps its family; the size is at least one
    // point, and style bits 0 to 3 are bold, italic, underline and strikeout.
    QFont f = QApplication::font();
    if (!name.isEmpty())
        f.setFamily(name);
    f.setPointSize(std::max(size, 1));
    f.setBold(styles & 1);
    f.setItalic(styles & 2);
    f.setUnderline(styles & 4);
    f.setStrikeOut(styles & 8);
    return f;
}

bool TScriptFont::assignFrom(TObject *source)
{
    // Only another font is accepted; a false result makes the canvas setter raise EConvertError.
    // notify runs after every field is copied.
    auto *f = dynamic_cast<TScriptFont *>(source);
    if (!f)
        return false;
    name = f->name;
    size = f->size;
    color = f->color;
    styles = f->styles;
    notify();
    return true;
}

bool TScriptPen::assignFrom(TObject *source)
{
    auto *p = dynamic_cast<TScriptPen *>(source);
    if (!p)
        return false;
    color = p->color;
    width = p->width;
    style = p->style;
    notify();
    return true;
}

bool TScriptBrush::assignFrom(TObject *source)
{
    auto *b = dynamic_cast<TScriptBrush *>(source);
    if (!b)
        return false;
    color = b->color;
    style = b->style;
    notify();
    return true;
}

bool TScriptBitmap::assignFrom(TObject *source)
{
    // Any graphic, not just a bitmap, gives its image through setImage.
    auto *g = dynamic_cast<TScriptGraphic *>(source);
    if (!g)
        return false;
    setImage(g->image);
    return true;
}

void TScriptGraphicsLibrary::compileImport(pascal::Engine &e, TScriptGui &gui, TScriptApplication &)
{
    e.addDeclarations(declarations);
    e.addFunction("function Rect(ALeft, ATop, ARight, ABottom: Integer): TRect", [](Call &c) {
        return rectValue(int(c.i(0)), int(c.i(1)), int(c.i(2)), int(c.i(3)));
    });
    e.addFunction("function Point(AX, AY: Integer): TPoint", [](Call &c) {
        auto *a = new pascal::ArrObj;
        Value v = Value::ofHeap(a);
        a->v = {Value::ofInt(c.i(0)), Value::ofInt(c.i(1))};
        return v;
    });
    // System colours resolve through the palette, so this runs on the GUI thread;
    // ColorToRGB(clWindow) gives the current Base colour's RGB, and ColorToRGB(clRed) gives 255.
    e.addFunction("function ColorToRGB(Color: TColor): Integer", [&gui](Call &c) {
        int64_t rgb = 0;
        gui.call([&] { rgb = scriptColorOf(scriptColor(c.i(0))); });
        return Value::ofInt(rgb);
    });
    e.addFunction("function RGB(R, G, B: Byte): TColor", [](Call &c) {
        // The parts are shifted, not masked: RGB(255, 128, 0) is $0080FF.
        return Value::ofInt(c.i(0) | (c.i(1) << 8) | (c.i(2) << 16));
    });

    pascal::ClassInfo *font = e.addClassOf<TScriptFont>("TFont", "TPersistent");
    e.addMethod(font, "constructor Create", [](Call &) { return Value::ofObj(new TScriptFont); });
    // The default name is the program's own font's.
    e.addProperty(
        font, "property Name: string",
        [&gui](Call &c) {
            auto *f = self<TScriptFont>(c);
            QString name = f->name;
            if (name.isEmpty())
                gui.call([&] { name = QApplication::font().family(); });
            return Value::ofStr(sstr(name));
        },
        [](Call &c) {
            auto *f = self<TScriptFont>(c);
            f->name = qstr(c.s(0));
            f->notify();
            return Value();
        });
    // Adds an integer property through an accessor that returns a reference to the field; the
    // setter converts the script's value to the field's own type, int or int64_t, and calls
    // notify. Colours are int64_t so the negative system values survive.
    auto intProp = [&e](pascal::ClassInfo *cls, const char *decl, auto member) {
        e.addProperty(
            cls, decl,
            [member](Call &c) {
                auto *o = dynamic_cast<TScriptGraphicsObject *>(c.self);
                return Value::ofInt(member(o));
            },
            [member](Call &c) {
                auto *o = dynamic_cast<TScriptGraphicsObject *>(c.self);
                member(o) = std::remove_reference_t<decltype(member(o))>(c.i(0));
                o->notify();
                return Value();
            });
    };
    intProp(font, "property Size: Integer",
            [](TScriptGraphicsObject *o) -> int & { return static_cast<TScriptFont *>(o)->size; });
    intProp(font, "property Color: TColor",
            [](TScriptGraphicsObject *o) -> int64_t & { return static_cast<TScriptFont *>(o)->color; });
    e.addProperty(
        font, "property Style: TFontStyles",
        [](Call &c) { return ScriptSetOf(self<TScriptFont>(c)->styles); },
        [](Call &c) {
            auto *f = self<TScriptFont>(c);
            // Only the four TFontStyle bits are kept.
            f->styles = setBits(c.args[0]) & 15;
            f->notify();
            return Value();
        });

    pascal::ClassInfo *pen = e.addClassOf<TScriptPen>("TPen", "TPersistent");
    e.addMethod(pen, "constructor Create", [](Call &) { return Value::ofObj(new TScriptPen); });
    intProp(pen, "property Color: TColor",
            [](TScriptGraphicsObject *o) -> int64_t & { return static_cast<TScriptPen *>(o)->color; });
    intProp(pen, "property Width: Integer",
            [](TScriptGraphicsObject *o) -> int & { return static_cast<TScriptPen *>(o)->width; });
    intProp(pen, "property Style: TPenStyle",
            [](TScriptGraphicsObject *o) -> int & { return static_cast<TScriptPen *>(o)->style; });

    pascal::ClassInfo *brush = e.addClassOf<TScriptBrush>("TBrush", "TPersistent");
    e.addMethod(brush, "constructor Create", [](Call &) { return Value::ofObj(new TScriptBrush); });
    intProp(brush, "property Color: TColor",
            [](TScriptGraphicsObject *o) -> int64_t & { return static_cast<TScriptBrush *>(o)->color; });
    intProp(brush, "property Style: TBrushStyle",
            [](TScriptGraphicsObject *o) -> int & { return static_cast<TScriptBrush *>(o)->style; });

    pascal::ClassInfo *graphic = e.addClassOf<TScriptGraphic>("TGraphic", "TPersistent");
    pascal::ClassInfo *canvas = e.addClassOf<TScriptCanvas>("TCanvas", "TPersistent");
    // The getters give the canvas's own font, pen or brush, not a copy, so changing their
    // properties changes the canvas.
    auto sub = [](Call &c, auto member) {
        auto *cv = self<TScriptCanvas>(c);
        return Value::ofObj(&member(cv));
    };
    // Assigning copies fields through assignFrom; nil or the wrong class raises EConvertError
    // naming both, for example Cannot assign a TPen to a TFont.
    auto assignTo = [](Call &c, TScriptPersistent &to) {
        if (!c.o(0) || !to.assignFrom(c.o(0)))
            pascal::raiseError("EConvertError", "Cannot assign a " +
                                                    (c.o(0) ? c.o(0)->className() : std::string("nil")) +
                                                    " to a " + to.className());
        return Value();
    };
    e.addProperty(
        canvas, "property Font: TFont",
        [sub](Call &c) { return sub(c, [](TScriptCanvas *cv) -> TObject & { return cv->font; }); },
        [assignTo](Call &c) { return assignTo(c, self<TScriptCanvas>(c)->font); });
    e.addProperty(
        canvas, "property Pen: TPen",
        [sub](Call &c) { return sub(c, [](TScriptCanvas *cv) -> TObject & { return cv->pen; }); },
        [assignTo](Call &c) { return assignTo(c, self<TScriptCanvas>(c)->pen); });
    e.addProperty(
        canvas, "property Brush: TBrush",
        [sub](Call &c) { return sub(c, [](TScriptCanvas *cv) -> TObject & { return cv->brush; }); },
        [assignTo](Call &c) { return assignTo(c, self<TScriptCanvas>(c)->brush); });

    // Each drawing opens a painter on the GUI thread.
    auto paint = [&gui](Call &c, const std::function<void(TScriptCanvas &, QPainter &)> &fn) {
        TScriptCanvas *cv = self<TScriptCanvas>(c);
        gui.call([&] {
            // A canvas on a null image, such as a bitmap with a zero side, draws nothing.
            if (cv->target->isNull())
                return;
            QPainter p(cv->target);
            p.setPen(qpen(cv->pen));
            p.setBrush(cv->brush.style == 1 ? QBrush(Qt::NoBrush) : qbrush(cv->brush));
            p.setFont(cv->font.font());
            fn(*cv, p);
        });
        return Value();
    };
    e.addMethod(canvas, "procedure MoveTo(X, Y: Integer)", [](Call &c) {
        self<TScriptCanvas>(c)->penPos = QPoint(int(c.i(0)), int(c.i(1)));
        return Value();
    });
    e.addMethod(canvas, "procedure LineTo(X, Y: Integer)", [paint](Call &c) {
        QPoint to(int(c.i(0)), int(c.i(1)));
        paint(c, [&](TScriptCanvas &cv, QPainter &p) { p.drawLine(cv.penPos, to); });
        // The pen moves to the end point even when nothing was drawn.
        self<TScriptCanvas>(c)->penPos = to;
        return Value();
    });
    // Right and bottom lie outside the figure, as the language draws.
    e.addMethod(canvas, "procedure Rectangle(X1, Y1, X2, Y2: Integer)", [paint](Call &c) {
        QRect r(QPoint(int(c.i(0)), int(c.i(1))), QPoint(int(c.i(2)) - 1, int(c.i(3)) - 1));
        return paint(c, [&](TScriptCanvas &cv, QPainter &p) {
            // The fill covers r exactly; the outline's rectangle moves in by half the pen width at
            // left and top and by one minus that at right and bottom, so a pen 2 wide moves left
            // and top in by 1 and leaves right and bottom where they are.
            if (cv.brush.style != 1)
                p.fillRect(r, qbrush(cv.brush));
            if (cv.pen.style != 5) {
                p.setBrush(Qt::NoBrush);
                int w = std::max(cv.pen.width, 1);
                p.drawRect(QRectF(r).adjusted(w / 2.0, w / 2.0, 1 - w / 2.0, 1 - w / 2.0));
            }
        });
    });
    e.addMethod(canvas, "procedure Ellipse(X1, Y1, X2, Y2: Integer)", [paint](Call &c) {
        QRect r(QPoint(int(c.i(0)), int(c.i(1))), QPoint(int(c.i(2)) - 1, int(c.i(3)) - 1));
        // Fill and outline come from the painter that paint set up, so a clear brush or pen leaves
        // that part out.
        return paint(c, [&](TScriptCanvas &, QPainter &p) { p.drawEllipse(r); });
    });
    e.addMethod(canvas, "procedure FillRect(const Rect: TRect)", [paint](Call &c) {
        QRect r = rectArg(c, 0);
        return paint(c, [&](TScriptCanvas &cv, QPainter &p) {
            // FillRect uses only the brush, with no outline.
            if (cv.brush.style != 1)
                p.fillRect(r, qbrush(cv.brush));
        });
    });
    // Text stands with its top left at the point, on the brush's colour unless the
    // brush is clear; the pen moves to its end.
    e.addMethod(canvas, "procedure TextOut(X, Y: Integer; const Text: string)", [paint](Call &c) {
        QPoint at(int(c.i(0)), int(c.i(1)));
        QString text = qstr(c.s(2));
        int width = 0;
        paint(c, [&](TScriptCanvas &cv, QPainter &p) {
            // drawText takes the baseline, so the ascent is added to put the top at the point; the
            // text uses the font colour, not the pen's.
            QFontMetrics m(p.font());
            width = m.horizontalAdvance(text);
            if (cv.brush.style != 1)
                p.fillRect(QRect(at, QSize(width, m.height())), scriptColor(cv.brush.color));
            p.setPen(scriptColor(cv.font.color));
            p.drawText(at + QPoint(0, m.ascent()), text);
        });
        // With no image to draw on, the width stays 0 and the pen stays at the point.
        self<TScriptCanvas>(c)->penPos = at + QPoint(width, 0);
        return Value();
    });
    auto measure = [&gui](Call &c, bool wide) {
        TScriptCanvas *cv = self<TScriptCanvas>(c);
        int n = 0;
        gui.call([&] {
            // Measured with the canvas font alone, so it works without an image; TextHeight
            // ignores its text and gives the font's line height.
            QFontMetrics m(cv->font.font());
            n = wide ? m.horizontalAdvance(qstr(c.s(0))) : m.height();
        });
        return Value::ofInt(n);
    };
    e.addMethod(canvas, "function TextWidth(const Text: string): Integer",
                [measure](Call &c) { return measure(c, true); });
    e.addMethod(canvas, "function TextHeight(const Text: string): Integer",
                [measure](Call &c) { return measure(c, false); });
    e.addMethod(canvas, "procedure Draw(X, Y: Integer; Graphic: TGraphic)", [paint](Call &c) {
        // Anything but a graphic, nil included, raises; the image is drawn at its own size with
        // its top left at the point.
        auto *g = dynamic_cast<TScriptGraphic *>(c.o(2));
        if (!g)
            pascal::raiseError("EAccessViolation", "Access violation: the graphic is nil");
        QPoint at(int(c.i(0)), int(c.i(1)));
        return paint(c, [&](TScriptCanvas &, QPainter &p) { p.drawImage(at, g->image); });
    });
    e.addProperty(
        canvas, "property Pixels[X, Y: Integer]: TColor",
        [&gui](Call &c) {
            TScriptCanvas *cv = self<TScriptCanvas>(c);
            int64_t color = -1;  // outside the image
            gui.call([&] {
                QPoint at(int(c.i(0)), int(c.i(1)));
                // A null image has an empty rect, so every point reads -1 and writes are dropped.
                if (cv->target->rect().contains(at))
                    color = scriptColorOf(cv->target->pixelColor(at));
            });
            return Value::ofInt(color);
        },
        [&gui](Call &c) {
            TScriptCanvas *cv = self<TScriptCanvas>(c);
            gui.call([&] {
                QPoint at(int(c.i(0)), int(c.i(1)));
                if (cv->target->rect().contains(at))
                    cv->target->setPixelColor(at, scriptColor(c.i(2)));
            });
            return Value();
        });
    // PenPos is read only and comes back as a new TPoint array.
    e.addProperty(canvas, "property PenPos: TPoint", [](Call &c) {
        QPoint p = self<TScriptCanvas>(c)->penPos;
        auto *a = new pascal::ArrObj;
        Value v = Value::ofHeap(a);
        a->v = {Value::ofInt(p.x()), Value::ofInt(p.y())};
        return v;
    });

    // A new bitmap is empty; growing it adds white.
    auto resize = [&gui](Call &c, bool wide) {
        auto *g = self<TScriptGraphic>(c);
        // The new side is clamped to 0..32767 and the other keeps its value. The old image is
        // drawn at 0,0 on the fresh one, so shrinking crops at right and bottom. A zero side makes
        // a null image, so Empty turns true and drawing stops.
        int n = int(std::clamp<int64_t>(c.i(0), 0, 32767));
        gui.call([&] {
            QSize size = g->size;
            (wide ? size.rwidth() : size.rheight()) = n;
            g->size = size;
            QImage grown(size, QImage::Format_ARGB32);
            grown.fill(Qt::white);
            if (!g->image.isNull() && !grown.isNull()) {
                QPainter p(&grown);
                p.drawImage(0, 0, g->image);
            }
            g->image = grown;
            g->size = size;
        });
        return Value();
    };
    e.addProperty(
        graphic, "property Width: Integer",
        [](Call &c) { return Value::ofInt(self<TScriptGraphic>(c)->size.width()); },
        [resize](Call &c) { return resize(c, true); });
    e.addProperty(
        graphic, "property Height: Integer",
        [](Call &c) { return Value::ofInt(self<TScriptGraphic>(c)->size.height()); },
        [resize](Call &c) { return resize(c, false); });
    e.addProperty(graphic, "property Empty: Boolean", [](Call &c) {
        // True while there is no image, as after Create or after a side is set to zero.
        return Value::ofInt(self<TScriptGraphic>(c)->image.isNull());
    });
    e.addMethod(graphic, "procedure LoadFromFile(const FileName: string)", [&gui](Call &c) {
        // The file is read on the script's side and only decoding runs through gui.call; a file
        // that cannot be opened raises EFOpenError with Qt's reason.
        QFile f(qstr(c.s(0)));
        if (!f.open(QIODevice::ReadOnly))
            pascal::raiseError("EFOpenError", "Cannot open file \"" + c.s(0) + "\": " +
                                                  sstr(f.errorString()));
        QByteArray bytes = f.readAll();
        auto *g = self<TScriptGraphic>(c);
        gui.call([&] { g->setImage(imageOf(bytes)); });
        return Value();
    });
    e.addMethod(graphic, "procedure SaveToFile(const FileName: string)", [&gui](Call &c) {
        auto *g = self<TScriptGraphic>(c);
        QByteArray bytes;
        // Encoded on the GUI thread in the format formatOf takes from the file name; a failed open
        // or a short write raises EFCreateError.
        gui.call([&] { bytes = bytesOf(g->image, formatOf(qstr(c.s(0))).constData()); });
        QFile f(qstr(c.s(0)));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            pascal::raiseError("EFCreateError", "Unable to create file \"" + c.s(0) + "\": " +
                                                    sstr(f.errorString()));
        return Value();
    });
    // From the stream's position to its end; written as a bitmap.
    e.addMethod(graphic, "procedure LoadFromStream(Stream: TStream)", [&gui](Call &c) {
        QByteArray bytes = streamArg(c, 0).device().readAll();
        auto *g = self<TScriptGraphic>(c);
        gui.call([&] { g->setImage(imageOf(bytes)); });
        return Value();
    });
    e.addMethod(graphic, "procedure SaveToStream(Stream: TStream)", [&gui](Call &c) {
        TScriptStream &to = streamArg(c, 0);
        auto *g = self<TScriptGraphic>(c);
        QByteArray bytes;
        // Always a bitmap, whatever the stream is for.
        gui.call([&] { bytes = bytesOf(g->image, "bmp"); });
        to.write(bytes);
        return Value();
    });

    pascal::ClassInfo *bitmap = e.addClassOf<TScriptBitmap>("TBitmap", "TGraphic");
    e.addMethod(bitmap, "constructor Create", [](Call &) { return Value::ofObj(new TScriptBitmap); });
    e.addProperty(bitmap, "property Canvas: TCanvas", [](Call &c) {
        // The bitmap's own canvas, which draws on its image.
        return Value::ofObj(&self<TScriptBitmap>(c)->canvas);
    });
}
