#pragma once
// The output pane below the document windows as the rest of the program reaches it: its
// text page, its XML tree page, its HTML page and its data page. Windows write into its
// parts directly and switch its pages; every page change saves the text page to the output
// file, and showing the XML page loads that file into the tree.
#include <QString>

class QAbstractItemModel;
class QStandardItemModel;
class QTableView;
class QsciScintilla;
class THtmlView;

class IOutputPane {
public:
    // The pages, by index.
    enum Page { tabText = 0, tabXml = 1, tabHtml = 2, tabData = 3 };

    virtual ~IOutputPane() = default;
    virtual void setText(const QString &text) = 0;
    virtual void showHtml(const QString &html) = 0;
    // Shows the model's rows on the data page; the model stays the caller's.
    virtual void showModel(QAbstractItemModel *model) = 0;

    virtual int activePage() const = 0;
    virtual void setActivePage(int page) = 0;
    // The text page's editor (read-only to the user), the HTML page's view, the data page's
    // grid and the error table the bulk generation fills (ONLY_FILE, TABLE, TEMPLATE,
    // EXCEPTION).
    virtual QsciScintilla *synEdit() = 0;
    virtual THtmlView *web() = 0;
    virtual QTableView *resDBGrid() = 0;
    virtual QStandardItemModel *viTable() = 0;
    // The text page's highlighter by position (shell/highlighters.h); others give XML.
    virtual void SetOutputHighlighter(int position) = 0;
};
