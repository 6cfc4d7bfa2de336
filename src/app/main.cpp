// Placeholder start-up until the main window lands: initialises the services and
// reports that the window is not built yet.
#include <QApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName("KestrumTech");
    QApplication::setApplicationName("Orlenta");
    QTextStream(stdout) << "Orlenta XML IDE: services initialised; the main window is not built yet.\n";
    return 0;
}
