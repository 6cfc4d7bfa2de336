#pragma once
// Running scripts in tests: what a run printed, and the windows a script's forms open.
#include "common/stringlist.h"
#include "database/generatorerror.h"
#include "scripting/pscompiler.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// The lines the script printed (empty ones left out) joined by '|', or the run's error.
inline QString ScriptPrinted(TpsCompiler &host, const QString &source)
{
    host.setScript(source);
    host.debugOut()->clear();
    try {
        host.CompileAndRun();
    } catch (EGeneratorError &e) {
        return e.message();
    }
    QStringList lines;
    const QStringList out = host.debugOut()->lines();
    for (qsizetype k = out.indexOf("Compiled succesfully") + 1; k + 1 < out.size(); ++k)
        if (!out[k].isEmpty())
            lines << out[k];
    return lines.join('|');
}

// The visible window with this title, or null.
inline QWidget *VisibleWindowTitled(const QString &title)
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        if (w->windowTitle() == title && w->isVisible())
            return w;
    return nullptr;
}

// How many windows, shown or not, have this title.
inline int WindowsTitled(const QString &title)
{
    int n = 0;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        n += w->windowTitle() == title;
    return n;
}

// Waits, serving events, for the window with this title to show, then acts in it.
inline void WhenShown(const QString &title, std::function<void(QWidget *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, title, act] {
        if (QWidget *w = VisibleWindowTitled(title)) {
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}
