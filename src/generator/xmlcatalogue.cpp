/*
 * Generates a template's output for one object. It reads the template's control file, chooses the
 * database resource, has the query write the object's XML, prepares the style sheet with the
 * object's name, prefix and suffix, transforms the XML with it and writes the result into the
 * mirrored output folder. While KeepObjectXML is on, three caches skip repeated work in a run:
 * control files identified by inode, size and modification time, object XML by resource and
 * object, and prepared sheets by text. m_control points at the current control file only during
 * GenerateFromTemplate. Test scenarios copy or fetch a source into a temporary input and run the
 * same steps over it.
 */
#include "generator/xmlcatalogue.h"

#include "common/apppath.h"
#include "common/constants.h"
#include "common/shellservices.h"
#include "common/stringhash.h"
#include "common/stringlist.h"
#include "common/xmlutils.h"
#include "generator/controlfile.h"
#include "database/generatorerror.h"

#include <QFile>
#include <QFileInfo>

#include <malloc.h>
#include <sys/stat.h>

namespace {

// The tag lambda in ReadTestScenario puts this before each path, so "FILE_TMP_XML" is looked up as
// "/DATAPACKET/TEMPLATE/METADATA/FILE_TMP_XML".
const QString kMetadataPath = QStringLiteral("/DATAPACKET/TEMPLATE/METADATA/");
// 64 << 20 is 67,108,864 bytes. Once the kept XML reaches it, later objects' XML is still used but
// no longer stored.
constexpr qsizetype kKeptObjectXMLLimit = 64 << 20;

QString mapText(tStringHash &map, const QString &key)
{
    return ValueText(map.getValue(key));
}

// A value that is not a TStringList, or no value, gives an empty list rather than an error.
QStringList mapLines(tStringHash &map, const QString &key)
{
    auto list = dynamic_cast<const TStringList *>(map.getValue(key));
    return list ? list->lines() : QStringList();
}

// A file name that stays inside its folder: no separators, not "." or "..".
void checkFileName(const QString &name)
{
    // Only separators and the two dot names are refused. A name such as "a..b" passes.
    if (name.contains(u'/') || name.contains(u'\\') || name == QLatin1String(".")
        || name == QLatin1String(".."))
        throw EGeneratorError(
            QStringLiteral("The output file name \"%1\" would leave the output folder").arg(name));
}

// Removes the file when the scope ends, whatever happened.
struct TRemoveOnExit {
    QString path;
    // Runs during stack unwinding too, so the prepared sheet does not outlive a failed
    // preparation.
    ~TRemoveOnExit() { QFile::remove(path); }
};

// Raises "Cannot find file: " + path unless the template exists.
void requireTemplate(const QString &path)
{
    // Only existence is checked; a file that cannot be read fails later, at preparation.
    if (!QFileInfo::exists(path))
        throw EGeneratorError(QStringLiteral("Cannot find file: ") + path);
}

// The output file's name: prefix, object, suffix and extension, each trimmed.
QString outputFileName(const TGenerationRequest &request)
{
    // The extension is appended as it is, so it carries its own dot: "T", "Order", "Dao" and
    // ".java" give "TOrderDao.java".
    return TrimText(request.prefix) + TrimText(request.objectName) + TrimText(request.suffix)
        + TrimText(request.extension);
}

// Where the object's XML is saved: the file name stays inside the XML folder and gets
// ".xml" when it has no extension.
QString xmlFilePath(const TGenerationRequest &request, const QString &xmlFileName)
{
    checkFileName(xmlFileName);
    QString path = request.xmlFolder;
    // A one-character folder such as "/" gets no second separator. For example, "/meta/db" and
    // "Order" give "/meta/db/Order.xml", while "Order.txt" keeps its suffix.
    if (request.xmlFolder.size() > 1)
        path += u'/';
    path += xmlFileName;
    if (QFileInfo(xmlFileName).suffix().isEmpty())
        path += QStringLiteral(".xml");
    return path;
}

// Resets the query when the scope ends, whatever happened.
struct TQueryReset {
    TXMLQuery &q;
    // The query is reset even when a step throws, so the next generation starts from a clean
    // query.
    ~TQueryReset() { q.Reset(); }
};

} // namespace

TXMLCatalogue::TXMLCatalogue(const TFolderSettings &folders)
    : m_appDir(folders.path), m_outputRoot(folders.dirOutput),
      m_metadataRoot(folders.metadataFolder), m_codeLibraryRoot(folders.dirLibrary)
{
    // Computes the default resource before any protocol is chosen.
    SetDBProtocol(QString());
}

void TXMLCatalogue::SetDBProtocol(const QString &protocol)
{
    m_dbProtocol = protocol;
    // For example, with the application folder "/opt/app" and protocol "mysql": "/opt/app/" +
    // kFolderDbResource + "/mysql/mysql" + kExtXdb.
    m_defaultDBResource = m_appDir + u'/' + QLatin1String(kFolderDbResource) + u'/' + protocol
        + u'/' + protocol + QLatin1String(kExtXdb);
}


TXMLQuery &TXMLCatalogue::query()
{
    if (!xmlDataSet)
        throw EGeneratorError(QStringLiteral("The generator has no XML-from-database generator"));
    return *xmlDataSet;
}

QString TXMLCatalogue::mirroredFolder(const QString &folder, const QString &root) const
{
    // The first folder named like the code library's root, as a whole name, is swapped.
    QStringList parts = folder.split(u'/');
    for (QString &part : parts) {
        // The match is on whole components only. With the library root "Library" and root
        // "Output", "/opt/app/Library/Java/Dao" becomes "/opt/app/Output/Java/Dao". With no match,
        // the folder comes back unchanged.
        if (part == m_codeLibraryRoot) {
            part = root;
            break;
        }
    }
    return parts.join(u'/');
}

void TXMLCatalogue::GenerateFromTemplate(const TGenerationRequest &given)
{
    // A generation leaves large freed buffers behind: hand them back afterwards, unless a
    // bulk run goes on, which hands them back once at its end.
    struct TTrimOnExit {
        bool inRun;
        ~TTrimOnExit()
        {
            // malloc_trim is glibc's call that returns freed heap memory to the system.
            if (!inRun)
                malloc_trim(0);
        }
    } trim{m_keepObjectXML};
    const QString &templatePath = given.templatePath;
    // Recomputes the default resource from the current protocol and application folder before it
    // is used below.
    SetDBProtocol(m_dbProtocol);
    const std::shared_ptr<tStringHash> controlFile = controlFileOf(templatePath);
    tStringHash &control = *controlFile;
    // The control file is looked up from the template path before the template itself is checked.
    requireTemplate(templatePath);
    // The preparation uses the control file read here instead of reading it again.
    struct TControlScope {
        tStringHash *&current;
        ~TControlScope() { current = nullptr; }
    } controlScope{m_control};
    // The shared_ptr keeps the map alive while m_control points at it. TControlScope sets the
    // pointer back to null on every exit, so Generate and TransformXMLFile prepare with no control
    // file.
    m_control = &control;

    TGenerationRequest request;
    request.templatePath = templatePath;
    request.objectName = given.objectName;
    const QString folder = QFileInfo(templatePath).absolutePath();
    request.xmlFolder = mirroredFolder(folder, m_metadataRoot);
    request.outputFolder = mirroredFolder(folder, m_outputRoot);
    request.prefix = mapText(control, QLatin1String(kKeyPrefix));
    request.suffix = mapText(control, QLatin1String(kKeySuffix));
    request.extension = mapText(control, QLatin1String(kKeyFileExt));
    request.keyCheck = given.keyCheck;
    request.xmlFile = given.xmlFile;
    const bool singleFile = IsMetadataFlagSet(QLatin1String(kKeyOnlyFile), control);
    const QStringList resources = mapLines(control, QLatin1String(kKeyDbResource));

    // Resource choice: a per-object template uses the caller's resource, else the path part of the
    // first control line, else the default. For example, "db/a.xdb|Orders" gives "db/a.xdb". A
    // single-file template keeps the default until its loop sets each line's resource.
    request.dbResource = m_defaultDBResource;
    if (!singleFile && !given.dbResource.isEmpty()) {
        request.dbResource = given.dbResource;
    } else if (!resources.isEmpty() && !singleFile) {
        // One bare path in this mode; a "path|object" line names its path first.
        request.dbResource = PortablePath(TrimText(resources.first().section(u'|', 0, 0)));
    }

    if (!singleFile) {
        // Only one-file-per-object templates share XML: a single-file template's resource
        // may be a file the run itself has just written.
        m_objectStep = true;
        // TStepEnd clears the flag even if generate throws. Object XML is kept and reused only
        // while this flag and KeepObjectXML are both on.
        const struct TStepEnd {
            bool &step;
            ~TStepEnd() { step = false; }
        } stepEnd{m_objectStep};
        generate(request);
        return;
    }
    // The lines share one request: a script's renamed prefix or suffix carries on.
    request.reloadResource = true;
    // An empty resource list generates nothing. A line without "|" gives an empty object name, and
    // "db/x.xdb|Orders" gives resource "db/x.xdb" and object "Orders".
    for (const QString &line : resources) {
        const QString row = TrimText(line);
        request.dbResource = PortablePath(row.section(u'|', 0, 0));
        request.objectName = row.section(u'|', 1, 1);
        generate(request);
    }
}

std::shared_ptr<tStringHash> TXMLCatalogue::controlFileOf(const QString &templatePath)
{
    // The deleter frees the map's values before the map, whichever holder, caller or
    // m_controlFiles, releases it last.
    auto map = std::shared_ptr<tStringHash>(new tStringHash(true, 10), [](tStringHash *m) {
        m->deleteAll();
        delete m;
    });
    if (!m_keepObjectXML) {
        LoadControlFileChecked(templatePath, *map);
        return map;
    }
    // The same inode, size and modification time (to the nanosecond): the same text.
    const QString path = ControlFileName(templatePath);
    struct stat info {};
    // A file that cannot be stat'ed is read each time and never cached.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        LoadControlFileChecked(templatePath, *map);
        return map;
    }
    // The modification time is in nanoseconds: 1 s and 500,000,000 ns give 1,500,000,000.
    const TKeptControl seen{quint64(info.st_ino), qint64(info.st_size),
                            qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                            nullptr};
    const auto kept = m_controlFiles.constFind(path);
    if (kept != m_controlFiles.cend() && kept->inode == seen.inode && kept->size == seen.size
        && kept->modifiedNs == seen.modifiedNs)
        return kept->map;
    // A file is stored only when LoadControlFileChecked reports success, so a failed read is
    // retried next time.
    if (LoadControlFileChecked(templatePath, *map)) {
        TKeptControl entry = seen;
        entry.map = map;
        m_controlFiles.insert(path, entry);
    }
    return map;
}

QString TXMLCatalogue::Generate(const TGenerationRequest &given)
{
    requireTemplate(given.templatePath);
    // The copy takes the scripts' renames, so the caller's request stays unchanged. Here
    // m_objectStep is off, so no object XML is kept or reused.
    TGenerationRequest request = given;
    return generate(request);
}

QString TXMLCatalogue::generate(TGenerationRequest &request)
{
    const QString text = transformFromDatabase(request, request.objectName);
    // The name is built after the transform, so the prefix, suffix and object set by the
    // template's scripts are the ones used.
    const QString fileName = outputFileName(request);
    checkFileName(fileName);
    const QString path = request.outputFolder + u'/' + fileName;
    WriteGeneratedTextLines(path, text, TUndeclaredEncoding::Latin1);
    return path;
}

QString TXMLCatalogue::transformFromDatabase(TGenerationRequest &request,
                                             const QString &xmlFileName)
{
    TXMLQuery &xml = query();
    const TQueryReset reset{xml};
    const QString name = request.objectName;
    // A newline separates resource and object, so the same object from two resources gets two
    // entries.
    const QString key = request.dbResource + u'\n' + name;
    const bool keep = m_keepObjectXML && m_objectStep;
    const auto kept = keep ? m_objectXML.constFind(key) : m_objectXML.cend();
    if (kept != m_objectXML.cend()) {
        // Kept XML skips both the resource load and the query, and m_loadedMetadataPath stays as
        // it was.
        xml.UseXML(*kept);
    } else {
        loadMetadata(request.dbResource, request.reloadResource);
        xml.templateDocument = m_metadataDocument;
        xml.Execute(name);
        ++m_objectXMLBuilds;
        if (keep) {
            // Execute wrote the working file; its bytes are read back once here.
            const QByteArray bytes = xml.XMLBytes();
            // Read once: the steps below take the XML from memory.
            xml.UseXML(bytes);
            // A bound on what a run keeps: resources that fetch rows can make large XML.
            if (m_objectXMLBytes + bytes.size() <= kKeptObjectXMLLimit) {
                m_objectXMLBytes += bytes.size();
                m_objectXML.insert(key, bytes);
            }
        }
    }
    // Throws when the XML has no //KEYS/Column_name node.
    if (request.keyCheck)
        xml.CheckPrimaryKey(xml.GetXML());
    const QString source = xml.GetXML();
    prepareStyleSheet(request, source);
    if (request.xmlFile)
        xml.SaveXML(xmlFilePath(request, xmlFileName));
    return m_transform.Transform(source);
}

QString TXMLCatalogue::TransformXMLFile(const TGenerationRequest &given, const QString &path)
{
    const QString text = ReadTextLines(path);
    TGenerationRequest request = given;
    // [QS:NAME] starts empty for a plain XML file.
    request.objectName.clear();
    prepareStyleSheet(request, text);
    return m_transform.Transform(text, QFileInfo(path).absoluteFilePath());
}

void TXMLCatalogue::prepareStyleSheet(TGenerationRequest &request, const QString &sourceXml)
{
    const QString &sheet = request.templatePath;
    requireTemplate(sheet);
    // The prepared sheet lies beside the template, so its relative includes resolve.
    TRemoveOnExit prepared{sheet + u'1'};
    m_prepareXSL.SetValue(QLatin1String(kAppPathPlaceholder), m_appDir);
    m_prepareXSL.SetValue(QStringLiteral("[QS:NAME]"), request.objectName);
    m_prepareXSL.SetValue(QStringLiteral("[QS:PREFIX]"), request.prefix);
    m_prepareXSL.SetValue(QStringLiteral("[QS:SUFFIX]"), request.suffix);
    try {
        // m_control is null outside GenerateFromTemplate.
        const QString text = m_prepareXSL.Prepare(sheet, sourceXml, m_transform, m_control);
        const auto kept = m_preparedSheets.constFind(prepared.path);
        // The kept sheet is used only when the whole prepared text matches the last text for this
        // path.
        if (kept != m_preparedSheets.cend() && kept->text == text) {
            // The same text loads into the same sheet: no file to write and read back.
            m_transform.UseStyleSheet(kept->sheet);
        } else {
            WriteGeneratedTextLines(prepared.path, text);
            m_transform.LoadStyleSheetFile(prepared.path, sheet);
            // Included sheets are read once per run: they are no part of the text compared.
            if (m_keepObjectXML)
                m_preparedSheets.insert(prepared.path, {text, m_transform.LoadedStyleSheet()});
        }
        // Scripts that set these keys rename the output.
        request.objectName = m_prepareXSL.GetValue(QStringLiteral("[QS:NAME]"));
        request.prefix = m_prepareXSL.GetValue(QStringLiteral("[QS:PREFIX]"));
        request.suffix = m_prepareXSL.GetValue(QStringLiteral("[QS:SUFFIX]"));
    } catch (...) {
        // The placeholder values are cleared whether preparation fails or succeeds, so none carry
        // into the next template.
        m_prepareXSL.ResetStringHash();
        throw;
    }
    m_prepareXSL.ResetStringHash();
}

void TXMLCatalogue::KeepObjectXML(bool keep)
{
    m_keepObjectXML = keep;
    m_objectXML.clear();
    // The byte count is reset with the map, so the 64 MiB bound covers only the current keeping
    // period.
    m_objectXMLBytes = 0;
    m_preparedSheets.clear();
    m_controlFiles.clear();
}

void TXMLCatalogue::ClearMetadataPath()
{
    m_loadedMetadataPath.clear();
}

void TXMLCatalogue::loadMetadata(const QString &path, bool reload)
{
    // Skipped only when the very file asked for is the one loaded last.
    if (!reload && path == m_loadedMetadataPath)
        return;
    // Both are cleared before loading, so a failed load leaves no document and the next call loads
    // again.
    m_loadedMetadataPath.clear();
    m_metadataDocument = xmlx::Document();
    xmlx::Document doc;
    if (!doc.load(path)) {
        const xmlx::ParseError &e = doc.parseError();
        throw EGeneratorError(QStringLiteral("File of the metadata cant be loaded\n\r Loading XML - ")
                              + e.reason + QStringLiteral(" Line ") + QString::number(e.line)
                              + QStringLiteral(" Column ") + QString::number(e.linepos));
    }
    m_metadataDocument = doc;
    m_loadedMetadataPath = path;
    ++m_metadataLoads;
}

// ---------------------------------------------------------------------------------------
// Test scenarios

QString TXMLCatalogue::ReadTag(const QString &xpath, const xmlx::Document &document, bool required)
{
    // The same message serves an XPath that throws and a required tag that is missing or empty. A
    // missing node gives an empty value.
    const QString missing = QStringLiteral("The tag ") + xpath + QStringLiteral(" is required. \r\n")
        + QStringLiteral("No such tag in the control file (*.xctl)");
    QString value;
    try {
        const xmlx::Node node = document.selectSingleNode(xpath);
        if (!node.isNull())
            value = node.text();
    } catch (const std::exception &) {
        throw EGeneratorError(missing);
    }
    if (required && value.isEmpty())
        throw EGeneratorError(missing);
    return value;
}

TXMLCatalogue::TTestScenario TXMLCatalogue::ReadTestScenario(const QString &text)
{
    xmlx::Document doc;
    if (!doc.loadXML(text))
        throw EGeneratorError(QStringLiteral("The test scenario is not readable: ")
                              + doc.parseError().reason.trimmed());
    auto tag = [&](const QString &path, bool required) {
        return ReadTag(kMetadataPath + path, doc, required);
    };
    TTestScenario result;
    result.tempInput = PortablePath(ExpandAppPath(tag(QStringLiteral("FILE_TMP_XML"), true)));
    const QString sheet = PortablePath(ExpandAppPath(tag(QStringLiteral("FILE_TMP_XSL"), true)));
    const QString number = tag(QStringLiteral("TEST_OPTIONS/SCENARIO"), true);
    bool ok = false;
    // The number is trimmed first: " 3 " gives 3, and "x" throws.
    result.scenario = TrimText(number).toInt(&ok);
    if (!ok)
        throw EGeneratorError(QStringLiteral("'%1' is not a valid integer value").arg(number));

    QString source;
    if (result.scenario == 2) {
        // Scenario 2 uses the default resource as its source. Any other number n reads
        // TEST_OPTIONS/XML_FILE.n, which scenario 4 fetches as a URL and the rest read as a file.
        source = ReadTextLines(m_defaultDBResource);
    } else {
        const QString where = ExpandAppPath(
            tag(QStringLiteral("TEST_OPTIONS/XML_FILE.") + QString::number(result.scenario), true));
        source = result.scenario == 4 ? FetchURLText(where) : ReadTextLines(PortablePath(where));
    }
    WriteGeneratedTextLines(result.tempInput, source);

    TGenerationRequest &request = result.request;
    request.prefix = tag(QLatin1String(kKeyPrefix), false);
    request.suffix = tag(QLatin1String(kKeySuffix), false);
    // The temporary input becomes the resource and is reloaded on every run. Its XML is saved in
    // the same folder.
    request.reloadResource = true;
    request.dbResource = result.tempInput;
    request.xmlFile = true;
    request.xmlFolder = QFileInfo(result.tempInput).absolutePath();
    requireTemplate(sheet);
    request.templatePath = sheet;
    // TABLE_JOIN takes precedence. OBJECT_NAME is read only when TABLE_JOIN is empty.
    request.objectName = tag(QStringLiteral("TEST_OPTIONS/TABLE_JOIN"), false);
    if (request.objectName.isEmpty())
        request.objectName = tag(QStringLiteral("TEST_OPTIONS/OBJECT_NAME"), false);
    return result;
}

QString TXMLCatalogue::RunTestScenario(const QString &text)
{
    TTestScenario s = ReadTestScenario(text);
    // Scenarios 3 and 4 transform the source itself. The others build the object's XML from it and
    // save it under the temporary input's file name.
    if (s.scenario == 3 || s.scenario == 4)
        return TransformXMLFile(s.request, s.tempInput);
    return transformFromDatabase(s.request, QFileInfo(s.tempInput).fileName());
}

void TXMLCatalogue::BuildScenarioXML(const QString &text)
{
    const TTestScenario s = ReadTestScenario(text);
    if (s.scenario == 3 || s.scenario == 4)
        return;
    TXMLQuery &xml = query();
    const TQueryReset reset{xml};
    loadMetadata(s.request.dbResource, s.request.reloadResource);
    xml.templateDocument = m_metadataDocument;
    // In the query shown, Execute returns 1 on every successful run, so with xmlFile set by
    // ReadTestScenario the XML is saved.
    if (xml.Execute(s.request.objectName) == 1 && s.request.xmlFile)
        xml.SaveXML(xmlFilePath(s.request, QFileInfo(s.tempInput).fileName()));
}
