/*
 * Moves a source editor's whole text in and out as bytes through Scintilla messages, encoded as
 * UTF-8 or Latin-1 by the editor's own mode, and maps a document's line end to the editor's
 * line-end mode.
 */
#include "editortext.h"

#include <Qsci/qsciscintilla.h>

void SetEditorText(QsciScintilla &editor, const QString &text)
{
    const QByteArray bytes = editor.isUtf8() ? text.toUtf8() : text.toLatin1();
    // The editor refuses SCI_CLEARALL and SCI_APPENDTEXT while read-only, so the flag is lifted
    // for the swap and put back afterwards.
    const bool readOnly = editor.isReadOnly();
    editor.setReadOnly(false);
    // Neither text is kept for undo (the history is emptied below): copying a large text
    // into it would hold the window.
    const long collecting = editor.SendScintilla(QsciScintillaBase::SCI_GETUNDOCOLLECTION);
    editor.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0UL);
    editor.SendScintilla(QsciScintillaBase::SCI_CLEARALL);
    editor.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(bytes.size()),
                         bytes.constData());
    // The earlier collecting setting comes back before the history is emptied, so an editor that
    // collected undo still does for later edits.
    editor.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION,
                         static_cast<unsigned long>(collecting));
    editor.SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    editor.setReadOnly(readOnly);
}

QString EditorText(const QsciScintilla &editor)
{
    const long length = editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    // SCI_GETTEXT writes the text and a closing NUL.
    QByteArray bytes(length + 1, '\0');
    editor.SendScintilla(QsciScintillaBase::SCI_GETTEXT, static_cast<unsigned long>(length + 1),
                         static_cast<void *>(bytes.data()));
    // The buffer was one byte longer for the NUL; cutting it back leaves exactly the editor's
    // length, e.g. 5 bytes read into 6 and resized to 5.
    bytes.resize(length);
    return editor.isUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

// Lf, and any value the switch does not name, give EolUnix.
QsciScintilla::EolMode EditorEolMode(TTextDocument::LineEnd lineEnd)
{
    switch (lineEnd) {
    case TTextDocument::LineEnd::CrLf:
        return QsciScintilla::EolWindows;
    case TTextDocument::LineEnd::Cr:
        return QsciScintilla::EolMac;
    case TTextDocument::LineEnd::Lf:
        break;
    }
    return QsciScintilla::EolUnix;
}
