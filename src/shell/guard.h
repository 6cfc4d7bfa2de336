#pragma once
// Exceptions never cross a Qt slot or event: every action handler runs its work through
// guarded(), which shows any exception's message in the error box.
#include "boxes.h"

#include <QString>
#include <exception>
#include <utility>

template <typename Fn>
bool guarded(IMessageBoxes &host, Fn &&fn)
{
    try {
        std::forward<Fn>(fn)();
        return true;
    } catch (const std::exception &e) {
        host.ShowError(QString::fromUtf8(e.what()));
    } catch (...) {
        host.ShowError(QStringLiteral("Unknown error"));
    }
    return false;
}
