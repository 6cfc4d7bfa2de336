#pragma once
// Print Preview: the pages as the print engine lays them out, paged and zoomed from a tool
// bar, the zoom menu and the mouse, with Print. Also the commands Page Setup and Print
// Preview over the program's one print engine.
#include <QDialog>
#include <QImage>
#include <QPointer>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QScrollArea;
class QTimer;
class TPrintLayout;
class QStatusBar;
class QToolBar;
class QToolButton;
class QsciScintilla;
class TPrintEngine;
struct TWindowServices;

// The zoom a mouse click on the page gives. scale: the zoom in per cent, or -1 while the
// whole page shows. A left click goes from the whole page to 100, else doubles up to 400;
// any other button halves down to 25.
int PreviewZoomStep(int scale, bool leftButton);

class TformPrintPreviewDlg : public QDialog {
    Q_OBJECT
public:
    TformPrintPreviewDlg(TPrintEngine &engine, QsciScintilla *editor, QWidget *parent = nullptr);
    ~TformPrintPreviewDlg() override;

    // The zoom: -1 whole page, -2 page width, else per cent.
    void setScale(int scale);
    int scale() const { return m_scale; }
    int currentPage() const { return m_page; }
    // The page count once every page is laid out, else 0.
    int pageCount() const;
    // Every page laid out and the current one shown.
    bool ready() const { return m_shown > 0; }
    // Lays the pages out anew (a few at a time, events served between) and shows page 1.
    void updatePreview();

    // The preview area: the current page in a scroll area.
    QScrollArea *SynEditPrintPreview;
    QLabel *pageLabel;
    QToolBar *toolBar;
    QToolButton *zoomButton;
    QMenu *PopupMenu1;
    QStatusBar *StatusBar;
    QLabel *statusHint;  // panel 0
    QLabel *statusPage;  // panel 1
    QAction *FirstCmd, *PrevCmd, *NextCmd, *LastCmd, *ZoomCmd, *PrintCmd, *CloseCmd;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void goToPage(int page);
    void layoutStep();
    void renderPage();
    void showScaled();
    void showPageNumber();
    int currentPercent() const;
    // Screen pixels per page-picture pixel at 100 per cent.
    double naturalScale() const;

    TPrintEngine &m_engine;
    QPointer<QsciScintilla> m_editor;
    int m_scale = -1;
    int m_page = 1;
    int m_shown = 0;  // the page the picture holds, 0 for none
    QImage m_picture; // the current page at the preview's resolution
    std::unique_ptr<TPrintLayout> m_layout;
    QTimer *m_layoutTimer;
};

// Binds Page Setup and Print Preview; the engine they share lives as long as the main window.
TPrintEngine &RegisterPrintPreviewCommands(const TWindowServices &services);
