#pragma once
// A main window stand-in for the shell's windows: records what they tell it.
#include "shell/mainwindowintf.h"
#include "shell/windowservices.h"

#include <QStringList>
#include <QWidget>

class FakeHost : public IMainWindow {
public:
    void msgStatusBarText(const TMesgStatusBar &) override {}
    void msgShowInfo(const TMesgInfo &) override {}
    QWidget *mainWidget() override { return &widget; }
    TCloseProtocolFlags &closeFlags() override { return flags; }
    void ActEditorsExecute() override {}
    void ShowError(const QString &text) override { errors << text; }
    void ShowWarning(const QString &text) override { errors << text; }
    void ShowInformation(const QString &text) override { errors << text; }

    // The services a window made for this host receives.
    TWindowServices services()
    {
        TWindowServices s;
        s.mainWindow = this;
        s.boxes = this;
        s.mainWidget = &widget;
        return s;
    }

    QWidget widget;
    TCloseProtocolFlags flags;
    QStringList errors;
};

class FakeDocument : public IDocumentWindowMessages {
public:
    bool msgSaveAll() override
    {
        ++saves;
        return saveSucceeds;
    }
    bool msgSaveAs() override { return msgSaveAll(); }
    int saves = 0;
    bool saveSucceeds = true;
};
