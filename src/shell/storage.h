#pragma once
// mxStorage: the texts compiled into the program from which new documents start, addressed
// by index. Lines end in CR LF; the bytes are kept exactly as stored.
#include <QByteArray>
#include <QString>

enum TStorageItem {
    siScript = 0,        // "script": the script editor's sample program
    siDbScript = 1,      // "db script": the script editor's database sample
    siSqlToXml = 2,      // "SQL to XML": database-resource skeleton
    siDocXml = 3,        // "Doc XML"
    siDocXmlSchema = 4,  // "Doc XML Schema"
    siDocXsl = 5,        // "Doc XSL"
    siDocXslToHtml = 6,  // "Doc XSL To HTML"
    siAboutPicture = 8,  // the about box's picture (JPEG)
};

// The item's name ("script", "db script", ...); raises for an index without a text.
QString mxStorageName(int index);
// The item's bytes; raises std::out_of_range for an index without a text or picture. The
// about picture is painted and encoded when asked for (a GUI application must exist).
QByteArray mxStorageItem(int index);
// The item's text (its bytes read as Latin-1, which every stored text is).
QString mxStorageText(int index);

// Item 2 with every "[QS:DB_SCHEMA_QUERY]", written in any case, replaced by `sql`.
QString NewDatabaseResourceText(const QString &sql);
