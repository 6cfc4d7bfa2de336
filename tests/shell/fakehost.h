#pragma once
// A main window stand-in for the windows under test: records what they tell it.
#include "services/testservices.h"
#include "shell/mainwindowintf.h"
#include "shell/windowservices.h"

#include <QStringList>
#include <QWidget>
#include <memory>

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

    // The services a window made for this host receives: every one filled, this host as
    // the main window and the boxes. Made when first asked for, so that they see the
    // application folder the test has set by then.
    TWindowServices services() { return fixture().services; }
    TTestServices &fixture()
    {
        if (!m_fixture)
            m_fixture = std::make_unique<TTestServices>(*this, widget);
        return *m_fixture;
    }

    QWidget widget;
    TCloseProtocolFlags flags;
    QStringList errors;

private:
    std::unique_ptr<TTestServices> m_fixture;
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
