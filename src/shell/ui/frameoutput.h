#pragma once
// TfraOutput: the output pane at the bottom of the main window. Four pages with hidden tabs
// (Text, XML, HTML, Data; the XML page shown first), switched by a tool strip at its left
// that also clears the text, chooses the text's highlighter and exports the grid. The text
// page's popup saves the text to a file.
#include "shell/outputpane.h"

#include <QWidget>

#include <functional>

class IMessageBoxes;
class QAction;
class QMenu;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QToolBar;
class QToolButton;
class TfraTree;
class TDataExportRun;

// Shows the pane's Text, XML, HTML or Data page for 0 to 3; any other value, or no pane,
// does nothing.
void ShowOutputPage(IOutputPane *pane, int page);

class TfraOutput : public QWidget, public IOutputPane {
    Q_OBJECT
public:
    // A file chooser for saving: (parent, filter, starting folder, default suffix) -> the
    // chosen path, empty when cancelled.
    using TSaveFileChooser = std::function<QString(QWidget *parent, const QString &filter,
                                                   const QString &folder,
                                                   const QString &suffix)>;

    // web: the HTML page's view, owned by the pane from then on; null makes the program's.
    TfraOutput(IMessageBoxes &boxes, THtmlView *web = nullptr, QWidget *parent = nullptr);

    // When not empty, the file every page change saves the text to, instead of
    // "log/output.xml" in the application folder.
    QString fileOutput;
    // The output file in use.
    QString outputPath() const;
    void setSaveFileChooser(TSaveFileChooser chooser) { m_chooseSaveFile = std::move(chooser); }
    // The chooser "Export data" asks for the file; its extension picks the format.
    void setExportFileChooser(TSaveFileChooser chooser)
    {
        m_chooseExportFile = std::move(chooser);
    }
    // True while an export started by "Export data" is still going.
    bool isExporting() const { return m_export != nullptr; }

    // IOutputPane.
    void setText(const QString &text) override;
    void showHtml(const QString &html) override;
    void showModel(QAbstractItemModel *model) override;
    int activePage() const override;
    // A page index out of range changes nothing.
    void setActivePage(int page) override;
    QsciScintilla *synEdit() override { return m_synEdit; }
    THtmlView *web() override { return Web; }
    QTableView *resDBGrid() override { return ResDBGrid; }
    QStandardItemModel *viTable() override { return m_viTable; }
    void SetOutputHighlighter(int position) override;

    void ShowFileInBrowser(const QString &path);
    void pagOutputChange(int index);
    void TBItemClearClick();
    void bSaveToFileClick();
    void TBItemExportDataClick();
    void WebDownloadComplete();

    QWidget *paneToolBar = nullptr;
    QToolBar *TBToolbar = nullptr;
    QAction *tbTextTab = nullptr;
    QAction *tbXMLTab = nullptr;
    QAction *tbHtmlTab = nullptr;
    QAction *tbDataTab = nullptr;
    QAction *TBItemClear = nullptr;
    QToolButton *TBSubHighlighters = nullptr;
    QAction *TBItemExportData = nullptr;
    QWidget *paneBottom = nullptr;
    QTabWidget *pagOutput = nullptr;
    QWidget *tabText = nullptr;
    QWidget *tabXml = nullptr;
    QWidget *tabHtml = nullptr;
    QWidget *tabData = nullptr;
    TfraTree *fraOutputTree = nullptr;
    THtmlView *Web = nullptr;
    QTableView *ResDBGrid = nullptr;
    QMenu *tPopOptions = nullptr;
    QAction *bSaveToFile = nullptr;

signals:
    // An export started by "Export data" ended (written, cancelled or failed).
    void exportFinished();
    // The mouse moved over the tool strip: the main window shows its title strip.
    void toolBarMouseMoved();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Puts the grid's selected cells' whole values on the clipboard.
    void copyGridSelection();

private:
    void buildToolBar();
    void buildPages();
    // overwrite: in place (the output file); otherwise whole or not at all.
    void saveText(const QString &path, bool overwrite) const;

    IMessageBoxes &m_boxes;
    QsciScintilla *m_synEdit = nullptr;
    QStandardItemModel *m_viTable = nullptr;
    // The grid's columns wait to fit until its model's first rows come in.
    bool m_fitColumnsPending = false;
    void fitGridColumns();
    TSaveFileChooser m_chooseSaveFile;
    TSaveFileChooser m_chooseExportFile;
    TDataExportRun *m_export = nullptr;
};
