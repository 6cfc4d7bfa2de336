#pragma once
// The source editors' highlighters, by the position the highlighter choices give them:
// 0 C++, 1 HTML, 2 Pascal, 3 Java, 4 JavaScript, 5 PHP, 6 Visual Basic Script, 7 XML,
// 8 AWK, 9 Perl, 10 Python, 11 SQL, 12 Standard ML. Any other position gives XML.
#include <QFont>

class QObject;
class QsciLexer;
class QsciScintilla;

inline constexpr int kHighlighterCount = 13;
inline constexpr int kXMLHighlighter = 7;

// The source editors' text and line-number fonts. Sized in points: the editing component
// takes a style's size from the font's point size, and a font sized in pixels has none.
QFont SourceEditorFont();
QFont GutterFont();

// A new lexer for the position (each editor gets its own).
QsciLexer *MakeHighlighter(int position, QObject *parent);
// Sets the editor's highlighter and gives every style the font: a lexer brings fonts of its
// own, which would replace the editor's.
void ApplyHighlighter(QsciScintilla *editor, int position, const QFont &font);
