#pragma once
// Every window service filled, for a window under test: the main window and message boxes
// of the host given, the standard commands, a document manager over an MDI area of its own,
// a disconnected connection, the folder settings of the application folder (each library
// folder under its own name), the generator over them, and an output pane, navigators and
// scenario runs that take what they are told and do nothing. A test replaces any of them
// with its own fake by setting the field in the value it takes.
#include "common/folders.h"
#include "database/connectionstate.h"
#include "generator/generatorservice.h"
#include "shell/commandtable.h"
#include "shell/documentmanager.h"
#include "shell/navigators.h"
#include "shell/outputpane.h"
#include "shell/scenarioruns.h"
#include "shell/windowservices.h"

#include <QMdiArea>
#include <Qsci/qsciscintilla.h>
#include <memory>

class IMainWindow;

// A text page only; the other pages are absent.
class TSilentOutputPane : public IOutputPane {
public:
    void setText(const QString &text) override { synEdit()->setText(text); }
    void showHtml(const QString &) override {}
    void showModel(QAbstractItemModel *) override {}
    int activePage() const override { return m_page; }
    void setActivePage(int page) override { m_page = page; }
    QsciScintilla *synEdit() override;
    THtmlView *web() override { return nullptr; }
    QTableView *resDBGrid() override { return nullptr; }
    QStandardItemModel *viTable() override { return nullptr; }
    void SetOutputHighlighter(int) override {}

private:
    std::unique_ptr<QsciScintilla> m_edit;
    int m_page = tabText;
};

class TSilentNavigators : public INavigators {
public:
    TLibraryNode LibraryTree() const override { return {}; }
    void RefreshNavigators() override {}
    void ShowLibraryGroup() override {}
    void AddProtocolFolder(const QString &) override {}
    void RemoveProtocolFolder(const QString &) override {}
    void SetGroupContent(const QString &, QWidget *) override {}
    void SetGroupVisible(const QString &, bool) override {}
};

class TSilentScenarioRuns : public IScenarioRuns {
public:
    std::optional<QString> RunScenario(const TMesgTransformXSL &) override { return {}; }
    void BuildScenarioXML(const TMesgTransformXSL &) override {}
};

class TTestServices {
public:
    TTestServices(IMainWindow &host, QWidget &mainWidget);
    TTestServices(const TTestServices &) = delete;
    TTestServices &operator=(const TTestServices &) = delete;

    TFolderSettings folders;
    TConnectionState connection;
    TGeneratorService generator;
    TCommandTable commands;
    QMdiArea area;
    TSilentOutputPane output;
    TSilentNavigators navigators;
    TSilentScenarioRuns scenarios;
    // Every field set; the document manager reads this value.
    TWindowServices services;
    TDocumentManager documents;
};
