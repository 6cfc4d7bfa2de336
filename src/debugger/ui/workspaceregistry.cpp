/*
 * Keeps each workspace window's controller in one process-wide map keyed by the window's pointer,
 * so a controller lives exactly as long as its entry. OpenInWorkSpace rewrites an existing sheet
 * file on disk, creates the window, registers a new controller for it and only then has the
 * controller open the sheet. The lookup functions return nullptr or an empty string for a window
 * that is not in the map. ReleaseWorkSpaceController takes the entry out before it destroys the
 * controller.
 */
#include "debugger/ui/workspaceregistry.h"

#include "debugger/appfolderfile.h"
#include "debugger/controller.h"
#include "debugger/ui/workspace.h"
#include "shell/boxes.h"
#include "shell/document.h"
#include "shell/documentmanager.h"
#include "shell/windowfactory.h"
#include "shell/windowkind.h"
#include "shell/windowservices.h"

#include <QFileInfo>

#include <memory>
#include <unordered_map>

namespace {

std::unordered_map<const TWorkSpace *, std::unique_ptr<TGUIController>> &WorkSpaceRegistry()
{
    // A function-local static is built on first use, so no call from another file's static setup
    // can reach an unbuilt map; 16 is only the starting bucket count.
    static std::unordered_map<const TWorkSpace *, std::unique_ptr<TGUIController>> registry(16);
    return registry;
}

} // namespace

TWorkSpace *OpenInWorkSpace(const QString &path, const TWindowServices &services)
{
    // Only an existing regular file is rewritten: an empty path or a missing file skips this, and
    // an expansion error is shown while the workspace still opens.
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        const TAppFolderRewrite expanded = ExpandAppPathInFile(path);
        if (!expanded.error.isEmpty())
            services.boxes->ShowError(expanded.error);
    }
    auto *workspace = new TWorkSpace(services);
    workspace->document().setPath(path);
    auto controller = std::make_unique<TGUIController>(workspace);
    TGUIController *c = controller.get();
    // The entry exists before OpenStyleSheet runs, so a lookup of this workspace made while the
    // sheet opens already finds its controller.
    WorkSpaceRegistry()[workspace] = std::move(controller);
    c->OpenStyleSheet(path);
    // Set after OpenStyleSheet, so for a new sheet this is the last caption this function sets.
    if (path.isEmpty())
        workspace->SetCaption(QStringLiteral("untitled"));
    return workspace;
}

TGUIController *GetWorkSpaceController(const TWorkSpace *workspace)
{
    const auto &r = WorkSpaceRegistry();
    const auto it = r.find(workspace);
    return it == r.end() ? nullptr : it->second.get();
}

TGUIControllerDataHolder *GetWorkSpaceDocument(const TWorkSpace *workspace)
{
    TGUIController *c = GetWorkSpaceController(workspace);
    return c ? c->CurrentDocument : nullptr;
}

QString GetWorkSpaceXMLSource(const TWorkSpace *workspace)
{
    TGUIController *c = GetWorkSpaceController(workspace);
    return c ? c->XMLSourcePath : QString();
}

QString GetWorkSpaceStyleSheet(const TWorkSpace *workspace)
{
    TGUIController *c = GetWorkSpaceController(workspace);
    return c ? c->StyleSheetPath : QString();
}

void ReleaseWorkSpaceController(const TWorkSpace *workspace)
{
    auto &r = WorkSpaceRegistry();
    const auto it = r.find(workspace);
    if (it == r.end())
        return;
    // Out of the registry first: the controller's end must find no workspace to drive.
    std::unique_ptr<TGUIController> controller = std::move(it->second);
    r.erase(it);
    controller.reset();
}

void RegisterDebuggerWorkspace(const TWindowServices &services)
{
    RegisterWindowKind(services, TDocumentKind::DebuggerWorkspace,
                       [](const TWindowServices &s, const TWindowRequest &request) -> QWidget * {
                           return OpenInWorkSpace(request.path, s);
                       });
}
