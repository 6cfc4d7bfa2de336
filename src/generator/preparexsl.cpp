/*
 * Prepare turns a template's style-sheet text into its final form. The template's control file,
 * passed in or loaded here, lists script-producing sheets (PSXPATH) and script files (PSPATH).
 * Each script runs, and the values it returns replace their keys in the sheet and join the owned
 * placeholder map, which later scripts and the closing pass use. Scripts run on the external
 * runner when one is set, otherwise on a private TpsCompiler made on first use.
 */
#include "generator/preparexsl.h"

#include "common/apppath.h"
#include "common/stringhash.h"
#include "common/stringlist.h"
#include "common/xmlutils.h"
#include "database/generatorerror.h"
#include "generator/controlfile.h"
#include "generator/xsltransform.h"
#include "scripting/pscompiler.h"

#include <QFileInfo>

namespace {

// A control-file map whose values are freed with it.
struct TOwnedMap {
    tStringHash map{true, 10};
    ~TOwnedMap() { map.deleteAll(); }
};

// An absent key, or a value that is not a TStringList, gives an empty list, so a control file
// without the key runs nothing.
QStringList listLines(tStringHash &map, const QString &key)
{
    auto list = dynamic_cast<const TStringList *>(map.getValue(key));
    return list ? list->lines() : QStringList();
}

} // namespace

QString ValueText(const TObject *value)
{
    auto list = dynamic_cast<const TStringList *>(value);
    return list ? TrimText(list->text()) : QString();
}

TPrepareXSL::TPrepareXSL()
    : m_stringHash(std::make_unique<tStringHash>(true, 10))
{
}

TPrepareXSL::~TPrepareXSL()
{
    m_stringHash->deleteAll();
}

// The old value is fetched first and freed only after the new one is stored, so the map never
// holds a freed pointer.
void TPrepareXSL::SetValue(const QString &key, const QString &text)
{
    TObject *old = m_stringHash->getValue(key);
    m_stringHash->setValue(key, new TStringList(QStringList{text}));
    delete old;
}

QString TPrepareXSL::GetValue(const QString &key) const
{
    return ValueText(m_stringHash->getValue(key));
}

// Values are freed explicitly, as in the destructor, before the reset releases the old map itself.
void TPrepareXSL::ResetStringHash()
{
    m_stringHash->deleteAll();
    m_stringHash = std::make_unique<tStringHash>(true, 10);
}

// Keys are applied one after another to the running result. Example: key "[QS:A]" with value "x"
// turns "[QS:A] [qs:a]" into "x x", but leaves "[qs:a]" alone when the exact-case form is absent.
QString TPrepareXSL::ReplaceKeys(const QString &text, tStringHash &map)
{
    QString result = text;
    if (map.getCount() == 0)
        return result;
    for (auto it = map.getIterator(); it->isValid(); it->next()) {
        const QString key = it->getKey();
        if (key.isEmpty())
            continue;
        const QString value = ValueText(it->getValue());
        if (!value.isEmpty() && result.contains(key, Qt::CaseSensitive))
            result.replace(key, value, Qt::CaseInsensitive);
    }
    return result;
}

void TPrepareXSL::MergeValues(tStringHash &map)
{
    for (auto it = map.getIterator(); it->isValid(); it->next())
        SetValue(it->getKey(), ValueText(it->getValue()));
}

QString TPrepareXSL::ScriptFromXSL(const QString &sheetPath, const QString &sourceXml,
                                   TXSLTransform &xslt)
{
    if (!QFileInfo::exists(sheetPath))
        throw EGeneratorError(QStringLiteral("Cannot find file: ") + sheetPath);
    xslt.LoadStyleSheetText(ReadTextLines(sheetPath).trimmed(),
                            QFileInfo(sheetPath).absoluteFilePath());
    return xslt.Transform(sourceXml);
}

// Boxes reach the private host only when it is created, so calling setScriptBoxes after the first
// run does not change it.
tStringHash *TPrepareXSL::RunScript(const QString &script)
{
    if (m_runner)
        return m_runner->RunScript(script);
    if (!m_ownRunner) {
        m_ownRunner = std::make_unique<TpsCompiler>();
        m_ownRunner->setBoxes(m_boxes);
    }
    return m_ownRunner->RunScript(script);
}

QString TPrepareXSL::Prepare(const QString &templatePath, const QString &sourceXml,
                             TXSLTransform &xslt, tStringHash *given)
{
    QString xsl = PortableAppPaths(ReadTextLines(templatePath)).trimmed();
    TOwnedMap read;
    // A failed load leaves control null: no script runs and only the closing replacement is done.
    tStringHash *control = given;
    if (!control && LoadControlFileChecked(templatePath, read.map))
        control = &read.map;
    if (control) {
        auto apply = [&](const QString &script) {
            tStringHash *values = RunScript(script);
            if (values && values->getCount() > 0) {
                xsl = ReplaceKeys(xsl, *values);
                MergeValues(*values);
            }
        };
        // Sheets run before script files, and each script has the map's current values substituted
        // first, so a later script sees what earlier ones set.
        for (const QString &line : listLines(*control, QStringLiteral("PSXPATH"))) {
            const QString sheet = PortablePath(TrimText(line));
            apply(ReplaceKeys(ScriptFromXSL(sheet, sourceXml, xslt), StringHash()).trimmed());
        }
        for (const QString &line : listLines(*control, QStringLiteral("PSPATH"))) {
            const QString script = ReadTextLines(PortablePath(TrimText(line))).trimmed();
            apply(ReplaceKeys(script, StringHash()));
        }
    }
    // The closing pass also replaces keys stored with SetValue before Prepare was called.
    return ReplaceKeys(xsl, StringHash()).trimmed();
}
