// The classes library as scripts use it: components and their owners, lists, and
// streams over files, memory and strings, with their errors caught by scripts.
#include "scripting/pscompiler.h"
#include "support/scriptrun.h"

#include "common/stringlist.h"
#include "database/generatorerror.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each call builds its own TpsCompiler, so no script state is carried from one case into the next.
QString runScript(const QString &source)
{
    TpsCompiler host;
    return ScriptPrinted(host, source);
}

TEST(ScriptClasses, ObjectsComponentsAndLists)
{
    struct Case {
        const char *name;
        const char *decls;
        const char *body;
        const char *printed;
    };
    // In each printed string, a | falls between the outputs of two Writeln calls. In the owner
    // case, FindComponent('FIRST') finds 'First', and naming a second component 'first' is
    // refused, so names are matched regardless of case. Freeing a also frees b, which it owns.
    const Case cases[] = {
        {"object_create_classname_free", "o: TObject;",
         "o := TObject.Create; Writeln(o.ClassName); o.Free;", "TObject"},
        {"owner_frees_what_it_owns_and_finds_by_name", "a, b, c: TComponent;",
         "a := TComponent.Create(nil); b := TComponent.Create(a); b.Name := 'First';\n"
         "c := TComponent.Create(a); c.Tag := 7;\n"
         "Writeln(IntToStr(a.ComponentCount) + ' ' + a.FindComponent('FIRST').Name + ' ' +\n"
         "  IntToStr(a.Components[1].Tag) + BoolToStr(a.FindComponent('x') = nil, True) +\n"
         "  BoolToStr(b.Owner = a, True));\n"
         "c.Free; Writeln(IntToStr(a.ComponentCount));\n"
         "try c := TComponent.Create(a); c.Name := 'first'; except on E: EComponentError do Writeln(E.Message); end;\n"
         "a.Free;\n"
         "try Writeln(b.Name); except on E: EAccessViolation do Writeln('b went with a'); end;",
         "2 First 7TrueTrue|1|A component named first already exists|b went with a"},
        {"list_keeps_objects_in_order", "l: TList; a, b: TObject;",
         "l := TList.Create; a := TObject.Create; b := TObject.Create;\n"
         "l.Add(a); l.Add(b); l.Insert(0, b); l.Exchange(0, 1);\n"
         "Writeln(IntToStr(l.Count) + IntToStr(l.IndexOf(b)) + IntToStr(l.Remove(a)) +\n"
         "  BoolToStr(l[0] = b, True) + BoolToStr(l.Last = b, True));\n"
         "try l.Delete(5); except on E: EListError do Writeln(E.Message); end;\n"
         "l.Clear; Writeln(IntToStr(l.Count)); l.Free; a.Free; b.Free;",
         "310TrueTrue|List index (5) out of bounds|0"},
        {"string_stream_reads_writes_and_seeks", "s: TStringStream; buf: string; n: Integer;",
         "s := TStringStream.Create('hello'); s.Position := s.Size; s.WriteString(' world');\n"
         "s.Seek(-5, soFromEnd); Writeln(s.ReadString(3) + IntToStr(s.Position));\n"
         "s.Position := 0; n := s.Read(buf, 100); Writeln(buf + IntToStr(n) + s.DataString);\n"
         "try s.ReadBuffer(buf, 1); except on E: EReadError do Writeln(E.Message); end; s.Free;",
         "wor9|hello world11hello world|Stream read error"},
        {"memory_stream_copies_and_sizes", "m: TMemoryStream; s: TStringStream;",
         "s := TStringStream.Create('abcdef'); m := TMemoryStream.Create;\n"
         "Writeln(IntToStr(m.CopyFrom(s, 0))); s.Position := 2; m.CopyFrom(s, 2); m.Size := 7;\n"
         "m.Position := 0; s.Free; s := TStringStream.Create(''); s.CopyFrom(m, 0);\n"
         "Writeln(Copy(s.DataString, 1, 7) + IntToStr(m.Size));\n"
         "try m.Position := 0; s.CopyFrom(m, 99); except on E: EStreamError do Writeln(E.ClassName); end;\n"
         "s.Free; m.Free;",
         "6|abcdefc7|EReadError"},
    };
    // In the list case, Add, Add, Insert(0, b) and Exchange(0, 1) leave [a, b, b], giving Count 3
    // and IndexOf(b) 1. Remove(a) returns its old index 0. In the string stream case, 'hello' plus
    // ' world' is 11 bytes, and Seek(-5, soFromEnd) lands at 6, so ReadString(3) gives 'wor' and
    // leaves Position at 9.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Wraps the declarations and body of a case into a complete program. In the memory case,
        // copying 'cd' from position 2 makes 8 bytes, and Size := 7 trims them to 'abcdefc'. A
        // copy of 99 bytes from a 7-byte stream raises EReadError, which the EStreamError handler
        // catches.
        EXPECT_EQ(runScript(QString("program t;\nvar ") + c.decls + "\nbegin\n" + c.body + "\nend.")
                      .toStdString(),
                  c.printed);
    }
}

// A file written through one stream and read back through others, the string list's
// stream members included; a missing file is an error the script catches.
TEST(ScriptClasses, FileStreamRoundTrip)
{
    QTemporaryDir dir;
    // A failed directory stops the test here, before any script tries to write into it.
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("data.bin");
    // The first write is 8+2+8+2 = 20 bytes, and 'tail' appended at the end makes 24. Because the
    // last line has no line break, the list reads three lines, with 'tail' as l[2]. Reading 8
    // bytes from position 10 skips 'line one' and its CR LF and returns 'line two'.
    const QString script =
        "program t;\nvar f: TFileStream; m: TMemoryStream; l: TStringList; buf: string;\nbegin\n"
        "  f := TFileStream.Create('" + path + "', fmCreate or fmShareExclusive);\n"
        "  f.WriteBuffer('line one'#13#10'line two'#13#10, 20); f.Free;\n"
        "  f := TFileStream.Create('" + path + "', fmOpenReadWrite);\n"
        "  f.Seek(0, soFromEnd); f.Write('tail', 4); Writeln(IntToStr(f.Size)); f.Free;\n"
        "  m := TMemoryStream.Create; m.LoadFromFile('" + path + "');\n"
        "  l := TStringList.Create; l.LoadFromStream(m);\n"
        "  Writeln(IntToStr(l.Count) + ' ' + l[2]); l[2] := 'three';\n"
        "  m.Clear; l.SaveToStream(m); m.SaveToFile('" + path + "'); m.Free;\n"
        "  f := TFileStream.Create('" + path + "', fmOpenRead or fmShareDenyWrite);\n"
        "  f.Position := 10; f.ReadBuffer(buf, 8); Writeln(buf);\n"
        "  try f.WriteBuffer('x', 1); except on E: EStreamError do Writeln(E.ClassName); end;\n"
        "  f.Free; l.Free;\n"
        "  try f := TFileStream.Create('" + dir.filePath("none.bin") + "', fmOpenRead);\n"
        "  except on E: EFOpenError do Writeln(Copy(E.Message, 1, 16)); end;\n"
        "end.";
    // Writing to a stream opened with fmOpenRead raises EWriteError. Only the first 16 characters
    // of the open error are compared, so the message can go on to name the file.
    EXPECT_EQ(runScript(script).toStdString(), "24|3 tail|line two|EWriteError|Cannot open file");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // SaveToStream ended every line, the last one included, with CR LF, and the rewrite replaced
    // 'tail' with 'three'.
    EXPECT_EQ(f.readAll(), QByteArray("line one\r\nline two\r\nthree\r\n"));
}

} // namespace
