/*
 * Reports unset window services by raising std::logic_error with the service's name. requireAll
 * reads every service in declaration order, so the first one left unset is the one named.
 */
#include "shell/windowservices.h"

#include <stdexcept>
#include <string>

void MissingWindowService(const char *name)
{
    throw std::logic_error(std::string("The window services have no ") + name);
}

void TWindowServices::requireAll() const
{
    // Each getter raises with its own name when unset.
    (void)documents.get();
    (void)commands.get();
    (void)connection.get();
    (void)generator.get();
    (void)generatorPort.get();
    (void)folders.get();
    (void)boxes.get();
    (void)scenarios.get();
    (void)output.get();
    (void)mainWindow.get();
    (void)navigators.get();
    (void)mainWidget.get();
}
