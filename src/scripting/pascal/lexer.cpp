/*
 * Turns source text into a token vector for the compiler, always ending with one End token. Blanks
 * and the three comment forms are skipped while line and column are tracked. Identifiers,
 * keywords, decimal, real and hexadecimal numbers, string literals and operators become tokens
 * carrying their start position. Lexical errors go into the same vector as Error tokens holding
 * their message. A bad number or an illegal character is skipped and lexing goes on, but an
 * unterminated comment or string, or a bad character code, ends it. The atomic abort flag, polled
 * every 4096 tokens, can also end it early.
 */
#include "scripting/pascal/lexer.h"

#include "scripting/pascal/strutil.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

namespace pascal {

// Only ASCII A-Z change; every other byte passes through, so case-insensitive matching covers
// ASCII letters alone.
std::string lowerAscii(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// Built once on first use. Its keys are lower case, so words are looked up by their lowerAscii
// form.
static const std::unordered_map<std::string, Tok> &keywords()
{
    static const std::unordered_map<std::string, Tok> k = {
        {"and", Tok::kAnd}, {"array", Tok::kArray}, {"as", Tok::kAs}, {"begin", Tok::kBegin},
        {"case", Tok::kCase}, {"class", Tok::kClass}, {"const", Tok::kConst},
        {"constructor", Tok::kConstructor}, {"div", Tok::kDiv}, {"do", Tok::kDo},
        {"downto", Tok::kDownto}, {"else", Tok::kElse}, {"end", Tok::kEnd},
        {"except", Tok::kExcept}, {"finally", Tok::kFinally},
        {"for", Tok::kFor}, {"function", Tok::kFunction},
        {"if", Tok::kIf}, {"in", Tok::kIn}, {"is", Tok::kIs}, {"mod", Tok::kMod},
        {"nil", Tok::kNil}, {"not", Tok::kNot}, {"of", Tok::kOf}, {"or", Tok::kOr},
        {"procedure", Tok::kProcedure}, {"program", Tok::kProgram},
        {"raise", Tok::kRaise}, {"record", Tok::kRecord}, {"repeat", Tok::kRepeat},
        {"set", Tok::kSet}, {"shl", Tok::kShl}, {"shr", Tok::kShr}, {"then", Tok::kThen},
        {"to", Tok::kTo}, {"try", Tok::kTry}, {"type", Tok::kType}, {"until", Tok::kUntil},
        {"uses", Tok::kUses}, {"var", Tok::kVar}, {"while", Tok::kWhile}, {"with", Tok::kWith},
        {"xor", Tok::kXor},
    };
    return k;
}

const char *tokenText(Tok t)
{
    switch (t) {
    case Tok::End: return "end of file";
    case Tok::Ident: return "identifier";
    case Tok::IntLit: return "integer constant";
    case Tok::RealLit: return "real constant";
    case Tok::StrLit: return "string constant";
    case Tok::Plus: return "'+'";
    case Tok::Minus: return "'-'";
    case Tok::Star: return "'*'";
    case Tok::Slash: return "'/'";
    case Tok::Eq: return "'='";
    case Tok::Ne: return "'<>'";
    case Tok::Lt: return "'<'";
    case Tok::Le: return "'<='";
    case Tok::Gt: return "'>'";
    case Tok::Ge: return "'>='";
    case Tok::Assign: return "':='";
    case Tok::Colon: return "':'";
    case Tok::Semi: return "';'";
    case Tok::Comma: return "','";
    case Tok::Dot: return "'.'";
    case Tok::DotDot: return "'..'";
    case Tok::LParen: return "'('";
    case Tok::RParen: return "')'";
    case Tok::LBrack: return "'['";
    case Tok::RBrack: return "']'";
    case Tok::Caret: return "'^'";
    case Tok::At: return "'@'";
    case Tok::Error: return "error";
    default:
        // Keywords are found by a linear search of the table and shown quoted in upper case, so
        // Tok::kBegin gives "'BEGIN'". The text lives in a thread-local buffer, so the pointer
        // holds only until the next keyword lookup on the same thread.
        for (const auto &[word, tok] : keywords())
            if (tok == t) {
                static thread_local std::string buf;
                buf = "'" + word + "'";
                for (char &c : buf)
                    if (c >= 'a' && c <= 'z')
                        c = char(c - 'a' + 'A');
                return buf.c_str();
            }
        return "token";
    }
}

namespace {

struct Lexer {
    // The source is held by reference and must outlive the lexer.
    const std::string &s;
    size_t i = 0;
    int line = 1;
    // Index of the current line's first byte; here() derives the 1-based column from it.
    size_t lineStart = 0;
    std::vector<Token> out;
    const std::atomic<bool> *abort = nullptr;

    explicit Lexer(const std::string &src) : s(src) {}

    SrcPos here() const { return {line, int(i - lineStart) + 1}; }
    // A read past the end yields '\0', which matches no character class, so lookahead needs no
    // bounds check.
    char at(size_t k) const { return k < s.size() ? s[k] : '\0'; }

    void newline()
    {
        // Called while i still points at the '\n', so the next line starts at i + 1.
        ++line;
        lineStart = i + 1;
    }

    void error(SrcPos p, const std::string &msg)
    {
        // Errors travel in the token stream in the order met, with the message in text.
        Token t;
        t.kind = Tok::Error;
        t.pos = p;
        t.text = msg;
        out.push_back(std::move(t));
    }

    // Skips blanks and comments; false after an unterminated comment.
    bool skip()
    {
        for (;;) {
            char c = at(i);
            // '\r' counts as a blank, so CRLF endings count lines through the '\n' alone.
            if (c == '\n') {
                newline();
                ++i;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++i;
            } else if (c == '/' && at(i + 1) == '/') {
                // Stops on the '\n' without consuming it, so the next round counts the line.
                while (i < s.size() && s[i] != '\n')
                    ++i;
            } else if (c == '{' || (c == '(' && at(i + 1) == '*')) {
                SrcPos start = here();
                // Comments do not nest. A brace comment ends only at '}' and a (* comment only at
                // '*)', whatever the other kind holds inside.
                bool brace = c == '{';
                i += brace ? 1 : 2;
                for (;;) {
                    if (i >= s.size()) {
                        // Reported at the comment's start; the false return ends lexing.
                        error(start, "Unterminated comment");
                        return false;
                    }
                    if (brace && s[i] == '}') {
                        ++i;
                        break;
                    }
                    if (!brace && s[i] == '*' && at(i + 1) == ')') {
                        i += 2;
                        break;
                    }
                    if (s[i] == '\n')
                        newline();
                    ++i;
                }
            } else {
                return true;
            }
        }
    }

    static bool identStart(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    }
    static bool identChar(char c) { return identStart(c) || (c >= '0' && c <= '9'); }
    static bool digit(char c) { return c >= '0' && c <= '9'; }
    static bool hexDigit(char c)
    {
        return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    // 'abc'#13#10'def' as one literal; false after an error.
    bool stringLit(Token &t)
    {
        // Quoted pieces and #codes join only when directly adjacent; any blank between them ends
        // the literal.
        std::string v;
        int pieces = 0;
        for (;;) {
            char c = at(i);
            if (c == '\'') {
                SrcPos start = here();
                ++i;
                for (;;) {
                    // A string may not run past a line end.
                    if (i >= s.size() || s[i] == '\n' || s[i] == '\r') {
                        error(start, "Unterminated string");
                        return false;
                    }
                    if (s[i] == '\'') {
                        // Two quotes inside a string stand for one, so '''' yields a single quote
                        // character.
                        if (at(i + 1) == '\'') {
                            v += '\'';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    v += s[i++];
                }
                pieces += 2;  // a quoted piece never counts as a lone character code
            } else if (c == '#') {
                SrcPos start = here();
                ++i;
                int64_t code = 0;
                bool any = false;
                // '$' selects a hexadecimal code, as in #$41 for 65; otherwise the code is
                // decimal, as in #65.
                if (at(i) == '$') {
                    ++i;
                    while (hexDigit(at(i))) {
                        char h = s[i++];
                        code = code * 16 + (digit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
                        any = true;
                        // Reading stops once the code passes 255, so a long run of digits cannot
                        // overflow. #256 stops at 256 and is rejected.
                        if (code > 255)
                            break;
                    }
                } else {
                    while (digit(at(i))) {
                        code = code * 10 + (s[i++] - '0');
                        any = true;
                        if (code > 255)
                            break;
                    }
                }
                // No digit after '#' or '#$', or a value over 255, is an error that ends lexing.
                if (!any || code > 255) {
                    error(start, "Invalid character code");
                    return false;
                }
                v += char(code);
                ++pieces;
            } else {
                break;
            }
        }
        t.kind = Tok::StrLit;
        // charLit depends on the resulting length alone: 'a', #65 and '''' are each one character,
        // while '' is not.
        t.charLit = v.size() == 1;
        t.text = std::move(v);
        return true;
    }

    void run()
    {
        for (;;) {
            if (!skip())
                break;
            if (i >= s.size())
                break;
            // Each round adds exactly one token or leaves the loop, so the flag is read once per
            // 4096 tokens, starting before the first.
            if ((out.size() & 0xfff) == 0 && abort && abort->load(std::memory_order_relaxed))
                break;
            Token t;
            t.pos = here();
            char c = s[i];
            // Identifiers are ASCII letters, digits and underscores. Every word keeps its
            // lower-case form, and a keyword match changes only the kind.
            if (identStart(c)) {
                size_t b = i;
                while (identChar(at(i)))
                    ++i;
                t.text = s.substr(b, i - b);
                t.lower = lowerAscii(t.text);
                auto k = keywords().find(t.lower);
                t.kind = k == keywords().end() ? Tok::Ident : k->second;
            } else if (digit(c)) {
                size_t b = i;
                while (digit(at(i)))
                    ++i;
                bool real = false;
                // A '.' makes a real only when a digit follows. So in 1..5 the 1 stays an integer
                // before DotDot, and 1.e5 lexes as 1, '.', then the identifier e5.
                if (at(i) == '.' && digit(at(i + 1))) {
                    real = true;
                    ++i;
                    while (digit(at(i)))
                        ++i;
                }
                // An exponent needs a digit, optionally after a sign: 1e alone is the integer 1
                // followed by the identifier e. i += 2 passes the 'e' and its sign or first digit.
                if ((at(i) == 'e' || at(i) == 'E') &&
                    (digit(at(i + 1)) || ((at(i + 1) == '+' || at(i + 1) == '-') && digit(at(i + 2))))) {
                    real = true;
                    i += 2;
                    while (digit(at(i)))
                        ++i;
                }
                std::string num = s.substr(b, i - b);
                if (real) {
                    t.kind = Tok::RealLit;
                    // Out of range: beyond the largest double, or below the smallest.
                    size_t ex = num.find_first_of("eE");
                    // An exponent always has a character after the 'e', so ex + 1 is in range.
                    // When readReal gives no value, 1e-400 becomes 0.0 and 1e400 becomes HUGE_VAL.
                    bool tiny = ex != std::string::npos && num[ex + 1] == '-';
                    t.rval = readReal(num).value_or(tiny ? 0.0 : HUGE_VAL);
                } else {
                    errno = 0;
                    unsigned long long v = std::strtoull(num.c_str(), nullptr, 10);
                    // The limit is the largest int64_t, 9223372036854775807. A minus sign is its
                    // own token, so the digits alone must fit. The error token replaces the
                    // number, and lexing resumes after its digits.
                    if (errno == ERANGE || v > 9223372036854775807ULL) {
                        error(t.pos, "Integer constant too large");
                        continue;
                    }
                    t.kind = Tok::IntLit;
                    t.ival = int64_t(v);
                }
            } else if (c == '$') {
                ++i;
                size_t b = i;
                while (hexDigit(at(i)))
                    ++i;
                // At most 16 hex digits, which always fit in 64 bits. A '$' with no digits is an
                // error, and an overlong run of digits is skipped whole.
                if (i == b || i - b > 16) {
                    error(t.pos, "Invalid hexadecimal constant");
                    continue;
                }
                t.kind = Tok::IntLit;
                // Values above the int64_t range come out negative: $FFFFFFFFFFFFFFFF gives -1.
                t.ival = int64_t(std::strtoull(s.substr(b, i - b).c_str(), nullptr, 16));
            } else if (c == '\'' || c == '#') {
                // A bad string or character code ends lexing; the End token still follows.
                if (!stringLit(t))
                    break;
            } else {
                // i has already moved past c, so n is the next character, and the two-character
                // operators consume it too.
                ++i;
                char n = at(i);
                switch (c) {
                case '+': t.kind = Tok::Plus; break;
                case '-': t.kind = Tok::Minus; break;
                case '*': t.kind = Tok::Star; break;
                case '/': t.kind = Tok::Slash; break;
                case '=': t.kind = Tok::Eq; break;
                case ';': t.kind = Tok::Semi; break;
                case ',': t.kind = Tok::Comma; break;
                case '(': t.kind = Tok::LParen; break;
                case ')': t.kind = Tok::RParen; break;
                case '[': t.kind = Tok::LBrack; break;
                case ']': t.kind = Tok::RBrack; break;
                case '^': t.kind = Tok::Caret; break;
                case '@': t.kind = Tok::At; break;
                case '<':
                    if (n == '=') { t.kind = Tok::Le; ++i; }
                    else if (n == '>') { t.kind = Tok::Ne; ++i; }
                    else t.kind = Tok::Lt;
                    break;
                case '>':
                    if (n == '=') { t.kind = Tok::Ge; ++i; }
                    else t.kind = Tok::Gt;
                    break;
                case ':':
                    if (n == '=') { t.kind = Tok::Assign; ++i; }
                    else t.kind = Tok::Colon;
                    break;
                case '.':
                    if (n == '.') { t.kind = Tok::DotDot; ++i; }
                    else t.kind = Tok::Dot;
                    break;
                default:
                    // Only the offending byte is skipped.
                    error(t.pos, std::string("Illegal character '") + c + "'");
                    continue;
                }
            }
            out.push_back(std::move(t));
        }
        // Appended in every case, after an error or an abort as well, at the position where lexing
        // stopped.
        Token e;
        e.kind = Tok::End;
        e.pos = here();
        out.push_back(std::move(e));
    }
};

} // namespace

std::vector<Token> tokenize(const std::string &src, const std::atomic<bool> *abort)
{
    Lexer lx(src);
    lx.abort = abort;
    lx.run();
    return std::move(lx.out);
}

} // namespace pascal
