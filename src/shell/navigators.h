#pragma once
// The navigator panels as windows and commands reach them: the library tree the generation
// wizard reads, the rebuild after files were generated, the group a command brings forward,
// the folder filter that follows the database connection, and room for further groups.
#include "common/librarynode.h"

#include <QString>

class QWidget;

class INavigators {
public:
    virtual ~INavigators() = default;
    // The code library's tree as its navigator shows it, with the check states.
    virtual TLibraryNode LibraryTree() const = 0;
    // Rebuilds the includes, database-resource, metadata and generated-files panels.
    virtual void RefreshNavigators() = 0;
    // Shows the "Library" group, with its "Code" page, in front.
    virtual void ShowLibraryGroup() = 0;
    // The protocol's folder joins (or leaves) the folder filters of the library, includes,
    // database-resource, metadata and generated-files panels, which are then rebuilt.
    virtual void AddProtocolFolder(const QString &folder) = 0;
    virtual void RemoveProtocolFolder(const QString &folder) = 0;
    // A group's content and visibility, by the group's name ("dxnavprj" for "Projects").
    virtual void SetGroupContent(const QString &group, QWidget *content) = 0;
    virtual void SetGroupVisible(const QString &group, bool visible) = 0;
};
