/*
 * Registers factories for the graphics and forms libraries under their order slots. Each call to a
 * factory makes a new library object.
 */
#include "scripting/ui/scriptlibraries.h"

#include "scripting/ui/controlsimport.h"
#include "scripting/ui/graphicsimport.h"

void InstallScriptUiLibraries()
{
    RegisterScriptLibrary(TScriptLibraryOrder::Graphics,
                          [] { return std::make_unique<TScriptGraphicsLibrary>(); });
    RegisterScriptLibrary(TScriptLibraryOrder::Controls,
                          [] { return std::make_unique<TScriptFormsLibrary>(); });
}
