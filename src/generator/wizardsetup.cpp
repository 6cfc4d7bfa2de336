/*
 * Builds the generation wizard's data from a tree of library nodes. Load runs four steps in a
 * fixed order. First it turns checked templates under the common and database folders into library
 * rows. Then it reads each template's control file into a feature row and bulk property,
 * collecting a sorted set of database resources. Next it maps the library folders those features
 * use to include folders, and finally it lists objects by running each resource's SQL query. Each
 * step reads what the step before filled, and output, metadata and include folders are created on
 * disk as the rows are built.
 */
#include "generator/wizardsetup.h"

#include "common/apppath.h"
#include "common/constants.h"
#include "common/stringhash.h"
#include "common/stringlist.h"
#include "common/xmlutils.h"
#include "database/dataseprovider.h"
#include "xml/document.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// Calls deleteAll when it goes out of scope, so the values LoadControlFile put into the map are
// released on every path out of a block.
struct TOwnedMap {
    tStringHash map{true, 10};
    ~TOwnedMap() { map.deleteAll(); }
};

// A missing key, or a key whose value is not a TStringList, gives an empty list.
QStringList mapLines(tStringHash &map, const char *key)
{
    auto list = dynamic_cast<const TStringList *>(map.getValue(QLatin1String(key)));
    return list ? list->lines() : QStringList();
}

// The trimmed text of a key; missing keys give a null text.
QString mapText(tStringHash &map, const char *key)
{
    if (!map.containsKey(QLatin1String(key)))
        return QString();
    // Values spanning several lines are joined with CRLF before trimming.
    return TrimText(mapLines(map, key).join(QLatin1String("\r\n")));
}

// Tells template files from folders: a node whose path has a suffix counts as a template.
bool hasExtension(const QString &path)
{
    return !QFileInfo(PortablePath(path)).suffix().isEmpty();
}

// The folder of a path, with a trailing separator.
QString folderOf(const QString &path)
{
    return QFileInfo(PortablePath(path)).path() + u'/';
}

// True when the folder lies in or below `root`, at a folder boundary.
bool isWithin(const QString &folder, const QString &root)
{
    // Both sides get a trailing separator so that root "lib/a" does not match folder "lib/ab":
    // "lib/ab/" does not start with "lib/a/".
    QString f = PortablePath(folder);
    QString r = PortablePath(root);
    if (!f.endsWith(u'/'))
        f += u'/';
    if (!r.endsWith(u'/'))
        r += u'/';
    return f.startsWith(r);
}

} // namespace

TWizardSetup::TWizardSetup(TLibraryNode tree, TWizardFolders folders)
    : m_tree(std::move(tree)), m_folders(std::move(folders))
{
}

QString TWizardSetup::underApp(const QString &name) const
{
    return m_folders.appPath + u'/' + name;
}

QString TWizardSetup::defaultResource() const
{
    return m_folders.resourceFolder + u'/' + m_folders.databaseFolder + QStringLiteral(".xdb");
}

// Names the folder holding the first path part that has a suffix, or else the last part. With root
// "/app" and path "/app/lib/common/x/t.xsl", the parts are lib, common, x, t.xsl, giving "x". The
// path "/app/lib/common" gives "common", and a bare "t.xsl" gives an empty name.
QString TWizardSetup::FolderNameOf(const QString &path, const QString &root)
{
    QString below = PortablePath(path);
    if (!root.isEmpty() && isWithin(below, root))
        below = below.mid(PortablePath(root).size());
    const QStringList parts = below.split(u'/', Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i)
        if (!QFileInfo(parts[i]).suffix().isEmpty())
            return i > 0 ? parts[i - 1] : QString();
    return parts.isEmpty() ? QString() : parts.last();
}

// Captions are compared without regard to case, and the first match wins. The pointer refers into
// node.children, so it stays valid only while that vector is unchanged.
const TLibraryNode *TWizardSetup::FindChildNode(const TLibraryNode &node, const QString &name)
{
    for (const TLibraryNode &child : node.children)
        if (child.caption.toUpper() == name.toUpper())
            return &child;
    return nullptr;
}

// Counts checked template nodes at every depth below the node; the node itself is not counted.
int TWizardSetup::CountCheckedTemplates(const TLibraryNode &node)
{
    int count = 0;
    for (const TLibraryNode &child : node.children) {
        if (child.checked && hasExtension(child.path))
            ++count;
        count += CountCheckedTemplates(child);
    }
    return count;
}

// The order matters: properties are built from the library rows and fill the resource set;
// includes depend on the feature rows; objects are read from the resource set.
void TWizardSetup::Load(const TDataseProvider &provider, const std::function<void()> &pump)
{
    LoadLibrary();
    LoadTemplateProperties();
    LoadIncludes();
    LoadObjects(provider, pump);
}

void TWizardSetup::LoadLibrary()
{
    m_library.clear();
    // For each named folder only the descendants of its first-level nodes become rows. Each
    // first-level path is passed down to set the row's category.
    for (const QString &name : {m_folders.commonFolder, m_folders.databaseFolder}) {
        if (name.isEmpty())
            continue;
        if (const TLibraryNode *folder = FindChildNode(m_tree, name))
            for (const TLibraryNode &first : folder->children)
                AddLibraryTemplates(first.path, first);
    }
}

// With appPath "/app", code library "lib" and target "out", folder "/app/lib/common/x" becomes
// "/app/out/common/x/". Any path not under "/app/lib/" comes back unchanged apart from the
// trailing separator.
QString TWizardSetup::libraryTwin(const QString &folder, const QString &libraryFolder) const
{
    // Only the code library's own folder under the application folder is swapped, so an
    // installation path that happens to hold the same name stays as it is.
    const QString library = underApp(m_folders.codeLibraryFolder) + u'/';
    QString path = PortablePath(folder);
    if (!path.endsWith(u'/'))
        path += u'/';
    if (path.startsWith(library))
        return underApp(libraryFolder) + u'/' + path.mid(library.size());
    return path;
}

void TWizardSetup::AddLibraryTemplates(const QString &firstLevelPath, const TLibraryNode &node)
{
    for (const TLibraryNode &child : node.children) {
        if (child.checked && hasExtension(child.path)) {
            TLibraryRow row;
            row.xslPath = PortablePath(child.path);
            row.templateName = QFileInfo(row.xslPath).fileName();
            row.output = libraryTwin(folderOf(row.xslPath), m_folders.outputFolder);
            QDir().mkpath(row.output);
            row.metadata = libraryTwin(folderOf(row.xslPath), m_folders.metadataFolder);
            QDir().mkpath(row.metadata);
            row.topic = FolderNameOf(node.path, m_folders.appPath);
            const QString common =
                underApp(m_folders.codeLibraryFolder) + u'/' + m_folders.commonFolder;
            // For a first-level path "/app/lib/common/forms" the category is "common\\forms".
            // Outside the common folder, the database folder's name and a backslash come first
            // instead.
            row.category = (isWithin(firstLevelPath, common) ? QStringLiteral("common\\")
                                                              : m_folders.databaseFolder + u'\\')
                           + FolderNameOf(firstLevelPath, m_folders.appPath);

            TOwnedMap control;
            QStringList resources;
            if (LoadControlFile(row.xslPath, control.map))
                resources = mapLines(control.map, kKeyDbResource);
            // A "path|object" line splits at its first bar into a trimmed resource and object
            // name. A line without a bar leaves the object name empty.
            const auto split = [](TLibraryRow &target, const QString &line) {
                const QString text = TrimText(line);
                target.dbResource = PortablePath(TrimText(text.section(u'|', 0, 0)));
                target.objectName = text.contains(u'|') ? TrimText(text.section(u'|', 1))
                                                        : QString();
            };
            if (!resources.isEmpty())
                split(row, resources.first());
            // The default resource applies when the control file has no resource lines, or has one
            // line whose resource part is empty.
            if (resources.size() <= 1 && row.dbResource.isEmpty())
                row.dbResource = defaultResource();
            m_library << row;
            // Each further resource line adds a copy of the row with its own resource and object.
            for (int i = 1; i < resources.size(); ++i) {
                TLibraryRow more = row;
                split(more, resources[i]);
                m_library << more;
            }
        }
        if (!child.children.empty())
            AddLibraryTemplates(firstLevelPath, child);
    }
}

void TWizardSetup::addResource(const QString &path)
{
    // Keeps the set unique and sorted, so LoadObjects queries each resource once, in path order.
    if (!m_resources.contains(path)) {
        m_resources << path;
        std::sort(m_resources.begin(), m_resources.end());
    }
}

void TWizardSetup::LoadTemplateProperties()
{
    m_features.clear();
    // One feature row per library row, so a template with three resource lines yields three
    // feature rows.
    for (const TLibraryRow &library : std::as_const(m_library)) {
        TFeatureRow row;
        row.category = library.category;
        row.topic = library.topic;
        row.templateName = library.templateName;
        row.path = library.xslPath;
        row.objectName = library.objectName;
        TBulkProperty &property = row.property;
        property.templatePath = library.xslPath;
        TOwnedMap control;
        if (LoadControlFile(library.xslPath, control.map)) {
            row.prefix = mapText(control.map, kKeyPrefix);
            row.fileExt = mapText(control.map, kKeyFileExt);
            row.suffix = mapText(control.map, kKeySuffix);
            property.useXmlLog = mapText(control.map, "USE_XML_LOG");
            if (property.useXmlLog.isNull())
                property.useXmlLog = QStringLiteral("false");
            property.onlyFile = mapText(control.map, kKeyOnlyFile);
            const bool hasRows = !mapLines(control.map, kKeyDbResource).isEmpty();
            // When onlyFile holds any value other than empty or "false" and the control file lists
            // resources, the property keeps no resource and none is added to the set.
            if (property.onlyFile.isEmpty() || property.onlyFile == QLatin1String("false")) {
                // Each row generates for its own Library row's resource: one file, without
                // the object a "path|object" line adds.
                property.dbResource = hasRows ? library.dbResource : defaultResource();
                addResource(property.dbResource);
            } else if (!hasRows) {
                property.dbResource = defaultResource();
                addResource(property.dbResource);
            }
        } else {
            property.dbResource = defaultResource();
            addResource(property.dbResource);
            property.onlyFile = QStringLiteral("false");
            property.useXmlLog = QStringLiteral("false");
        }
        if (property.onlyFile.isEmpty())
            property.onlyFile = QStringLiteral("false");
        row.onlyFile = property.onlyFile;
        m_features << row;
    }
}

QStringList TWizardSetup::IncludeFoldersOf(const TLibraryNode &node) const
{
    const QString library = underApp(m_folders.codeLibraryFolder) + u'/';
    const QString includes = underApp(QStringLiteral("includes")) + u'/';
    QStringList list;
    // A child folder is kept only when it lies under the code library folder and some feature's
    // template folder lies in or below it. Each kept folder is mirrored under "includes", created
    // once, and listed once.
    for (const TLibraryNode &child : node.children) {
        const QString path = PortablePath(child.path);
        const bool used = std::any_of(m_features.begin(), m_features.end(),
                                      [&](const TFeatureRow &row) {
                                          return isWithin(folderOf(row.path), path);
                                      });
        if (!used || !path.startsWith(library))
            continue;
        // code-library/common/x -> includes/common/x, code-library/<protocol>/x alike.
        const QString include = includes + path.mid(library.size());
        if (!list.contains(include)) {
            QDir().mkpath(include);
            list << include;
        }
    }
    return list;
}

void TWizardSetup::LoadIncludes()
{
    // A missing database folder is added to the tree and created on disk, so the lookup below
    // always finds it.
    if (!FindChildNode(m_tree, m_folders.databaseFolder)) {
        TLibraryNode database;
        database.caption = m_folders.databaseFolder;
        database.path = underApp(m_folders.codeLibraryFolder) + u'/' + m_folders.databaseFolder;
        QDir().mkdir(database.path);
        m_tree.children.push_back(database);
    }
    m_includes.clear();
    if (const TLibraryNode *database = FindChildNode(m_tree, m_folders.databaseFolder))
        m_includes << IncludeFoldersOf(*database);
    if (const TLibraryNode *common = FindChildNode(m_tree, m_folders.commonFolder))
        m_includes << IncludeFoldersOf(*common);
}

void TWizardSetup::LoadObjects(const TDataseProvider &provider, const std::function<void()> &pump)
{
    m_objects.clear();
    m_loadErrors.clear();
    m_loadWarnings.clear();
    // Each resource is an XML document whose OBJECT_LIST gives the SQL query and an optional
    // object type. Unreadable documents add a warning and are skipped, and a document without a
    // query adds no objects and no message.
    for (const QString &resource : std::as_const(m_resources)) {
        xmlx::Document document;
        if (!document.load(resource)) {
            m_loadWarnings << QStringLiteral("The database resource ") + resource
                                  + QStringLiteral(" cant be read: ")
                                  + document.parseError().reason.trimmed();
            continue;
        }
        const xmlx::Node statement =
            document.selectSingleNode(QStringLiteral("/DATAPACKET/OBJECT_LIST/SQL_QUERY/text()"));
        if (!statement)
            continue;
        const xmlx::Node typeNode =
            document.selectSingleNode(QStringLiteral("/DATAPACKET/OBJECT_LIST/TYPE"));
        const QString type = typeNode ? typeNode.text() : QString();
        try {
            const std::unique_ptr<TDataSet> data = provider.OpenQuery(statement.text());
            if (!data)
                continue;
            // The first field of each result row becomes a checked object. pump runs at rows 0, 1,
            // 5, 10 and so on, letting the caller keep its window responsive during long lists.
            for (int i = 0; !data->Eof(); ++i) {
                m_objects << TBulkObject{resource, data->FieldText(0), type, true};
                if (pump && (i == 1 || i % 5 == 0))
                    pump();
                data->Next();
            }
            data->Close();
        } catch (const std::exception &e) {
            m_loadErrors << QStringLiteral("The database resource ") + resource
                                + QStringLiteral(" not was loaded, error: ")
                                + QString::fromUtf8(e.what())
                         << QString();
            m_loadFailed = true;
        }
    }
}

// True when the default resource is among the resources that were collected.
bool TWizardSetup::keysApply() const
{
    return m_resources.contains(defaultResource());
}

// True when any feature generates per object, that is, its onlyFile is exactly "false".
bool TWizardSetup::NeedsObjects() const
{
    return std::any_of(m_features.begin(), m_features.end(), [](const TFeatureRow &row) {
        return row.property.onlyFile == QLatin1String("false");
    });
}

int TWizardSetup::CheckedObjectCount() const
{
    return int(std::count_if(m_objects.begin(), m_objects.end(),
                             [](const TBulkObject &o) { return o.checked; }));
}

// Returns the properties in feature-row order, one per feature row.
QList<TBulkProperty> TWizardSetup::properties() const
{
    QList<TBulkProperty> rows;
    for (const TFeatureRow &row : m_features)
        rows << row.property;
    return rows;
}
