// The program body: the application, the main window with its start-up, the message loop.
// The first command-line argument names a file, opened once the main window shows.
#include "app/application.h"
#include "app/appservices.h"
#include "app/mainwindow.h"
#include "common/apppath.h"
#include "database/ui/databasecommands.h"
#include "debugger/ui/commonworkspacedata.h"
#include "debugger/ui/workspaceregistry.h"
#include "generator/ui/oqbregister.h"
#include "generator/ui/wizardcommands.h"
#include "scripting/ui/scripteditor.h"
#include "scripting/ui/scriptlibraries.h"
#include "shell/documentcommands.h"
#include "shell/helpcommands.h"
#include "shell/shellcommands.h"
#include "shell/ui/webhtmlview.h"
#include "shell/ui/editcommands.h"
#include "shell/ui/filemanager.h"
#include "shell/ui/kbbrowser.h"
#include "shell/ui/printpreview.h"
#include "shell/ui/searchcommands.h"
#include "shell/ui/navigatorbar.h"
#include "shell/ui/projectsframe.h"
#include "shell/ui/texteditor.h"
#include "shell/ui/webupdate.h"
#include "xml/transform.h"
#include "xmleditor/ui/namevaluedialogs.h"
#include "xmleditor/ui/xmleditor.h"

#include <QTimer>

namespace {
// For automated runs: ORLENTA_QUIT_AFTER_MS=<ms> closes the program (through the normal
// shut-down) that long after start, closing any modal box that is open first.
void scheduleQuit(Tfrmppal &window)
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("ORLENTA_QUIT_AFTER_MS", &ok);
    if (!ok)
        return;
    QTimer::singleShot(ms, &window, [&window] {
        for (int i = 0; i < 10; ++i) {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                break;
            modal->close();
        }
        window.close();
    });
}
} // namespace

int main(int argc, char **argv)
{
    // Set up the XML processor once, before any worker thread can use it.
    xmlx::initialize();
    // The browser engine's settings must be made before the application exists.
    PrepareHtmlEngine();
    TOrlentaApplication app(argc, argv);
    InstallScriptUiLibraries();
    // The user's application folder: library folders made and seeded on the first start.
    const QString folderProblem = PrepareAppFolder();
    // The composition: the services, the main window over them, then each area's
    // commands and windows.
    TAppServices services;
    Tfrmppal frmppal(services);
    // The debugger workspaces' shared pictures and highlighters.
    TCommonWorkSpaceData workSpaceData;
    // The XML editor's name and value dialogs, one of each shared by its windows.
    CreateXMLEditorDialogs(&frmppal);
    // The navigator panels first, the last of the services: the areas' commands and
    // windows reach them through the services.
    TNavigatorHost navigatorHost;
    navigatorHost.pgcNavigation = frmppal.pgcNavigation;
    navigatorHost.menuBar = frmppal.menuBar();
    navigatorHost.TBToolApp = frmppal.TBToolApp;
    navigatorHost.TBTobaEdit = frmppal.TBTobaEdit;
    navigatorHost.TBToolbarSearch = frmppal.TBToolbarSearch;
    navigatorHost.TBEditors = frmppal.TBEditors;
    navigatorHost.setOutputOpen = [&frmppal](bool open) { frmppal.setOutputPaneOpen(open); };
    navigatorHost.toolBarsShown = &frmppal.toolBarsShown;
    RegisterNavigators(services.window, navigatorHost);
    // Every service is set now: the areas below may rely on each of them.
    services.window.requireAll();
    RegisterFileManager(services.window);
    RegisterWizardCommands(services.window);
    RegisterShellCommands(services.window);
    RegisterDocumentCommands(services.window);
    RegisterDatabaseCommands(services.window);
    RegisterMapper(services.window);
    RegisterEditCommands(services.window);
    // One print engine for Print, Page Setup and Print Preview.
    PrintCommandsOf(services.window)->setEngine(&RegisterPrintPreviewCommands(services.window));
    RegisterHelpCommands(services.window);
    RegisterWebUpdateCommand(services.window);
    RegisterSearchCommands(services.window);
    RegisterTextEditor(services.window);
    RegisterScriptEditor(services.window);
    RegisterDebuggerWorkspace(services.window);
    RegisterXMLEditor(services.window);
    frmppal.setProjects(&RegisterProjectCommands(services.window)->projects());
    app.setMainWindow(&frmppal);
    scheduleQuit(frmppal);
    frmppal.FormCreate();
    frmppal.show();
    // The knowledge base opens with the main window and stays for the session.
    OpenKnowledgeBase(services.window);
    // The file named on the command line opens in the window its extension selects, over
    // the knowledge base.
    frmppal.OpenCommandLineFile(app.arguments().value(1));
    if (!folderProblem.isEmpty())
        QTimer::singleShot(0, &frmppal, [&frmppal, folderProblem] { frmppal.ShowError(folderProblem); });
    const int result = app.exec();
    app.setMainWindow(nullptr);
    return result;
}
