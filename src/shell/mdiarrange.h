#pragma once
// Set on a document window while the Window menu's tiling restores it, so that a window
// which otherwise keeps itself maximised lets the arrangement stand.
inline constexpr char kArrangingProperty[] = "arranging";
