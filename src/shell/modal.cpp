#include "modal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QEvent>

namespace {
TModalRunner &runnerSlot()
{
    static TModalRunner runner;
    return runner;
}

// The button that opened a modal dialog got no leave event while the dialog held the
// mouse, and would go on being drawn as hovered: buttons no longer under the pointer are
// told they were left.
void releaseStaleHover()
{
    const QPoint cursor = QCursor::pos();
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (QAbstractButton *button : top->findChildren<QAbstractButton *>()) {
            if (!button->testAttribute(Qt::WA_UnderMouse))
                continue;
            if (button->isVisible() && button->rect().contains(button->mapFromGlobal(cursor)))
                continue;
            button->setAttribute(Qt::WA_UnderMouse, false);
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(button, &leave);
            button->update();
        }
    }
}
} // namespace

int execModal(QDialog &dialog)
{
    const int result = runnerSlot() ? runnerSlot()(dialog) : dialog.exec();
    releaseStaleHover();
    return result;
}

TModalRunner setModalRunner(TModalRunner runner)
{
    TModalRunner previous = std::move(runnerSlot());
    runnerSlot() = std::move(runner);
    return previous;
}
