#pragma once
// Data roles the program's result grids answer beyond Qt's own.
#include <Qt>

// Asked of a column's horizontal header: the QMetaType id of the column's values (int), or
// nothing when the model cannot tell. The data export writes numbers and dates by it.
inline constexpr int kFieldTypeRole = Qt::UserRole + 0x100;

// Asked of a cell: true when the value is NULL (the grid draws its "NULL" grey and slanted).
inline constexpr int kNullValueRole = Qt::UserRole + 0x101;
