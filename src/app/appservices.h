#pragma once
// The services of one run, made in the order they depend on each other: the folder
// settings (read once), the connection state, the generator's objects, the message boxes,
// the scenario runs and the command table with the standard commands. The main window,
// when made, fills in itself, its document manager and its output pane; the navigator
// bar's registration the navigators.
#include "common/folders.h"
#include "generator/generatorservice.h"
#include "shell/boxes.h"
#include "shell/commandtable.h"
#include "database/connectionstate.h"
#include "app/scenariorunner.h"
#include "shell/windowservices.h"

struct TAppServices {
    TAppServices();
    TAppServices(const TAppServices &) = delete;
    TAppServices &operator=(const TAppServices &) = delete;

    TFolderSettings folders;
    TConnectionState connection;
    TGeneratorService generator;
    TMessageBoxes boxes;
    TCatalogueScenarioRunner catalogueRuns;
    TScenarioRuns scenarioRuns;
    TCommandTable commands;
    // What windows and the areas' commands are handed.
    TWindowServices window;
};
