#pragma once
// A main window on a private settings store and application folder, with its dialogs
// answered by a script.
#include "../shell/modalscript.h"

#include "app/mainwindow.h"
#include "database/ui/databasecommands.h"
#include "shell/documentcommands.h"
#include "shell/shellcommands.h"
#include "shell/standineditor.h"

#include <Qsci/qsciscintilla.h>
#include <QCoreApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings(QSettings::UserScope, QStringLiteral("KestrumTech"), QStringLiteral("Orlenta"))
            .clear();
        qputenv("ORLENTA_APP_DIR", dir.path().toLocal8Bit());
    }
    void TearDown() override
    {
        // Destroying the window closes nothing, so no question is asked on the way out.
        frm.reset();
        services.reset();
        qunsetenv("ORLENTA_APP_DIR");
    }

    // The services and the main window as the program makes them, with the areas'
    // commands registered.
    Tfrmppal &create(bool show = false)
    {
        frm.reset();
        services = std::make_unique<TAppServices>();
        frm = std::make_unique<Tfrmppal>(*services);
        RegisterShellCommands(services->window);
        RegisterDocumentCommands(services->window);
        RegisterDatabaseCommands(services->window);
        frm->FormCreate();
        // The start-up tip comes a second after start-up, in whatever event loop runs
        // then: on a slow run it would take the answer a test scripted for its own
        // dialog. Tests that want the tip call afterShowTimer or start the timer.
        tipTimerArmed = frm->afterShow->isActive();
        frm->afterShow->stop();
        if (show)
            frm->show();
        return *frm;
    }

    QString file(const QString &name, const QByteArray &bytes = "text\r\n")
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    QByteArray read(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    QList<QMdiSubWindow *> windows() const
    {
        return frm->mdiArea()->subWindowList(QMdiArea::CreationOrder);
    }

    TformStandInEditor *editor(int index) const
    {
        return qobject_cast<TformStandInEditor *>(windows().at(index)->widget());
    }

    TformStandInEditor *activeEditor() const
    {
        QMdiSubWindow *sub = frm->mdiArea()->activeSubWindow();
        return sub ? qobject_cast<TformStandInEditor *>(sub->widget()) : nullptr;
    }

    QTemporaryDir dir;
    ModalScript modal;
    bool tipTimerArmed = false; // FormCreate started the start-up tip's timer
    std::unique_ptr<TAppServices> services;
    std::unique_ptr<Tfrmppal> frm;
};
