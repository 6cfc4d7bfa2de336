/*
 * Creates the mapper's single engine and dialog and ties them to the shell. The connection's
 * changed signal refreshes the dialog's resource and library paths and its output-page hook. The
 * Mapping command's tooltip and status tip follow its enabled state, and triggering the command
 * prepares the engine and dialog, then opens the form.
 */
#include "generator/ui/oqbregister.h"

#include "common/folders.h"
#include "database/connectionstate.h"
#include "generator/generatorservice.h"
#include "generator/oqbengine.h"
#include "generator/ui/oqbdialog.h"
#include "shell/commands.h"
#include "shell/commandtable.h"
#include "shell/documentmanager.h"
#include "shell/outputpane.h"
#include "shell/windowservices.h"

#include <QAction>

TOQBMapper RegisterMapper(const TWindowServices &services)
{
    TCommandTable &commands = *services.commands;
    TOQBMapper mapper;
    mapper.engine = new TOQBEngineGBL(&commands);
    TDocumentManager *documents = services.documents;
    // The dialog gets this callback instead of the document manager itself, so its form is shown
    // by being added as a document window.
    const auto shower = [documents](QWidget *form) { return documents->addDocumentWindow(form); };
    mapper.dialog = new TOQBuilderDialog(*services.boxes, shower, &commands);
    TOQBuilderDialog *dialog = mapper.dialog;
    TOQBEngineGBL *engine = mapper.engine;

    TConnectionState *connection = services.connection;
    const TFolderSettings *folders = services.folders;
    QObject::connect(connection, &TConnectionState::changed, dialog,
                     [services, connection, folders, dialog] {
        // A disconnect leaves the previous paths and page hook in place; only a connected state
        // replaces them.
        if (!connection->isConnect)
            return;
        IOutputPane *output = services.output;
        dialog->OnActivePageEvent = [output](QObject *, int page) {
            // Page indexes outside the range from tabText to tabData are dropped, so the dialog
            // can only switch the output pane among those pages.
            if (page >= IOutputPane::tabText && page <= IOutputPane::tabData)
                output->setActivePage(page);
        };
        // Example: with protocol P the resource file is path/dirDBResources/P/P.xdb, so the
        // protocol names both the folder and the file.
        dialog->XmlDbResource = folders->path + u'/' + folders->dirDBResources + u'/'
            + connection->protocol + u'/' + connection->protocol + QStringLiteral(".xdb");
        dialog->WorkingPath = folders->path + u'/' + folders->dirLibrary;
    });

    // The Generate menu's item says why it cannot be used while there is no connection.
    QAction *mapping = commands.action(Cmd::ActMapping);
    const auto showHint = [mapping](bool enabled) {
        const QString hint = enabled ? QString::fromLatin1(MappingHint)
                                     : QString::fromLatin1(MappingOfflineHint);
        mapping->setToolTip(hint);
        mapping->setStatusTip(hint);
    };
    QObject::connect(mapping, &QAction::enabledChanged, mapping, showHint);
    // Sets the hint once now, because the connection above only reacts to later changes of the
    // enabled state.
    showHint(mapping->isEnabled());

    commands.bind(QString::fromLatin1(Cmd::ActMapping), [services, dialog, engine] {
        // An open form keeps its engine's session and result: the command only brings it up.
        if (!dialog->form()) {
            engine->setDBActive(services.connection->DBActive);
            engine->setSessionName(services.generator->dataseProvider.session());
        }
        // The catalogue and the output pane are set on every trigger, unlike the engine's kind and
        // session above.
        dialog->DbXMLCatalogue = &services.generator->catalogue;
        // The output pane exists once the main window's frame is built.
        dialog->Output = services.output;
        dialog->setOQBEngine(engine);
        dialog->Execute();
        // The find command is looked up only if the table holds it, so a missing command leaves
        // find null and nothing is toggled.
        QAction *find = services.commands->contains(QString::fromLatin1(Cmd::actTooFind))
            ? services.commands->action(Cmd::actTooFind)
            : nullptr;
        if (find && find->isChecked())
            find->trigger();
    });
    return mapper;
}
