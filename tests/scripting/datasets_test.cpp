// Data sets as scripts walk them: forward and back over a query's records on the test
// server, the fields' types, sizes and values, and closing and opening again.
#include "scripting/pscompiler.h"
#include "support/scriptrun.h"
#include "support/testdb.h"

#include "database/dataseprovider.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

// Each case reads a temporary table of three rows, so the test needs the test server. The table
// exists only on this connection and goes away when the connection closes.
TEST(ScriptDataSets, WalkedBothWaysOverTheTestServer)
{
    ORLENTA_REQUIRE_TEST_DB();
    QSqlDatabase db = testdb::open("datasets_test");
    ASSERT_TRUE(db.isOpen());
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("create temporary table ds_walk (id int, name varchar(20), "
                           "price double, born date, flag tinyint(1))"));
        ASSERT_TRUE(q.exec("insert into ds_walk values (1, 'one', 1.5, '2024-01-02', 1), "
                           "(2, 'two', null, null, 0), (3, 'three', 3.25, '1899-12-31', null)"));
        // The provider runs execQuery's statements on this session. The host holds only a pointer
        // to it, so provider must outlive every run below.
        TDataseProvider provider;
        provider.setSession(db);
        TpsCompiler host;
        host.setDataSetProvider(&provider);
        struct Case {
            const char *name;
            const char *body;
            const char *printed;
        };
        // In the first case AsDateTime prints a day count: 2024-01-02 gives 45293 and 1899-12-31
        // gives 1. Record 2's null price and date print 0. Record 3's null flag reads IsNull True
        // and AsBoolean False. In the second case Last already reports Eof, and Next keeps record
        // 3. The third Prior stays on record 1 but sets Bof. In the third case, after Close both
        // FieldByName and Last raise EDatabaseError. Setting Active reopens on the first record,
        // with State 1.
        const Case cases[] = {
            {"forward_with_types_and_values",
             "Writeln(IntToStr(d.RecordCount) + ' ' + IntToStr(Ord(d.State)) + ' ' +\n"
             "  BoolToStr(d.Bof, True) + BoolToStr(d.Eof, True) + ' ' + IntToStr(d.FieldCount));\n"
             "for i := 0 to d.FieldCount - 1 do\n"
             "  Write(d.Fields[i].FieldName + ':' + IntToStr(Ord(d.Fields[i].DataType)) + ' ');\n"
             "Writeln(IntToStr(d.FieldByName('name').Size));\n"
             "while not d.Eof do begin\n"
             "  Writeln(IntToStr(d.RecNo) + ' ' + d.FieldByName('name').AsString + ' ' +\n"
             "    FloatToStr(d.FieldByName('price').AsFloat) + ' ' +\n"
             "    FloatToStr(d.FieldByName('born').AsDateTime) + ' ' +\n"
             "    BoolToStr(d.FieldByName('flag').IsNull, True) + BoolToStr(d.FindField('flag').AsBoolean, True));\n"
             "  d.Next;\nend;",
             "3 1 TrueFalse 5|id:3 name:1 price:6 born:9 flag:2 |20|1 one 1.5 45293 FalseTrue|"
             "2 two 0 0 FalseFalse|3 three 3.25 1 TrueFalse"},
            {"backwards_and_past_the_ends",
             "d.Last; Writeln(d.Fields[0].AsString + BoolToStr(d.Eof, True)); d.Next;\n"
             "Writeln(d.Fields[0].AsString + BoolToStr(d.Eof, True)); d.Prior; d.Prior;\n"
             "Writeln(d.Fields[0].AsString + BoolToStr(d.Bof, True)); d.Prior;\n"
             "Writeln(d.Fields[0].AsString + BoolToStr(d.Bof, True)); d.First;\n"
             "Writeln(IntToStr(d.FieldByName('id').AsInteger) + BoolToStr(d.Bof, True));",
             "3True|3True|1False|1True|1True"},
            {"closed_and_opened_again",
             "d.Next; d.Close; Writeln(IntToStr(Ord(d.State)) + BoolToStr(d.Active, True) +\n"
             "  IntToStr(d.RecordCount));\n"
             "try d.Last; except on E: EDatabaseError do Writeln(E.Message); end;\n"
             "try Writeln(d.FieldByName('id').AsString); except on E: EDatabaseError do Writeln(E.Message); end;\n"
             "d.Active := True; Writeln(d.Fields[1].AsString + IntToStr(Ord(d.State)));\n"
             "d.Next; Writeln(d.FieldByName('id').Value + 40); Writeln(d.Fields[1].Value);\n"
             "if VarIsNull(d.Fields[2].Value) then Writeln('null');\n"
             "try Writeln(FloatToStr(d.Fields[1].AsDateTime)); except on E: EConvertError do Writeln(E.Message); end;",
             "0False0|Cannot perform this operation on a closed dataset|"
             "Field 'id' not found|one1|42|two|null|'two' is not a valid date and time"},
        };
        // Each case runs in its own script against the same table and host, so no case sees
        // another's position or state.
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // Every body runs after d is opened on the rows ordered by id, and before d is freed.
            // Each expected text is the script's printed lines joined by |.
            EXPECT_EQ(ScriptPrinted(host, QString("program t;\nvar d: TDataSet; i: Integer;\n"
                                                  "begin\n  d := execQuery('select id, name, "
                                                  "price, born, flag from ds_walk order by id');\n") +
                                              c.body + "\n  d.Free;\nend.")
                          .toStdString(),
                      c.printed);
        }
    }
    // The handle is released, and the query and provider have already left scope, before
    // removeDatabase. Qt expects no live handles for a connection when it is removed.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("datasets_test");
}

} // namespace
