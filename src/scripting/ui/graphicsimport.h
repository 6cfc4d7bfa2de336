#pragma once
// The graphics library of scripts: colours, fonts, pens, brushes, canvases and
// bitmaps. Their Qt objects are touched on the GUI thread only, where text and fonts
// are safe to use.
#include "scripting/scriptgui.h"
#include "scripting/scriptimports.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>

#include <functional>
#include <memory>

// A TColor ($00BBGGRR, or a system colour with the high bit set) as Qt's colour.
QColor scriptColor(int64_t color);
int64_t scriptColorOf(const QColor &color);
// A set of small ordinals (fsBold.., ssShift..) from its bits.
pascal::Value ScriptSetOf(int bits);

// Font, pen and brush: plain settings whose changes a control or canvas may follow.
class TScriptGraphicsObject : public TScriptPersistent {
public:
    std::function<void()> changed;
    void notify()
    {
        if (changed)
            changed();
    }
};

class TScriptFont : public TScriptGraphicsObject {
public:
    TScriptFont();
    std::string className() const override { return "TFont"; }
    bool assignFrom(TObject *source) override;
    QFont font() const;  // on the GUI thread
    QString name;
    int size = 8;
    int64_t color = 0;  // clWindowText
    int styles = 0;     // bits of fsBold, fsItalic, fsUnderline, fsStrikeOut
};

class TScriptPen : public TScriptGraphicsObject {
public:
    std::string className() const override { return "TPen"; }
    bool assignFrom(TObject *source) override;
    int64_t color = 0;
    int width = 1;
    int style = 0;  // psSolid
};

class TScriptBrush : public TScriptGraphicsObject {
public:
    std::string className() const override { return "TBrush"; }
    bool assignFrom(TObject *source) override;
    int64_t color = 0xFFFFFF;
    int style = 0;  // bsSolid
};

// A canvas drawing on an image that its owner keeps.
class TScriptCanvas : public TScriptPersistent {
public:
    explicit TScriptCanvas(QImage *target) : target(target) {}
    std::string className() const override { return "TCanvas"; }
    QImage *target;
    TScriptFont font;
    TScriptPen pen;
    TScriptBrush brush;
    QPoint penPos;
};

class TScriptGraphic : public TScriptPersistent {
public:
    std::string className() const override { return "TGraphic"; }
    // The size set, kept while one side is 0 and the image null.
    void setImage(const QImage &from)
    {
        image = from;
        size = from.size();
    }
    QImage image;
    QSize size{0, 0};
};

class TScriptBitmap : public TScriptGraphic {
public:
    TScriptBitmap() : canvas(&image) {}
    std::string className() const override { return "TBitmap"; }
    bool assignFrom(TObject *source) override;
    TScriptCanvas canvas;
};

class TScriptGraphicsLibrary : public TScriptLibrary {
public:
    void compileImport(pascal::Engine &engine, TScriptGui &gui,
                       TScriptApplication &application) override;
};
