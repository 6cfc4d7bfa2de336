/*
 * Implements the script run-time's text conversions: integer and real parsing, real formatting,
 * ASCII and Windows-1252 case mapping, trimming, and formatStr, which runs a Format-style
 * template. Reals are written with std::to_chars and read with std::from_chars, so the output does
 * not depend on the locale. generalFloat and formatStr's real conversions are built on fixedText
 * and expText. The %f, %n and %m conversions first pass the value through tieAwayFromZero, so
 * exact halves round away from zero. The parsers return an empty optional on bad input, while
 * formatStr throws std::runtime_error.
 */
#include "scripting/pascal/strutil.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <stdexcept>

namespace pascal {

// Skips leading blanks and tabs, reads an optional sign and hex prefix, then accumulates the
// digits as unsigned; trailing blanks or any other character fail. int64 selects the 64-bit range
// instead of the 32-bit one.
std::optional<int64_t> parseInt(const std::string &s, bool int64)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        neg = s[i++] == '-';
    int base = 10;
    // Hexadecimal is written $1F, 0x1F or x1F.
    if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // An empty text, or a sign or prefix with no digits after it, fails.
    if (i >= s.size())
        return std::nullopt;
    uint64_t v = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        // Checks before multiplying that v*base+d fits in 64 bits: with v = 1844674407370955161
        // and d = 6, (UINT64_MAX-6)/10 = 1844674407370955160 < v, so the text fails.
        if (v > (UINT64_MAX - uint64_t(d)) / uint64_t(base))
            return std::nullopt;
        v = v * uint64_t(base) + uint64_t(d);
    }
    // The negative limit is one larger in magnitude, so "-2147483648" is accepted while
    // "2147483648" fails for 32 bits.
    uint64_t limit = int64 ? (neg ? 9223372036854775808ULL : 9223372036854775807ULL)
                           : (neg ? 2147483648ULL : 2147483647ULL);
    // Unsigned 32-bit hex is reinterpreted as two's complement, so $80000000 gives -2147483648;
    // this branch skips the range check.
    if (base == 16 && !int64 && !neg && v <= 0xFFFFFFFFULL)
        return int64_t(int32_t(uint32_t(v)));  // $FFFFFFFF is -1
    if (v > limit)
        return std::nullopt;
    // Negating in unsigned arithmetic turns 9223372036854775808 into INT64_MIN without signed
    // overflow.
    return neg ? int64_t(0ULL - v) : int64_t(v);
}

// Real numbers are read and written with '.' whatever locale the application
// runs in (printf and strtod follow LC_NUMERIC, which the GUI takes from the user).
std::string fixedText(double d, int decimals)
{
    // 400 characters hold the up to 309 integer digits of the largest double plus sign and point.
    // A negative count of decimals is treated as 0, and the text ends where to_chars stopped,
    // since it writes no terminator.
    std::string buf(size_t(400 + std::max(decimals, 0)), '\0');
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), d, std::chars_format::fixed,
                           std::max(decimals, 0));
    buf.resize(size_t(r.ptr - buf.data()));
    return buf;
}

std::string expText(double d, int decimals)
{
    std::string buf(size_t(400 + std::max(decimals, 0)), '\0');
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), d, std::chars_format::scientific,
                           std::max(decimals, 0));
    buf.resize(size_t(r.ptr - buf.data()));
    // to_chars writes a lower-case 'e' and "inf"/"nan" with at least two exponent digits; upper
    // turns 1234.5 with 2 decimals into "1.23E+03" and infinity into "INF".
    return upper(buf);
}

std::optional<double> readReal(const std::string &t)
{
    const char *b = t.data(), *e = t.data() + t.size();
    // from_chars rejects a leading '+', so a single one is skipped; "+-1" and "++1" keep it and
    // fail.
    if (b != e && *b == '+' && b + 1 != e && b[1] != '-' && b[1] != '+')
        ++b;
    double d = 0;
    auto r = std::from_chars(b, e, d, std::chars_format::general);
    // The whole text must be consumed, and out-of-range values (result_out_of_range) fail too.
    if (r.ec != std::errc() || r.ptr != e)
        return std::nullopt;
    return d;
}

std::optional<double> parseFloat(const std::string &s)
{
    std::string t = trim(s, true, true);
    if (t.empty())
        return std::nullopt;
    // Only digits, point, exponent letters and signs pass, which keeps out the "inf" and "nan"
    // that from_chars would accept.
    for (char c : t)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
            return std::nullopt;
    return readReal(t);
}

// `precision` significant digits without trailing zeros: fixed-point from 0.00001
// up to 10^precision, otherwise scientific with a bare exponent (1.5E20, 9.9E-6).
// Negative zero prints as 0.
std::string generalFloat(double d, int precision)
{
    if (std::isnan(d))
        return "NAN";
    if (std::isinf(d))
        return d > 0 ? "INF" : "-INF";
    // Adding +0.0 turns -0.0 into +0.0.
    d += 0.0;
    precision = std::clamp(precision, 1, 18);
    // Rounding to precision significant digits comes first, and the exponent after rounding picks
    // the form: 123456 at precision 5 gives "1.2346E+05", exp 5 >= 5, so the result is "1.2346E5".
    std::string s = expText(d, precision - 1);
    size_t e = s.find('E');
    int exp = std::atoi(s.c_str() + e + 1);
    auto trimZeros = [](std::string t) {
        if (t.find('.') != std::string::npos) {
            // Zeros are stripped only when a point is present, so "100" keeps its zeros.
            while (t.back() == '0')
                t.pop_back();
            if (t.back() == '.')
                t.pop_back();
        }
        return t;
    };
    // Zero always takes the fixed form, since its exponent is 0; 0.0001234 has exp -4 and prints
    // fixed with 18 decimals, trimmed to "0.0001234".
    if (d != 0 && (exp < -5 || exp >= precision))
        return trimZeros(s.substr(0, e)) + "E" + (exp < 0 ? "-" : "") + std::to_string(std::abs(exp));
    return trimZeros(fixedText(d, std::max(precision - 1 - exp, 0)));
}

std::string floatToStr(double d) { return generalFloat(d, 15); }

// A value exactly halfway between two numbers of `digits` decimals is moved to the
// next double away from zero, so that printing rounds it up in magnitude (2.8125
// gives 2.813, 0.125 gives 0.13) instead of to the even digit as printf does.
// Everything else, 2.675 (stored as 2.67499...) included, prints as it is.
double tieAwayFromZero(double v, int digits)
{
    if (!std::isfinite(v) || v == 0 || digits < 0 || digits > 1000)
        return v;
    // The exact decimal expansion of a double has at most 1074 fraction digits.
    const std::string exact = fixedText(std::fabs(v), 1080);
    const char *dot = std::strchr(exact.c_str(), '.');
    // The value is an exact half only if the digit after the last kept decimal is 5 and every
    // later digit is 0. With 0.125 and 2 digits, dot[3] is '5' and the rest are zeros.
    if (!dot || dot[1 + digits] != '5')
        return v;
    for (const char *p = dot + 2 + digits; *p; ++p)
        if (*p != '0')
            return v;
    // One step away from zero makes fixedText round the half up in magnitude.
    return std::nextafter(v, v > 0 ? HUGE_VAL : -HUGE_VAL);
}

int64_t roundHalfEven(double d)
{
    // nearbyint uses the current rounding mode, so under the default mode 2.5 gives 2 and 3.5
    // gives 4.
    double r = std::nearbyint(d);  // the default rounding mode rounds halves to even
    return int64_t(r);
}

// The difference of the first two characters that differ, or -1 or 1 when one
// text begins the other.
int compareChars(const std::string &a, const std::string &b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t k = 0; k < n; ++k)
        if (a[k] != b[k])
            return int(uint8_t(a[k])) - int(uint8_t(b[k]));
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

std::string upper(std::string s)
{
    // Only ASCII letters change; every other byte is kept.
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

std::string lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

std::string ansiUpper(std::string s)
{
    for (char &ch : s) {
        auto c = static_cast<unsigned char>(ch);
        // Lower-case accented letters 0xE0–0xFE move down by 0x20, except 0xF7, the division sign.
        if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
            c = static_cast<unsigned char>(c - 0x20);
        else if (c == 0x9A || c == 0x9C || c == 0x9E)  // š œ ž
            c = static_cast<unsigned char>(c - 0x10);
        else if (c == 0xFF)  // ÿ
            c = 0x9F;
        ch = static_cast<char>(c);
    }
    return s;
}

std::string ansiLower(std::string s)
{
    for (char &ch : s) {
        auto c = static_cast<unsigned char>(ch);
        // Upper-case accented letters 0xC0–0xDE move up by 0x20, except 0xD7, the multiplication
        // sign.
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            c = static_cast<unsigned char>(c + 0x20);
        else if (c == 0x8A || c == 0x8C || c == 0x8E)  // Š Œ Ž
            c = static_cast<unsigned char>(c + 0x10);
        else if (c == 0x9F)  // Ÿ
            c = 0xFF;
        ch = static_cast<char>(c);
    }
    return s;
}

std::string trim(const std::string &s, bool left, bool right)
{
    size_t b = 0, e = s.size();
    if (left)
        while (b < e && uint8_t(s[b]) <= ' ')
            ++b;
    if (right)
        while (e > b && uint8_t(s[e - 1]) <= ' ')
            --e;
    return s.substr(b, e - b);
}

static std::string thousands(const std::string &digits)
{
    std::string out;
    int n = 0;
    // Walks from the last digit and puts a comma before every third digit counted from the right,
    // but never at the front: "1234567" gives "1,234,567".
    for (size_t k = digits.size(); k-- > 0;) {
        out.insert(out.begin(), digits[k]);
        if (++n % 3 == 0 && k > 0)
            out.insert(out.begin(), ',');
    }
    return out;
}

std::string formatStr(const std::string &fmt, const std::vector<FmtArg> &args)
{
    std::string out;
    size_t argi = 0;
    // Each '%' starts a conversion [index:][-][width][.prec]type, and every other character is
    // copied. Arguments are used in order unless an index moves the position.
    for (size_t i = 0; i < fmt.size(); ++i) {
        char c = fmt[i];
        if (c != '%') {
            out += c;
            continue;
        }
        size_t start = i;
        ++i;
        if (i < fmt.size() && fmt[i] == '%') {
            out += '%';
            continue;
        }
        // The message quotes the conversion from its '%' up to the character being read.
        auto invalid = [&]() {
            throw std::runtime_error("Format '" + fmt.substr(start, i - start + 1) +
                                     "' invalid or incompatible with argument");
        };
        // A '*' takes its value from the next argument, which must be an integer. Digits
        // accumulate onto v's starting value, and a number over 100000 fails. The result tells
        // whether anything was read.
        auto number = [&](int &v) {
            bool any = false;
            if (i < fmt.size() && fmt[i] == '*') {
                if (argi >= args.size() || args[argi].kind != FmtArg::Int)
                    invalid();
                v = int(args[argi++].i);
                ++i;
                return true;
            }
            while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
                v = v * 10 + (fmt[i++] - '0');
                any = true;
                if (v > 100000)
                    invalid();
            }
            return any;
        };
        // [index:]
        size_t save = i, saveArg = argi;
        int idx = 0;
        // "%1:d" moves the argument position to index 1, counted from 0, and later conversions
        // continue from there.
        if (number(idx) && i < fmt.size() && fmt[i] == ':') {
            argi = size_t(idx), ++i;
        } else {
            // Not an index: a '*' read here is the width, and takes its argument later.
            i = save;
            argi = saveArg;
        }
        bool leftAlign = false;
        if (i < fmt.size() && fmt[i] == '-') {
            leftAlign = true;
            ++i;
        }
        // prec -1 means no precision was given; "%.d" sets it to 0.
        int width = 0, prec = -1;
        number(width);
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            prec = 0;
            number(prec);
        }
        if (i >= fmt.size())
            invalid();
        // OR-ing 0x20 lower-cases the type letter, so %D acts as %d.
        char type = char(fmt[i] | 0x20);
        if (argi >= args.size())
            invalid();
        const FmtArg &a = args[argi++];
        std::string piece;
        char buf[512];
        switch (type) {
        case 'd':
        case 'u': {
            if (a.kind != FmtArg::Int)
                invalid();
            int64_t v = a.i;
            // For 'u', a negative value is read as 32-bit unsigned: -1 prints 4294967295.
            if (type == 'u' && v < 0)
                v = int64_t(uint32_t(v));
            // The magnitude is taken in unsigned arithmetic so INT64_MIN does not overflow.
            std::string digits = std::to_string(v < 0 ? 0 - uint64_t(v) : uint64_t(v));
            // Precision pads the digits with zeros while the sign stays in front: %.4d of -5 gives
            // "-0005".
            if (prec > 0 && int(digits.size()) < prec)
                digits.insert(0, size_t(prec) - digits.size(), '0');
            piece = (v < 0 ? "-" : "") + digits;
            break;
        }
        case 'x': {
            if (a.kind != FmtArg::Int)
                invalid();
            // Negative values in the 32-bit range print as 8 hex digits (-1 gives FFFFFFFF); lower
            // values print all 64 bits.
            std::snprintf(buf, sizeof buf, "%llX", (unsigned long long)(a.i < 0 && a.i >= INT32_MIN ? uint32_t(a.i) : uint64_t(a.i)));
            piece = buf;
            if (prec > 0 && int(piece.size()) < prec)
                piece.insert(0, size_t(prec) - piece.size(), '0');
            break;
        }
        case 'f':
        case 'e':
        case 'g':
        case 'n':
        case 'm': {
            double v;
            if (a.kind == FmtArg::Real)
                v = a.d + 0.0;  // negative zero prints as 0
            else
                invalid();
            // At most 17 significant digits, and 18 decimals (17 with thousands separators).
            if (type == 'e' || type == 'g')
                prec = std::min(prec, 17);
            else
                prec = std::min(prec, type == 'n' ? 17 : 18);
            if (type == 'e') {
                // Three-digit exponent with sign; 17 significant digits unless a
                // precision is given: 1.0000000000000000E+003.
                std::string s = expText(v, prec < 0 ? 16 : std::max(prec - 1, 0));
                size_t e = s.find('E');
                // "INF" and "NAN" contain no 'E', so they are copied unchanged.
                if (e == std::string::npos || e + 2 > s.size()) {
                    piece = s;  // INF, NAN
                } else {
                    // The digits after the exponent's sign are padded to three: "1.5E+03" becomes
                    // "1.5E+003".
                    std::string ex = s.substr(e + 2);
                    piece = s.substr(0, e + 2) + std::string(3 - std::min<size_t>(ex.size(), 3), '0') + ex;
                }
            } else if (type == 'g') {
                // 17 significant digits unless a precision is given
                piece = generalFloat(v, prec < 0 ? 17 : prec);
            } else {
                // Two decimals are the default. 2.8125 with %.3f passes through tieAwayFromZero
                // and prints 2.813.
                int digits = prec < 0 ? 2 : prec;
                piece = fixedText(tieAwayFromZero(v, digits), digits);
                // a negative value that rounds to zero prints without its sign
                if (piece[0] == '-' && piece.find_first_not_of("0.", 1) == std::string::npos)
                    piece.erase(0, 1);
                if (type == 'n' || type == 'm') {
                    std::string s = piece;
                    // Separators go into the integer part only: -1234567.5 with %n gives
                    // "-1,234,567.50".
                    bool neg = !s.empty() && s[0] == '-';
                    if (neg)
                        s.erase(0, 1);
                    size_t dot = s.find('.');
                    std::string ip = dot == std::string::npos ? s : s.substr(0, dot);
                    std::string fp = dot == std::string::npos ? "" : s.substr(dot);
                    piece = (neg ? "-" : "") + thousands(ip) + fp;
                    if (type == 'm')  // the default currency sign follows the amount
                        piece += '$';
                }
            }
            break;
        }
        case 's':
            if (a.kind == FmtArg::Str || a.kind == FmtArg::Char)
                piece = a.s;
            else
                invalid();
            // A precision truncates strings to that many characters.
            if (prec >= 0 && int(piece.size()) > prec)
                piece.resize(size_t(prec));
            break;
        default:
            invalid();
        }
        // Width only ever pads with spaces and never truncates; '-' puts the padding on the right.
        if (int(piece.size()) < width) {
            std::string pad(size_t(width) - piece.size(), ' ');
            piece = leftAlign ? piece + pad : pad + piece;
        }
        out += piece;
    }
    return out;
}

} // namespace pascal
