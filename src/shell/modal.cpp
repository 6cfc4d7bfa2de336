#include "modal.h"

#include <QDialog>

namespace {
TModalRunner &runnerSlot()
{
    static TModalRunner runner;
    return runner;
}
} // namespace

int execModal(QDialog &dialog)
{
    if (const TModalRunner &runner = runnerSlot())
        return runner(dialog);
    return dialog.exec();
}

TModalRunner setModalRunner(TModalRunner runner)
{
    TModalRunner previous = std::move(runnerSlot());
    runnerSlot() = std::move(runner);
    return previous;
}
