// The highlighters the editing component has no lexer class for: Visual Basic Script, AWK and
// Standard ML colour their keywords, strings, numbers and comments.
#include "shell/highlighters.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <gtest/gtest.h>

namespace {

using B = QsciScintillaBase;

// The style of the first character of the first `word` at or after byte `after`, and its
// colour.
struct Styled {
    int style;
    QColor color;
};

// The word is searched in UTF-8 bytes, because SCI_GETSTYLEAT takes a byte position and the editor
// is set to UTF-8 before any lookup.
Styled styleOf(QsciScintilla &editor, const QString &word, int after = 0)
{
    const QByteArray text = editor.text().toUtf8();
    const qsizetype at = text.indexOf(word.toUtf8(), after);
    // The check is non-fatal: a missing word is reported by name and the lookup still goes on.
    EXPECT_GE(at, 0) << word.toStdString();
    const int style = int(editor.SendScintilla(B::SCI_GETSTYLEAT, static_cast<unsigned long>(at)));
    // The colour is read from the lexer for that style number, so a test can compare what the user
    // sees as well as the style numbers.
    return {style, editor.lexer()->color(style)};
}

} // namespace

TEST(Highlighters, VbsAwkAndMLColourKeywordsStringsNumbersAndComments)
{
    // The strings hold another form of comment opener ("#" in AWK, "(*" in ML) that must stay
    // string-coloured. The ML comment nests, so "still" after the inner "*)" is still comment.
    // "1.5e~3" uses ML's tilde as the minus sign.
    const struct {
        int position;
        const char *language;
        QString text;
        QStringList keywords, strings, numbers, comments, plain;
    } cases[] = {
        {6, "Visual Basic Script",
         "Dim s ' a note\nIf s = \"text\" Then s = 42\nRem all of this\nEnd If",
         {"Dim", "If", "Then", "End"}, {"\"text\""}, {"42"}, {"' a note", "Rem all"}, {"s ="}},
        {8, "AWK",
         "BEGIN { x = \"a # b\" } # a note\n{ print length($1) + 1.5e-3 }",
         {"BEGIN", "print", "length"}, {"\"a # b\""}, {"1.5e-3"}, {"# a note"}, {"x ="}},
        {12, "ML",
         "val s = \"x (* y\" (* outer (* inner *) still\nthe comment *) fun f 0 = 1.5e~3",
         {"val", "fun"}, {"\"x (* y\""}, {"1.5e~3"}, {"(* outer", "still", "the comment"},
         {"s =", "f 0"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        QsciScintilla editor;
        editor.setUtf8(true);
        editor.setText(c.text);
        // The position passed here selects the language; the language() check below confirms that
        // 6, 8 and 12 give the three lexers.
        ApplyHighlighter(&editor, c.position, SourceEditorFont());
        ASSERT_NE(editor.lexer(), nullptr);
        EXPECT_STREQ(editor.lexer()->language(), c.language);
        // Styles the whole document now, from byte 0 to the end (-1), so the styles can be read
        // back even though the editor is never shown.
        editor.SendScintilla(B::SCI_COLOURISE, 0L, -1L);

        // Plain text is the baseline: every other kind must differ from it in both style number
        // and colour.
        const Styled plain = styleOf(editor, c.plain.first());
        // All words of one kind must share the style of the first. That style is returned so the
        // four kinds can be compared with each other.
        const auto kind = [&](const QStringList &words) {
            const Styled first = styleOf(editor, words.first());
            EXPECT_NE(first.style, plain.style) << words.first().toStdString();
            EXPECT_NE(first.color, plain.color) << words.first().toStdString();
            for (const QString &w : words)
                EXPECT_EQ(styleOf(editor, w).style, first.style) << w.toStdString();
            return first.style;
        };
        for (const QString &w : c.plain)
            EXPECT_EQ(styleOf(editor, w).style, plain.style) << w.toStdString();
        const int keyword = kind(c.keywords);
        const int string = kind(c.strings);
        const int number = kind(c.numbers);
        const int comment = kind(c.comments);
        // The set has size 4 only if keywords, strings, numbers and comments each got a style of
        // their own.
        EXPECT_EQ(QSet<int>({keyword, string, number, comment}).size(), 4);
        EXPECT_EQ(editor.lexer()->font(comment).family(), QStringLiteral("Courier New"));
    }
}

TEST(Highlighters, AnMLCommentOpenedOnALineColoursTheNextLinesWhenStyledFromThere)
{
    QsciScintilla editor;
    editor.setUtf8(true);
    editor.setText(QStringLiteral("val a = 1 (* one\n(* two *)\nthree *)\nval b = 2"));
    ApplyHighlighter(&editor, 12, SourceEditorFont());
    editor.SendScintilla(B::SCI_COLOURISE, 0L, -1L);
    const int comment = styleOf(editor, QStringLiteral("(* one")).style;
    EXPECT_EQ(styleOf(editor, QStringLiteral("three")).style, comment);
    const int keyword = styleOf(editor, QStringLiteral("val")).style;
    EXPECT_EQ(styleOf(editor, QStringLiteral("val b")).style, keyword);

    // An edit closing the comment early restyles what follows from the edited line.
    editor.setSelection(0, 13, 0, 16);
    // Columns 13 to 16 of the first line are "one", so the line becomes "val a = 1 (* *)". The
    // comment closes on that line, and "three *)" is left outside any comment.
    editor.replaceSelectedText(QStringLiteral("*)"));
    editor.SendScintilla(B::SCI_COLOURISE, 0L, -1L);
    // "three" must now take the plain style of "a =", which shows the later lines were restyled.
    EXPECT_EQ(styleOf(editor, QStringLiteral("three")).style, styleOf(editor, "a =").style);
}
