#pragma once
// The generation wizard's command: the wizard over the library panel's checked templates,
// then the run's error table in the output pane's data grid.
#include <QString>

struct TWindowServices;
class QStandardItemModel;

// Binds actWizard (also the library panel's "Wizard" button).
void RegisterWizardCommands(const TWindowServices &services);

// Opens the wizard modally and shows what its run left in "error.log".
void RunWizard(const TWindowServices &services);

// Loads "error.log" into the model (its columns rebuilt) and deletes the file. Without the
// file the model stays as it was; false then.
bool ShowErrorLog(const QString &path, QStandardItemModel &model);
