/*
 * Fills the folder settings: the application folder comes from AppPath, and the nine folder names
 * are read through ReadUserRegString.
 */
#include "folders.h"

#include "apppath.h"
#include "constants.h"
#include "registry.h"

namespace {
QString readFolder(const char *name)
{
    return ReadUserRegString(QString::fromLatin1(name), QString::fromLatin1(name));
}
} // namespace

TFolderSettings TFolderSettings::Load()
{
    // Runs before any of the reads below, so whatever it sets up is in place when the names are
    // read.
    RegisterFolderSettings();
    TFolderSettings f;
    f.path = AppPath();
    f.examplesFolder = readFolder(kFolderExamples);
    f.commonFolder = readFolder(kFolderCommon);
    f.dirLibrary = readFolder(kFolderCodeLibrary);
    f.templateFolder = readFolder(kFolderTemplateLibrary);
    f.dirScripts = readFolder(kFolderScriptLibrary);
    f.dirOutput = readFolder(kFolderOutput);
    f.includesFolder = readFolder(kFolderIncludes);
    f.dirDBResources = readFolder(kFolderDbResource);
    f.metadataFolder = readFolder(kFolderMetadata);
    return f;
}
