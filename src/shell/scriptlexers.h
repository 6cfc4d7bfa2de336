#pragma once
// Highlighters for the languages the editing component has no lexer class for: Visual Basic
// Script through the component's own "vbscript" lexer, and AWK and Standard ML through a
// small lexer of ours that colours keywords, strings, numbers and comments.
#include <Qsci/qscilexer.h>
#include <Qsci/qscilexercustom.h>

// Visual Basic Script: the editing component's built-in lexer, with the language's words.
class TLexerVBScript : public QsciLexer {
    Q_OBJECT
public:
    // The built-in lexer's styles used here.
    enum { Default = 0, Comment = 1, Number = 2, Keyword = 3, String = 4, Preprocessor = 5,
           Operator = 6, Identifier = 7, Date = 8, UnclosedString = 9 };

    using QsciLexer::QsciLexer;
    const char *language() const override { return "Visual Basic Script"; }
    const char *lexer() const override { return "vbscript"; }
    bool caseSensitive() const override { return false; }
    const char *keywords(int set) const override;
    QColor defaultColor(int style) const override;
    QString description(int style) const override;
};

// AWK or Standard ML: keywords, strings in double quotes, numbers, and comments ("#" to the
// end of the line in AWK; "(*" to "*)", nested, in ML). A line's comment depth is kept in
// its line state, so styling can start at any line.
class TLexerWords : public QsciLexerCustom {
    Q_OBJECT
public:
    enum Language { Awk, StandardML };
    enum { Default = 0, Comment = 1, Number = 2, Keyword = 3, String = 4, Operator = 5 };

    explicit TLexerWords(Language language, QObject *parent = nullptr);
    const char *language() const override;
    QColor defaultColor(int style) const override;
    QString description(int style) const override;
    void styleText(int start, int end) override;

private:
    bool isKeyword(const char *word, int length) const;

    Language m_language;
};
