#pragma once
// What the search, replace and go-to commands keep and decide without a window: the
// search state that lives as long as the program, the options a search runs with, the
// dialogs' histories, the replace prompt's answers and placement, and the go-to number.
#include <QFlags>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

// The state the search commands keep between uses. fromCaretActive is false only for the
// first search after the dialog, unless "Search from caret" was ticked there.
struct TSearchState {
    bool backwards = false;
    bool matchCase = false;
    bool fromCaret = false;
    bool selectionOnly = false;
    bool wholeWords = false;
    QString text;
    QString history; // lines, the latest first
    QString replaceText;
    QString replaceHistory;
    bool fromCaretActive = false;
};

enum class TSearchOption {
    MatchCase = 0x01,
    WholeWord = 0x02,
    Backwards = 0x04,
    EntireScope = 0x08,
    SelectedOnly = 0x10,
    Replace = 0x20,
    ReplaceAll = 0x40,
    Prompt = 0x80,
};
Q_DECLARE_FLAGS(TSearchOptions, TSearchOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSearchOptions)

// The options of a search (replace false) or a replace, which always replaces every match
// in the scope, asking before each.
TSearchOptions SearchOptionsFor(const TSearchState &state, bool replace, bool backwards);

// A history as the dialogs' combo boxes hold it. The text form is lines joined by CR LF.
QStringList HistoryItems(const QString &history);
// The first ten items at most, joined by CR LF.
QString HistoryText(const QStringList &items);
// A non-empty text goes to the top: new ones are inserted, known ones move there.
void RememberInHistory(QStringList &items, const QString &text);

// What a source editor does with one match of a replace.
enum class TReplaceAction { Replace, Skip, ReplaceAll, Cancel };

// The replace prompt's results, as its buttons end it.
enum TConfirmResult { crYes = 1, crNo, crCancel, crYesToAll };
TReplaceAction ReplaceActionFor(int confirmResult);

// The prompt's question about the text found.
QString ConfirmReplaceText(const QString &found);

// Where the replace prompt of the given size goes so that it stays clear of the match:
// above the match's line (y1 to y2) when the line is in the lowest third of the area,
// else below it; horizontally at x, kept inside the area, or centred on an area narrower
// than the prompt.
QPoint PlaceNearMatch(const QRect &area, const QSize &prompt, int x, int y1, int y2);

// The go-to dialog's text as a whole number, blanks around it ignored. Raises
// std::runtime_error with the conversion error when it is not one.
int GotoLineNumber(const QString &text);

// The replace prompt's part of a replace: a match whose text equals the replacement is
// skipped without asking; otherwise ask() shows the prompt and its result decides.
TReplaceAction ConfirmReplace(const QString &found, const QString &replacement,
                              const std::function<int()> &ask);
