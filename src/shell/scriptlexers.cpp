/*
 * Supplies keyword lists, colours and style names for a VBScript lexer, and a hand-written lexer
 * for AWK and Standard ML. TLexerVBScript only configures the editing component's built-in lexer.
 * TLexerWords::styleText scans the text itself, one token at a time, and assigns styles through
 * startStyling and setStyling. Both classes use the same colour constants and the same names for
 * their first five styles, which they number alike. TLexerWords stores the depth of any open ML
 * comment as each line's state, so a restyle that begins partway through the document picks up
 * inside the comment.
 */
#include "shell/scriptlexers.h"

#include <Qsci/qsciscintilla.h>

#include <QColor>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

// These colours are shared by both lexers, so the same kind of token looks the same in all three
// languages.
const QColor kCommentColor(0x00, 0x80, 0x00);
const QColor kNumberColor(0x00, 0x80, 0x80);
const QColor kKeywordColor(0x00, 0x00, 0xA0);
const QColor kStringColor(0x80, 0x00, 0x80);

// In strcmp order, for the binary search.
const char *const kAwkWords[] = {
    "BEGIN", "BEGINFILE", "END", "ENDFILE", "atan2", "break", "close", "continue", "cos",
    "delete", "do", "else", "exit", "exp", "fflush", "for", "func", "function", "getline",
    "gsub", "if", "in", "index", "int", "length", "log", "match", "next", "nextfile", "print",
    "printf", "rand", "return", "sin", "split", "sprintf", "sqrt", "srand", "sub", "substr",
    "system", "tolower", "toupper", "while"};
// This list is also sorted in strcmp order. isKeyword's lower_bound needs the sort, and a word out
// of order would not be found.
const char *const kMLWords[] = {
    "abstype", "and", "andalso", "as", "case", "datatype", "do", "else", "end", "eqtype",
    "exception", "fn", "fun", "functor", "handle", "if", "in", "include", "infix", "infixr",
    "let", "local", "nonfix", "of", "op", "open", "orelse", "raise", "rec", "sharing", "sig",
    "signature", "struct", "structure", "then", "type", "val", "where", "while", "with",
    "withtype"};

// Only ASCII letters and underscore count. UTF-8 bytes of non-ASCII characters are neither word
// starts nor operators, so they fall to styleText's last branch.
bool isWordStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isOperator(char c)
{
    // An operator is any printable ASCII character except a letter, digit, underscore or double
    // quote. Spaces, control characters and bytes from 0x7f up are excluded.
    return c > ' ' && c < 0x7f && !isWordStart(c) && !isDigit(c) && c != '"';
}

// Both lexers number their first styles alike: default, comment, number, keyword, string.
QString firstStyleName(int style)
{
    static const char *const names[] = {"Default", "Comment", "Number", "Keyword", "String"};
    // Any other style number, including a negative one, gets an empty name.
    return style >= 0 && style < int(std::size(names)) ? QString::fromLatin1(names[style])
                                                        : QString();
}

} // namespace

const char *TLexerVBScript::keywords(int set) const
{
    // Only word set 1 is filled; other sets get null.
    if (set != 1)
        return nullptr;
    // The built-in lexer compares words in lower case.
    return "and as byref byval call case class const dim do each else elseif empty end eqv "
           "erase error exit explicit false for function get goto if imp in is let loop mod "
           "new next not nothing null on option or preserve private property public randomize "
           "redim rem resume select set step sub then to true until wend while with xor";
}

QColor TLexerVBScript::defaultColor(int style) const
{
    // Number and Date share one colour, as do closed and unclosed strings. Styles not listed keep
    // the base lexer's colour.
    switch (style) {
    case Comment: return kCommentColor;
    case Number:
    case Date: return kNumberColor;
    case Keyword: return kKeywordColor;
    case String:
    case UnclosedString: return kStringColor;
    case Preprocessor: return QColor(0x80, 0x40, 0x00);
    default: return QsciLexer::defaultColor(style);
    }
}

QString TLexerVBScript::description(int style) const
{
    switch (style) {
    case Preprocessor: return QStringLiteral("Preprocessor");
    case Operator: return QStringLiteral("Operator");
    case Identifier: return QStringLiteral("Identifier");
    case Date: return QStringLiteral("Date");
    case UnclosedString: return QStringLiteral("Unclosed string");
    // Styles 0 to 4 take the shared names, because the enum numbers them in the same order as
    // firstStyleName's table.
    default: return firstStyleName(style);
    }
}

TLexerWords::TLexerWords(Language language, QObject *parent)
    : QsciLexerCustom(parent), m_language(language)
{
}

const char *TLexerWords::language() const
{
    // Any language other than Awk is reported as ML.
    return m_language == Awk ? "AWK" : "ML";
}

QColor TLexerWords::defaultColor(int style) const
{
    switch (style) {
    case Comment: return kCommentColor;
    case Number: return kNumberColor;
    case Keyword: return kKeywordColor;
    case String: return kStringColor;
    default: return QsciLexerCustom::defaultColor(style);
    }
}

QString TLexerWords::description(int style) const
{
    // Operator (5) is named here because firstStyleName's table stops at String (4).
    return style == Operator ? QStringLiteral("Operator") : firstStyleName(style);
}

bool TLexerWords::isKeyword(const char *word, int length) const
{
    const std::string_view w(word, size_t(length));
    const auto first = m_language == Awk ? std::begin(kAwkWords) : std::begin(kMLWords);
    const auto last = m_language == Awk ? std::end(kAwkWords) : std::end(kMLWords);
    // Binary search comparing the words byte by byte. The scanned word is not null-terminated in
    // the buffer, so it is wrapped by length. For example, in AWK "in" finds "in", while "inx"
    // stops at "length" and fails the equality check.
    const auto it = std::lower_bound(first, last, w, [](const char *listed, std::string_view v) {
        return std::string_view(listed) < v;
    });
    return it != last && std::string_view(*it) == w;
}

void TLexerWords::styleText(int start, int end)
{
    QsciScintilla *editor = this->editor();
    // With no editor or an empty range there is nothing to style.
    if (!editor || end <= start)
        return;
    using B = QsciScintillaBase;
    // From the start of the line, with the comment depth the line before left.
    long line = editor->SendScintilla(B::SCI_LINEFROMPOSITION, long(start));
    // The range is widened back to the start of its line, so a token is never entered halfway. The
    // comment depth is read from the state the previous line stored.
    start = int(editor->SendScintilla(B::SCI_POSITIONFROMLINE, line));
    int depth = line > 0 ? int(editor->SendScintilla(B::SCI_GETLINESTATE, line - 1)) : 0;
    const int length = end - start;
    // This reads straight from the editor's buffer for the widened range; styling stops if no
    // pointer is returned.
    const char *text = reinterpret_cast<const char *>(
        editor->SendScintilla(B::SCI_GETRANGEPOINTER, long(start), long(length)));
    if (!text)
        return;
    startStyling(start);
    const bool ml = m_language == StandardML;
    // at() returns NUL past the range's end, so a "(" or "*" in the last position neither opens
    // nor closes a comment.
    const auto at = [&](int i) { return i < length ? text[i] : '\0'; };
    int i = 0;
    while (i < length) {
        const char c = text[i];
        const int from = i;
        int style = Default;
        if (c == '\n') {
            // Each newline stores the depth open at the end of the line it closes, then moves to
            // the next line. For example, the ML line "(* a (* b" stores 2.
            editor->SendScintilla(B::SCI_SETLINESTATE, line++, long(depth));
            ++i;
        } else if (depth > 0 || (ml && c == '(' && at(i + 1) == '*')) {
            // An ML comment, to its end or to the end of the line.
            style = Comment;
            // A comment carried over from an earlier line starts at i without an opener; a new
            // comment skips its "(*".
            if (depth == 0) {
                depth = 1;
                i += 2;
            }
            // The scan stops at a newline so that line's state gets written. Openers raise the
            // depth and closers lower it, so "(* (* *) *)" ends only at the second closer.
            while (i < length && depth > 0 && text[i] != '\n') {
                if (text[i] == '(' && at(i + 1) == '*') {
                    ++depth;
                    i += 2;
                } else if (text[i] == '*' && at(i + 1) == ')') {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            }
        } else if (!ml && c == '#') {
            // AWK's "#" comment runs to the end of the line and leaves the depth untouched.
            style = Comment;
            while (i < length && text[i] != '\n')
                ++i;
        } else if (c == '"') {
            style = String;
            // A backslash skips the next character, so an escaped quote does not end the string. A
            // string never crosses a line end, and an unclosed one stops before the newline.
            for (++i; i < length && text[i] != '"' && text[i] != '\n'; ++i)
                if (text[i] == '\\' && at(i + 1) != '\n')
                    ++i;
            if (i < length && text[i] == '"')
                ++i;
        } else if (isDigit(c)) {
            style = Number;
            // Digits, letters (hexadecimal, exponents, ML's "0w"), points and an exponent's
            // sign ("~" in ML).
            for (++i; i < length; ++i) {
                const char d = text[i];
                // A sign counts only right after e or E, so "1e-5" is one number while "1-5" ends
                // at the "-".
                const bool sign = (d == '~' || d == '-' || d == '+')
                                  && (text[i - 1] == 'e' || text[i - 1] == 'E');
                if (!isDigit(d) && !isWordStart(d) && d != '.' && !sign)
                    break;
            }
        } else if (isWordStart(c)) {
            // ML words may contain primes, as in "x'", and the whole word is then looked up as a
            // keyword.
            for (++i; i < length && (isWordStart(text[i]) || isDigit(text[i])
                                     || (ml && text[i] == '\''));
                 ++i) {
            }
            if (isKeyword(text + from, i - from))
                style = Keyword;
        } else if (isOperator(c)) {
            style = Operator;
            ++i;
        } else {
            // Anything else, such as a space or a non-ASCII byte, is styled Default one byte at a
            // time.
            ++i;
        }
        // Every branch advances i, so each step styles at least one byte and the loop ends.
        setStyling(i - from, style);
    }
    // The range's last line stores the depth as it stands at the end, so styling that starts on
    // the next line resumes from it.
    editor->SendScintilla(B::SCI_SETLINESTATE, line, long(depth));
}
