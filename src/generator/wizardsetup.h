#pragma once
// What the bulk-generation wizard gathers before its run, without its window: the templates
// checked in a snapshot of the library navigator's tree, their library and properties rows
// from their control files, the include folders they use and the objects of their database
// resources. Folders the wizard shows are created as they are computed.
#include "common/librarynode.h"
#include "generator/bulkrun.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TDataseProvider;


// A row of the Library view.
struct TLibraryRow {
    QString category;
    QString topic;
    QString templateName;
    QString xslPath;
    QString dbResource;
    QString output;
    QString metadata;
    QString objectName;
};

// A row of the Properties view; `property` is the row the run reads.
struct TFeatureRow {
    QString category;
    QString topic;
    QString templateName;
    QString path;
    QString prefix;
    QString objectName;
    QString suffix;
    QString fileExt;
    QString onlyFile;
    TBulkProperty property;
};

struct TWizardFolders {
    QString appPath;        // the application folder as spelt on disk
    QString commonFolder;   // the library folders' names from the settings
    QString codeLibraryFolder;
    QString outputFolder;
    QString metadataFolder;
    QString databaseFolder; // the connected protocol's folder
    QString resourceFolder; // where the protocol's database resources lie
};

class TWizardSetup {
public:
    TWizardSetup(TLibraryNode tree, TWizardFolders folders);

    // Loading, in this order.
    void LoadLibrary();
    void LoadTemplateProperties();
    void LoadIncludes();
    // Lists the objects of every resource. pump runs after rows 0, 1 and every fifth.
    void LoadObjects(const TDataseProvider &provider, const std::function<void()> &pump = {});
    // All four.
    void Load(const TDataseProvider &provider, const std::function<void()> &pump = {});

    const QList<TLibraryRow> &library() const { return m_library; }
    const QList<TFeatureRow> &features() const { return m_features; }
    const QStringList &includes() const { return m_includes; }
    const QStringList &resources() const { return m_resources; }
    QList<TBulkObject> &objects() { return m_objects; }
    const QList<TBulkObject> &objects() const { return m_objects; }
    // The lines of the error box after LoadObjects: each failing resource and an empty line.
    const QStringList &loadErrors() const { return m_loadErrors; }
    // Resources that could not be read: reported, but the run may go on without them.
    const QStringList &loadWarnings() const { return m_loadWarnings; }
    bool loadFailed() const { return m_loadFailed; }
    // "Only tables with primary Key" applies: the default resource is among the resources.
    bool keysApply() const;
    // Some template makes one file per object.
    bool NeedsObjects() const;
    int CheckedObjectCount() const;
    QString defaultResource() const;
    QList<TBulkProperty> properties() const;
    const TLibraryNode &tree() const { return m_tree; }

    // The component before the first that has an extension; without one, the last. Only
    // the components below root count, when the path lies in it.
    static QString FolderNameOf(const QString &path, const QString &root = QString());
    // The first child whose caption equals the name in upper case; nullptr when none.
    static const TLibraryNode *FindChildNode(const TLibraryNode &node, const QString &name);
    // Checked descendants whose path has an extension.
    static int CountCheckedTemplates(const TLibraryNode &node);

private:
    void AddLibraryTemplates(const QString &firstLevelPath, const TLibraryNode &node);
    QStringList IncludeFoldersOf(const TLibraryNode &node) const;
    QString underApp(const QString &name) const;
    // The folder with the code library directly under the application folder replaced by
    // another library folder.
    QString libraryTwin(const QString &folder, const QString &libraryFolder) const;
    void addResource(const QString &path);

    TLibraryNode m_tree;
    TWizardFolders m_folders;
    QList<TLibraryRow> m_library;
    QList<TFeatureRow> m_features;
    QStringList m_includes;
    QStringList m_resources;
    QList<TBulkObject> m_objects;
    QStringList m_loadErrors;
    QStringList m_loadWarnings;
    bool m_loadFailed = false;
};
