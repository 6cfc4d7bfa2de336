#pragma once
// The folder settings: the application folder and the names of its library folders, as
// the settings store holds them. They are read once at start and handed to every window
// and service that needs them.
#include <QString>

struct TFolderSettings {
    QString path; // the application folder, without a trailing separator
    QString examplesFolder;
    QString commonFolder;
    QString dirLibrary; // code library
    QString templateFolder;
    QString dirScripts;
    QString dirOutput;
    QString includesFolder;
    QString dirDBResources;
    QString metadataFolder;

    // Runs the first-start set-up of the settings (RegisterFolderSettings), then reads the
    // nine folder names, each defaulting to its own name.
    static TFolderSettings Load();
};
