#pragma once
// The application object. Its event dispatch is the last guard against exceptions: one
// that a handler did not catch is shown in the main window's error box instead of
// reaching Qt's event loop.
#include <QApplication>

class Tfrmppal;

class TOrlentaApplication : public QApplication {
    Q_OBJECT
public:
    TOrlentaApplication(int &argc, char **argv);

    void setMainWindow(Tfrmppal *window) { m_mainWindow = window; }
    bool notify(QObject *receiver, QEvent *event) override;

    // Shows the message in the error box (on stderr while there is no main window).
    void ApplicationEventsException(const QString &message);

private:
    Tfrmppal *m_mainWindow = nullptr;
};
