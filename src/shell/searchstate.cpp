/*
 * Stateless helpers for the search, replace and go-to commands. They turn the kept TSearchState
 * into TSearchOptions and convert the dialogs' history between CR LF text and a list. They also
 * map the replace prompt's result to an action, place the prompt and parse the go-to number. The
 * caller keeps the state and the history strings and passes them in.
 */
#include "searchstate.h"

#include <QRegularExpression>
#include <cmath>
#include <stdexcept>

TSearchOptions SearchOptionsFor(const TSearchState &state, bool replace, bool backwards)
{
    TSearchOptions options;
    // A replace always covers every match in the scope and asks before each one.
    if (replace)
        options |= TSearchOption::Replace | TSearchOption::ReplaceAll | TSearchOption::Prompt;
    if (backwards)
        options |= TSearchOption::Backwards;
    if (state.matchCase)
        options |= TSearchOption::MatchCase;
    // Until the first search after the dialog has run, a search covers the entire scope rather
    // than starting at the caret.
    if (!state.fromCaretActive)
        options |= TSearchOption::EntireScope;
    if (state.selectionOnly)
        options |= TSearchOption::SelectedOnly;
    if (state.wholeWords)
        options |= TSearchOption::WholeWord;
    return options;
}

QStringList HistoryItems(const QString &history)
{
    if (history.isEmpty())
        return {};
    // CR LF is tried first, so it is not split into two items. For example, "a\r\nb\r\n" gives
    // "a", "b" and "", and the empty last item is dropped below.
    QStringList items = history.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // A closing line end starts no further item.
    if (items.constLast().isEmpty())
        items.removeLast();
    return items;
}

QString HistoryText(const QStringList &items)
{
    // Keeps at most ten items, so older entries fall off when the history is stored.
    return items.mid(0, 10).join(QStringLiteral("\r\n"));
}

void RememberInHistory(QStringList &items, const QString &text)
{
    if (text.isEmpty())
        return;
    // Moving a known text to the top avoids duplicates; the list is not trimmed here.
    items.removeOne(text);
    items.prepend(text);
}

TReplaceAction ReplaceActionFor(int confirmResult)
{
    switch (confirmResult) {
    case crYes:
        return TReplaceAction::Replace;
    case crNo:
        return TReplaceAction::Skip;
    case crYesToAll:
        return TReplaceAction::ReplaceAll;
    default:
        // Cancel and any unknown value cancel the replace.
        return TReplaceAction::Cancel;
    }
}

QString ConfirmReplaceText(const QString &found)
{
    return QStringLiteral("Replace this occurence of \"%1\"?").arg(found);
}

QPoint PlaceNearMatch(const QRect &area, const QSize &prompt, int x, int y1, int y2)
{
    // The area's right and bottom edges lie outside it, one past its last pixel.
    const int left = area.left(), top = area.top();
    const int right = left + area.width(), bottom = top + area.height();
    const int w = prompt.width(), h = prompt.height();
    // A prompt wider than the area is centred on it. For example, an area of width 100 starting at
    // 0 and a prompt 140 wide give x = -20.
    if (right - left <= w)
        x = left - (w - (right - left)) / 2;
    else if (x + w > right)
        x = right - w;
    // Two thirds of the height, rounded to the nearest pixel.
    const int lowerThird = top + int(std::lround((bottom - top) * 2.0 / 3.0));
    // Example: with top 0 and height 300, lowerThird is 200. A line from 210 to 226 and a prompt
    // 50 high give y = 156, above the line; a line ending at 150 gives 154.
    const int y = y2 > lowerThird ? y1 - h - 4 : y2 + 4;
    return {x, y};
}

int GotoLineNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = false;
    // Only an optional sign and digits pass. A value outside int's range also fails, because toInt
    // then leaves ok false.
    const int value = number.match(trimmed).hasMatch() ? trimmed.toInt(&ok) : 0;
    if (!ok)
        throw std::runtime_error(
            QStringLiteral("'%1' is not a valid integer value").arg(trimmed).toStdString());
    return value;
}

TReplaceAction ConfirmReplace(const QString &found, const QString &replacement,
                              const std::function<int()> &ask)
{
    if (found == replacement)
        return TReplaceAction::Skip;
    return ReplaceActionFor(ask());
}
