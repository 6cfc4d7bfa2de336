#pragma once
// The XML-from-database generator: walks a database resource (".xdb"), copies its element
// structure, runs its SELECT and SHOW texts through the query factory and writes their rows
// in place of the statements. The result is one line after the declaration, in ISO-8859-1,
// or in UTF-8 when a name needs it.
#include "database/dataseprovider.h"
#include "xml/document.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <libxml/tree.h>

class TXMLQuery {
public:
    TXMLQuery() = default;

    // The query factory the statements run through (not owned).
    TDataseProvider *dataSetProvider = nullptr;
    // The resource to generate; set by the caller before Execute, released by Reset.
    xmlx::Document templateDocument;
    // DataSetToXML closes the data set it walked (its owner frees it).
    bool freeDataSet = true;

    // The working file the generated XML is written to; by default "bxmldb.xml" in the
    // "log" folder under the application folder. Each run replaces it.
    QString workingFile() const;
    void setWorkingFile(const QString &path)
    {
        m_workingFile = path;
        m_inMemory = false;
        m_xml = QByteArray();
    }

    // Stores the name that replaces "[QS:NAME]" and generates; returns 1.
    int Execute(const QString &name);
    // Writes the generated XML of templateDocument into the working file. Any failure
    // raises "Error loading the database resource" + "\n\r" + the message.
    void Generate();
    // The generated XML text; empty when the working file does not exist.
    QString GetXML() const;
    // The generated XML's bytes: the working file's (empty when it does not exist), or
    // those UseXML gave.
    QByteArray XMLBytes() const;
    // Makes the bytes (as XMLBytes gave them earlier) the generated XML that GetXML, SaveXML
    // and XMLBytes give until the next Generate; the working file is left as it is, since
    // nothing else reads it.
    void UseXML(const QByteArray &bytes);
    // The generated XML + CR LF, replacing the file.
    void SaveXML(const QString &path) const;
    // True when the XML lists a primary-key column ("//KEYS/Column_name"); else raises
    // "File of the metadata cant be loaded" or "Table doesn't have a primary key".
    bool CheckPrimaryKey(const QString &xml) const;
    // Appends one element per record to parent, each holding one element per field with the
    // field's text. Closes the data set when freeDataSet is set.
    void DataSetToXML(TDataSet *dataSet, xmlx::Node parent, const QString &elementName,
                      xmlx::Document &document);
    void Reset() { templateDocument = xmlx::Document(); }

    // True while statements are enabled for a text that, trimmed and lower-cased, begins with
    // "select" or "show".
    bool IsQueryText(const QString &text) const;
    static QString Escape(const QString &text);

private:
    int WriteNode(xmlNodePtr node, const QString &parentName);
    // documentElement: the text belongs to the document element, which rows can't repeat.
    int WriteText(const QString &text, const QString &parentName, bool documentElement = false);
    int WriteRows(std::unique_ptr<TDataSet> dataSet, const QString &parentName,
                  bool documentElement = false);
    static QString secondDocumentElement(const QString &name);

    // Output: markup and text go out as ISO-8859-1, other characters as references; a name
    // outside ISO-8859-1 (useName) turns the whole document into UTF-8.
    void useName(QStringView name);
    void appendMarkup(QByteArray &out, QStringView text) const;
    void put(const char *markup);
    void put(const QString &markup);
    void putText(const QString &text);
    void putCData(QStringView text);
    void flush();

    QString m_workingFile;
    QString m_objectName;
    bool m_queryEnabled = true;
    QFile m_file;
    QByteArray m_buffer;
    bool m_utf8 = false;
    // Set by UseXML: the generated XML, in place of the working file.
    bool m_inMemory = false;
    QByteArray m_xml;
};
