#pragma once
#include <QString>

// A file filter of the form "description|patterns|description|patterns" (patterns joined
// by ";") in the syntax of Qt's file dialogs: "description (patterns);;...", patterns
// joined by blanks. A pattern list written inside the description gives way to the
// pattern field, and "*.*" becomes "*", since file names here need no dot.
QString QtFileFilter(const QString &filter);
