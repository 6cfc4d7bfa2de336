#pragma once
// How workspaces come to be: OpenInWorkSpace makes one for a style sheet (or a new one),
// and the registry maps each workspace to the controller it owns until the window goes.
#include <QString>

class QWidget;
class TGUIController;
class TGUIControllerDataHolder;
class TWorkSpace;
struct TWindowServices;

// Makes the workspace of a style sheet (a new sheet for an empty path): an existing file
// has its "[QS:APP_PATH]" expanded on disk first, the output pane's browser and text
// editor are its output, and its controller starts analysing the sheet at once.
TWorkSpace *OpenInWorkSpace(const QString &path, const TWindowServices &services);

// The registered workspace's controller, or nullptr.
TGUIController *GetWorkSpaceController(const TWorkSpace *workspace);
// The controller's current document, or nullptr.
TGUIControllerDataHolder *GetWorkSpaceDocument(const TWorkSpace *workspace);
// The controller's input XML path and style-sheet path; empty when not registered.
QString GetWorkSpaceXMLSource(const TWorkSpace *workspace);
QString GetWorkSpaceStyleSheet(const TWorkSpace *workspace);
// Frees the workspace's controller (which ends its engine) and forgets the workspace.
void ReleaseWorkSpaceController(const TWorkSpace *workspace);

// Makes the workspace the window of style sheets and of the New XSLT stylesheet command.
void RegisterDebuggerWorkspace(const TWindowServices &services);
