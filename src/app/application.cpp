#include "application.h"

#include "mainwindow.h"

#include "common/constants.h"
#include "shell/artwork.h"

#include <QTextStream>
#include <exception>

TOrlentaApplication::TOrlentaApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setOrganizationName(QString::fromLatin1(kRegOrganisation));
    setApplicationName(QString::fromLatin1(kRegApplication));
    // No display name: the windowing system would append it to every caption, and each
    // window gives its caption in full.
    setWindowIcon(OrlentaIcon());
}

bool TOrlentaApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        ApplicationEventsException(QString::fromUtf8(e.what()));
    } catch (...) {
        ApplicationEventsException(QStringLiteral("Unknown error"));
    }
    return false;
}

void TOrlentaApplication::ApplicationEventsException(const QString &message)
{
    if (m_mainWindow)
        m_mainWindow->ShowError(message);
    else
        QTextStream(stderr) << message << '\n';
}
