#pragma once
// What a window and an area's commands reach the rest of the program through, handed to
// them when they are made: never the main window's own fields. The services outlive every
// window. A test sets only the ones the window under test uses.
class QWidget;
class IMessageBoxes;
class IOutputPane;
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
    const TFolderSettings *folders = nullptr;
    IMessageBoxes *boxes = nullptr;
    IOutputPane *output = nullptr;
    // The main window: the parent of dialogs.
    QWidget *mainWidget = nullptr;
};
