#pragma once
#include <QString>

// Full path of a newly created, empty file with a unique name in the system's temporary
// folder. The name starts with the first three characters of the prefix and ends in
// ".tmp". Returns an empty path when no file could be made.
QString CreateTempFile(const QString &prefix);
