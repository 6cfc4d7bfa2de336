#pragma once
#include <QString>

// Copies every file below the folder from into the folder to (made as needed), keeping
// their relative paths; false when one cannot be copied.
bool CopyTree(const QString &from, const QString &to);
