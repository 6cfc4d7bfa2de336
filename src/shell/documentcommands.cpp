/*
 * Binds the document command names in the command table to lambdas that keep a copy of the
 * services and act through the document manager. Open picks one existing file in a dialog and
 * hands it to the manager, which brings an already open file to the front instead. Save and Save
 * As are sent to the active document window's messages. Close All closes the windows last opened
 * first. The New commands open a window of a document kind; the store-based ones fill it with the
 * store's text and an "Untitled" caption.
 */
#include "documentcommands.h"

#include "commands.h"
#include "commandtable.h"
#include "document.h"
#include "documentmanager.h"
#include "modal.h"
#include "storage.h"
#include "windowservices.h"

#include "common/constants.h"
#include "common/messages.h"
#include "common/filefilter.h"
#include "common/folders.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiSubWindow>

namespace {
void openFromDialog(const TWindowServices &services)
{
    // "*xsl" without a dot also offers ".psxsl" and the other style-sheet kinds.
    // Opens where the active window's file is, or in the application folder.
    QString folder = services.folders->path;
    // With no active file, or an untitled one, the dialog opens in the application folder.
    if (const TDocument *doc = services.documents->activeFile(); doc && !doc->isUntitled())
        folder = QFileInfo(doc->path()).absolutePath();
    // The filter is given as description|pattern pairs joined by "|", turned into Qt's form by
    // QtFileFilter.
    QFileDialog dialog(services.mainWidget, QStringLiteral("Open"), folder,
                       QtFileFilter(QStringLiteral("XML Files (*.xml;*xsl)|*.xml;*xsl|"
                                                   "HTML Files (*.html)|*.html|"
                                                   "All files (*.*)|*.*")));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (execModal(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        services.documents->OpenFile(dialog.selectedFiles().constFirst());
}

void saveActive(const TWindowServices &services, bool saveAs)
{
    if (IDocumentWindowMessages *doc = services.documents->activeDocument())
        saveAs ? doc->msgSaveAs() : doc->msgSaveAll();
}

void closeAll(const TWindowServices &services)
{
    const QList<QMdiSubWindow *> windows = services.documents->windows();
    // The snapshot is walked backwards, so the last opened window closes first.
    for (qsizetype i = windows.size() - 1; i >= 0; --i)
        windows[i]->close();
    services.commands->action(Cmd::actCloseAll)->setEnabled(false);
}

// A new document of the kind; the Edit commands come on.
void openNew(const TWindowServices &services, TDocumentKind kind, const TWindowRequest &request)
{
    services.documents->openNew(kind, request);
    services.commands->EnableCategory(QStringLiteral("Edit"), true);
}
} // namespace

void NewDocumentFromStore(const TWindowServices &services, int index, const QString &extension)
{
    TWindowRequest request;
    request.text = mxStorageText(index);
    // The extension ".xsd" gives the caption "Untitled.xsd".
    request.caption = QStringLiteral("Untitled") + extension;
    // This opens the window only; the command lambdas below switch the Edit category on
    // themselves.
    services.documents->openNew(TDocumentKind::XmlEditor, request);
}

void RegisterDocumentCommands(const TWindowServices &services)
{
    TCommandTable &commands = *services.commands;
    const auto bind = [&commands](const char *name, std::function<void()> fn) {
        commands.bind(QString::fromLatin1(name), std::move(fn));
    };
    // Each lambda holds its own copy of the services, so it needs no caller's object to stay
    // alive.
    bind(Cmd::actOpen, [services] { openFromDialog(services); });
    bind(Cmd::actSave, [services] { saveActive(services, false); });
    bind(Cmd::actSaveAs, [services] { saveActive(services, true); });
    bind(Cmd::actExit, [services] { services.mainWidget->close(); });
    bind(Cmd::actCloseAll, [services] { closeAll(services); });

    const auto newFromStore = [services](int index, const char *extension) {
        // The extension is kept as a pointer to a string literal, which lives for the whole
        // program.
        return [services, index, extension] {
            NewDocumentFromStore(services, index, QString::fromLatin1(extension));
            services.commands->EnableCategory(QStringLiteral("Edit"), true);
        };
    };
    bind(Cmd::actXMLDoc, newFromStore(siDocXml, ".xml"));
    bind(Cmd::actXMLSchema, newFromStore(siDocXmlSchema, ".xsd"));
    bind(Cmd::actXMLToHTMLStyle, newFromStore(siDocXslToHtml, ".xsl"));
    // The XSLT style command opens a debugger workspace from an empty request.
    bind(Cmd::actXSLTStyle,
         [services] { openNew(services, TDocumentKind::DebuggerWorkspace, TWindowRequest{}); });
    bind(Cmd::ActEmpty, [services] {
        TWindowRequest request;
        request.caption = QString::fromLatin1(kMsgUntitled);
        // The empty text document is requested as modified; the script editor below is not.
        request.modified = true;
        openNew(services, TDocumentKind::TextEditor, request);
    });
    bind(Cmd::actPsEditor, [services] {
        TWindowRequest request;
        request.caption = QString::fromLatin1(kMsgUntitled);
        // The script editor opens without switching the Edit category on.
        services.documents->openNew(TDocumentKind::ScriptEditor, request);
    });
}
