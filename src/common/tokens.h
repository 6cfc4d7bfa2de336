#pragma once
#include <QChar>
#include <QString>

// Scans `text` for the token that starts at `position` (counting from 1): leading
// separators are skipped, the token runs up to the next separator and `position` moves
// just past that separator. Past the end the token is empty and `position` stays.
//
// Starting at position 0 skips nothing: the first token runs from the first character up
// to and including the first separator (the whole text when there is none), and the
// position moves one past that separator. So "abc|def" from 0 gives "abc|", then "def";
// from 1 it gives "abc", then "def".
QString NextToken(const QString &text, QChar separator, int &position);
