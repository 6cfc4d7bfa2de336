/*
 * Builds the script host's two boxes as modal dialogs over the active window. A cancelled input
 * box yields an empty string.
 */
#include "scripting/ui/scriptboxes.h"

#include "shell/modal.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

TScriptBoxes WindowScriptBoxes()
{
    TScriptBoxes boxes;
    boxes.inputBox = [](const QString &caption, const QString &prompt) {
        QInputDialog dialog(QApplication::activeWindow());
        dialog.setWindowTitle(caption);
        dialog.setLabelText(prompt);
        dialog.setInputMode(QInputDialog::TextInput);
        return execModal(dialog) == QDialog::Accepted ? dialog.textValue() : QString();
    };
    boxes.showMessage = [](const QString &text) {
        QMessageBox box(QMessageBox::Information, QApplication::applicationName(), text,
                        QMessageBox::Ok, QApplication::activeWindow());
        // The result is not needed, because the box offers only Ok.
        execModal(box);
    };
    return boxes;
}
