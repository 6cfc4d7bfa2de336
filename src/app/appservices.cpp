/*
 * Builds one run's services and points the window services at each of them; generator serves as
 * both the generator and its port.
 */
#include "appservices.h"

#include "scripting/ui/scriptboxes.h"
#include "shell/commands.h"

// Members initialise in declaration order, so folders, generator and boxes already exist when
// later members take them.
TAppServices::TAppServices()
    : folders(TFolderSettings::Load()), generator(folders, WindowScriptBoxes()),
      catalogueRuns(generator.catalogue), scenarioRuns(catalogueRuns, boxes), commands(boxes)
{
    DeclareStandardCommands(commands);
    window.commands = &commands;
    window.connection = &connection;
    window.generator = &generator;
    window.generatorPort = &generator;
    window.folders = &folders;
    window.boxes = &boxes;
    window.scenarios = &scenarioRuns;
}
