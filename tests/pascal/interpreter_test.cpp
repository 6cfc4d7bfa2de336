// Scripts with the output they print or the error they end with.
#include "testhost.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <regex>
#include <thread>

namespace {

using pascaltest::TestHost;

// One script case. name serves both as the generated test name and in listings, and src is the
// program body that follows the header wrap adds. error selects whether expect is matched against
// the first error line or against the whole output.
struct Case {
    const char *name;
    const char *src;
    const char *expect;  // output, or the first error line when error is set
    bool error = false;
};

// Test listings show the case's name instead of its bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// Prepends the program header on its own line, so each body line sits one line further down in
// messages: the body 'begin', '  x := 1;', 'end.' reports its error at (3:3).
std::string wrap(const char *body) { return std::string("program t;\n") + body; }

class Scripts : public testing::TestWithParam<Case> {};

TEST_P(Scripts, GiveTheirOutputOrError)
{
    const Case &c = GetParam();
    TestHost host;
    auto o = host.run(wrap(c.src));
    if (c.error) {
        // Either a compile error or a failed run satisfies an error case; the output is shown on
        // failure to tell how far a run got.
        EXPECT_FALSE(o.compiled && o.ran) << o.output;
        // Only the text up to the first newline is compared, so later errors may differ; with no
        // newline, find gives npos and the whole string is kept.
        EXPECT_EQ(o.errors.substr(0, o.errors.find('\n')), c.expect) << o.errors;
    } else {
        EXPECT_TRUE(o.compiled && o.ran) << o.errors;
        // The output must match exactly, including the newline that each Writeln adds.
        EXPECT_EQ(o.output, c.expect);
    }
}

const Case kCases[] = {
    // language
    {"case_insensitive", "VAR Abc: INTEGER;\nBEGIN aBC := 2; WriteLn(IntToStr(abc)); END.", "2\n"},
    {"comments", "begin { a } (* b *) // c\n Writeln('x' {y}); end.", "x\n"},
    {"result_and_name", "function F: Integer; begin F := 1; Result := Result + 1; end;\n"
                        "begin Writeln(IntToStr(F)); end.", "2\n"},
    {"exit_value", "function F(n: Integer): string; begin if n > 0 then Exit('pos'); Result := 'neg'; end;\n"
                   "begin Writeln(F(1) + F(-1)); end.", "posneg\n"},
    {"string_1_based", "var s: string; begin s := 'abc'; Writeln(s[1] + s[3]); end.", "ac\n"},
    {"char_literals", "begin Writeln('a'#13#10'b'); end.", "a\r\nb\n"},
    {"short_string_setlength", "var s: string[3];\nbegin s := 'ab'; SetLength(s, 10); Writeln(s + '|' + IntToStr(Length(s))); end.",
     "ab |3\n"},
    {"record_copy_and_dynarray_share",
     "type R = record v: Integer; end; A = array of Integer;\n"
     "var r1, r2: R; a1, a2: A;\n"
     "begin r1.v := 1; r2 := r1; r2.v := 2; SetLength(a1, 1); a2 := a1; a2[0] := 5;\n"
     "Writeln(IntToStr(r1.v) + IntToStr(a1[0])); end.", "15\n"},
    {"setlength_keeps_and_unshares",
     "var a, b: array of Integer; begin SetLength(a, 2); a[1] := 7; b := a; SetLength(b, 3);\n"
     "b[1] := 8; Writeln(IntToStr(a[1]) + IntToStr(b[1]) + IntToStr(b[2])); end.", "780\n"},
    {"integer_wraps_32_bits", "var i: Integer; begin i := 2147483647; i := i + 1; Writeln(IntToStr(i)); end.",
     "-2147483648\n"},
    {"lowest_values_as_the_native_compiler",
     "var i: Integer; big, m: Int64; begin i := -2147483647 - 1; m := -1; big := -9223372036854775807 - 1;\n"
     "Writeln(IntToStr(Abs(i)) + ' ' + IntToStr(i div -1) + ' ' + IntToStr(big div -1));\n"
     "try Writeln(IntToStr(big div m)); except on E: EDivByZero do Writeln(E.Message); end;\n"
     "try Writeln(IntToStr(big mod m)); except on E: EDivByZero do Writeln(E.Message); end; end.",
     "-2147483648 2147483648 -9223372036854775808\nDivision by zero\nDivision by zero\n"},
    {"int_to_real", "var r: Real; begin r := 7; r := r / 2; Writeln(FloatToStr(r)); end.", "3.5\n"},
    {"float_to_str", "begin Writeln(FloatToStr(0.1) + ' ' + FloatToStr(1e20) + ' ' + FloatToStr(-2.5e-7)); end.",
     "0.1 1E20 -2.5E-7\n"},
    {"round_half_even", "begin Writeln(IntToStr(Round(0.5)) + IntToStr(Round(1.5)) + IntToStr(Round(-2.5))); end.",
     "02-2\n"},
    {"format_floats", "begin Writeln(Format('%.2f|%8.3f|%e|%n', [3.14159, 2.5, 1234.5, 1234567.891])); end.",
     "3.14|   2.500|1.2345000000000000E+003|1,234,567.89\n"},
    {"float_faults_are_math_errors",
     "var z: Double; begin z := 0;\n"
     " try Writeln(Format('%e', [Exp(z + 1000)])); except on E: EMathError do Writeln(E.ClassName); end;\n"
     " try Writeln(FloatToStr(1e300 * (z + 1e300))); except on E: EOverflow do Writeln(E.Message); end;\n"
     " try z := z / z; except on E: EInvalidOp do Writeln(E.Message); end;\n"
     " try z := Ln(z); except on E: EZeroDivide do Writeln(E.Message); end;\n"
     " Writeln(Format('%.3e', [-0.00012])); end.",
     "EOverflow\nFloating point overflow\nInvalid floating point operation\n"
     "Floating point division by zero\n-1.20E-004\n"},
    {"str_to_int_hex_prefixes", "begin Writeln(IntToStr(StrToInt('$1f') + StrToInt('x10') + StrToInt('0X1')) + ' ' +\n"
     "IntToStr(StrToIntDef('1x', -1))); end.", "48 -1\n"},
    {"upcase_letters_only", "var c: Char; begin c := UpCase('q'); Writeln(c + UpCase('Z') + UpCase('1') + UpCase(#233)); end.",
     "QZ1\xe9\n"},
    {"local_typed_const_keeps_value", "function Next: Integer; const n: Integer = 10; begin Inc(n); Result := n; end;\n"
     "begin Next; Writeln(IntToStr(Next) + ' ' + IntToStr(Next)); end.", "12 13\n"},
    {"format_fixed_ties_round_away_from_zero",
     "begin Writeln(Format('%.3f %.2f %.0f %.0f %.2f %.1f', [2.8125, 0.125, 2.5, -2.5, -0.125, 0.26])); end.",
     "2.813 0.13 3 -3 -0.13 0.3\n"},
    {"int_to_hex_negative_by_width_of_type", "var i: Int64; n: Integer; begin i := -1; n := -2;\n"
     "Writeln(IntToHex(i, 4) + ' ' + IntToHex(n, 4) + ' ' + IntToHex(-3, 2)); end.", "FFFFFFFFFFFFFFFF FFFFFFFE FFFFFFFD\n"},
    {"subrange_types_bound_low_high_and_indexes",
     "type TRange = 1..5; TLetters = 'a'..'e'; var a: array[TRange] of Integer; r: TRange;\n"
     "begin for r := Low(TRange) to High(TRange) do a[r] := r * r;\n"
     "Writeln(IntToStr(a[5]) + ' ' + IntToStr(Length(a)) + ' ' + IntToStr(Low(a)) + ' ' + Low(TLetters) + High(TLetters)); end.",
     "25 5 1 ae\n"},
    {"not_keeps_unsigned_width", "var b: Byte; w: Word; c: Cardinal; begin b := 0; w := 1; c := 2;\n"
     "Writeln(IntToStr(not b) + ' ' + IntToStr(not w) + ' ' + IntToStr(not c) + ' ' + IntToStr(not b + 1)); end.",
     "255 65534 4294967293 256\n"},
    {"enum_subrange_bounds_and_values",
     "type TDay = (Mon, Tue, Wed, Thu, Fri, Sat, Sun); TWork = Tue..Fri; var d: TWork; h: array[TWork] of Integer;\n"
     "begin d := Wed; if d < Thu then d := Succ(d);\n"
     "Writeln(IntToStr(Ord(d)) + ' ' + IntToStr(Ord(High(TWork))) + ' ' + IntToStr(Length(h)) + ' ' + IntToStr(Ord(Low(h)))); end.",
     "3 4 4 1\n"},
    {"low_high_of_ordinal_variables", "var i: Integer; b: Byte; c: Char; ok: Boolean;\n"
     "begin i := 0; b := 0; c := 'a'; ok := False;\n"
     "Writeln(IntToStr(High(i)) + ' ' + IntToStr(Low(b)) + ' ' + IntToStr(Ord(High(c))) + ' ' + BoolToStr(High(ok), True)); end.",
     "2147483647 0 255 True\n"},
    {"str_to_float", "begin Writeln(FloatToStr(StrToFloat('2.25') * 2)); end.", "4.5\n"},
    {"case_on_strings", "var s: string; begin s := 'b'; case s of 'a': Writeln('A'); 'b': Writeln('B'); end; end.",
     "B\n"},
    {"is_and_as", "var e: Exception; begin e := EConvertError.Create('m');\n"
                  "if e is EConvertError then Writeln('is'); if not (e is EDivByZero) then Writeln('not');\n"
                  "e.Free; end.", "is\nnot\n"},
    {"set_variable", "type T = (a, b, c); var s: set of T; begin s := [a, c]; if c in s then Writeln('c');\n"
                     "if not (b in s) then Writeln('no b'); end.", "c\nno b\n"},
    {"free_nil_is_noop", "var e: Exception; begin e := nil; e.Free; FreeAndNil(e); Writeln('ok'); end.", "ok\n"},
    {"use_after_free_is_an_error",
     "var e, f: Exception; begin e := Exception.Create('x'); e.Free;\n"
     "try Writeln(e.Message); except on X: EAccessViolation do Writeln(X.Message); end;\n"
     "try e.Free; except on X: EInvalidPointer do Writeln(X.Message); end;\n"
     "f := Exception.Create('new'); Writeln(f.Message); f.Free; end.",
     "Access violation: the object has been freed\n"
     "Invalid pointer operation: the object has already been freed\nnew\n"},
    {"reraise_keeps_class", "begin try try raise EConvertError.Create('x'); except raise; end;\n"
                            "except on E: EConvertError do Writeln(E.ClassName + ' ' + E.Message); end; end.",
     "EConvertError x\n"},
    {"finally_runs_on_exit", "procedure P; begin try Exit; finally Writeln('f'); end; end; begin P; end.", "f\n"},
    {"runtime_errors_are_catchable",
     "var a: array of Integer; i: Integer; s: string; e: Exception;\n"
     "begin\n"
     " try i := a[3]; except on E: ERangeError do Writeln('range'); end;\n"
     " try s := 'ab'; i := Ord(s[5]); except on E: ERangeError do Writeln('string range'); end;\n"
     " try e := nil; Writeln(e.Message); except on E: EAccessViolation do Writeln('nil'); end;\n"
     " try i := 0; i := 1 div i; except on E: EDivByZero do Writeln('div'); end;\n"
     " try i := StrToInt('z'); except on E: EConvertError do Writeln(E.Message); end;\n"
     " try Writeln(Format('%d', ['s'])); except on E: EConvertError do Writeln(E.Message); end;\n"
     " try SetLength(s, MaxInt); except on E: ERangeError do Writeln(E.Message); end;\n"
     "end.",
     "range\nstring range\nnil\ndiv\n\"z\" is an invalid integer\n"
     "Format '%d' invalid or incompatible with argument\nString too long\n"},
    {"padding_and_older_names",
     "var a: array of Integer; begin SetArrayLength(a, 3);\n"
     "Writeln('[' + PadL('ab', 4) + '][' + PadR('ab', 4) + '][' + PadZ('7', 3) + '][' + PadL('long', 2) + ']' +\n"
     "Replicate('=', 3) + IntToStr(GetArrayLength(a)) + Int64ToStr(5000000000)); end.",
     "[  ab][ab  ][007][long]===35000000000\n"},
    {"copy_pos_edges", "begin Writeln('[' + Copy('abc', 0, 2) + '][' + Copy('abc', 3, 9) + '][' + Copy('abc', 4, 1) +\n"
                       "']' + IntToStr(Pos('', 'abc')) + IntToStr(Pos('c', 'abc'))); end.", "[ab][c][]03\n"},
    {"delete_insert_edges", "var s: string; begin s := 'abc'; Delete(s, 0, 1); Delete(s, 3, 1); Delete(s, 2, 99);\n"
                            "Insert('xy', s, 99); Insert('<', s, -3); Writeln(s); end.", "<axy\n"},
    {"var_element_outlives_setlength_in_callee",
     "var a: array of Integer; r: record v: array of Integer; end;\n"
     "procedure P(var x: Integer); begin SetLength(a, 0); a := nil; x := 5; end;\n"
     "procedure Q(var x: Integer); begin SetLength(r.v, 0); x := 6; end;\n"
     "begin SetLength(a, 3); P(a[1]); SetLength(r.v, 2); Q(r.v[1]);\n"
     "Writeln(IntToStr(Length(a)) + IntToStr(Length(r.v))); end.", "00\n"},
    {"static_array_to_open_array",
     "type T = array[1..3] of Integer;\n"
     "function Sum(const a: array of Integer): Integer; var i: Integer;\n"
     "begin Result := 0; for i := 0 to High(a) do Result := Result + a[i]; end;\n"
     "var s: T; d: array of Integer;\n"
     "begin s[1] := 1; s[2] := 2; s[3] := 3; SetLength(d, 2); d[0] := 10; d[1] := 20;\n"
     "Writeln(IntToStr(Sum(s)) + ' ' + IntToStr(Sum(d))); end.", "6 30\n"},
    {"with_object_made_once",
     "var n: Integer;\nfunction Make: Exception; begin Inc(n); Result := Exception.Create('e' + IntToStr(n)); end;\n"
     "begin with Make do try Writeln(Message + ClassName); Writeln(Message); finally Free; end;\n"
     "Writeln(IntToStr(n)); end.", "e1Exception\ne1\n1\n"},
    {"raise_exception_with_codes",
     "var i: Integer;\nbegin\n"
     " try RaiseException(erCustomError, 'no value'); except\n"
     "  if ExceptionType = erCustomError then Writeln(ExceptionParam); end;\n"
     " try i := 0; i := 1 div i; except Writeln(ExceptionToString(ExceptionType, ExceptionParam)); end;\n"
     " try RaiseException(ErOutOfRange, 'x'); except on E: Exception do Writeln(E.Message); end;\n"
     " try try StrToInt('q'); except RaiseLastException; end;\n"
     " except on E: EConvertError do Writeln('again ' + E.Message); end;\n"
     " if ExceptionType = ErNoError then Writeln('[' + ExceptionParam + ']');\n"
     "end.",
     "no value\nDivision by zero: Division by zero\nOut of range: x\n"
     "again \"q\" is an invalid integer\n[]\n"},
    // routines whose implementation or result type follows their arguments' types
    {"int_to_hex_width_follows_the_argument_type",
     "var v: Variant; sh: ShortInt; b: Byte; c: Cardinal; begin v := -1; sh := -1; b := 200; c := 4294967295;\n"
     "Writeln(IntToHex(v, 1) + ' ' + IntToHex(sh, 1) + ' ' + IntToHex(b, 4) + ' ' + IntToHex(c, 0) + ' ' +\n"
     "IntToHex(5000000000, 1) + ' ' + IntToHex(1, 20) + ' ' + IntToHex(-1, -3)); end.",
     "FFFFFFFFFFFFFFFF FFFFFFFF 00C8 FFFFFFFF 12A05F200 0000000000000001 FFFFFFFF\n"},
    {"abs_and_sqr_by_argument_type",
     "var i: Integer; big: Int64; sh: ShortInt; r: Double;\n"
     "begin i := 65536; big := -9223372036854775807 - 1; sh := -128; r := -2.5;\n"
     "Writeln(IntToStr(Sqr(i)) + ' ' + IntToStr(Sqr(i * 1)) + ' ' + IntToStr(Sqr(65536)) + ' ' + IntToStr(Sqr(sh)));\n"
     "Writeln(IntToStr(Abs(big)) + ' ' + IntToStr(Abs(sh)) + ' ' + IntToStr(Abs(-5)) + ' ' + IntToStr(Abs(i - 70000)));\n"
     "Writeln(FloatToStr(Abs(r)) + ' ' + FloatToStr(Sqr(r)) + ' ' + FloatToStr(Sqr(1.5)));\n"
     "try r := 1e200; r := Sqr(r); except on E: EOverflow do Writeln(E.Message); end; end.",
     "0 4294967296 4294967296 16384\n-9223372036854775808 128 5 4464\n2.5 6.25 2.25\nFloating point overflow\n"},
    {"max_min_integers_or_reals",
     "var i: Integer; big: Int64; r: Double; begin i := -3; big := 5000000000; r := 0.5;\n"
     "Writeln(IntToStr(Max(i, big)) + ' ' + IntToStr(Min(i, big)) + ' ' + IntToStr(Max(i, 7)));\n"
     "Writeln(FloatToStr(Max(i, r)) + ' ' + FloatToStr(Min(i, r)) + ' ' + FloatToStr(Min(2, 2.25))); end.",
     "5000000000 -3 7\n0.5 -3 2\n"},
    {"random_in_range",
     "var k, n: Integer; ok: Boolean; r: Double; begin ok := (Random(0) = 0) and (Random(-5) = 0);\n"
     "for k := 1 to 200 do begin n := Random(3); r := Random; ok := ok and (n >= 0) and (n < 3) and (r >= 0) and (r < 1); end;\n"
     "Randomize; n := Random(1);\nif ok and (n = 0) then Writeln('ok'); end.", "ok\n"},
    {"ordinal_routines_and_constants",
     "type TDay = (Mon, Tue, Wed);\nconst C = Chr(66); K = Ord('c'); E = Succ(5); F = Pred('b'); G = Concat('a', C, 'd');\n"
     "var b: Byte; d: TDay; big: Int64; ch: Char;\n"
     "begin b := 255; d := Mon; big := 5000000000; ch := 'y';\n"
     "Writeln(C + ' ' + IntToStr(K) + ' ' + IntToStr(E) + ' ' + F + ' ' + G + ' ' + Chr(321) + Chr(b));\n"
     "Writeln(IntToStr(Succ(b)) + ' ' + IntToStr(Ord(Succ(d))) + ' ' + IntToStr(Ord(Pred(d))) + ' ' +\n"
     "IntToStr(Ord(big)) + ' ' + IntToStr(Ord(True)) + ' ' + Succ(ch) + ' ' + IntToStr(Pred(-2147483647 - 1)));\n"
     "Writeln(Concat(G) + Concat(ch, 'z', IntToStr(7)) + ' ' + FloatToStr(Pi) + ' ' + FloatToStr(Pi()) + ' ' + IntToStr(Length(ch)));\n"
     "end.",
     "B 99 6 a aBd A\xff\n0 1 -1 5000000000 1 z 2147483647\naBdyz7 3.14159265358979 3.14159265358979 1\n"},
    {"assigned_and_free_and_nil",
     "type TP = procedure;\nvar e: Exception; a: array of Integer; p: TP;\n"
     "begin e := Exception.Create('x'); p := nil;\n"
     "Writeln(BoolToStr(Assigned(e), True) + BoolToStr(Assigned(a), True) + BoolToStr(Assigned(p), True) + BoolToStr(Assigned(nil), True));\n"
     "FreeAndNil(e); SetLength(a, 1);\n"
     "Writeln(BoolToStr(Assigned(e), True) + BoolToStr(Assigned(a), True) + BoolToStr(Assigned(p), True) + BoolToStr(Assigned(nil), True)); end.",
     "TrueFalseFalseFalse\nFalseTrueFalseFalse\n"},
    {"out_is_a_name_outside_parameters",
     "var out: string; procedure P(out s: string); begin s := 'o'; end; begin P(out); Writeln(out); end.", "o\n"},

    // compile errors, with line and column
    {"unknown_identifier", "begin\n  x := 1;\nend.", "[Error] (3:3): Undeclared identifier: 'x'", true},
    {"type_mismatch", "var i: Integer;\nbegin\n  i := 'a' + 'b';\nend.",
     "[Error] (4:12): Incompatible types: 'Integer' and 'String'", true},
    {"missing_semicolon", "var i: Integer;\nbegin\n  i := 1\n  i := 2;\nend.",
     "[Error] (5:3): ';' expected but identifier 'i' found", true},
    {"unterminated_string", "begin\n  Writeln('abc);\nend.", "[Error] (3:11): Unterminated string", true},
    {"unterminated_comment", "begin\n  { never closed\nend.", "[Error] (3:3): Unterminated comment", true},
    {"unterminated_paren_comment", "begin (* open\nend.", "[Error] (2:7): Unterminated comment", true},
    {"external_refused", "function MessageBox(h: Integer): Integer; external 'user32.dll';\nbegin end.",
     "[Error] (2:43): External routines are not supported: 'MessageBox'", true},
    {"condition_not_boolean", "begin\n if 1 then ;\nend.", "[Error] (3:2): Type of expression must be BOOLEAN",
     true},
    {"var_param_needs_variable", "procedure P(var x: Integer); begin end;\nbegin\n  P(1 + 2);\nend.",
     "[Error] (4:7): Variable required", true},
    {"wrong_arg_count", "procedure P(x: Integer); begin end;\nbegin\n  P;\nend.",
     "[Error] (4:3): Not enough actual parameters", true},
    {"break_outside_loop", "begin\n  Break;\nend.", "[Error] (3:3): BREAK outside a loop", true},
    {"unsatisfied_forward", "procedure P; forward;\nbegin\n  P;\nend.",
     "[Error] (2:11): Unsatisfied forward or external declaration: 'P'", true},
    {"assign_const_param", "procedure P(const x: Integer); begin\n  x := 1; end;\nbegin end.",
     "[Error] (3:3): Cannot assign to a constant parameter", true},
    {"array_too_large", "var a: array[1..10000, 1..10000] of Integer;\nbegin end.",
     "[Error] (2:8): Array type too large", true},
    {"with_needs_record_or_object", "var i: Integer;\nbegin\n  with i do ;\nend.",
     "[Error] (4:8): Record, object or class type required", true},
    {"with_record_needs_variable", "type R = record a: Integer; end;\nfunction F: R; begin end;\n"
     "begin\n  with F do a := 1;\nend.", "[Error] (5:8): Variable required", true},
    {"uncaught_raise_exception", "begin\n  RaiseException(erCustomError, 'stopped');\nend.",
     "[Runtime error] (3:3): stopped", true},
    {"constant_division_by_zero", "const Z = 1 div 0;\nbegin end.", "[Error] (2:13): Division by zero", true},
    {"set_of_integer", "type S = set of Integer;\nbegin end.",
     "[Error] (2:10): Sets can only hold ordinal values from 0 to 255", true},
    {"set_of_wide_subrange", "type S = set of 0..256;\nbegin end.",
     "[Error] (2:10): Sets can only hold ordinal values from 0 to 255", true},
    {"include_needs_set", "var i: Integer;\nbegin\n  Include(i, 1);\nend.", "[Error] (4:11): Set type required",
     true},
    {"short_string_length", "var s: string[256];\nbegin end.", "[Error] (2:15): String length must be from 1 to 255",
     true},
    {"short_string_to_var_string", "procedure P(var x: string); begin end;\nvar s: string[3];\nbegin\n  P(s);\nend.",
     "[Error] (5:5): Types of actual and formal var parameters must be identical", true},
    {"set_length_beyond_nested_levels", "var a: array of Integer;\nbegin\n  SetLength(a, 2, 3);\nend.",
     "[Error] (4:3): Too many actual parameters", true},
    {"static_array_to_var_open_array_of_other_elements",
     "procedure P(var a: array of string); begin end;\nvar s: array[1..2] of Integer;\nbegin\n  P(s);\nend.",
     "[Error] (5:5): Types of actual and formal var parameters must be identical", true},
    {"char_of_const_string_to_var_char",
     "procedure P(var c: Char); begin end;\nprocedure Q(const s: string);\nbegin\n  P(s[1]);\nend;\nbegin end.",
     "[Error] (5:6): Variable required", true},
    {"duplicate_case_label", "var i: Integer;\nbegin\n  case i of\n    1..3: ;\n    5, 2: ;\n  end;\nend.",
     "[Error] (6:8): Duplicate case label", true},
    {"range_in_open_array_literal", "procedure P(const v: array of Integer); begin end;\nbegin\n  P([1..3]);\nend.",
     "[Error] (4:9): Ranges are not allowed here", true},
    {"sets_of_different_elements", "var a: set of Char; b: set of Byte;\nbegin\n  a := a + b;\nend.",
     "[Error] (4:10): Incompatible types: 'set of Char' and 'set of Byte'", true},

    // the routines' arguments checked: counts, types and variables
    {"length_of_integer", "begin\n  Writeln(IntToStr(Length(5)));\nend.", "[Error] (3:27): Incompatible types: 'String' and 'Integer'", true},
    {"length_of_type", "begin\n  Writeln(IntToStr(Length(String)));\nend.",
     "[Error] (3:20): Expression expected but type 'String' found", true},
    {"abs_of_string", "begin\n  Writeln(IntToStr(Abs('xy')));\nend.", "[Error] (3:24): Incompatible types: 'Real' and 'String'", true},
    {"sqr_of_type", "begin\n  Writeln(IntToStr(Sqr(Integer)));\nend.",
     "[Error] (3:20): Expression expected but type 'Integer' found", true},
    {"max_of_char", "begin\n  Writeln(FloatToStr(Max('a', 1)));\nend.", "[Error] (3:26): Incompatible types: 'Real' and 'Char'", true},
    {"min_of_one", "begin\n  Writeln(FloatToStr(Min(1)));\nend.", "[Error] (3:22): Not enough actual parameters", true},
    {"random_of_two", "begin\n  Writeln(IntToStr(Random(1, 2)));\nend.", "[Error] (3:20): Too many actual parameters", true},
    {"random_of_real", "begin\n  Writeln(IntToStr(Random(1.5)));\nend.", "[Error] (3:27): Incompatible types: 'Int64' and 'Real'", true},
    {"int_to_hex_of_one", "begin\n  Writeln(IntToHex(1));\nend.", "[Error] (3:11): Not enough actual parameters", true},
    {"int_to_hex_of_string", "begin\n  Writeln(IntToHex('12', 2));\nend.", "[Error] (3:20): Incompatible types: 'Int64' and 'String'", true},
    {"chr_of_char", "begin\n  Writeln(Chr('a'));\nend.", "[Error] (3:15): Incompatible types: 'Int64' and 'Char'", true},
    {"ord_of_real", "begin\n  Writeln(IntToStr(Ord(1.5)));\nend.", "[Error] (3:24): Ordinal type required", true},
    {"succ_of_string", "begin\n  Writeln(Succ('ab'));\nend.", "[Error] (3:16): Ordinal type required", true},
    {"pred_of_two", "begin\n  Writeln(Pred('a', 'b'));\nend.", "[Error] (3:11): Too many actual parameters", true},
    {"concat_of_nothing", "begin\n  Writeln(Concat());\nend.", "[Error] (3:11): Not enough actual parameters", true},
    {"concat_of_integer", "begin\n  Writeln(Concat('a', 1));\nend.", "[Error] (3:23): Incompatible types: 'String' and 'Integer'", true},
    {"concat_of_type", "var s: string;\nbegin\n  s := Concat('a', String);\nend.",
     "[Error] (4:8): Expression expected but type 'String' found", true},
    {"pi_of_one", "begin\n  Writeln(FloatToStr(Pi(1)));\nend.", "[Error] (3:22): Too many actual parameters", true},
    {"assigned_of_integer", "begin\n  if Assigned(1) then ;\nend.", "[Error] (3:15): Object or array expected", true},
    {"free_and_nil_of_integer", "var i: Integer;\nbegin\n  FreeAndNil(i);\nend.", "[Error] (4:14): Object expected", true},
    {"free_and_nil_of_value", "begin\n  FreeAndNil(Exception.Create('x'));\nend.", "[Error] (3:24): Variable required", true},
    // run-time errors that no handler catches end the run with message and position
    {"uncaught_division", "var i: Integer;\nbegin\n  i := 0;\n  i := 5 div i;\nend.",
     "[Runtime error] (5:10): Division by zero", true},
    {"uncaught_raise", "begin\n  raise Exception.Create('stop here');\nend.",
     "[Runtime error] (3:3): stop here", true},
    {"uncaught_index", "var a: array[1..3] of Integer; i: Integer;\nbegin\n  i := 4;\n  a[i] := 1;\nend.",
     "[Runtime error] (5:4): Index out of range (4)", true},
    {"uncaught_nil", "var e: Exception;\nbegin\n  e := nil;\n  Writeln(e.Message);\nend.",
     "[Runtime error] (5:13): Access violation: the object is nil", true},
    // variants
    {"variant_holds_each_kind",
     "var v: Variant; i: Integer; r: Double; b: Boolean; s: string;\n"
     "begin v := 41; i := v + 1; s := v; Writeln(s + ' ' + IntToStr(i));\n"
     "  v := 2.5; r := v * 2; s := v; Writeln(s + ' ' + FloatToStr(r));\n"
     "  v := '7'; i := v; Writeln(IntToStr(i * 2) + v); Writeln(v + 1);\n"
     "  v := True; b := v; if v and b then Writeln(v);\n"
     "  v := 'x'; if (v = 'x') and (v < 'y') then Writeln('same'); end.",
     "41 42\n2.5 5\n147\n8\nTrue\nsame\n"},
    {"variant_unassigned_and_parameters",
     "function Twice(v: Variant): Variant; begin Result := v + v; end;\n"
     "var v: Variant; s: string;\n"
     "begin s := v; Writeln('[' + s + ']' + IntToStr(v)); Writeln(Twice(4)); Writeln(Twice('ab')); end.",
     "[]0\n8\nabab\n"},
    {"variant_refuses_what_does_not_convert",
     "var v: Variant; i: Integer;\nbegin v := 'abc';\n"
     "  try i := v; except on E: EVariantError do Writeln(E.Message); end; end.",
     "Could not convert variant of type (String) into type (Integer)\n"},
};

// Each test is named after its case, so names must be unique and made only of letters, digits and
// underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Interpreter, Scripts, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &i) { return i.param.name; });

TEST(Interpreter, ReportsEveryCompileErrorNotJustTheFirst)
{
    TestHost host;
    // Four faulty lines. Compilation keeps going after each error, so every one is listed with its
    // position and each message ends in a newline. The literal 'x' is one character, hence it is
    // typed Char in the first message.
    auto o = host.run("program t;\nvar i: Integer;\nbegin\n  i := 'x';\n  j := 2;\n  i := i +;\n"
                      "  k(1);\nend.");
    EXPECT_FALSE(o.compiled);
    EXPECT_EQ(o.errors,
              "[Error] (4:8): Incompatible types: 'Integer' and 'Char'\n"
              "[Error] (5:3): Undeclared identifier: 'j'\n"
              "[Error] (6:11): Expression expected but ';' found\n"
              "[Error] (7:3): Undeclared identifier: 'k'\n");
}

TEST(Interpreter, DeepRecursionIsAnErrorNotACrash)
{
    TestHost host;
    // Down calls itself with no base case, so only the interpreter's recursion limit ends it.
    const char *src = "program t;\nfunction Down(n: Integer): Integer;\nbegin\n  Result := Down(n + 1) + 1;\n"
                      "end;\nbegin\n  Down(0);\nend.";
    auto o = host.run(src);
    // Compilation must succeed: the runaway recursion only shows while running.
    ASSERT_TRUE(o.compiled) << o.errors;
    EXPECT_FALSE(o.ran);
    EXPECT_EQ(o.errors, "[Runtime error] (4:13): Stack overflow: recursion too deep");
    EXPECT_EQ(host.engine.runError().routine, 1);

    // The error can be caught, and the engine runs again afterwards.
    o = host.run(std::string(src).replace(std::string(src).find("  Down(0);"), 10,
                                          "  try Down(0); except Writeln('caught'); end;"));
    // After the stack overflow the same host compiles and runs again, and this time the handler
    // catches the error.
    EXPECT_TRUE(o.ran) << o.errors;
    EXPECT_EQ(o.output, "caught\n");
}

TEST(Interpreter, DeeplyNestedExpressionIsACompileError)
{
    TestHost host;
    // 5000 opening parentheses around a single literal; the expected result is a message
    // containing 'nested too deeply' rather than a crash of the compiler.
    std::string src = "program t; var i: Integer; begin i := " + std::string(5000, '(') + "1" +
                      std::string(5000, ')') + "; end.";
    auto o = host.run(src);
    EXPECT_FALSE(o.compiled);
    EXPECT_NE(o.errors.find("nested too deeply"), std::string::npos) << o.errors;
}

// Concatenates n copies of s, reserving the final size up front since callers build strings of as
// many as 100000 copies; n = 0 gives an empty string.
std::string repeat(const std::string &s, int n)
{
    std::string r;
    r.reserve(s.size() * size_t(n));
    for (int k = 0; k < n; ++k)
        r += s;
    return r;
}

// Builds a type section of 15000 named types, each referring to the one before: PREV in made is
// replaced by the previous name, so 'array of PREV' gives 'T1 = array of T0;'. No single
// declaration nests, yet resolving T15000 goes 15000 levels deep.
std::string namedChain(const char *made)
{
    std::string r = "type T0 = Integer;\n";
    for (int k = 1; k <= 15000; ++k)
        r += "T" + std::to_string(k) + " = " +
             std::regex_replace(made, std::regex("PREV"), "T" + std::to_string(k - 1)) + ";\n";
    return r;
}

// Sources nested or chained far beyond any real script (about 15,000 levels) are
// refused with a message, before the compiler's or the evaluator's stack runs out.
TEST(Interpreter, DeepSourcesAreCompileErrors)
{
    // 15000 levels for each nested form; the flat chains below use 100000 operands instead.
    const int n = 15000;
    // The cases come in two kinds. Nesting 15000 deep (types, routines, unary signs and not,
    // parentheses) is reported as nested too deeply. Flat chains of 100000 operators or casts, or
    // 150 calls of 901 operands each, are reported as too complex.
    const struct {
        const char *name;
        std::string src;
        const char *message;
    } cases[] = {
        {"dynamic arrays", "type T = " + repeat("array of ", n) + "Integer;\nbegin end.",
         "Type nested too deeply"},
        {"static arrays", "type T = " + repeat("array[0..0] of ", n) + "Integer;\nbegin end.",
         "nested too deeply"},
        {"records", "type T = " + repeat("record a: ", n) + "Integer" + repeat("; end", n) + ";\nbegin end.",
         "Type nested too deeply"},
        {"sets", "type T = " + repeat("set of ", n) + "Boolean;\nbegin end.", "Type nested too deeply"},
        {"parameter types", "procedure P(a: " + repeat("array of ", n) + "Integer); begin end;\nbegin end.",
         "Type nested too deeply"},
        {"named arrays", namedChain("array[0..0] of PREV") + "var v: T15000;\nbegin end.",
         "Type nested too deeply"},
        {"named records", namedChain("record a: PREV; end") + "var v: T15000;\nbegin end.",
         "Type nested too deeply"},
        {"named dynamic arrays", namedChain("array of PREV") + "begin end.", "Type nested too deeply"},
        {"routines", repeat("procedure P;\n", n) + repeat("begin end;\n", n) + "begin end.",
         "Routines nested too deeply"},
        {"signs", "var i: Integer;\nbegin i := " + repeat("- ", n) + "i; end.", "Expression nested too deeply"},
        {"nots", "var b: Boolean;\nbegin b := " + repeat("not ", n) + "b; end.",
         "Expression nested too deeply"},
        {"constant", "const C = " + repeat("(", n) + "1" + repeat(")", n) + ";\nbegin end.",
         "Expression nested too deeply"},
        {"sum", "var i: Integer;\nbegin i := i" + repeat(" + i", 100000) + "; end.", "Expression too complex"},
        {"product", "var i: Integer;\nbegin i := i" + repeat(" * i", 100000) + "; end.",
         "Expression too complex"},
        {"comparisons", "var b: Boolean;\nbegin b := b" + repeat(" = b", 100000) + "; end.",
         "Expression too complex"},
        {"casts", "var e: Exception;\nbegin e := e" + repeat(" as Exception", 100000) + "; end.",
         "Expression too complex"},
        {"sums in calls", "var i: Integer;\nfunction F(x: Integer): Integer; begin Result := x; end;\n"
                          "begin i := " + repeat("F(i" + repeat(" + i", 900) + ") + ", 150) + "i; end.",
         "Expression too complex"},
    };
    // Each case runs in a fresh host, and only the first error line is checked, only for
    // containing the message, since further errors may follow it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestHost host;
        auto o = host.run("program t;\n" + c.src);
        EXPECT_FALSE(o.compiled);
        const std::string first = o.errors.substr(0, o.errors.find('\n'));
        EXPECT_NE(first.find(c.message), std::string::npos) << first;
    }

    // Just inside the limits a script compiles and runs.
    TestHost host;
    // namedChain's first 4000 characters end exactly after 'T150 = array[0..0] of T149;' (19 + 216
    // + 25 + 2314 + 27 + 1372 + 27 characters), so the added newline completes T150, 150 levels
    // deep. The sum of 999 added operands also stays within the limit: with i reset to 0 and each
    // operand 1, it gives 999.
    auto o = host.run("program t;\n" + namedChain("array[0..0] of PREV").substr(0, 4000) +
                      "\nvar i: Integer;\nbegin i := 1; i := 0" + repeat(" + i", 999) +
                      "; Writeln(IntToStr(i)); end.");
    // Only the start of the errors is printed, since a failure here could report on a very long
    // source.
    ASSERT_TRUE(o.ran) << o.errors.substr(0, 300);
    EXPECT_EQ(o.output, "999\n");
}

TEST(Interpreter, ManyLexicalErrorsAreReportedAndStopTheCompile)
{
    TestHost host;
    // 150 illegal characters on one line: reporting stops after 101 messages, one for each
    // character at columns 1 to 101, and the remaining 49 are not reported.
    auto o = host.run("program t;\nbegin\n" + std::string(150, '?') + "\nend.");
    EXPECT_FALSE(o.compiled);
    const auto &m = host.engine.messages();
    ASSERT_EQ(m.size(), 101u);
    EXPECT_EQ(m.front().toString(), "[Error] (3:1): Illegal character '?'");
    EXPECT_EQ(m.back().toString(), "[Error] (3:101): Illegal character '?'");
}

// Constant strings join as they are read: twenty thousand literals make one constant
// (the memory this takes is measured by the benchmark), and named constants used in
// a join keep their own values.
TEST(Interpreter, ConstantStringJoins)
{
    TestHost host;
    // 20000 joined literals of 10 characters plus '!' give 200001 characters. Copy from 199991,
    // the start of the last block, returns the final 11, '0123456789!'. B is 'xy' and C is 'x' +
    // 'xy' + 'x' + '!', so A + B + C prints xxyxxyx!.
    auto o = host.run("program t;\nconst S = " + repeat("'0123456789' + ", 20000) +
                      "'!';\nA = 'x'; B = A + 'y'; C = A + B + A + #33;\n"
                      "begin Writeln(IntToStr(Length(S)) + Copy(S, 199991, 20)); Writeln(A + B + C); end.");
    ASSERT_TRUE(o.ran) << o.errors.substr(0, 300);
    EXPECT_EQ(o.output, "200001" + std::string("0123456789!") + "\nxxyxxyx!\n");
}

// A string that keeps doubling stops at 1 GiB with an error the script can catch,
// raised before the longer text is built.
TEST(Interpreter, DoublingAStringEndsInACatchableError)
{
    TestHost host;
    // 1 shl 29 + 1 is 536870913 characters. Doubling would give 1073741826, over the 1 GiB limit
    // of 1073741824, so the concatenation raises and s keeps its length, which the handler prints.
    auto o = host.run("program t; var s: string; i: Integer;\nbegin\n"
                      "  s := StringOfChar('a', 1 shl 29 + 1);\n"
                      "  try\n    s := s + s;\n  except\n"
                      "    on E: ERangeError do Writeln(E.Message + ' ' + IntToStr(Length(s)));\n  end;\n"
                      "end.");
    ASSERT_TRUE(o.ran) << o.errors;
    EXPECT_EQ(o.output, "String too long 536870913\n");
}

// The desktop application runs in the user's locale, where the decimal separator
// may be a comma; scripts still read and write reals with a point.
TEST(Interpreter, RealsIgnoreTheLocalesDecimalComma)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess def;
    // localedef builds a German locale into the temporary directory, and LOCPATH lets setlocale
    // find it there; if either step fails, the test is skipped rather than failed.
    def.start("localedef", {"-i", "de_DE", "-f", "UTF-8", dir.filePath("de_DE.UTF-8")});
    if (!def.waitForFinished(60000) || def.exitCode() != 0)
        GTEST_SKIP() << "no German locale can be made here";
    setenv("LOCPATH", dir.path().toLocal8Bit().constData(), 1);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "the German locale does not load";
    TestHost host;
    auto o = host.run("program t; var d: Double; c: Currency;\nbegin\n  d := 1.5; c := 2.00015;\n"
                      "  Writeln(FloatToStr(d) + ' ' + FloatToStr(StrToFloat('2.25')) + ' ' + FloatToStr(c) + ' ' +\n"
                      "    Format('%.2f %e %g %n', [d, d, d, d * 1000]));\nend.");
    // The locale and LOCPATH are restored before the assertions, since a failing ASSERT returns at
    // once and would leave the comma locale in place for later tests.
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    ASSERT_TRUE(o.ran) << o.errors;
    // Every real is written with a point despite the comma locale. Currency 2.00015 prints as
    // 2.0002, and %n groups 1500 with a comma as the thousands separator.
    EXPECT_EQ(o.output, "1.5 2.25 2.0002 1.50 1.5000000000000000E+000 1.5 1,500.00\n");
}

TEST(Interpreter, HostStopsALongCompile)
{
    TestHost host;
    // 300000 statements make the compile long enough for an abort to land during it.
    const std::string src = "program t; var i: Integer;\nbegin\n" + repeat("i := i + 1;\n", 300000) + "end.";
    std::atomic<bool> finished{false};
    // Calls abort every millisecond until compile returns, so at least one call falls while
    // compilation is under way, however late it starts.
    std::thread stopper([&] {
        while (!finished) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            host.engine.abort();
        }
    });
    bool ok = host.engine.compile(src);
    // Set before join so the stopper's loop ends; join waits for that thread before the messages
    // are read.
    finished = true;
    stopper.join();
    // A stopped compile reports failure.
    EXPECT_FALSE(ok);
    // ASSERT, so back() below is never called on an empty message list.
    ASSERT_FALSE(host.engine.messages().empty());
    const std::string last = host.engine.messages().back().toString();
    // The last message reports the stop after a position; the match starts at the position's
    // closing parenthesis so any line and column pass.
    EXPECT_NE(last.find("): Compilation stopped by the user"), std::string::npos) << last;

    // The next compile starts afresh.
    EXPECT_TRUE(host.engine.compile("program t; begin end.")) << host.engine.messages().size();
}

TEST(Interpreter, HostStopsAnEndlessLoop)
{
    // Four endless loops, one for each loop statement plus one calling a procedure, each inside
    // try/except; the stop must end every form.
    for (const char *loop : {"while True do ;", "repeat until False;", "for i := 0 to MaxInt do ;",
                             "while True do P;"}) {
        TestHost host;
        // The script is compiled first and run separately, so the aborts below reach the run
        // rather than the compile.
        ASSERT_TRUE(host.engine.compile(std::string("program t; var i: Integer; procedure P; begin end;\n"
                                                    "begin try ") + loop +
                                        " except Writeln('caught'); end; end."));
        std::atomic<bool> finished{false};
        std::thread stopper([&] {
            while (!finished) {  // until the run has seen it, however late it starts
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                host.engine.abort();
            }
        });
        bool ok = host.engine.run();
        finished = true;
        stopper.join();
        EXPECT_FALSE(ok) << loop;
        // The run fails, and runError marks it as aborted rather than as an ordinary error.
        EXPECT_TRUE(host.engine.runError().aborted) << loop;
        EXPECT_EQ(host.out, "") << "try/except must not swallow a stop: " << loop;
    }
}

TEST(Interpreter, HintsNameUnusedVariables)
{
    TestHost host;
    auto o = host.run("program t;\nvar used, unused: Integer;\nprocedure P;\nvar inner: string;\n"
                      "begin end;\nbegin used := 1; P; end.");
    EXPECT_TRUE(o.ran) << o.errors;
    std::string hints;
    for (const auto &m : host.engine.messages())
        hints += m.toString() + "\n";
    // Hints are the only messages; the nested routine's inner (4:5) is listed before the program's
    // unused (2:11).
    EXPECT_EQ(hints, "[Hint] (4:5): Variable 'inner' is declared but never used\n"
                     "[Hint] (2:11): Variable 'unused' is declared but never used\n");
}

TEST(Interpreter, EmptyProgramRunsWithoutMessages)
{
    TestHost host;
    // The body holds only line comments, so the source compiles and runs with no errors, hints or
    // other messages.
    auto o = host.run("Program Test;\nBegin\n  //inputBox('Name','Question');\n  //showmessage('msg');\nEnd.");
    EXPECT_TRUE(o.ran) << o.errors;
    EXPECT_TRUE(host.engine.messages().empty());
}

} // namespace
