#pragma once
// The objects a database resource names: its OBJECT_LIST statement run on the connected
// database, and the label its TYPE gives them. The Set-table dialog lists them.
#include <QString>
#include <QStringList>

#include <functional>

class TDataseProvider;

struct TObjectList {
    QString label = QStringLiteral("Value of join");
    QStringList names;
};

namespace ObjectList {

inline constexpr char kNotLoaded[] = "The database resource not was loaded, error: ";

// The protocol's default resource: <app>/<dbresource>/<dirDatabase>/<dirDatabase>.xdb.
QString DefaultResourcePath(const QString &appPath, const QString &dbResources,
                            const QString &dirDatabase);

// "<Type> of join": the type in lower case with its first character in upper case.
QString LabelOf(const QString &type);

// Reads the resource text, or the file at defaultPath when the text is empty. Text that
// does not parse, a missing file or a resource without statement gives no names; without
// a session the factory answers nothing, and no names either. The names are field 0 of
// each row; pump runs after rows 0, 1 and every fourth. Errors raise with kNotLoaded
// before the message.
TObjectList Load(const QString &resourceText, const QString &defaultPath,
                 const TDataseProvider &provider, const std::function<void()> &pump = {});

} // namespace ObjectList
