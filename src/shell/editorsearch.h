#pragma once
// Searching and replacing in a source editor, and moving to a line: the editor work of the
// search and go-to commands, without their dialogs. Positions are the editor's own (bytes
// of its text).
#include "searchstate.h"

#include <QString>
#include <functional>

class QsciScintilla;

// One match as a replace prompt sees it: its text and where it lies.
struct TReplaceMatch {
    QString found;
    long start = 0;
    long end = 0;
    int line = 0;   // 0-based
    int column = 0; // 0-based, in bytes
};

using TReplacePrompt = std::function<TReplaceAction(const TReplaceMatch &match)>;

// Set as a property of an editor whose text a view of its own paints, following the editor's
// selection: a match or a line is then selected without the editor bringing the caret into
// view itself, which would have it lay out the caret's whole line.
inline constexpr char kViewFollowsSelection[] = "viewFollowsSelection";

// The source editor that has the focus, or none.
QsciScintilla *ActiveSynEdit();

// The text a search dialog starts with: the selection when it lies on one line, else the
// word at the caret (possibly empty).
QString SeedSearchText(QsciScintilla &editor);

// Searches the editor for text. Without Replace the first match in the scope is selected
// (the caret at its start when searching backwards). With Replace every match in the scope
// goes through prompt, as one undo step; after "Yes to all" the rest are replaced without
// asking, in one pass. The scope is the selection (SelectedOnly with a selection), else the
// whole text, from the caret unless EntireScope: forwards from the selection's end,
// backwards from its start. Returns the number of matches found, less those skipped.
int SearchReplace(QsciScintilla &editor, const QString &text, const QString &replacement,
                  TSearchOptions options, const TReplacePrompt &prompt = {});

// What a search that found nothing leaves: the selection collapsed onto its start
// (backwards) or its end, the caret there.
void CollapseSelection(QsciScintilla &editor, bool backwards);

// Moves the caret to column 1 of the 1-based line, kept within the text, clears the
// selection and scrolls the line into the middle of the view.
void GotoLine(QsciScintilla &editor, int line);
