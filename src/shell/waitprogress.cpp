/*
 * Drives the wait window with a timer on the GUI thread. SetActive starts and stops runs, and
 * StartThread builds a new window from the public settings each time. tick advances the bar, and
 * StopThread keeps the tick count in Count, fills the bar and closes the window shortly after. The
 * window deletes itself on close, and m_window is a guarded pointer, so a window that is already
 * gone is not touched.
 */
#include "waitprogress.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {
constexpr int kSteps = 50;
// The full bar stays this long after a stop.
constexpr int kFinalPauseMs = 200;
} // namespace

TWaitProgress::TWaitProgress(QObject *parent) : QObject(parent)
{
}

TWaitProgress::~TWaitProgress()
{
    // The guarded pointer is copied first because StopThread clears m_window. The window is then
    // deleted at once rather than after the close delay, which also drops the pending single-shot
    // close aimed at it.
    QPointer<QWidget> window = m_window;
    StopThread();
    delete window.data();
}

void TWaitProgress::SetActive(bool active)
{
    if (m_active && !active)
        StopThread();
    else if (active && !m_active)
        StartThread();
}

void TWaitProgress::StartThread()
{
    // Any previous run's timer and window are finished first, so a restart never leaves two
    // windows.
    StopThread();
    // The settings are read once, when the window is made.
    auto *window = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint
                                            | Qt::CustomizeWindowHint);
    window->setObjectName(QStringLiteral("WaitWindow"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setWindowTitle(Caption);
    window->setFixedSize(Width, Height);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Example: a 300-wide window on a 1920-wide screen starting at x 0 is placed at x 810.
        window->move(area.left() + (area.width() - Width) / 2,
                     area.top() + (area.height() - Height) / 2);
    }
    QFont font = window->font();
    font.setPixelSize(11);
    m_label = new QLabel(WindowText, window);
    m_label->setFont(font);
    // With the defaults, the label sits at (16, 8) and is 268 wide, and the bar sits at (16, 28)
    // and is 266 wide.
    m_label->setGeometry(HorizontalGap, VerticalGap, Width - 2 * HorizontalGap, 18);
    m_bar = new QProgressBar(window);
    m_bar->setRange(0, kSteps);
    m_bar->setTextVisible(false);
    m_bar->setGeometry(HorizontalGap, VerticalGap + 20, Width - 2 * HorizontalGap - 2, 14);
    m_bar->setValue(0);
    m_window = window;
    m_ticks = 0;
    m_timer = new QTimer(this);
    m_timer->setInterval(UpdatePause);
    connect(m_timer, &QTimer::timeout, this, &TWaitProgress::tick);
    window->show();
    m_timer->start();
    m_active = true;
}

void TWaitProgress::tick()
{
    if (!m_bar)
        return;
    ++m_ticks;
    // At tick 50 the bar returns to 0, and at tick 51 it shows 1, so it starts over every 50
    // steps.
    m_bar->setValue(m_ticks % kSteps);
}

void TWaitProgress::StopThread()
{
    // With no timer there is no run to stop, so a second stop changes nothing.
    if (!m_timer)
        return;
    delete m_timer;
    m_timer = nullptr;
    // Count keeps this run's ticks; m_ticks is only reset when the next run starts.
    m_count = m_ticks;
    // The bar shows full for a moment, then the window goes; the caller is not held up.
    if (m_window) {
        m_bar->setValue(kSteps);
        // The window is the call's context, so the close is dropped if the window is deleted
        // first; close then deletes the window through WA_DeleteOnClose.
        QTimer::singleShot(kFinalPauseMs, m_window.data(), &QWidget::close);
    }
    m_window = nullptr;
    m_bar = nullptr;
    m_label = nullptr;
    m_active = false;
}
