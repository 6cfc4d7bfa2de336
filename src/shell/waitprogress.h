#pragma once
// The "please wait" window: a small window, centred on the screen, with a label and a
// progress bar that fills in 50 steps and starts over, one step every UpdatePause
// milliseconds, while Active. It runs on the GUI thread, so it moves while long work runs
// on another thread and the GUI thread serves events. Its title shows Caption and its
// label WindowText.
#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QProgressBar;
class QTimer;
class QWidget;

class TWaitProgress : public QObject {
    Q_OBJECT
public:
    explicit TWaitProgress(QObject *parent = nullptr);
    ~TWaitProgress() override;

    bool Active() const { return m_active; }
    // true while inactive starts the window, false while active stops it; else nothing.
    void SetActive(bool active);

    QString Caption;
    QString WindowText;
    int Width = 300;
    int Height = 80;
    int VerticalGap = 8;
    int HorizontalGap = 16;
    int UpdatePause = 100;
    // The ticks of the last run, taken when it stopped.
    int Count() const { return m_count; }

    // The running window, for tests; none while inactive.
    QWidget *window() const { return m_window; }
    QProgressBar *bar() const { return m_bar; }
    QLabel *label() const { return m_label; }
    // One step of the bar; the timer calls it.
    void tick();

private:
    void StartThread();
    void StopThread();

    bool m_active = false;
    int m_count = 0;
    int m_ticks = 0;
    QPointer<QWidget> m_window;
    QProgressBar *m_bar = nullptr;
    QLabel *m_label = nullptr;
    QTimer *m_timer = nullptr;
};
