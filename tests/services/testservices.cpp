/*
 * Builds the services of TTestServices: folder settings rooted at AppPath, with each library
 * folder under its constant name, and a constructor that points every field of services at a
 * member or at the host. Members are built in declaration order, so folders exist before the
 * generator takes them, and services and area exist before documents. The pointers are filled only
 * after every member is built.
 */
#include "services/testservices.h"

#include "common/apppath.h"
#include "common/constants.h"
#include "shell/commands.h"
#include "shell/mainwindowintf.h"

namespace {
TFolderSettings defaultFolders()
{
    TFolderSettings f;
    f.path = AppPath();
    f.examplesFolder = QString::fromLatin1(kFolderExamples);
    f.commonFolder = QString::fromLatin1(kFolderCommon);
    f.dirLibrary = QString::fromLatin1(kFolderCodeLibrary);
    f.templateFolder = QString::fromLatin1(kFolderTemplateLibrary);
    f.dirScripts = QString::fromLatin1(kFolderScriptLibrary);
    f.dirOutput = QString::fromLatin1(kFolderOutput);
    f.includesFolder = QString::fromLatin1(kFolderIncludes);
    f.dirDBResources = QString::fromLatin1(kFolderDbResource);
    f.metadataFolder = QString::fromLatin1(kFolderMetadata);
    return f;
}
} // namespace

// The editor is made on first use and is owned by the pane, so setText works before anything has
// asked for it.
QsciScintilla *TSilentOutputPane::synEdit()
{
    if (!m_edit)
        m_edit = std::make_unique<QsciScintilla>();
    return m_edit.get();
}

TTestServices::TTestServices(IMainWindow &host, QWidget &mainWidget)
    : folders(defaultFolders()), generator(folders, {}), commands(host),
      documents(services, area)
{
    DeclareStandardCommands(commands);
    services.documents = &documents;
    services.commands = &commands;
    services.connection = &connection;
    services.generator = &generator;
    services.generatorPort = &generator;
    services.folders = &folders;
    // The host answers both as the message boxes and as the main window.
    services.boxes = &host;
    services.scenarios = &scenarios;
    services.output = &output;
    services.mainWindow = &host;
    services.navigators = &navigators;
    services.mainWidget = &mainWidget;
}
