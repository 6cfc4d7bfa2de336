#pragma once
// The template generator: for one template and one object it builds the object's XML from
// a database resource, prepares the template, transforms the XML with it and writes
// <prefix><object><suffix><extension> into the output folder that mirrors the template's
// folder. It also runs a template's test scenario.
#include "common/folders.h"
#include "generator/generationrequest.h"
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

    TXMLQuery *xmlDataSet = nullptr; // not owned; set once by the generator service

    QString DBProtocol() const { return m_dbProtocol; }
    void SetDBProtocol(const QString &protocol);

    QString defaultDBResource() const { return m_defaultDBResource; }
    TPrepareXSL &prepareXSL() { return m_prepareXSL; }

    // Generates the template for request.objectName, a one-file-per-object template with
    // request.dbResource, the resource the object was listed from (empty: the control file's
    // first resource, or the default); a single-file template once per resource line of its
    // control file. Prefix, suffix, extension and the folders come from the template's
    // control file and folder; templatePath, objectName, dbResource, keyCheck and xmlFile
    // from the request.
    void GenerateFromTemplate(const TGenerationRequest &request);
    // Generates the object of the request's resource with its template into
    // <outputFolder>/<prefix><object><suffix><extension> and returns that file's path (the
    // template's scripts may rename its parts). Raises "Cannot find file: " + path when the
    // template does not exist.
    QString Generate(const TGenerationRequest &request);
    // The output of the request's template over the XML file, prepared with the request's
    // prefix and suffix.
    QString TransformXMLFile(const TGenerationRequest &request, const QString &path);
    // Forgets which resource was loaded last, so the next generation loads its own afresh.
    void ClearMetadataPath();

    // Test scenarios (the workspace's scenario text: a control file plus FILE_TMP_XSL and
    // FILE_TMP_XML).
    struct TTestScenario {
        int scenario = 0;
        QString tempInput;
        // The scenario's sheet and object over the temporary input, its XML written beside it.
        TGenerationRequest request;
    };
    // Reads the scenario and copies or fetches its source into the temporary input. A text
    // that does not parse is reported, never run on the settings of an earlier run.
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
    QString mirroredFolder(const QString &folder, const QString &root) const;
    // Generates into the request's output folder; the scripts' renames of the prefix and the
    // suffix stay in the request, so later generations of the same template start from them.
    QString generate(TGenerationRequest &request);
    // The object's XML from the request's resource, transformed with the prepared template;
    // the XML is saved as xmlFileName in the XML folder when the request asks for it.
    QString transformFromDatabase(TGenerationRequest &request, const QString &xmlFileName);
    // Prepares the request's template for the source XML and loads it; the scripts' values of
    // [QS:NAME], [QS:PREFIX] and [QS:SUFFIX] become the request's output-name parts.
    void prepareStyleSheet(TGenerationRequest &request, const QString &sourceXml);
    // Loads the resource, unless it is the one loaded last and reload is off.
    void loadMetadata(const QString &path, bool reload);

    QString m_dbProtocol;
    QString m_appDir;
    QString m_outputRoot, m_metadataRoot, m_codeLibraryRoot;
    QString m_defaultDBResource;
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
