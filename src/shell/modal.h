#pragma once
// Every modal dialog of the shell runs through execModal, so that tests can answer a
// dialog (click one of its buttons, fill a field) without a user or a nested event loop.
#include <functional>

class QDialog;

using TModalRunner = std::function<int(QDialog &dialog)>;

// Shows the dialog modally and returns its result (QDialog::exec by default).
int execModal(QDialog &dialog);

// Replaces how modal dialogs run; an empty runner restores QDialog::exec. Returns the
// previous runner.
TModalRunner setModalRunner(TModalRunner runner);
