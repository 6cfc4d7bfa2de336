#pragma once
// What a window and an area's commands reach the rest of the program through, handed to
// them when they are made: never the main window's own fields. The services outlive every
// window. The main window fills in itself and its document manager when it is made (the
// output pane once its frame exists); the areas register after that and may keep copies. A test sets only the ones the window under test uses.
class QWidget;
class IGeneratorPort;
class IMainWindow;
class IMessageBoxes;
class INavigators;
class IOutputPane;
class IScenarioRuns;
class TCommandTable;
class TConnectionState;
class TDocumentManager;
class TGeneratorService;
struct TFolderSettings;

struct TWindowServices {
    TDocumentManager *documents = nullptr;
    TCommandTable *commands = nullptr;
    TConnectionState *connection = nullptr;
    TGeneratorService *generator = nullptr;
    // The same generator as the database windows and the script editor see it.
    IGeneratorPort *generatorPort = nullptr;
    const TFolderSettings *folders = nullptr;
    IMessageBoxes *boxes = nullptr;
    // The template generator's test-scenario runs.
    IScenarioRuns *scenarios = nullptr;
    // The output pane; none until its frame is built.
    IOutputPane *output = nullptr;
    // The messages a window sends the main window, and the close protocol's flags.
    IMainWindow *mainWindow = nullptr;
    // The navigator panels; none until they are registered.
    INavigators *navigators = nullptr;
    // The main window: the parent of dialogs.
    QWidget *mainWidget = nullptr;
};
