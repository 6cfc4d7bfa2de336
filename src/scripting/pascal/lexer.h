#pragma once
// Tokeniser for the script language: case-insensitive words, the three comment
// styles, quoted strings joined with #nn character codes, decimal and $hex numbers.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace pascal {

struct SrcPos {
    int line = 0;
    int col = 0;
};

enum class Tok : uint8_t {
    End, Ident, IntLit, RealLit, StrLit,
    Plus, Minus, Star, Slash, Eq, Ne, Lt, Le, Gt, Ge, Assign, Colon, Semi, Comma,
    Dot, DotDot, LParen, RParen, LBrack, RBrack, Caret, At,
    // keywords
    kAnd, kArray, kAs, kBegin, kCase, kClass, kConst, kConstructor, kDiv, kDo, kDownto,
    kElse, kEnd, kExcept, kExternal, kFinally, kFor, kForward, kFunction, kIf, kIn, kIs,
    kMod, kNil, kNot, kOf, kOr, kProcedure, kProgram, kRaise, kRecord, kRepeat, kSet,
    kShl, kShr, kThen, kTo, kTry, kType, kUntil, kUses, kVar, kWhile, kWith, kXor,
    Error
};

struct Token {
    Tok kind = Tok::End;
    SrcPos pos;
    std::string text;   // identifier as written, string literal contents, or error text
    std::string lower;  // identifier folded to lower case
    int64_t ival = 0;
    double rval = 0;
    bool charLit = false;  // a string literal of exactly one character
};

// Splits the whole source at once; lexical errors come back as Tok::Error tokens
// whose text is the message, so the parser reports them with the others. Stops
// early, with what it has, once *abort is set.
std::vector<Token> tokenize(const std::string &src, const std::atomic<bool> *abort = nullptr);

const char *tokenText(Tok t);
std::string lowerAscii(std::string s);

} // namespace pascal
