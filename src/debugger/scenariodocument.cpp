/*
 * Prepares a run that needs no window. It expands the application-folder placeholder in editor
 * text. It turns the scenario's XML into the generator's document by adding two path elements
 * under METADATA, then reads the scenario's kind and XML file from it. It also maps the kind and
 * the connection state to where the debugger's input comes from.
 */
#include "debugger/scenariodocument.h"

#include "common/apppath.h"
#include "common/constants.h"
#include "common/tempfile.h"
#include "xml/document.h"

#include <QFile>
#include <stdexcept>

namespace {
constexpr char kMetadataPath[] = "/DATAPACKET/TEMPLATE/METADATA";
constexpr char kScenarioPath[] = "/DATAPACKET/TEMPLATE/METADATA/TEST_OPTIONS/SCENARIO";
constexpr char kXmlFilePath[] = "/DATAPACKET/TEMPLATE/METADATA/TEST_OPTIONS/XML_FILE.3";

void appendElement(xmlx::Document &document, const xmlx::Node &parent, const QString &name,
                   const QString &text)
{
    xmlx::Node element = document.createElement(name);
    element.setText(text);
    parent.appendChild(element);
}
} // namespace

TExpandedText ExpandEditorText(const QString &text)
{
    const QString placeholder = QLatin1String(kAppPathPlaceholder);
    // Checked first so text without the placeholder comes back as given, with replaced false.
    if (!text.contains(placeholder, Qt::CaseInsensitive))
        return {text, false};
    QString expanded = text;
    expanded.replace(placeholder, AppPath(), Qt::CaseInsensitive);
    return {expanded, true};
}

QString NewTemporaryInputPath()
{
    const QString made = CreateTempFile(QStringLiteral("xml"));
    // Removes any file at the made name so only the name is kept; an empty name stays empty rather
    // than becoming just ".txml".
    QFile::remove(made);
    return made.isEmpty() ? made : made + QStringLiteral(".txml");
}

TScenarioDocument BuildScenarioDocument(const QString &scenarioText,
                                        const QString &styleSheetPath, QString &tempInput)
{
    TScenarioDocument result;
    // A blank or unparsable scenario, or one without METADATA, returns the defaults: empty text,
    // kind 0 and no XML file.
    if (scenarioText.trimmed().isEmpty())
        return result;
    xmlx::Document document;
    if (!document.loadXML(scenarioText))
        return result;
    const xmlx::Node metadata = document.selectSingleNode(QLatin1String(kMetadataPath));
    if (!metadata)
        return result;
    appendElement(document, metadata, QStringLiteral("FILE_TMP_XSL"), FoldAppPath(styleSheetPath));
    // Filled only once, and kept in the caller's string even when the SCENARIO check below throws.
    if (tempInput.isEmpty())
        tempInput = NewTemporaryInputPath();
    appendElement(document, metadata, QStringLiteral("FILE_TMP_XML"), FoldAppPath(tempInput));
    result.text = document.xml();
    if (const xmlx::Node scenario = document.selectSingleNode(QLatin1String(kScenarioPath))) {
        bool ok = false;
        result.kind = scenario.text().trimmed().toInt(&ok);
        if (!ok)
            throw std::runtime_error(
                ("'" + scenario.text() + "' is not a valid integer value").toStdString());
    }
    if (const xmlx::Node xmlFile = document.selectSingleNode(QLatin1String(kXmlFilePath)))
        result.xmlFile = PortablePath(ExpandAppPath(xmlFile.text()));
    return result;
}

TScenarioInput ScenarioInputOf(int kind, bool connected)
{
    // Example: kind 3 gives XmlFile whatever the connection; kind 4 offline gives Generated; kind
    // 0 gives Generated online and NotConnected offline.
    if (kind == 3)
        return TScenarioInput::XmlFile;
    if (kind == 4 || connected)
        return TScenarioInput::Generated;
    return TScenarioInput::NotConnected;
}
