/*
 * Shows the current editor's text as printed pages. A TPrintLayout built on the shared
 * TPrintEngine lays the pages out a few at a time on a zero-interval timer. Once laid out, one
 * page at a time is drawn into a 150 dpi image and scaled into a label inside a scroll area. Zoom
 * is a percent, or -1 for the whole page and -2 for the page width; mouse presses on the page step
 * it through PreviewZoomStep. Status tips from the actions go to a status bar label. The
 * registration function creates one command object that owns the TPrintEngine used by both Page
 * Setup and Preview, and returns that engine to the caller.
 */
#include "printpreview.h"

#include "pagesetup.h"

#include "shell/commands.h"
#include "shell/commandtable.h"
#include "shell/editorsearch.h"
#include "shell/modal.h"
#include "shell/printengine.h"
#include "shell/ui/editcommands.h"
#include "shell/windowservices.h"

#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

// Computes the next zoom percent for a click. A left click doubles the percent up to 400, and from
// a fitted zoom (negative) it goes to 100. Any other button halves it down to 25. For example, 300
// left gives 400, 100 right gives 50, and 30 right gives 25.
int PreviewZoomStep(int scale, bool leftButton)
{
    if (leftButton)
        return scale < 0 ? 100 : std::min(400, scale * 2);
    // A negative scale passed here gives scale / 2 as 0, so the result is 25.
    return std::max(25, scale / 2);
}

namespace {
// The resolution the preview lays its pages out at.
constexpr int kPreviewDpi = 150;
// Pages laid out between two turns of the event loop.
constexpr int kPagesPerStep = 8;
} // namespace

TformPrintPreviewDlg::TformPrintPreviewDlg(TPrintEngine &engine, QsciScintilla *editor,
                                           QWidget *parent)
    : QDialog(parent), m_engine(engine), m_editor(editor)
{
    setObjectName(QStringLiteral("formPrintPreviewDlg"));
    setWindowTitle(QStringLiteral("Print Preview"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::WindowMaximizeButtonHint);
    // Opens maximized; the maximize button hint stays so the user can restore it.
    setWindowState(Qt::WindowMaximized);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    toolBar = new QToolBar(this);
    layout->addWidget(toolBar);
    SynEditPrintPreview = new QScrollArea(this);
    SynEditPrintPreview->setObjectName(QStringLiteral("SynEditPrintPreview"));
    SynEditPrintPreview->setAlignment(Qt::AlignCenter);
    SynEditPrintPreview->setBackgroundRole(QPalette::Dark);
    pageLabel = new QLabel;
    pageLabel->setObjectName(QStringLiteral("pageLabel"));
    SynEditPrintPreview->setWidget(pageLabel);
    layout->addWidget(SynEditPrintPreview, 1);
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    statusHint = new QLabel(StatusBar);
    statusHint->setFixedWidth(400);
    statusPage = new QLabel(StatusBar);
    statusPage->setFixedWidth(100);
    StatusBar->addWidget(statusHint);
    StatusBar->addWidget(statusPage);
    layout->addWidget(StatusBar);

    // A hint "short|long": the button shows the short one, the status bar the long one.
    const auto action = [this](const char *name, const QString &hint, const QKeySequence &key) {
        // A hint without '|' gives the whole text as the short part and an empty status tip.
        auto *a = new QAction(hint.section(QLatin1Char('|'), 0, 0), this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
        a->setStatusTip(hint.section(QLatin1Char('|'), 1));
        a->setShortcut(key);
        // WindowShortcut, so the keys work only while this dialog's window is active.
        a->setShortcutContext(Qt::WindowShortcut);
        // Added to the dialog as well as the toolbar, so the shortcuts work even though the zoom
        // action is shown only through the tool button.
        addAction(a);
        return a;
    };
    FirstCmd = action("FirstCmd", QStringLiteral("First|Go to first page"), QKeySequence(Qt::ALT | Qt::Key_F));
    PrevCmd = action("PrevCmd", QStringLiteral("Previous|Go to previous page"), QKeySequence(Qt::ALT | Qt::Key_P));
    NextCmd = action("NextCmd", QStringLiteral("Next|Go to next page"), QKeySequence(Qt::ALT | Qt::Key_N));
    LastCmd = action("LastCmd", QStringLiteral("Last|Go to last page"), QKeySequence(Qt::ALT | Qt::Key_L));
    ZoomCmd = action("ZoomCmd", QStringLiteral("Zoom|Zoom In/Out"), QKeySequence(Qt::ALT | Qt::Key_Z));
    PrintCmd = action("PrintCmd", QStringLiteral("Print|Print the document"), QKeySequence(Qt::CTRL | Qt::Key_P));
    CloseCmd = action("CloseCmd", QStringLiteral("Close|Close Print Preview"), QKeySequence(Qt::ALT | Qt::Key_C));
    toolBar->addAction(FirstCmd);
    toolBar->addAction(PrevCmd);
    toolBar->addAction(NextCmd);
    toolBar->addAction(LastCmd);
    toolBar->addSeparator();
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // The negative tags are the fitted modes that showScaled tells apart: -1 whole page, -2 page
    // width.
    const std::pair<const char *, int> zooms[] = {{"Whole page", -1}, {"Page width", -2},
                                                  {"25%", 25},        {"50%", 50},
                                                  {"100%", 100},      {"200%", 200},
                                                  {"400%", 400}};
    for (const auto &[text, tag] : zooms) {
        QAction *item = PopupMenu1->addAction(QLatin1String(text));
        const int scale = tag;
        connect(item, &QAction::triggered, this, [this, scale] { setScale(scale); });
    }
    zoomButton = new QToolButton(toolBar);
    zoomButton->setDefaultAction(ZoomCmd);
    zoomButton->setMenu(PopupMenu1);
    // MenuButtonPopup: the button body triggers ZoomCmd (whole page) and the arrow opens the zoom
    // list.
    zoomButton->setPopupMode(QToolButton::MenuButtonPopup);
    toolBar->addWidget(zoomButton);
    toolBar->addSeparator();
    toolBar->addAction(PrintCmd);
    toolBar->addAction(CloseCmd);

    connect(FirstCmd, &QAction::triggered, this, [this] { goToPage(1); });
    // goToPage clamps, so Previous on page 1 and Next on the last page stay where they are.
    connect(PrevCmd, &QAction::triggered, this, [this] { goToPage(m_page - 1); });
    connect(NextCmd, &QAction::triggered, this, [this] { goToPage(m_page + 1); });
    connect(LastCmd, &QAction::triggered, this, [this] { goToPage(pageCount()); });
    connect(ZoomCmd, &QAction::triggered, this, [this] { setScale(-1); });
    // Print goes through the print dialog, as File > Print does.
    connect(PrintCmd, &QAction::triggered, this, [this] {
        // After printing the layout is rebuilt, which also returns the preview to page 1.
        PrintWithDialog(m_engine, m_editor, this);
        updatePreview();
    });
    connect(CloseCmd, &QAction::triggered, this, &QDialog::accept);

    m_layoutTimer = new QTimer(this);
    // A zero interval fires once per event loop turn, so the dialog stays responsive between steps
    // of layout.
    m_layoutTimer->setInterval(0);
    connect(m_layoutTimer, &QTimer::timeout, this, &TformPrintPreviewDlg::layoutStep);
    // Clicks on the page zoom.
    SynEditPrintPreview->viewport()->installEventFilter(this);
    pageLabel->installEventFilter(this);
}

TformPrintPreviewDlg::~TformPrintPreviewDlg() = default;

int TformPrintPreviewDlg::pageCount() const
{
    // 0 while no layout exists, for example when there is no editor.
    return m_layout ? m_layout->pageCount() : 0;
}

void TformPrintPreviewDlg::updatePreview()
{
    // Drops the old layout and forgets the drawn page, so renderPage must draw again once the new
    // layout is ready.
    m_layout.reset();
    m_shown = 0;
    m_page = 1;
    // Without an editor the layout stays empty and pageCount is 0, so navigation does nothing.
    if (!m_editor)
        return;
    const QSize size = m_engine.pageLayout().fullRectPixels(kPreviewDpi).size();
    m_picture = QImage(size, QImage::Format_RGB32);
    // Dots per meter is dots per inch divided by 0.0254 m per inch: 150 / 0.0254 rounds to 5906.
    const int dotsPerMeter = qRound(kPreviewDpi / 0.0254);
    m_picture.setDotsPerMeterX(dotsPerMeter);
    m_picture.setDotsPerMeterY(dotsPerMeter);
    // The image is sized and given its resolution before the layout is built on it.
    m_layout = std::make_unique<TPrintLayout>(m_engine, m_editor, m_picture);
    showPageNumber();
    m_layoutTimer->start();
}

void TformPrintPreviewDlg::layoutStep()
{
    // Stops the timer if the layout was dropped or the editor is gone while steps were pending.
    if (!m_layout || !m_editor) {
        m_layoutTimer->stop();
        return;
    }
    // Lays out up to 8 pages; while layoutSome returns false, the timer keeps running for another
    // step.
    if (!m_layout->layoutSome(kPagesPerStep))
        return;
    m_layoutTimer->stop();
    // renderPage draws only once the layout reports complete.
    renderPage();
}

void TformPrintPreviewDlg::goToPage(int page)
{
    const int count = pageCount();
    if (count == 0)
        return;
    // For example, with 12 pages, 0 becomes 1 and 13 becomes 12.
    m_page = std::clamp(page, 1, count);
    renderPage();
}

void TformPrintPreviewDlg::renderPage()
{
    if (!m_layout || !m_layout->complete() || !m_editor)
        return;
    // m_shown caches the page in the image, so a zoom change or repeated navigation to the same
    // page skips redrawing.
    if (m_shown != m_page) {
        // The image is cleared to white because drawPage paints onto whatever the last page left
        // there.
        m_picture.fill(Qt::white);
        QPainter painter(&m_picture);
        m_layout->drawPage(m_page, painter);
        m_shown = m_page;
    }
    showScaled();
    showPageNumber();
}

void TformPrintPreviewDlg::showPageNumber()
{
    statusPage->setText(QStringLiteral(" Page: ") + QString::number(m_page));
}

double TformPrintPreviewDlg::naturalScale() const
{
    // Screen pixels per preview pixel. At a logical 96 dpi it is 0.64, so 100 percent shows the
    // page at its printed size.
    return double(logicalDpiX()) / kPreviewDpi;
}

int TformPrintPreviewDlg::currentPercent() const
{
    if (m_scale > 0)
        return m_scale;
    // Before any page has been shown, a fitted zoom counts as 100 percent.
    if (m_picture.isNull() || pageLabel->pixmap().isNull())
        return 100;
    // Works the fitted percent out from the shown pixmap. For example, with a 1200-pixel-wide
    // image at 0.64, 100 percent is 768 pixels, so a 384-pixel pixmap gives 50.
    return qRound(100.0 * pageLabel->pixmap().width() / (m_picture.width() * naturalScale()));
}

void TformPrintPreviewDlg::showScaled()
{
    // Nothing is scaled until a page has been drawn; m_shown is 0 until then.
    if (m_picture.isNull() || m_shown == 0)
        return;
    // 8 pixels are held back so a fitted page does not fill the viewport edge to edge.
    const QSize room = SynEditPrintPreview->viewport()->size() - QSize(8, 8);
    QSize target;
    // -1 fits the whole page in the room. -2 fits only the width, so the height may scroll. Any
    // other value is a percent of the page's printed size on screen.
    if (m_scale == -1)
        target = m_picture.size().scaled(room, Qt::KeepAspectRatio);
    else if (m_scale == -2)
        target = m_picture.size().scaled(room.width(), INT_MAX, Qt::KeepAspectRatio);
    else
        target = m_picture.size() * (m_scale / 100.0 * naturalScale());
    // A tiny viewport can give an empty size, which would make an empty pixmap; 1 by 1 keeps the
    // label valid.
    if (target.isEmpty())
        target = QSize(1, 1);
    pageLabel->setPixmap(QPixmap::fromImage(
        m_picture.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    pageLabel->resize(target);
}

void TformPrintPreviewDlg::setScale(int scale)
{
    // Stored even before a page exists, so the first render uses it.
    m_scale = scale;
    showScaled();
}

void TformPrintPreviewDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The pages are laid out anew, keeping the zoom, and the first one shows.
    updatePreview();
    const QString name = m_engine.printerName();
    // The printer's name goes into the Print hints only for native printer output with a named
    // printer; otherwise the constructor's hints stay.
    if (m_engine.outputFormat() == QPrinter::NativeFormat && !name.isEmpty()) {
        PrintCmd->setToolTip(QStringLiteral("Print (") + name + QLatin1Char(')'));
        PrintCmd->setStatusTip(QStringLiteral("Print the document on ") + name);
    }
}

void TformPrintPreviewDlg::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Only the fitted zooms depend on the viewport size; a percent zoom is left as is.
    if (m_scale < 0)
        showScaled();
}

bool TformPrintPreviewDlg::event(QEvent *event)
{
    // Status tips from the actions under the mouse arrive here as events on the dialog. They are
    // shown in the hint label and consumed, so they don't pass to the QDialog handler.
    if (event->type() == QEvent::StatusTip) {
        statusHint->setText(QStringLiteral("  ") + static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return QDialog::event(event);
}

bool TformPrintPreviewDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Any mouse button press on the page area is consumed: a left press zooms in and any other
    // zooms out.
    if (event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const bool left = mouse->button() == Qt::LeftButton;
        // Whole page is passed as -1 so a left click goes to 100. Page width is passed as its
        // measured percent, so it steps from what is shown.
        setScale(PreviewZoomStep(m_scale == -1 ? -1 : currentPercent(), left));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

namespace {
// The caption of the document window holding the editor: what "$TITLE$" prints.
QString documentTitle(QWidget *editor)
{
    // Walks up the parents and returns the first sub-window's caption, or an empty string if the
    // editor is in none.
    for (QWidget *w = editor; w; w = w->parentWidget())
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w))
            return sub->windowTitle();
    return {};
}

// The program's print engine, on the page and printer the print commands' printer was set
// up with.
class TPrintPreviewCommands : public QObject {
public:
    // The parent owns this object through QObject parenting, so the engine lives as long as the
    // main widget.
    explicit TPrintPreviewCommands(QWidget *parent) : QObject(parent), m_parent(parent) {}

    void PageSetup()
    {
        // The settings are applied only on OK, and okClicked has already checked every margin edit
        // by then.
        TformPageSetupDlg dialog(m_parent);
        dialog.LoadFrom(m_engine.settings);
        if (execModal(dialog) == QDialog::Accepted)
            dialog.ApplyTo(m_engine.settings);
    }

    void Preview()
    {
        // Without an active editor the command does nothing.
        QsciScintilla *editor = ActiveSynEdit();
        if (!editor)
            return;
        // When a print-commands object is found under the parent, its printer's name and page
        // layout are copied to the engine; otherwise the engine keeps what it had.
        if (auto *print = m_parent->findChild<TPrintCommands *>()) {
            m_engine.setPrinterName(print->printer().printerName());
            m_engine.setPageLayout(print->printer().pageLayout());
        }
        // Set before the dialog opens, so the "$TITLE$" macro prints this window's caption.
        m_engine.title = documentTitle(editor);
        TformPrintPreviewDlg dialog(m_engine, editor, m_parent);
        execModal(dialog);
    }

    // Public so the registration function can return a reference to it.
    TPrintEngine m_engine;

private:
    QWidget *m_parent;
};
} // namespace

TPrintEngine &RegisterPrintPreviewCommands(const TWindowServices &services)
{
    // Created with the main widget as parent, which owns it from then on. The bound lambdas keep
    // only the raw pointer.
    auto *commands = new TPrintPreviewCommands(services.mainWidget);
    services.commands->bind(QString::fromLatin1(Cmd::ActPageSetup),
                            [commands] { commands->PageSetup(); });
    services.commands->bind(QString::fromLatin1(Cmd::actPrintPreview),
                            [commands] { commands->Preview(); });
    // The reference stays valid only while the main widget, and so this object, exists.
    return commands->m_engine;
}
