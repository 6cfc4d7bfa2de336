#pragma once
// The whole text of a source editor, byte for byte. QsciScintilla's own setText() and
// text() stop at the first NUL character; these hand the editor its full length, so a
// document holding NULs loads and saves whole.
#include "textdocument.h"

#include <Qsci/qsciscintilla.h>
#include <QString>

// Replaces the editor's text and empties its undo history, as setText() does.
void SetEditorText(QsciScintilla &editor, const QString &text);
// The editor's whole text.
QString EditorText(const QsciScintilla &editor);
// The editor's line-end mode for new lines of a document with this line end.
QsciScintilla::EolMode EditorEolMode(TTextDocument::LineEnd lineEnd);
