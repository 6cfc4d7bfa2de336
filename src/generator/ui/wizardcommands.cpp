/*
 * Wires the generation wizard into the shell. The command binding calls RunWizard, which builds
 * the wizard over the library tree, runs it modally, and then moves any error.log the run left
 * into the output pane's data table. ShowErrorLog reads that file through LoadBulkTable, rebuilds
 * the model's columns from the table's header, and deletes the file, so a later run shows only its
 * own errors.
 */
#include "generator/ui/wizardcommands.h"

#include "common/folders.h"
#include "database/connectionstate.h"
#include "generator/bulkrun.h"
#include "generator/ui/wizardform.h"
#include "shell/commands.h"
#include "shell/commandtable.h"
#include "shell/modal.h"
#include "shell/navigators.h"
#include "shell/outputpane.h"
#include "shell/windowservices.h"

#include <QFile>
#include <QStandardItemModel>
#include <QTableView>

bool ShowErrorLog(const QString &path, QStandardItemModel &model)
{
    // Checked first so that a missing log leaves the model and its current contents untouched.
    if (!QFile::exists(path))
        return false;
    const TBulkTable table = LoadBulkTable(path);
    // clear() drops both the old rows and the old headers, so a log with other columns doesn't mix
    // with the previous table.
    model.clear();
    model.setColumnCount(int(table.columns().size()));
    model.setHorizontalHeaderLabels(table.columns());
    for (const QStringList &row : table.rows()) {
        QList<QStandardItem *> items;
        for (const QString &value : row) {
            auto *item = new QStandardItem(value);
            item->setEditable(false);
            items << item;
        }
        model.appendRow(items);
    }
    // Removed only after it has been loaded, so each log is shown exactly once.
    QFile::remove(path);
    return true;
}

void RunWizard(const TWindowServices &services)
{
    services.navigators->ShowLibraryGroup();
    const TConnectionState &connection = *services.connection;
    const QString resourceFolder = services.folders->path + u'/' + services.folders->dirDBResources
                                   + u'/' + connection.dirDatabase;
    // Create returns null after showing its own error box, when there is no connection or no
    // template is checked; the pane is then left as it was.
    std::unique_ptr<TformConfigGen> wizard =
        TformConfigGen::Create(services, services.navigators->LibraryTree(), connection.isConnect,
                               resourceFolder, services.mainWidget);
    if (!wizard)
        return;
    services.output->setActivePage(IOutputPane::tabData);
    execModal(*wizard);
    // The log is loaded only when the pane has a table model, and the grid is pointed at that
    // model only when a log was actually loaded and the grid exists.
    if (services.output->viTable()) {
        QStandardItemModel &model = *services.output->viTable();
        if (ShowErrorLog(services.folders->path + QStringLiteral("/log/error.log"), model)
            && services.output->resDBGrid()) {
            services.output->resDBGrid()->setModel(&model);
            services.output->resDBGrid()->resizeColumnsToContents();
        }
    }
}

void RegisterWizardCommands(const TWindowServices &services)
{
    // The lambda captures the services by value, so the binding keeps its own copy for later
    // calls.
    services.commands->bind(QString::fromLatin1(Cmd::actWizard),
                            [services] { RunWizard(services); });
}
