#pragma once
// The output pane below the document windows as the rest of the program reaches it: its
// text page, its HTML page and its data page.
#include <QString>

class QAbstractItemModel;

class IOutputPane {
public:
    virtual ~IOutputPane() = default;
    virtual void setText(const QString &text) = 0;
    virtual void showHtml(const QString &html) = 0;
    // Shows the model's rows on the data page; the model stays the caller's.
    virtual void showModel(QAbstractItemModel *model) = 0;
};
