/*
 * Loads the object list of a database resource. It parses the resource XML, or the default file,
 * takes the label from TYPE, runs SQL_QUERY through the provider and collects the first column's
 * texts. A resource that does not load or has no statement returns the default label and no names
 * instead of raising. Load wraps the worker so that any std::exception surfaces as a runtime_error
 * prefixed with kNotLoaded.
 */
#include "objectlist.h"

#include "database/dataseprovider.h"
#include "xml/document.h"

#include <stdexcept>

namespace ObjectList {

QString DefaultResourcePath(const QString &appPath, const QString &dbResources,
                            const QString &dirDatabase)
{
    // For example, "/opt/app", "dbresource" and "mysql" give
    // "/opt/app/dbresource/mysql/mysql.xdb".
    return appPath + u'/' + dbResources + u'/' + dirDatabase + u'/' + dirDatabase
        + QStringLiteral(".xdb");
}

QString LabelOf(const QString &type)
{
    // For example, " INNER " becomes "inner" and then "Inner of join".
    const QString lower = type.trimmed().toLower();
    return lower.left(1).toUpper() + lower.mid(1) + QStringLiteral(" of join");
}

namespace {
TObjectList load(const QString &resourceText, const QString &defaultPath,
                 const TDataseProvider &provider, const std::function<void()> &pump)
{
    TObjectList list;
    xmlx::Document doc;
    const bool loaded = resourceText.isEmpty() ? doc.load(defaultPath) : doc.loadXML(resourceText);
    if (!loaded)
        return list;
    const xmlx::Node statement = doc.selectSingleNode("/DATAPACKET/OBJECT_LIST/SQL_QUERY/text()");
    const xmlx::Node type = doc.selectSingleNode("/DATAPACKET/OBJECT_LIST/TYPE");
    // The label is set before the statement check, so a resource with a TYPE but no statement
    // still gets its label.
    if (!type.isNull() && !type.text().trimmed().isEmpty())
        list.label = LabelOf(type.text());
    if (statement.isNull())
        return list;
    const std::unique_ptr<TDataSet> set = provider.OpenQuery(statement.text());
    if (!set)
        return list;
    for (int i = 0; !set->Eof(); ++i, set->Next()) {
        list.names << set->FieldText(0);
        // The pump runs after the rows at index 0, 1, 4, 8 and so on: i % 4 covers 0, 4 and 8, and
        // i == 1 adds the second row.
        if (pump && (i % 4 == 0 || i == 1))
            pump();
    }
    set->Close();
    return list;
}
} // namespace

TObjectList Load(const QString &resourceText, const QString &defaultPath,
                 const TDataseProvider &provider, const std::function<void()> &pump)
{
    try {
        return load(resourceText, defaultPath, provider, pump);
    } catch (const std::exception &e) {
        // EGeneratorError derives from std::runtime_error, so factory failures are caught here too
        // and their UTF-8 what() text follows the prefix.
        throw std::runtime_error(kNotLoaded + std::string(e.what()));
    }
}

} // namespace ObjectList
