#pragma once
// What a document window needs from the main window: the messages it sends, the flags of
// the close protocol and the message boxes. Document windows receive it when they are
// created.
#include "boxes.h"
#include "common/messages.h"

#include <QString>

class QWidget;

// Flags of the shut-down protocol. showBottons is true only while the main window closes
// and no "Yes to all" has been given; saveAll after "Yes to all"; abortClose stops the
// shut-down. shuttingDown stays true for the whole shut-down.
struct TCloseProtocolFlags {
    bool abortClose = false;
    bool saveAll = false;
    bool showBottons = false;
    bool shuttingDown = false;
};

class IMainWindow : public IMainWindowMessages, public IMessageBoxes {
public:
    // The main window as a parent for dialogs.
    virtual QWidget *mainWidget() = 0;
    virtual TCloseProtocolFlags &closeFlags() = 0;
    // Switches the "Edit" and "Print" commands by whether a source editor has the focus.
    virtual void ActEditorsExecute() = 0;
    // Called where a window has let go of much memory. Does nothing: the system manages the
    // working set, and the heavy runs themselves (generation, large queries) hand freed heap
    // back with malloc_trim once they end.
    virtual void TrimWorkingSet() {}
    // Whether the output pane (paneOuput) is collapsed: error lines then show in a box too.
    virtual bool paneOuputCollapsed() const { return false; }
};
