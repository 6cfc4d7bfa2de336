#pragma once
// Registering a kind of document window with the document manager the services hold: an
// area's registration function names its window class (or its factory) and the kind.
#include "shell/documentmanager.h"
#include "shell/windowservices.h"

inline void RegisterWindowKind(const TWindowServices &services, TDocumentKind kind,
                               TWindowFactory factory)
{
    services.documents->windowFactories().registerFactory(kind, std::move(factory));
}

// The window is made as Window(services, request).
template <class Window>
void RegisterWindowKind(const TWindowServices &services, TDocumentKind kind)
{
    RegisterWindowKind(services, kind,
                       [](const TWindowServices &s, const TWindowRequest &request) -> QWidget * {
                           return new Window(s, request);
                       });
}
