#include "scripting/ui/scriptlibraries.h"

#include "scripting/ui/graphicsimport.h"

void InstallScriptUiLibraries()
{
    RegisterScriptLibrary(TScriptLibraryOrder::Graphics,
                          [] { return std::make_unique<TScriptGraphicsLibrary>(); });
}
