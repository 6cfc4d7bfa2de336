/*
 * Keeps a grid of mapped columns in step with a query model and writes the document that describes
 * a mapped object. The grid is a Qt table model whose rows follow the query model's signals once
 * follow is called. MapToXML later reads each row's visibility by table and field. The helper
 * functions check the object name, find a table that no link reaches and flatten the SQL before
 * the document is written.
 */
#include "generator/oqbmapping.h"

#include "common/xmlutils.h"
#include "database/generatorerror.h"
#include "xml/document.h"
#include "xml/node.h"

#include <QFileInfo>
#include <QPair>
#include <QRegularExpression>

// ---------------------------------------------------------------- mapping grid

const QStringList &TOQBMapGrid::Visibilities()
{
    // The order matters: AddMapRow gives every new row the first value, "Public". setVisibility
    // accepts only these three, compared case-sensitively.
    static const QStringList values{QStringLiteral("Public"), QStringLiteral("Private"),
                                    QStringLiteral("Protected")};
    return values;
}

int TOQBMapGrid::find(const QString &field, const QString &table) const
{
    // A linear search that matches table and field exactly, case and blanks included. It returns
    // the first matching row, or -1.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].table == table && m_rows[i].field == field)
            return i;
    return -1;
}

void TOQBMapGrid::AddMapRow(const QString &field, const QString &table)
{
    if (find(field, table) >= 0)
        return;
    // Rows are only ever appended, so the insert range is the current size; for example, a grid of
    // 3 rows announces row 3.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size()));
    m_rows.append({table, field, Visibilities().first()});
    endInsertRows();
}

void TOQBMapGrid::RemoveMapRow(const QString &field, const QString &table)
{
    const int row = find(field, table);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

void TOQBMapGrid::RemoveTableRows(const QString &table)
{
    // Walks backwards so that removing a row doesn't shift the rows still to be checked. Each
    // removal is announced on its own.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        if (m_rows[row].table != table)
            continue;
        beginRemoveRows({}, row, row);
        m_rows.removeAt(row);
        endRemoveRows();
    }
}

bool TOQBMapGrid::FindMapRow(const QString &field, const QString &table) const
{
    return find(field, table) >= 0;
}

QString TOQBMapGrid::GetVisibility(const QString &field, const QString &table) const
{
    const int row = find(field, table);
    return row < 0 ? QString() : m_rows[row].visibility;
}

bool TOQBMapGrid::setVisibility(int row, const QString &visibility)
{
    if (row < 0 || row >= m_rows.size() || !Visibilities().contains(visibility))
        return false;
    m_rows[row].visibility = visibility;
    const QModelIndex cell = index(row, colVisibility);
    emit dataChanged(cell, cell);
    return true;
}

void TOQBMapGrid::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void TOQBMapGrid::follow(const TQueryModel &model)
{
    connect(&model, &TQueryModel::columnAdded, this, &TOQBMapGrid::AddMapRow);
    connect(&model, &TQueryModel::fieldUnchecked, this, &TOQBMapGrid::RemoveMapRow);
    connect(&model, &TQueryModel::tableRemoved, this, &TOQBMapGrid::RemoveTableRows);
}

int TOQBMapGrid::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TOQBMapGrid::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant TOQBMapGrid::data(const QModelIndex &index, int role) const
{
    // The edit role gives the same text as display, so an editor starts from the current
    // visibility.
    if (!index.isValid() || index.row() >= m_rows.size()
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const Row &row = m_rows[index.row()];
    switch (index.column()) {
    case colTable: return row.table;
    case colField: return row.field;
    case colVisibility: return row.visibility;
    default: return {};
    }
}

bool TOQBMapGrid::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != colVisibility || role != Qt::EditRole)
        return false;
    return setVisibility(index.row(), value.toString());
}

QVariant TOQBMapGrid::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const QStringList captions{QStringLiteral("Table"), QStringLiteral("Field"),
                                      QStringLiteral("Visibility")};
    // QStringList::value gives an empty string for a section outside 0 to 2.
    return captions.value(section);
}

Qt::ItemFlags TOQBMapGrid::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == colVisibility)
        f |= Qt::ItemIsEditable;
    return f;
}

// ---------------------------------------------------------------- mapping document

namespace OQBMap {

bool HasObjectName(const QString &name)
{
    const QString trimmed = name.trimmed();
    // The comparison is made after trimming, so the prompt with blanks around it also counts as no
    // name.
    return !trimmed.isEmpty() && trimmed != QLatin1String(NamePrompt);
}

QString UnlinkedTable(const TQueryModel &model)
{
    const QList<TQBTableWindow> &tables = model.tables();
    // With fewer than two tables there is nothing to link, so no table is reported.
    if (tables.size() < 2)
        return QString();
    const TQBLinks links = model.linkList();
    for (const TQBTableWindow &table : tables) {
        const QString name = table.name.trimmed();
        bool linked = false;
        for (const TQBLink &link : links)
            linked = linked || link.table1.trimmed() == name || link.table2.trimmed() == name;
        if (!linked)
            return table.name;
    }
    return QString();
}

QString UnlinkedText(const QString &table)
{
    return QStringLiteral("All tables are not related\n\rTable ") + table
        + QStringLiteral(" doesn't have relationship");
}

QString OneLineSql(const QString &sql)
{
    QString line;
    for (const QString &part : sql.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
        line += u' ' + part;
    return line;
}

void CheckFileName(const QString &name)
{
    const QString trimmed = name.trimmed();
    // ".." is refused anywhere in the name, even inside "a..b", not only as a path step.
    bool bad = trimmed.isEmpty() || trimmed == QLatin1String(NamePrompt)
        || trimmed.contains(QLatin1String(".."));
    for (const QChar c : trimmed)
        bad = bad || c.unicode() < 0x20 || QStringView(u"/\\:*?\"<>|").contains(c);
    if (bad)
        throw EGeneratorError(QStringLiteral("The object's name \"") + name
                              + QStringLiteral("\" can't be used as a file name"));
}

namespace {

xmlx::Node element(xmlx::Document &doc, const xmlx::Node &parent, const QString &name,
                   const QString &text = QString())
{
    xmlx::Node node = doc.createElement(name);
    if (!text.isEmpty())
        node.appendChild(doc.createTextNode(text));
    parent.appendChild(node);
    return node;
}

// The SCHEMA children of the resource, as (name, text) pairs.
QList<QPair<QString, QString>> schemaOf(const QString &resourcePath)
{
    xmlx::Document resource;
    // A resource file that exists but doesn't parse stops the whole document, and the error
    // carries the parser's reason.
    if (!resource.load(resourcePath))
        throw EGeneratorError(QStringLiteral("Database resource not loaded [") + resourcePath
                              + QStringLiteral("]: ") + resource.parseError().reason.trimmed());
    QList<QPair<QString, QString>> children;
    const xmlx::Node schema
        = resource.selectSingleNode(QStringLiteral("/DATAPACKET/RESOURCE/SCHEMA"));
    // A resource without SCHEMA gives an empty list, so each described table then gets only its
    // TABLE_NAME.
    if (schema.isNull())
        return children;
    for (xmlx::Node child = schema.firstChild(); !child.isNull(); child = child.nextSibling())
        if (child.nodeType() == 1)
            children.append({child.nodeName(), child.text()});
    return children;
}

} // namespace

QString MapToXML(const TQueryModel &model, const TOQBMapGrid &grid, const QString &objectName,
                 const QString &oneLineSql, const QString &resourcePath, bool useAliases)
{
    // This check comes first, so a missing resource writes a note for each table instead of
    // raising the load error.
    const bool resourceExists = QFileInfo(resourcePath).isFile();
    const QList<QPair<QString, QString>> schema
        = resourceExists ? schemaOf(resourcePath) : QList<QPair<QString, QString>>();
    const TQBFields fields = model.fieldList();
    const TQBLinks links = model.linkList();

    xmlx::Document doc;
    xmlx::Node root = doc.createElement(QStringLiteral("DATAPACKET"));
    doc.appendChild(root);
    xmlx::Node resource = element(doc, root, QStringLiteral("RESOURCE"));
    xmlx::Node map = element(doc, resource, QStringLiteral("MAP_DB_XML"));
    element(doc, map, QStringLiteral("OBJECT_NAME"), objectName);
    xmlx::Node sql = element(doc, map, QStringLiteral("SQL_QUERY"), oneLineSql);
    sql.setAttribute(QStringLiteral("generate"), QStringLiteral("not"));

    xmlx::Node metadata;
    for (const TQBTableWindow &window : model.tables()) {
        // Without aliases the loop stops at once, so neither TABLE nor DB_METADATA elements are
        // written.
        if (!useAliases)
            break;
        const QString name = window.name.trimmed();
        xmlx::Node table = element(doc, map, QStringLiteral("TABLE"));
        element(doc, table, QStringLiteral("TABLE_NAME"), window.name);

        xmlx::Node selected;
        for (const TQBField &field : fields) {
            // Fields match a table by trimmed name. A table with no fields gets no COLUMN_SELECTED
            // element.
            if (field.tableName.trimmed() != name)
                continue;
            if (selected.isNull())
                selected = element(doc, table, QStringLiteral("COLUMN_SELECTED"));
            xmlx::Node column = element(doc, selected, QStringLiteral("COLUMN"));
            element(doc, column, QStringLiteral("NAME"), field.fieldName);
            // A field without a grid row gets an empty VISIBILITY element.
            element(doc, column, QStringLiteral("VISIBILITY"),
                    grid.GetVisibility(field.fieldName, field.tableName));
        }
        xmlx::Node reference;
        for (const TQBLink &link : links) {
            // Only links whose first end is this table are listed, so each link appears once,
            // under its table1.
            if (link.table1.trimmed() != name)
                continue;
            if (reference.isNull())
                reference = element(doc, table, QStringLiteral("REFERENCE"));
            xmlx::Node item = element(doc, reference, QStringLiteral("LINK"));
            element(doc, item, QStringLiteral("COLUMN_NAME"), link.field1);
            xmlx::Node target = element(doc, item, QStringLiteral("TARGET"));
            element(doc, target, QStringLiteral("TABLE_NAME"), link.table2);
            element(doc, target, QStringLiteral("COLUMN_NAME"), link.field2);
        }

        // DB_METADATA is created with the first table, so it follows MAP_DB_XML inside RESOURCE
        // and is absent when no table is written.
        if (metadata.isNull())
            metadata = element(doc, resource, QStringLiteral("DB_METADATA"));
        xmlx::Node described = element(doc, metadata, QStringLiteral("TABLE"));
        if (!resourceExists) {
            // Without a resource, each described table holds only this note and no TABLE_NAME.
            described.appendChild(doc.createTextNode(QStringLiteral("Database resource not found [")
                                                     + resourcePath + u']'));
            continue;
        }
        element(doc, described, QStringLiteral("TABLE_NAME"), window.name);
        // Every table gets a copy of all SCHEMA children. For example, a child text "select * from
        // [qs:name]" for table ORDERS becomes "select * from ORDERS".
        for (const auto &[childName, text] : schema)
            element(doc, described, childName,
                    QString(text).replace(QStringLiteral("[QS:NAME]"), window.name,
                                          Qt::CaseInsensitive));
    }
    // The declaration is put in front of the root's markup by hand, and then IndentXML re-indents
    // the whole text.
    return IndentXML(QLatin1String(Declaration) + root.xml());
}

} // namespace OQBMap
