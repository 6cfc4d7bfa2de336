#pragma once
// The template generator: for one template and one object it builds the object's XML from
// a database resource, prepares the template, transforms the XML with it and writes
// <prefix><object><suffix><extension> into the output folder that mirrors the template's
// folder. It also runs a template's test scenario.
#include "common/folders.h"
#include "generator/preparexsl.h"
#include "generator/xmlquery.h"
#include "generator/xsltransform.h"
#include "xml/document.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>

class TXMLCatalogue {
public:
    // The output, metadata and code-library roots and the application folder come from the
    // folder settings.
    explicit TXMLCatalogue(const TFolderSettings &folders);

    QString DBProtocol() const { return m_dbProtocol; }
    void SetDBProtocol(const QString &protocol);

    QString PrefixFile;
    QString suffix;
    QString FileExtension;
    TXMLQuery *xmlDataSet = nullptr; // not owned
    bool SupportKeys = false;
    QString OutPutDirName;
    QString XMLDirName;
    bool XMLGenerateFile = false;
    QString MetadataPathFile;
    bool loadMetadata = true;

    QString XSLPathFileName() const { return m_xslPathFileName; }
    // Raises "Cannot find file: " + path when the template does not exist.
    void SetXSLPathFileName(const QString &path);
    QString AllFileName() const;
    QString GetAllFileName() const { return AllFileName(); }
    QString defaultDBResource() const { return m_defaultDBResource; }
    TPrepareXSL &prepareXSL() { return m_prepareXSL; }

    // A one-file-per-object template generates the object with dbResource, the resource
    // it was listed from; empty takes the control file's first resource (or the default).
    void GenerateFromTemplate(const QString &templatePath, const QString &objectName,
                              bool xmlFile, bool keyCheck, const QString &dbResource = {});
    void GenerateTemplate(const QString &templatePath, bool xmlFile);
    void GenerateObject(const QString &name);
    void GenerateToFile(const QString &name, const QString &xmlFileName);
    QString TransformFromDatabase(const QString &name, const QString &xmlFileName);
    QString TransformXMLFile(const QString &path);
    void PrepareStyleSheet(const QString &name, const QString &sourceXml);
    void LoadMetadata(const QString &path);
    // Forgets which resource was loaded last, so the next generation loads its own afresh.
    void ClearMetadataPath();
    void ClearNameParts();

    // Test scenarios (the workspace's scenario text: a control file plus FILE_TMP_XSL and
    // FILE_TMP_XML).
    struct TTestScenario {
        int scenario = 0;
        QString objectName;
        QString tempInput;
    };
    // Reads the scenario, copies or fetches its source into the temporary input and sets
    // the generator up for it. A text that does not parse is reported, never run on the
    // settings of an earlier run.
    TTestScenario ReadTestScenario(const QString &text);
    // The output of the scenario's style sheet over its source.
    QString RunTestScenario(const QString &text);
    // Writes only the scenario's input XML (the temporary input) for the debugger.
    void BuildScenarioXML(const QString &text);
    // The text of the first node the path selects. Required and missing or empty raises
    // "The tag " + path + " is required. " + CR LF + "No such tag in the control file (*.xctl)".
    static QString ReadTag(const QString &xpath, const xmlx::Document &document, bool required);

    // Counts the database resources actually loaded (tests and diagnostics).
    int metadataLoads() const { return m_metadataLoads; }
    // While on, the XML made for an object from a resource is kept and used again for the
    // same object and resource, instead of querying the database once more, and so is each
    // template's prepared style sheet, compiled, while its prepared text stays the same;
    // turning it on or off forgets what was kept. A bulk run turns it on for its own length
    // only; while on, generations leave freeing memory to the system to the run's end.
    void KeepObjectXML(bool keep);
    // Counts the objects' XML made from the database (tests and diagnostics).
    int objectXMLBuilds() const { return m_objectXMLBuilds; }

private:
    TXMLQuery &query();
    // The template's control file read into a map (empty for none). While XML is kept, a
    // file read before is used again as long as it is the same file unchanged on disk.
    std::shared_ptr<class tStringHash> controlFileOf(const QString &templatePath);
    QString xmlFilePath(const QString &xmlFileName) const;
    QString mirroredFolder(const QString &folder, const QString &root) const;

    QString m_dbProtocol;
    QString m_xslPathFileName;
    QString m_appDir;
    QString m_outputRoot, m_metadataRoot, m_codeLibraryRoot;
    QString m_defaultDBResource;
    QString m_generatedName;
    // The resource held in metadataDocument, set only by a successful load.
    QString m_loadedMetadataPath;
    xmlx::Document m_metadataDocument;
    TPrepareXSL m_prepareXSL;
    TXSLTransform m_transform;
    int m_metadataLoads = 0;
    int m_objectXMLBuilds = 0;
    // The kept XML (the working file's bytes) by resource and object name.
    bool m_keepObjectXML = false;
    bool m_objectStep = false; // generating a one-file-per-object template
    QHash<QString, QByteArray> m_objectXML;
    qsizetype m_objectXMLBytes = 0;
    // The last prepared sheet of each template while XML is kept, by the prepared file's
    // path: its text and the sheet loaded from it.
    struct TPreparedSheet {
        QString text;
        std::shared_ptr<TXSLTransform::TLoadedSheet> sheet;
    };
    QHash<QString, TPreparedSheet> m_preparedSheets;
    // The control file of the template GenerateFromTemplate is generating.
    tStringHash *m_control = nullptr;
    // The control files read while XML is kept, by path, with what identified them on disk.
    struct TKeptControl {
        quint64 inode = 0;
        qint64 size = -1;
        qint64 modifiedNs = 0;
        std::shared_ptr<tStringHash> map;
    };
    QHash<QString, TKeptControl> m_controlFiles;
};
