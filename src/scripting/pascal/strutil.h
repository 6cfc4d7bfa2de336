#pragma once
// Conversions and formatting of the run-time library, with the texts and rules
// scripts expect (1-based positions, banker's rounding, '.' as decimal separator).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pascal {

std::optional<int64_t> parseInt(const std::string &s, bool int64);
std::optional<double> parseFloat(const std::string &s);
std::optional<double> readReal(const std::string &s);  // the whole text, C syntax, no blanks
std::string fixedText(double d, int decimals);         // printf's %.*f
std::string expText(double d, int decimals);           // printf's %.*E
std::string floatToStr(double d);
std::string generalFloat(double d, int precision);
int compareChars(const std::string &a, const std::string &b);
double tieAwayFromZero(double v, int digits);
int64_t roundHalfEven(double d);
std::string upper(std::string s);
std::string lower(std::string s);
// Also the accented letters of the 8-bit code page (Windows-1252) scripts use.
std::string ansiUpper(std::string s);
std::string ansiLower(std::string s);
std::string trim(const std::string &s, bool left, bool right);

struct FmtArg {
    enum Kind { Int, Real, Str, Char, Bool, Obj } kind = Int;
    int64_t i = 0;
    double d = 0;
    std::string s;
};
// Throws std::runtime_error with the conversion message.
std::string formatStr(const std::string &fmt, const std::vector<FmtArg> &args);

} // namespace pascal
