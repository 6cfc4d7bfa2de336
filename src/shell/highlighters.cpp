/*
 * Builds the source editors' fonts and lexers: MakeHighlighter maps a position to a new lexer
 * parented to the given object, and ApplyHighlighter puts one into an editor with the given font,
 * deleting the lexer it replaces when that lexer belonged to the editor.
 */
#include "shell/highlighters.h"

#include "shell/scriptlexers.h"

#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexerjava.h>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerpascal.h>
#include <Qsci/qscilexerperl.h>
#include <Qsci/qscilexerpython.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qscilexerxml.h>
#include <Qsci/qsciscintilla.h>

QFont SourceEditorFont()
{
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(10);
    return font;
}

QFont GutterFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    return font;
}

QsciLexer *MakeHighlighter(int position, QObject *parent)
{
    // Position 7 has no case and falls to the default, XML, as does any position outside the
    // cases, such as 13 or -1.
    switch (position) {
    case 0: return new QsciLexerCPP(parent);
    case 1: return new QsciLexerHTML(parent);
    case 2: return new QsciLexerPascal(parent);
    case 3: return new QsciLexerJava(parent);
    case 4: return new QsciLexerJavaScript(parent);
    case 5: return new QsciLexerHTML(parent);  // PHP is highlighted inside HTML's lexer
    case 6: return new TLexerVBScript(parent);
    case 8: return new TLexerWords(TLexerWords::Awk, parent);
    case 12: return new TLexerWords(TLexerWords::StandardML, parent);
    case 9: return new QsciLexerPerl(parent);
    case 10: return new QsciLexerPython(parent);
    case 11: return new QsciLexerSQL(parent);
    default: return new QsciLexerXML(parent);
    }
}

void ApplyHighlighter(QsciScintilla *editor, int position, const QFont &font)
{
    // Taken before setLexer, since afterwards only the new lexer is reachable; it is deleted only
    // when its parent is this editor, so a lexer owned elsewhere survives.
    QsciLexer *old = editor->lexer();
    QsciLexer *lexer = MakeHighlighter(position, editor);
    if (lexer) {
        lexer->setFont(font, -1);
        lexer->setDefaultFont(font);
    }
    editor->setLexer(lexer);
    if (old && old->parent() == editor)
        delete old;
}
