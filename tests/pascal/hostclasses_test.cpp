// Host classes as scripts see them: constructors, methods, properties (indexed and
// default), Free, and the ownership rules that keep host objects safe.
#include "testhost.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Counts its live instances in alive, so tests can check that every list a script made was freed.
// The host's own hostList is one of them, which is why tests expect 1 at the end.
class TList : public TObject {
public:
    std::vector<std::string> items;
    static int alive;
    TList() { ++alive; }
    ~TList() override { --alive; }
    std::string className() const override { return "TList"; }
};
int TList::alive = 0;

class TOther : public TObject {};

// Casts the call's receiver to TList; the methods and properties below are registered only on the
// TList class.
TList *self(pascal::Call &c) { return static_cast<TList *>(c.self); }

struct ListHost : pascaltest::TestHost {
    TList hostList;
    TOther other;
    ListHost()
    {
        auto &e = engine;
        // Registers TList under that name with TObject as its parent, so scripts can declare TList
        // variables and hold them in TObject ones, as the cast test does.
        auto *cls = e.addClassOf<TList>("TList", "TObject");
        // The two Create constructors differ by parameters, and the script's arguments choose
        // between them; a call matching neither, such as TList.Create(1, 2) below, is a compile
        // error.
        e.addMethod(cls, "constructor Create;", [](pascal::Call &) {
            return pascal::Value::ofObj(new TList);
        });
        e.addMethod(cls, "constructor Create(first: string);", [](pascal::Call &c) {
            auto *l = new TList;
            l->items.push_back(c.s(0));
            return pascal::Value::ofObj(l);
        });
        e.addMethod(cls, "function Add(s: string): Integer;", [](pascal::Call &c) {
            self(c)->items.push_back(c.s(0));
            // Returns the new item's index, the size after the push minus one: Add('one') on a
            // list holding only 'zero' returns 1.
            return pascal::Value::ofInt(int64_t(self(c)->items.size()) - 1);
        });
        e.addMethod(cls, "procedure Clear;", [](pascal::Call &c) {
            self(c)->items.clear();
            return pascal::Value();
        });
        // Count has a getter only, so assigning it is the read-only compile error tested below.
        e.addProperty(cls, "property Count: Integer", [](pascal::Call &c) {
            return pascal::Value::ofInt(int64_t(self(c)->items.size()));
        });
        // The getter and setter of Strings share this check. It tests the index against the list
        // and raises ERangeError naming the index, so index 5 on an empty list gives 'List index
        // out of bounds (5)'. It returns a reference so the setter writes in place.
        auto at = [](pascal::Call &c) -> std::string & {
            auto &v = self(c)->items;
            if (c.i(0) < 0 || size_t(c.i(0)) >= v.size())
                pascal::raiseError("ERangeError", "List index out of bounds (" +
                                                      std::to_string(c.i(0)) + ")");
            return v[size_t(c.i(0))];
        };
        // Declared default, so l[i] means l.Strings[i]; the setter receives the index as argument
        // 0 and the new value as argument 1.
        e.addProperty(
            cls, "property Strings[index: Integer]: string; default",
            [at](pascal::Call &c) { return pascal::Value::ofStr(at(c)); },
            [at](pascal::Call &c) {
                at(c) = c.s(1);
                return pascal::Value();
            });
        e.addClassOf<TOther>("TOther", "TObject");
        // Host and Other refer to objects this struct owns; a script's Free on them does nothing,
        // as OwnershipRules checks.
        e.addVariable("Host", "TList", &hostList);
        e.addVariable("Other", "TOther", &other);
        // MakeList(n) returns a list holding "0" to "n-1", handed over to the script.
        e.addFunction("function MakeList(n: Integer): TList;", [](pascal::Call &c) {
            auto *l = new TList;
            for (int64_t k = 0; k < c.i(0); ++k)
                l->items.push_back(std::to_string(k));
            c.engine().adopt(l);  // the script owns what it is given
            return pascal::Value::ofObj(l);
        });
    }
};

TEST(HostClasses, MethodsPropertiesAndDefaultProperty)
{
    ListHost h;
    // Trace: Create('zero') gives [zero]; Add('one') and Add('two') give indexes 1 and 2; l[1]
    // becomes ONE and Strings[2] becomes two!. The loop writes each item followed by a space, and
    // Count adds 3.
    auto o = h.run("program t; var l: TList; i: Integer; s: string;\n"
                   "begin\n"
                   "  l := TList.Create('zero');\n"
                   "  l.Add('one'); i := l.Add('two');\n"
                   "  l[1] := 'ONE'; l.Strings[2] := l.Strings[2] + '!';\n"
                   "  s := '';\n"
                   "  for i := 0 to l.Count - 1 do s := s + l[i] + ' ';\n"
                   "  Writeln(s + IntToStr(l.Count));\n"
                   "  l.Free;\n"
                   "  Host.Add('from script');\n"
                   "end.");
    EXPECT_TRUE(o.ran) << o.errors;
    EXPECT_EQ(o.output, "zero ONE two! 3\n");
    EXPECT_EQ(h.hostList.items, std::vector<std::string>{"from script"});
    EXPECT_EQ(TList::alive, 1);  // only the host's own list is left
}

TEST(HostClasses, HostErrorsAreScriptExceptions)
{
    ListHost h;
    // l[5] on the empty list raises inside the first try and is caught. l[7] raises again, the
    // finally frees the list and the error goes uncaught, so the run fails yet alive returns to 1.
    auto o = h.run("program t; var l: TList;\nbegin\n  l := TList.Create;\n"
                   "  try Writeln(l[5]); except on E: ERangeError do Writeln(E.Message); end;\n"
                   "  try\n    Writeln(l[7]);\n  finally\n    l.Free;\n  end;\nend.");
    EXPECT_FALSE(o.ran);
    EXPECT_EQ(o.output, "List index out of bounds (5)\n");
    EXPECT_EQ(o.errors, "[Runtime error] (6:14): List index out of bounds (7)");
    EXPECT_EQ(TList::alive, 1);
}

TEST(HostClasses, OwnershipRules)
{
    ListHost h;
    // Free on the host's objects does nothing; on nil it does nothing either.
    auto o = h.run("program t; var l: TList;\nbegin\n  Host.Free; l := nil; l.Free;\n"
                   "  Host.Add('still here');\nend.");
    EXPECT_TRUE(o.ran) << o.errors;
    EXPECT_EQ(h.hostList.items.size(), 1u);

    // Freeing twice is an error, not a crash.
    o = h.run("program t; var l, k: TList;\nbegin\n  l := MakeList(2);\n  k := l;\n  l.Free;\n"
              "  k.Free;\nend.");
    EXPECT_FALSE(o.ran);
    EXPECT_EQ(o.errors, "[Runtime error] (6:5): Invalid pointer operation: the object has "
                        "already been freed");

    // A cast to the wrong class is refused; a right one passes.
    o = h.run("program t; var o: TObject;\nbegin\n  o := Host;\n  TList(o).Add('x');\n"
              "  o := Other;\n  TList(o).Add('y');\nend.");
    EXPECT_FALSE(o.ran);
    EXPECT_EQ(o.errors, "[Runtime error] (6:3): Invalid class typecast");
    EXPECT_EQ(TList::alive, 1);
}

TEST(HostClasses, CompileErrorsNameTheMember)
{
    ListHost h;
    // Compilation goes on after each error, so all four bad lines are reported, each at its
    // offending member or argument. They are Nope, the read-only Count, the Integer passed where
    // Add wants a string, and two arguments where no Create takes them.
    auto o = h.run("program t;\nbegin\n  Host.Nope;\n  Host.Count := 3;\n  Host.Add(1);\n"
                   "  TList.Create(1, 2);\nend.");
    EXPECT_FALSE(o.compiled);
    EXPECT_EQ(o.errors,
              "[Error] (3:8): Undeclared identifier: 'Nope'\n"
              "[Error] (4:3): Property 'Count' is read-only\n"
              "[Error] (5:12): Incompatible types: 'String' and 'Integer'\n"
              "[Error] (6:9): Wrong number of parameters in the call of 'Create'\n");
}

TEST(HostClasses, BadDeclarationsAreRefusedAtRegistration)
{
    // This engine has nothing registered. A declaration that does not parse, one naming an unknown
    // type, a var declaration and an incomplete constant are each refused with
    // std::invalid_argument when added.
    pascal::Engine e;
    EXPECT_THROW(e.addFunction("function f(: Integer;", {}), std::invalid_argument);
    EXPECT_THROW(e.addFunction("function g: TUnknown;", {}), std::invalid_argument);
    EXPECT_THROW(e.addDeclarations("var v: Integer;"), std::invalid_argument);
    EXPECT_THROW(e.addDeclarations("const c = ;"), std::invalid_argument);
}

// The host's declarations (constants, enumerations, sets, procedural types), var
// parameters of host routines, and script routines the host keeps and calls back.
TEST(HostClasses, DeclarationsVarParametersAndCallbacks)
{
    pascaltest::TestHost h;
    auto &e = h.engine;
    e.addDeclarations("type TColor = Integer; TStyle = (stBold, stItalic); TStyles = set of TStyle;\n"
                      "  TNotify = procedure(Sender: TObject; n: Integer) of object;\n"
                      "const clRed = $0000FF; clName = 'red';");
    // Holds the procedural value Keep receives; its i field is zero after Keep(nil), which Fire
    // treats as no handler and reports with 0.
    pascal::Value stored;
    e.addFunction("procedure Keep(p: TNotify);", [&](pascal::Call &c) {
        stored = c.args[0];
        return pascal::Value();
    });
    e.addFunction("function Fire(n: Integer): Boolean;", [&](pascal::Call &c) {
        if (!stored.i)
            return pascal::Value::ofInt(0);
        // Calls the kept script routine with a nil Sender and Fire's argument. An exception the
        // handler raises (for n = 3) passes out through Fire into the script's try/except, which
        // prints three.
        c.engine().callRoutine(c.ctx, stored, {pascal::Value::ofObj(nullptr), pascal::Value::ofInt(c.i(0))});
        return pascal::Value::ofInt(1);
    });
    // Var arguments arrive as pointers in p, so writing through them changes the caller's
    // variables: s 'ab' becomes 'abab' and n 21 becomes 42.
    e.addFunction("procedure Twice(var s: string; var n: Integer);", [](pascal::Call &c) {
        *c.args[0].p = pascal::Value::ofStr(c.args[0].p->str() + c.args[0].p->str());
        c.args[1].p->i *= 2;
        return pascal::Value();
    });
    auto o = h.run("program t;\nvar c: TColor; st: TStyles; s: string; n: Integer;\n"
                   "procedure Handler(Sender: TObject; n: Integer);\n"
                   "begin\n  if n = 3 then raise Exception.Create('three');\n"
                   "  Writeln('fired ' + IntToStr(n));\nend;\n"
                   "begin\n  c := clRed; st := [stItalic];\n"
                   "  if stItalic in st then Writeln(clName + ' ' + IntToStr(c));\n"
                   "  s := 'ab'; n := 21; Twice(s, n); Writeln(s + IntToStr(n));\n"
                   "  if not Fire(1) then Writeln('none');\n"
                   "  Keep(@Handler); Fire(2);\n"
                   "  try Fire(3); except on E: Exception do Writeln(E.Message); end;\n"
                   "  Keep(nil); if not Fire(4) then Writeln('none again');\n"
                   "end.");
    EXPECT_TRUE(o.ran) << o.errors;
    // clRed is $0000FF, so it prints as 255. Fire(1) runs before any Keep and prints none, and
    // Keep(nil) clears the handler again before Fire(4).
    EXPECT_EQ(o.output, "red 255\nabab42\nnone\nfired 2\nthree\nnone again\n");

    // A routine of another signature, a nested one, and a constant to a var parameter
    // are refused.
    o = h.run("program t;\nprocedure Other(x: Integer); begin end;\n"
              "procedure Outer;\n  procedure Inner(Sender: TObject; n: Integer); begin end;\n"
              "begin\n  Keep(@Inner);\nend;\nvar n: Integer;\nbegin\n  Keep(@Other);\n"
              "  Twice('x', n);\nend.");
    EXPECT_FALSE(o.compiled);
    // Keep(@Inner) is refused because Inner is nested in Outer. Keep(@Other) is refused because
    // Other's parameters differ from TNotify, and Twice('x', n) because a constant cannot be a var
    // parameter.
    EXPECT_NE(o.errors.find("(6:9): Only routines of the program"), std::string::npos) << o.errors;
    EXPECT_NE(o.errors.find("(10:8): Incompatible types"), std::string::npos) << o.errors;
    EXPECT_NE(o.errors.find("(11:9): Variable required"), std::string::npos) << o.errors;
}

} // namespace
