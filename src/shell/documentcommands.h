#pragma once
// The document commands: open, save, save as, the New documents, close all and exit.
#include <QString>

struct TWindowServices;

// Binds the commands to the services' document manager.
void RegisterDocumentCommands(const TWindowServices &services);

// A new XML document from the store's text at index, captioned "Untitled" + extension.
void NewDocumentFromStore(const TWindowServices &services, int index, const QString &extension);
