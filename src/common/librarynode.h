#pragma once
// A node of a library folder's tree as a navigator shows it: its caption, full path,
// whether it is checked, and its children in the navigator's order.
#include <QString>

#include <vector>

struct TLibraryNode {
    QString caption;
    QString path;
    bool checked = false;
    std::vector<TLibraryNode> children;
};
