// The libraries that need the GUI, as scripts use them: graphics (fonts, pens,
// brushes, canvases and bitmaps through files and streams), and errors of their
// calls caught by the scripts.
#include "scripting/pscompiler.h"
#include "support/scriptrun.h"
#include "scripting/ui/scriptlibraries.h"

#include "common/stringlist.h"
#include "database/generatorerror.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each script gets a fresh compiler after the UI libraries are installed. The expected texts below
// join the script's Writeln lines with '|', and a failed run gives an error text in their place.
QString runScript(const QString &source)
{
    InstallScriptUiLibraries();
    TpsCompiler host;
    return ScriptPrinted(host, source);
}

TEST(ScriptGraphics, SettingsOfFontsPensAndBrushes)
{
    // name labels a failure through SCOPED_TRACE, body runs between begin and end, and printed is
    // the expected output.
    struct Case {
        const char *name;
        const char *body;
        const char *printed;
    };
    // Worked numbers: RGB(1, 2, 3) is 1 + 2*256 + 3*65536 = 197121, so red is the lowest byte,
    // clBlue is 16711680 (0xFF0000) and clRed is 255. "231" is Ord(psDot) 2, width 3 and
    // Ord(bsClear) 1. A TPen refuses a TBrush with EConvertError.
    const Case cases[] = {
        {"font_style_set_size_and_assign",
         "f := TFont.Create; f.Style := [fsBold, fsUnderline]; f.Size := 12; f.Color := clRed;\n"
         "if (fsBold in f.Style) and not (fsItalic in f.Style) then Writeln('bold');\n"
         "g := TFont.Create; g.Assign(f); Writeln(IntToStr(g.Size) + ' ' + IntToStr(g.Color));\n"
         "f.Free; g.Free;",
         "bold|12 255"},
        {"colours_are_bgr_and_system_colours_negative",
         "Writeln(IntToStr(RGB(1, 2, 3)) + ' ' + IntToStr(clBlue) + BoolToStr(clBtnFace < 0, True));",
         "197121 16711680True"},
        {"pen_and_brush_styles",
         "p := TPen.Create; p.Style := psDot; p.Width := 3; b := TBrush.Create; b.Style := bsClear;\n"
         "Writeln(IntToStr(Ord(p.Style)) + IntToStr(p.Width) + IntToStr(Ord(b.Style)));\n"
         "try p.Assign(b); except on E: EConvertError do Writeln(E.Message); end; p.Free; b.Free;",
         "231|Cannot assign a TBrush to a TPen"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The header declares every variable any body uses, so a body only names f, g, p and b.
        EXPECT_EQ(runScript(QString("program t;\nvar f, g: TFont; p: TPen; b: TBrush;\nbegin\n") +
                            c.body + "\nend.")
                      .toStdString(),
                  c.printed);
    }
}

// A bitmap drawn on, saved to a file and to a stream, and loaded back from both.
TEST(ScriptGraphics, BitmapDrawnSavedAndLoaded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("drawn.png");
    // Expected pixels: (5,5) lies in the blue FillRect, and (25,0) on the red outline's top edge.
    // (25,5) is inside the outline, left white (16777215) by bsClear. (30,20) is on the red line
    // at y 20, and (99,99) is outside the 40x30 bitmap and reads -1. The stream copy is drawn onto
    // itself 10 to the right, so (15,5) takes the blue of (5,5). PenPos.X = 12 + w checks that
    // TextOut leaves the pen at the text's end.
    const QString script =
        "program t;\nvar b, c: TBitmap; m: TMemoryStream; w: Integer;\nbegin\n"
        "  b := TBitmap.Create; b.Width := 40; b.Height := 30;\n"
        "  b.Canvas.Brush.Color := clBlue; b.Canvas.FillRect(Rect(0, 0, 10, 10));\n"
        "  b.Canvas.Pen.Color := clRed; b.Canvas.Brush.Style := bsClear;\n"
        "  b.Canvas.Rectangle(20, 0, 30, 10);\n"
        "  b.Canvas.MoveTo(0, 20); b.Canvas.LineTo(39, 20);\n"
        "  b.Canvas.Brush.Style := bsSolid; b.Canvas.Brush.Color := clWhite;\n"
        "  b.Canvas.Font.Color := clBlack; w := b.Canvas.TextWidth('Hi');\n"
        "  b.Canvas.TextOut(12, 12, 'Hi');\n"
        "  if (w > 0) and (b.Canvas.PenPos.X = 12 + w) and (b.Canvas.TextHeight('Hi') > 0) then\n"
        "    Writeln('text measured');\n"
        "  b.SaveToFile('" + path + "');\n"
        "  m := TMemoryStream.Create; b.SaveToStream(m); b.Free;\n"
        "  c := TBitmap.Create; c.LoadFromFile('" + path + "');\n"
        "  Writeln(IntToStr(c.Width) + 'x' + IntToStr(c.Height) + ' ' + IntToStr(c.Canvas.Pixels[5, 5]) +\n"
        "    ' ' + IntToStr(c.Canvas.Pixels[25, 0]) + ' ' + IntToStr(c.Canvas.Pixels[25, 5]) +\n"
        "    ' ' + IntToStr(c.Canvas.Pixels[30, 20]) + ' ' + IntToStr(c.Canvas.Pixels[99, 99]));\n"
        "  c.Free; c := TBitmap.Create; m.Position := 0; c.LoadFromStream(m);\n"
        "  c.Canvas.Draw(10, 0, c); Writeln(IntToStr(c.Canvas.Pixels[15, 5])); c.Free; m.Free;\n"
        "end.";
    EXPECT_EQ(runScript(script).toStdString(),
              "text measured|40x30 16711680 255 16777215 255 -1|16711680");
    // Qt reads the saved PNG as well, so the file is checked apart from the script's own loader.
    QImage saved(path);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.pixelColor(5, 5), QColor(Qt::blue));
}

TEST(ScriptGraphics, LibraryErrorsAreScriptExceptions)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // These bytes open but are not an image, so the second load fails on content and raises
    // EInvalidGraphic, not EFOpenError.
    QFile junk(dir.filePath("junk.bmp"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an image");
    junk.close();
    // The script's eleventh line draws on the freed bitmap outside any try, so the whole run ends
    // there with a runtime error.
    const QString script =
        "program t;\nvar b: TBitmap;\nbegin\n  b := TBitmap.Create;\n"
        "  try b.LoadFromFile('" + dir.filePath("none.bmp") + "');\n"
        "  except on E: EFOpenError do Writeln('missing'); end;\n"
        "  try b.LoadFromFile('" + junk.fileName() + "');\n"
        "  except on E: Exception do Writeln(E.ClassName + ': ' + E.Message); end;\n"
        "  try b.Canvas.Draw(0, 0, nil); except on E: EAccessViolation do Writeln('nil'); end;\n"
        "  b.Free;\n  b.Canvas.TextOut(0, 0, 'freed');\nend.";
    QString r = runScript(script);
    EXPECT_TRUE(r.startsWith("Error compiling script: [Runtime error] (11:")) << r.toStdString();
    // The same script, cut before b.Free and closed again, shows what the three handlers printed,
    // which the failing run does not return.
    TpsCompiler host;
    EXPECT_EQ(ScriptPrinted(host, script.left(script.lastIndexOf("  b.Free;")) + "  b.Free;\nend.")
                  .toStdString(),
              "missing|EInvalidGraphic: Bitmap image is not valid|nil");
}

} // namespace
