// The script host: its output rules and texts, the routines it gives scripts, the
// map binding, and the database sample with and without a connection.
#include "scripting/pscompiler.h"

#include "common/stringhash.h"
#include "common/stringlist.h"
#include "database/dataseprovider.h"
#include "support/testdb.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A host whose boxes record what scripts ask for and show. Each input call is logged as
// caption/prompt and answered with answer. Each message is appended to shown.
class TestCompiler : public TpsCompiler {
public:
    QStringList asked;
    QStringList shown;
    QString answer = QStringLiteral("typed");

    TestCompiler()
    {
        // The first callable serves inputBox and the second serves showMessage. Both capture this,
        // so they read and write this object's lists.
        setBoxes({[this](const QString &caption, const QString &prompt) {
                      asked << caption + "/" + prompt;
                      return answer;
                  },
                  [this](const QString &text) { shown << text; }});
    }
};

struct Outcome {
    QStringList out;
    QString error;
};

// Runs body on host and returns the output lines together with the text of any EGeneratorError.
// The lines are read after the catch, so a failed run still reports what it printed before
// failing.
Outcome run(TpsCompiler &host, const QString &body)
{
    Outcome r;
    host.setScript(body);
    // Drops lines left by an earlier run on the same host, so each Outcome holds the output of one
    // run only.
    host.debugOut()->clear();
    try {
        host.CompileAndRun();
    } catch (EGeneratorError &e) {
        r.error = e.message();
    }
    r.out = host.debugOut()->lines();
    return r;
}

QString program(const QString &statements)
{
    // Wraps statements in a program with no declarations; tests that need variables write the
    // whole program themselves.
    return "program t;\nbegin\n" + statements + "\nend.";
}

// The lines a script printed, without the empty lines that Writeln's flush adds.
QString printed(const Outcome &r)
{
    QStringList lines;
    // indexOf gives -1 when the compile line is absent, so from becomes 0. The last line is
    // dropped whatever it is; on success it is the execute message. Example: for Compiling,
    // Compiled succesfully, "", a, Succesfully executed, from is 2 and mid keeps "" and a, so the
    // result is a.
    qsizetype from = r.out.indexOf("Compiled succesfully") + 1;
    for (const QString &l : r.out.mid(from, r.out.size() - from - 1))
        if (!l.isEmpty())
            lines << l;
    return lines.join('|');
}

TEST(ScriptHost, OutputRules)
{
    TestCompiler h;
    // Write collects text until a Writeln: x and y come out as one line xy, and z gets its own
    // line. The trailing Write('lost') never reaches the output, and an empty line precedes the
    // first printed one.
    Outcome r = run(h, program("Writeln('a');\nWrite('x'); Write('y'); Writeln('z');\nWrite('lost');"));
    EXPECT_EQ(r.error.toStdString(), "");
    EXPECT_EQ(r.out, (QStringList{"Compiling", "Compiled succesfully", "", "a", "xy", "z",
                                  "Succesfully executed"}));

    // Hints are logged as warnings before the compile succeeds.
    r = run(h, "program t;\nvar x: Integer;\nbegin\nend.");
    EXPECT_EQ(r.out, (QStringList{"Compiling",
                                  "Warning: [Hint] (2:5): Variable 'x' is declared but never used",
                                  "Compiled succesfully", "Succesfully executed"}));

    // The empty sample: no hints, no output.
    QFile f(QString(ORLENTA_SOURCE_DIR) + "/src/shell/store/script.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    r = run(h, QString::fromLatin1(f.readAll()));
    EXPECT_EQ(r.out, (QStringList{"Compiling", "Compiled succesfully", "Succesfully executed"}));
}

TEST(ScriptHost, CompileAndRunTimeErrorTexts)
{
    TestCompiler h;
    Outcome r = run(h, "program t;\nbegin\n  Writeln('a')\n  x := 1;\nend.");
    EXPECT_EQ(r.out, QStringList{"Compiling"});
    EXPECT_EQ(r.error.toStdString(), "Error compiling script: Compiler: [Error] (4:3): ';' expected but "
                       "identifier 'x' found\r\n");

    r = run(h, "program t;\nvar i: Integer;\nbegin\n  Writeln('before');\n  i := 0;\n"
               "  i := 1 div i;\nend.");
    EXPECT_EQ(r.out, (QStringList{"Compiling", "Compiled succesfully", "", "before"}));
    EXPECT_EQ(r.error.toStdString(), "Error compiling script: [Runtime error] (6:10): Division by zero at 0.73");

    r = run(h, "program t;\nprocedure P;\nbegin\n  raise Exception.Create('in P');\nend;\n"
               "begin\n  P;\nend.");
    EXPECT_EQ(r.error.toStdString(), "Error compiling script: [Runtime error] (4:3): in P at 1.32");
}

// Past a hundred errors the compile stops; the messages still reach the user.
TEST(ScriptHost, ManyCompileErrorsReachTheUser)
{
    TestCompiler h;
    Outcome r = run(h, program(QString(150, '?')));
    EXPECT_EQ(r.out, QStringList{"Compiling"});
    EXPECT_TRUE(r.error.startsWith("Error compiling script: Compiler: [Error] (3:1): Illegal character "
                                   "'?'\r\nCompiler: [Error] (3:2): Illegal character '?'\r\n"))
        << r.error.toStdString();
    // Only 101 of the 150 illegal characters are reported.
    EXPECT_EQ(r.error.count("Illegal character"), 101);
}

TEST(ScriptHost, PlaceholderValues)
{
    TestCompiler h;
    // setValue answers True for a new key and False when the key already has a value. getValue
    // trims its result, so '  x  ' reads as x. It returns empty for a missing key and for a value
    // that is not a string list, such as the map stored under notalist.
    Outcome r = run(h, program("if setValue('[QS:NAME]', 'Orders') then Writeln('new');\n"
                           "if not setValue('[QS:NAME]', 'Orders') then Writeln('old');\n"
                           "Writeln(getValue('[QS:NAME]'));\n"
                           "setValue('padded', '  x  ');\n"
                           "Writeln('[' + getValue('padded') + '][' + getValue('missing') + ']');\n"
                           "stringHash.setValue('notalist', stringHash);\n"
                           "Writeln('[' + getValue('notalist') + ']');"));
    EXPECT_EQ(r.error.toStdString(), "");
    // Each Writeln adds an empty line first, so the ten lines after the compile messages alternate
    // between empty and printed text.
    EXPECT_EQ(r.out.mid(2, 10), (QStringList{"", "new", "", "old", "", "Orders", "", "[x][]", "", "[]"}));
    // The host keeps a placeholder value as a string list holding the text as its only line.
    auto *list = dynamic_cast<TStringList *>(h.stringHashTable()->getValue("[QS:NAME]"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->lines(), QStringList{"Orders"});

    // Every run starts with an empty map.
    tStringHash *first = h.stringHashTable();
    r = run(h, program("Writeln(IntToStr(stringHash.count) + getValue('[QS:NAME]'));"));
    EXPECT_EQ(r.out.value(3), "0");
    EXPECT_EQ(h.stringHashTable()->getCount(), 0);
    EXPECT_NE(h.stringHashTable(), nullptr);
    (void)first;
}

TEST(ScriptHost, MapBinding)
{
    TestCompiler h;
    // With create(false, 10), keys match without regard to case; with plain create they match
    // exactly, as containsKey on KEY and on a shows. containsValue does not find the stored list.
    // The iterator gives the key as it was first stored, Key. After the script frees stringHash,
    // Self and Application, the host's map still takes setValue.
    Outcome r = run(h, "program t;\nvar m: tStringHash; l: TStringList; it: tStrHashIterator;\n"
                   "f: _StringObjectFactory; k: tString;\nbegin\n"
                   "  m := tStringHash.create(false, 10);\n"
                   "  l := TStringList.Create; l.Add('v');\n"
                   "  m.setValue('Key', l);\n"
                   "  if m.containsKey('KEY') then Writeln('case-insensitive');\n"
                   "  Writeln(TStringList(m.values['key']).Text + IntToStr(m.count));\n"
                   "  if not m.containsValue(l) then Writeln('lists are never found by value');\n"
                   "  it := m.getIterator;\n"
                   "  Writeln(it.getKey + ' ' + it.key);\n"
                   "  it.Free;\n"
                   "  m.deleteAll;\n"
                   "  Writeln(IntToStr(m.getCount));\n"
                   "  m.Free;\n"
                   "  m := tStringHash.create; m.values['A'] := Self;\n"
                   "  if not m.containsKey('a') then Writeln('case-sensitive');\n"
                   "  m.Free;\n"
                   "  f := _StringObjectFactory.create(true);\n"
                   "  k := f.createObject('x');\n"
                   "  k.Free; f.Free;\n"
                   "  stringHash.Free; Self.Free; Application.Free;\n"
                   "  stringHash.deleteAll;\n"
                   "  setValue('after', 'still works');\n"
                   "  Writeln(getValue('after'));\n"
                   "end.");
    EXPECT_EQ(r.error.toStdString(), "");
    // v\r\n is the list's Text, followed by count 1. The empty entries are the lines each Writeln
    // adds before its own.
    EXPECT_EQ(r.out.mid(2).join('|'),
              "|case-insensitive||v\r\n1||lists are never found by value||Key Key||0||case-sensitive"
              "||still works|Succesfully executed");
}

// A value taken out of the host's map is the script's again: it may free it, and
// what it does not free goes with the run.
TEST(ScriptHost, RemoveHandsTheValueToTheScript)
{
    TestCompiler h;
    // remove returns the value and drops its key, so count prints 0 after both removals. List a is
    // freed by the script, and list b is left to the run.
    Outcome r = run(h, program("stringHash.setValue('a', TStringList.Create);\n"
                               "stringHash.setValue('b', TStringList.Create);\n"
                               "stringHash.remove('a').Free;\n"
                               "TStringList(stringHash.remove('b')).Add('kept');\n"
                               "Writeln(IntToStr(stringHash.count));"));
    EXPECT_EQ(r.error.toStdString(), "");
    EXPECT_EQ(printed(r), "0");
}

TEST(ScriptHost, MapCapacityOutsideTheUsualRange)
{
    TestCompiler h;
    // A capacity of 0 still holds two entries. MaxInt raises EOutOfMemory inside the script, where
    // the script catches it.
    Outcome r = run(h, program("with tStringHash.create(true, 0) do try setValue('a', nil); setValue('b', nil);\n"
                               "  Writeln(IntToStr(count)); finally Free; end;\n"
                               "try tStringHash.create(true, MaxInt); except on E: EOutOfMemory do Writeln('refused'); end;"));
    EXPECT_EQ(r.error.toStdString(), "");
    EXPECT_EQ(printed(r), "2|refused");
}

TEST(ScriptHost, HostMapKeepsOnlyObjectsItCanOwn)
{
    TestCompiler h;
    Outcome r = run(h, "program t; var l: TStringList;\nbegin\n"
                       "  l := TStringList.Create; l.Add('mine');\n"
                       "  stringHash.setValue('list', l);\n"
                       "  stringHash.setValue('list', TStringList.Create);\n"
                       "  stringHash.values['again'] := stringHash.getValue('list');\n"
                       "  try l.Free; except on E: EInvalidPointer do Writeln('not mine any more'); end;\n"
                       "  try raise Exception.Create('x');\n"
                       "  except on E: Exception do stringHash.setValue('e', E); end;\n"
                       "end.");
    EXPECT_EQ(r.out.value(3), "not mine any more");
    EXPECT_TRUE(r.error.startsWith("Error compiling script: [Runtime error] (9:40): Only objects "
                                   "the script made can be stored in stringHash"))
        << r.error.toStdString();
    // Two keys remain, list and again, and both hold the second list.
    EXPECT_EQ(h.stringHashTable()->getCount(), 2);
    // The next run frees the old map's values (the list under two keys once): the probe
    // shares the list's lines until then.
    auto *kept = dynamic_cast<TStringList *>(h.stringHashTable()->getValue("again"));
    ASSERT_NE(kept, nullptr);
    // lines() is written through here, so the stored list itself gains probe, and the copy taken
    // next shares its data.
    kept->lines() << "probe";
    const QStringList probe = kept->lines();
    r = run(h, program(""));
    EXPECT_EQ(r.error.toStdString(), "");
    // probe is detached only once no other copy of its data remains, which shows that the next run
    // freed the old map's list.
    EXPECT_TRUE(probe.isDetached());
}

TEST(ScriptHost, InputAndMessageBoxes)
{
    TestCompiler h;
    // inputBox returns the recorded answer, typed, and showMessage receives the joined text.
    Outcome r = run(h, program("showMessage('hello ' + inputBox('Name', 'Question'));"));
    EXPECT_EQ(r.error.toStdString(), "");
    EXPECT_EQ(h.asked, QStringList{"Name/Question"});
    EXPECT_EQ(h.shown, QStringList{"hello typed"});

    TpsCompiler bare; // no boxes given: the input reads as cancelled, the message goes nowhere
    r = run(bare, program("showMessage('hello'); setValue('k', 'x' + inputBox('Name', 'Q'));"));
    EXPECT_EQ(r.error.toStdString(), "");
    // The cancelled input adds nothing to 'x', so k holds x.
    auto *k = dynamic_cast<TStringList *>(bare.stringHashTable()->getValue("k"));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->text().trimmed(), "x");
}

QString dbScript()
{
    QFile f(QString(ORLENTA_SOURCE_DIR) + "/src/shell/store/dbscript.txt");
    // A missing file fails the calling test and yields an empty script.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromLatin1(f.readAll());
}

// A stop ends the run at its next statement, even one asked for before the run began, and
// holds until cleared.
TEST(ScriptHost, AbortStopsTheRunUntilCleared)
{
    TestCompiler h;
    const QString endless = program("Writeln('a');\ntry\n  showMessage('stop');\n"
                                    "  while True do ;\nexcept\n  Writeln('caught');\nend;");
    // The message box asks for a stop while the script is running. The endless loop never prints,
    // and the script's except block does not catch the stop, so caught never appears.
    h.setBoxes({{}, [&h](const QString &) { h.abort(); }});
    Outcome r = run(h, endless);
    EXPECT_EQ(r.error.toStdString(), "Stopped");
    EXPECT_EQ(r.out, (QStringList{"Compiling", "Compiled succesfully", "", "a"}));

    // The boxes are cleared, but the stop requested above is still in force.
    h.setBoxes({});
    r = run(h, endless);  // before the compile: neither compiled nor run
    EXPECT_EQ(r.error.toStdString(), "Stopped");
    EXPECT_EQ(r.out, QStringList{"Compiling"});

    // Only clearAbort lets the host run scripts again.
    h.clearAbort();
    r = run(h, program("Writeln('b');"));
    EXPECT_EQ(r.error.toStdString(), "");
    EXPECT_EQ(printed(r), "b");
}

TEST(ScriptHost, DatabaseSampleWithoutProviderOrSession)
{
    TestCompiler h;
    Outcome r = run(h, dbScript());
    EXPECT_EQ(r.out, (QStringList{"Compiling", "Compiled succesfully", "",
                                  "Not connected to a database"}));
    EXPECT_TRUE(r.error.startsWith("Error compiling script: [Runtime error] (10:25): Access "
                                   "violation: the object is nil at 0."))
        << r.error.toStdString();

    // A provider with no session gives the same failure, but without the not-connected text.
    TDataseProvider provider;  // no session
    h.setDataSetProvider(&provider);
    r = run(h, dbScript());
    EXPECT_EQ(r.out, (QStringList{"Compiling", "Compiled succesfully"}));
    EXPECT_TRUE(r.error.startsWith("Error compiling script: [Runtime error] (10:25): Access "
                                   "violation: the object is nil at 0."))
        << r.error.toStdString();
}

// A provider over rows in memory, and one whose statement fails.
class MemoryProvider : public TDataseProvider {
public:
    // When fail is set, each statement throws an EGeneratorError built from its text. Otherwise
    // every query returns the same two rows, the second with a null Rows.
    bool fail = false;
    std::unique_ptr<TDataSet> OpenQuery(const QString &statement, const QString &,
                                        const QString &) const override
    {
        if (fail)
            throw EGeneratorError(ErrorText(statement, "syntax error"));
        return std::make_unique<TMemoryDataSet>(
            QStringList{"Name", "Rows"},
            QList<QVariantList>{{"orders", 3}, {"items", QVariant()}});
    }
};

TEST(ScriptHost, DataSetsAndFailingStatements)
{
    TestCompiler h;
    MemoryProvider provider;
    h.setDataSetProvider(&provider);
    // The sample prints each field followed by a comma and a blank, so the null Rows shows as
    // nothing: items, , .
    Outcome r = run(h, dbScript());
    EXPECT_EQ(r.error.toStdString(), "");
    EXPECT_EQ(r.out.mid(2), (QStringList{"", "Result SQL Query", "orders, 3, ", "", "items, , ",
                                         "", "Succesfully executed"}));

    // FieldByName matches rows to the column Rows. A second Next after the last record sets Eof
    // but leaves items current, and RecordCount stays 2.
    r = run(h, "program t; var d: TDataSet;\nbegin\n  d := execQuery('x');\n  try\n"
               "    Writeln(d.FieldByName('rows').FieldName + ' ' + IntToStr(d.Fields[1].AsInteger));\n"
               "    d.Next;\n    if d.Fields[1].IsNull then Writeln('null');\n"
               "    d.Next;\n    if d.Eof then Writeln(IntToStr(d.RecordCount));\n"
               "    Writeln(d.Fields[0].AsString);\n"
               "  finally\n    d.Free;\n  end;\nend.");
    // Past the end, the last record stays current.
    EXPECT_EQ(r.error.toStdString(), "");
    EXPECT_EQ(r.out.mid(2, 8), (QStringList{"", "Rows 3", "", "null", "", "2", "", "items"}));

    // FindField answers nil for an unknown name and finds ROWS without regard to case. As a
    // boolean, 3 reads True and null reads False, while the text items raises EConvertError.
    r = run(h, "program t; var d: TDataSet;\nbegin\n  d := execQuery('x');\n"
               "  if (d.FindField('nope') = nil) and not d.IsEmpty and d.FindField('ROWS').AsBoolean then\n"
               "    Writeln(d.FindField('name').DisplayName + ' ' + d.Fields[0].Text);\n"
               "  d.Next;\n  if not d.Fields[1].AsBoolean then Writeln('null is false');\n"
               "  try Writeln(BoolToStr(d.Fields[0].AsBoolean)); except on E: EConvertError do Writeln(E.Message); end;\n"
               "  d.Free;\nend.");
    EXPECT_EQ(r.error.toStdString(), "");
    EXPECT_EQ(printed(r), "Name orders|null is false|'items' is not a valid boolean value");

    // The field list of a data set, and lists declared by their base class.
    r = run(h, "program t; var d: TDataSet; l: TStrings;\nbegin\n  d := execQuery('x');\n"
               "  l := TStringList.Create;\n  l.Add(IntToStr(d.Fields.Count) + d.Fields[0].AsString +\n"
               "    d.Fields.FieldByName('rows').AsString);\n"
               "  if d.Fields.FindField('none') = nil then Writeln(l.Text);\n  l.Free;\n  d.Free;\nend.");
    EXPECT_EQ(r.error.toStdString(), "");
    // Fields.Count gives 2, and the list's Text ends with \r\n.
    EXPECT_EQ(printed(r), "2orders3\r\n");

    provider.fail = true;
    // With fail set, the error reaches the script as an exception it can catch, so the run itself
    // reports no error.
    r = run(h, program("try\n  execQuery('select nonsense');\nexcept\n"
                       "  on E: Exception do Writeln(E.Message);\nend;"));
    EXPECT_EQ(r.error.toStdString(), "");
    EXPECT_EQ(r.out.value(3),
              "Error executing the statement SQL:  select nonsense\n\rsyntax error");
}

TEST(ScriptHost, FieldsAndMapValuesFreedUnderTheScript)
{
    TestCompiler h;
    MemoryProvider provider;
    h.setDataSetProvider(&provider);
    // Two reads of freed objects each raise EAccessViolation inside the script instead of ending
    // the run. One is a field kept after its data set is freed. The other is a list freed by
    // deleteAll on a map made by plain create.
    Outcome r = run(h, "program t; var d: TDataSet; f: TField; m: tStringHash; l: TStringList;\nbegin\n"
                       "  d := execQuery('x'); f := d.Fields[0]; d.Free;\n"
                       "  try Writeln(f.AsString); except on E: EAccessViolation do Writeln(E.Message); end;\n"
                       "  m := tStringHash.create; l := TStringList.Create; m.setValue('a', l); m.deleteAll; m.Free;\n"
                       "  try l.Add('x'); except on E: EAccessViolation do Writeln(E.Message); end;\n"
                       "end.");
    EXPECT_EQ(r.error.toStdString(), "");
    EXPECT_EQ(printed(r), "Access violation: the field's data set has been freed|"
                          "Access violation: the object has been freed");
}

TEST(ScriptHost, DatabaseSampleOnTheTestServer)
{
    ORLENTA_REQUIRE_TEST_DB();
    QSqlDatabase db = testdb::open("pscompiler_test");
    ASSERT_TRUE(db.isOpen());
    {
        TestCompiler h;
        TDataseProvider provider;
        provider.setSession(db);
        h.setDataSetProvider(&provider);
        // The sample runs against the real server. Its first record must begin with the first
        // table's name as reported by show table status.
        Outcome r = run(h, dbScript());
        EXPECT_EQ(r.error.toStdString(), "");
        // out[3], out[4] and the last line are read by index below, and the size check keeps those
        // reads in range.
        ASSERT_GE(r.out.size(), 7);
        EXPECT_EQ(r.out[3], "Result SQL Query");
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("show table status"));
        ASSERT_TRUE(q.next());
        // The first record starts with the first table's name.
        EXPECT_TRUE(r.out[4].startsWith(q.value(0).toString() + ", ")) << r.out[4].toStdString();
        EXPECT_EQ(r.out.last(), "Succesfully executed");

        // A statement that fails on the server surfaces as an EDatabaseError whose message begins
        // with the statement text.
        r = run(h, program("try\n  execQuery('select * from no_such_table');\nexcept\n"
                           "  on E: EDatabaseError do Writeln(E.Message);\nend;"));
        EXPECT_EQ(r.error.toStdString(), "");
        EXPECT_TRUE(r.out.value(3).startsWith(
            "Error executing the statement SQL:  select * from no_such_table\n\r"))
            << r.out.value(3).toStdString();
    }
    // The handle is released before removeDatabase, because Qt expects no live handles for a
    // connection when it is removed.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("pscompiler_test");
}

class AccentProvider : public TDataseProvider {
public:
    std::unique_ptr<TDataSet> OpenQuery(const QString &, const QString &,
                                        const QString &) const override
    {
        // One field holds text with an accented letter, which scripts must see as single
        // characters.
        return std::make_unique<TMemoryDataSet>(QStringList{"Name"},
                                                QList<QVariantList>{{QString("Descripción")}});
    }
};

// Script strings have one byte per character in the Windows-1252 code page: text from
// the source, the map and the database is counted, cut and searched by characters.
TEST(ScriptHost, StringsCountCharactersOfTheCodePage)
{
    TestCompiler h;
    AccentProvider provider;
    h.setDataSetProvider(&provider);
    // s is A, ñ, o, so Length is 3, Copy gives ñ, Pos of o is 3, Ord of ñ is 241 and Chr(233) is
    // é. UpperCase changes only ASCII letters, giving AñO. AnsiUpperCase and AnsiLowerCase follow
    // the code page and leave ß and × as they are. '€uro Año' is 8 characters, with € as 128. The
    // 11-character field pads to 12 in Format.
    Outcome r = run(h, "program t; var s: string; d: TDataSet; c: Char;\nbegin\n"
                       "  c := 'ñ'; s := 'A' + c + 'o';\n"
                       "  Writeln(IntToStr(Length(s)) + Copy(s, 2, 1) + IntToStr(Pos('o', s)) + IntToStr(Ord(s[2])) + Chr(233));\n"
                       "  Writeln(UpperCase(s) + ' ' + AnsiUpperCase('año œ ÿ ß') + ' ' + AnsiLowerCase('ÀÉÎ×'));\n"
                       "  setValue('k', '€uro ' + s);\n"
                       "  Writeln(IntToStr(Length(getValue('k'))) + IntToStr(Ord(getValue('k')[1])));\n"
                       "  d := execQuery('x');\n"
                       "  Writeln(IntToStr(Length(d.Fields[0].AsString)) + Format('[%-12s]', [d.Fields[0].AsString]));\n"
                       "  d.Free;\n"
                       "  setValue('greek', 'Ωmega');\n"
                       "end.");
    EXPECT_EQ(r.error.toStdString(), "");
    EXPECT_EQ(printed(r), "3ñ3241é|AñO AÑO Œ Ÿ ß àéî×|8128|11[Descripción ]");
    auto *list = dynamic_cast<TStringList *>(h.stringHashTable()->getValue("k"));
    ASSERT_NE(list, nullptr);
    // Reading the value back turns 128 into € again.
    EXPECT_EQ(list->lines(), QStringList{"€uro Año"});
    // A character the code page lacks cannot be held by a script string.
    list = dynamic_cast<TStringList *>(h.stringHashTable()->getValue("greek"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->lines(), QStringList{"?mega"});
}

TEST(ScriptHost, StringListMembers)
{
    struct Case {
        const char *name;
        const char *body;
        const char *printed;
    };
    // In a sorted list, Add('B') finds b already present and returns its index, 1, without adding
    // it. CommaText ' x, "y z" ,w v,' splits into x, y z, w, v and an empty fifth item. Setting
    // host's value to empty removes that line, leaving plain and PORT=3306 at 0 and 1. With
    // dupAccept, Find('B') lands on index 1 of a, b, b, and reports 3 as the place for c.
    const Case cases[] = {
        {"sort_and_find_ignore_case",
         "l.Add('banana'); l.Add('Apple'); l.Add('cherry'); l.Sort;\n"
         "Writeln(l.Text + IntToStr(l.IndexOf('CHERRY')) + IntToStr(l.IndexOf('none')));",
         "Apple\r\nbanana\r\ncherry\r\n2-1"},
        {"sorted_list_inserts_in_place_and_keeps_no_duplicates",
         "l.Sorted := True; l.Add('b'); l.Add('a'); Writeln(IntToStr(l.Add('B')) + l.CommaText);\n"
         "try l.Insert(0, 'x'); except on E: Exception do Writeln(E.Message); end;",
         "1a,b|Operation not allowed on sorted list"},
        {"comma_text_quotes_and_splits_at_blanks",
         "l.Add('a b'); l.Add('say \"hi\"'); l.Add('c'); Writeln(l.CommaText);\n"
         "l.CommaText := ' x, \"y z\" ,w v,'; Writeln(IntToStr(l.Count) + '|' + l[1] + '|' + l[3] + '|' + l[4]);",
         "\"a b\",\"say \"\"hi\"\"\",c|5|y z|v|"},
        {"delimiter_and_quote_char",
         "l.Delimiter := ';'; l.QuoteChar := ''''; l.DelimitedText := 'a;''b;c'';d';\n"
         "Writeln(IntToStr(l.Count) + l[1] + ' ' + l.DelimitedText);",
         "3b;c a;'b;c';d"},
        {"names_and_values",
         "l.Add('host=db1'); l.Add('plain'); l.Values['PORT'] := '3306'; l.Values['Host'] := 'db2';\n"
         "Writeln(l.Values['host'] + ' ' + l.Values['port'] + ' [' + l.Values['none'] + '] ' + l.Names[2]);\n"
         "l.Values['host'] := ''; Writeln(IntToStr(l.Count) + IntToStr(l.IndexOfName('PORT')));",
         "db2 3306 [] PORT|21"},
        {"insert_exchange_append_addstrings",
         "l.Add('b'); l.Insert(0, 'a'); l.Append('c'); l.Exchange(0, 2);\n"
         "m := TStringList.Create; m.AddStrings(l); m.Add('d'); Writeln(m.CommaText); m.Free;\n"
         "try l.Insert(9, 'x'); except on E: Exception do Writeln(E.Message); end;",
         "c,b,a,d|List index out of bounds (9)"},
        {"objects_follow_their_lines_through_sorting",
         "m := TStringList.Create; l.AddObject('b', m); l.AddObject('a', nil); l.Sorted := True;\n"
         "Writeln(IntToStr(l.IndexOfObject(m)) + BoolToStr(l.Objects[0] = nil, True)); l.Delete(0);\n"
         "Writeln(BoolToStr(l.Objects[0] = m, True)); m.Free;",
         "1True|True"},
        {"duplicates_and_find",
         "l.Sorted := True; l.Duplicates := dupAccept; l.Add('b'); l.Add('a'); l.Add('b');\n"
         "if l.Find('B', i) then Writeln(IntToStr(i)); if not l.Find('c', i) then Writeln(IntToStr(i));\n"
         "l.Duplicates := dupError; try l.Add('a'); except on E: EStringListError do Writeln(E.Message); end;",
         "1|3|String list does not allow duplicates"},
        {"assign_copies_lines_and_refuses_other_kinds",
         "l.Add('x'); m := TStringList.Create; m.Assign(l); Writeln(m.Text);\n"
         "try m.Assign(TComponent.Create(nil)); except on E: EConvertError do Writeln(E.Message); end; m.Free;",
         "x\r\n|Cannot assign a TComponent to a TStringList"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestCompiler h;
        // Each body runs in a fresh host inside try/finally, so l is freed even when a case
        // raises.
        Outcome r = run(h, QString("program t; var l, m: TStringList; i: Integer;\nbegin\n  l := TStringList.Create;\n"
                                   "  try\n") + c.body + "\n  finally\n    l.Free;\n  end;\nend.");
        EXPECT_EQ(r.error.toStdString(), "");
        EXPECT_EQ(printed(r).toStdString(), c.printed);
    }
}

TEST(ScriptHost, StringListFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString path = dir.filePath("lines.txt");
    TestCompiler h;
    // The file paths are spliced into the script as string literals. Saved lines are written as
    // UTF-8 with \r\n breaks, and één reads back as three characters. A missing file raises
    // EFOpenError.
    Outcome r = run(h, "program t; var l: TStringList;\nbegin\n  l := TStringList.Create;\n"
                       "  l.Add('één'); l.Add('two'); l.SaveToFile('" + path + "'); l.Clear;\n"
                       "  l.LoadFromFile('" + path + "');\n"
                       "  Writeln(IntToStr(l.Count) + l[0] + IntToStr(Length(l[0])));\n"
                       "  try l.LoadFromFile('" + dir.filePath("none.txt") + "');\n"
                       "  except on E: EFOpenError do Writeln('cannot open'); end;\n"
                       "  l.Free;\nend.");
    EXPECT_EQ(r.error.toStdString(), "");
    EXPECT_EQ(printed(r), "2één3|cannot open");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), "één\r\ntwo\r\n");
}

TEST(ScriptHost, RunScriptForThePreparation)
{
    TestCompiler h;
    // RunScript returns the host's own map and writes nothing to debugOut, not even the script's
    // Writeln. A compile error throws EGeneratorError, again with no output lines.
    tStringHash *map = h.RunScript(program("setValue('[QS:A]', 'one'); Writeln('x');"));
    EXPECT_EQ(map, h.stringHashTable());
    EXPECT_EQ(map->getCount(), 1);
    EXPECT_EQ(h.debugOut()->count(), 0);
    EXPECT_THROW(h.RunScript("program t; begin x; end."), EGeneratorError);
    EXPECT_EQ(h.debugOut()->count(), 0);
}

} // namespace
