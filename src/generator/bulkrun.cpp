/*
 * Runs a bulk generation. TBulkRun walks the template property rows in fixed steps and calls the
 * generator for each object or single-file template. It records failures in an error table and
 * generated objects in a processed table, and reports progress through the view. TBulkTable keeps
 * rows cut or padded to its column count; SaveBulkTable and LoadBulkTable write and read it as a
 * small XML table. The catalogue keeps each object's XML only between ClearMetadataPath and
 * EndRun, and Run pairs them whether its steps finish or throw.
 */
#include "generator/bulkrun.h"

#include "common/apppath.h"
#include "common/shellservices.h"
#include "common/xmlutils.h"
#include "generator/controlfile.h"
#include "generator/xmlcatalogue.h"
#include "xml/escape.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <malloc.h>
#include <stdexcept>
#include <utility>

namespace {

// These flags are compared exactly and case-sensitively with the ONLY_FILE and USE_XML_LOG values.
// kNotApply fills the object columns of templates that have no object.
const char kTrue[] = "true";
const char kFalse[] = "false";
const char kNotApply[] = "NOT APPLY";

// Text for an element's content: markup characters as references, and CR too, since a
// parser turns a bare CR into LF.
QString elementText(const QString &value)
{
    // For example "a<b\r" becomes "a&lt;b&#13;".
    return xmlx::escaped(value, u"&<>").replace(u'\r', QLatin1String("&#13;"));
}

// Resource paths from stored files may use "\" separators; file names keep their case.
bool sameResource(const QString &a, const QString &b)
{
    return PortablePath(a.trimmed()) == PortablePath(b.trimmed());
}

QString fileNameOf(const QString &path)
{
    return QFileInfo(PortablePath(path)).fileName();
}

// A generation run leaves large freed buffers behind: they are handed back once, at its
// end (trimming after every call costs more than it frees).
void trimWorkingSet()
{
    // With a pad of 0, glibc's malloc_trim returns as much free heap memory as it can to the
    // system.
    malloc_trim(0);
}

} // namespace

// ---------------------------------------------------------------- tables

TBulkTable::TBulkTable(QStringList columns, QList<int> widths, int widenedColumns)
    : m_columns(std::move(columns)), m_widths(std::move(widths)), m_widened(widenedColumns)
{
}

void TBulkTable::append(const QStringList &values)
{
    // A row longer than the columns is cut and a shorter one is padded with empty strings. For
    // example, 4 values in the 6-column error table gain two empty ones.
    QStringList row = values.mid(0, m_columns.size());
    while (row.size() < m_columns.size())
        row << QString();
    // Only the first m_widened columns grow, each to its longest value. In the error table a
    // 25-character OBJECT_NAME raises that width from 17 to 25, while ONLY_FILE and USE_XML_LOG
    // keep their widths.
    for (int i = 0; i < m_widened && i < row.size(); ++i)
        m_widths[i] = std::max(m_widths[i], int(row[i].size()));
    m_rows << row;
}

TBulkTable NewErrorTable()
{
    // Header widths to start with; only the first four columns are widened by values.
    return TBulkTable({QStringLiteral("TEMPLATE"), QStringLiteral("EXCEPTION"),
                       QStringLiteral("OBJECT_NAME"), QStringLiteral("OBJECT_TYPE"),
                       QStringLiteral("ONLY_FILE"), QStringLiteral("USE_XML_LOG")},
                      {15, 15, 17, 17, 14, 16}, 4);
}

TBulkTable NewProcessedTable()
{
    return TBulkTable({QStringLiteral("OBJECT_NAME"), QStringLiteral("OBJECT_TYPE")}, {15, 15},
                      2);
}

void SaveBulkTable(const TBulkTable &table, const QString &path)
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TABLE>\n<COLUMNS>\n");
    for (int i = 0; i < table.columns().size(); ++i)
        text += QStringLiteral("<COLUMN WIDTH=\"%1\">%2</COLUMN>\n")
                    .arg(table.widths().value(i))
                    .arg(elementText(table.columns()[i]));
    text += QStringLiteral("</COLUMNS>\n<ROWS>\n");
    for (const QStringList &row : table.rows()) {
        text += QStringLiteral("<ROW>");
        for (const QString &value : row)
            text += QStringLiteral("<VALUE>") + elementText(value) + QStringLiteral("</VALUE>");
        text += QStringLiteral("</ROW>\n");
    }
    text += QStringLiteral("</ROWS>\n</TABLE>\n");
    // The folder is made first. A mkpath failure is not checked here and surfaces as the open
    // failure below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier table in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw std::runtime_error(
            QStringLiteral("Cannot write the file %1: %2").arg(path, file.errorString()).toStdString());
}

TBulkTable LoadBulkTable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot read the file %1: %2").arg(path, file.errorString()).toStdString());
    QXmlStreamReader xml(&file);
    QStringList columns;
    QList<int> widths;
    QList<QStringList> rows;
    // Only start elements matter; a VALUE before any ROW is dropped.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("COLUMN")) {
            // A missing or non-numeric WIDTH reads as 0.
            widths << xml.attributes().value(QLatin1String("WIDTH")).toInt();
            columns << xml.readElementText();
        } else if (name == QLatin1String("ROW")) {
            rows << QStringList();
        } else if (name == QLatin1String("VALUE") && !rows.isEmpty()) {
            rows.last() << xml.readElementText();
        }
    }
    // A parse error or a table without columns throws, with the parser's message or "no columns".
    if (xml.hasError() || columns.isEmpty())
        throw std::runtime_error(QStringLiteral("The file %1 is not an error table: %2")
                                     .arg(path, xml.hasError() ? xml.errorString()
                                                               : QStringLiteral("no columns"))
                                     .toStdString());
    // With no widened columns the stored widths are kept as read; append only cuts or pads each
    // row to the column count.
    TBulkTable table(columns, widths, 0);
    for (const QStringList &row : std::as_const(rows))
        table.append(row);
    return table;
}

// ---------------------------------------------------------------- the generator

void TCatalogueGenerator::ClearMetadataPath()
{
    m_catalogue.ClearMetadataPath();
    // A run starts here: each object's XML is made once for all the run's templates.
    m_catalogue.KeepObjectXML(true);
}

void TCatalogueGenerator::EndRun()
{
    // Ends what ClearMetadataPath began: object XML is no longer kept between calls.
    m_catalogue.KeepObjectXML(false);
}

void TCatalogueGenerator::GenerateFromTemplate(const TGenerationRequest &given)
{
    // A copy, so the caller's request keeps its paths; only the template and resource paths are
    // normalised.
    TGenerationRequest request = given;
    request.templatePath = PortablePath(given.templatePath);
    request.dbResource = PortablePath(given.dbResource);
    m_catalogue.GenerateFromTemplate(request);
}

void TCatalogueGenerator::GenerateTemplate(const TGenerationRequest &request)
{
    // Single-file templates take the same path as object templates; their requests carry no object
    // name.
    GenerateFromTemplate(request);
}

// ---------------------------------------------------------------- the run

TBulkRun::TBulkRun(TBulkRunInput input, ITemplateGenerator &generator, IBulkRunView &view)
    : m_in(std::move(input)), m_generator(generator), m_view(view)
{
}

QString TBulkRun::wizardLogPath() const
{
    return m_in.appPath + QStringLiteral("/log/log-wizard.xlog");
}

QString TBulkRun::errorLogPath() const
{
    return m_in.appPath + QStringLiteral("/log/error.log");
}

QString TBulkRun::TimeText(qint64 milliseconds)
{
    // 12340 ms gives the fraction "340", cut to "34", so "Time 12.34 secs". 5000 ms gives "000",
    // cut to nothing, so "Time 5 secs". 7 ms stays "007", so "Time 0.007 secs".
    QString fraction = QStringLiteral("%1").arg(milliseconds % 1000, 3, 10, QLatin1Char('0'));
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    QString seconds = QString::number(milliseconds / 1000);
    if (!fraction.isEmpty())
        seconds += u'.' + fraction;
    return QStringLiteral("Time ") + seconds + QStringLiteral(" secs");
}

TBulkSummary TBulkRun::Run()
{
    QElapsedTimer clock;
    // Starts the catalogue's run before the clock starts, so the elapsed time counts only the
    // steps.
    m_generator.ClearMetadataPath();
    // What the generator kept for the run goes before memory is handed back to the system.
    struct TEndRun {
        ITemplateGenerator &generator;
        bool ended = false;
        void end()
        {
            if (!std::exchange(ended, true))
                generator.EndRun();
        }
        ~TEndRun() { end(); }
    } endRun{m_generator};
    clock.start();
    TBulkSummary summary;
    try {
        // The wizard log is written after the object and simple steps and before the USE_XML_LOG
        // steps. It therefore holds their errors and processed objects, but none from the log
        // templates.
        reportUnplacedTemplates();
        GenerateObjectTemplates();
        GenerateSimpleTemplates();
        WriteWizardLog();
        GenerateLogTemplates();
        // Includes are copied only when the run was not stopped and the input asks for them.
        if (!m_stopRequested && m_in.includeFiles)
            CopyIncludes();
        summary.generated = m_generated;
        summary.elapsedMs = clock.elapsed();
        summary.stopped = m_stopRequested;
        summary.generatedText =
            QStringLiteral("Generated ") + QString::number(m_generated) + QStringLiteral(" files");
        summary.timeText = TimeText(summary.elapsedMs);
        // The view learns the result before the error table is saved.
        m_view.finished(summary);
    } catch (...) {
        // The table is saved even so; a failure to save can't hide the first error.
        try {
            SaveBulkTable(m_errors, errorLogPath());
        } catch (...) {
        }
        endRun.end();
        trimWorkingSet();
        // Rethrows the step's own exception after the table is saved, the run ended and memory
        // trimmed.
        throw;
    }
    SaveBulkTable(m_errors, errorLogPath());
    endRun.end();
    trimWorkingSet();
    return summary;
}

void TBulkRun::reportUnplacedTemplates()
{
    // Only "true" and "false" lead a template to a step: anything else would be skipped
    // in silence.
    for (const TBulkProperty &row : std::as_const(m_in.properties)) {
        // A row is placed when ONLY_FILE is "false" with any USE_XML_LOG, or "true" with
        // USE_XML_LOG "true" or "false". For example, "TRUE" is not placed, since the comparison
        // is case-sensitive.
        const bool placed = row.onlyFile == QLatin1String(kFalse)
                            || (row.onlyFile == QLatin1String(kTrue)
                                && (row.useXmlLog == QLatin1String(kFalse)
                                    || row.useXmlLog == QLatin1String(kTrue)));
        if (!placed)
            AddError(QStringLiteral("No generation step takes this template: ONLY_FILE is \"%1\" "
                                    "and USE_XML_LOG is \"%2\"")
                         .arg(row.onlyFile, row.useXmlLog),
                     row.templatePath, QLatin1String(kNotApply), QLatin1String(kNotApply),
                     row.onlyFile, row.useXmlLog);
    }
}

QList<TBulkObject> TBulkRun::objectsOf(const QString &resource) const
{
    QList<TBulkObject> objects;
    // Only objects that are checked and belong to the row's resource take part.
    for (const TBulkObject &object : std::as_const(m_in.objects))
        if (object.checked && sameResource(object.dbResource, resource))
            objects << object;
    // Case-insensitive order by name; names equal apart from case keep their input order.
    std::stable_sort(objects.begin(), objects.end(), [](const TBulkObject &a, const TBulkObject &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return objects;
}

void TBulkRun::GenerateObjectTemplates()
{
    QList<TBulkProperty> rows;
    for (const TBulkProperty &row : std::as_const(m_in.properties))
        if (row.onlyFile == QLatin1String(kFalse))
            rows << row;
    if (rows.isEmpty())
        return;
    const bool keys = m_in.onlyKeys;
    const bool xmlFile = m_in.generateXml;
    m_view.progressLabel(QStringLiteral(" Processing multiple templates"));
    QString type;
    for (const TBulkProperty &row : std::as_const(rows)) {
        m_view.filterObjects(row.dbResource);
        const QList<TBulkObject> objects = objectsOf(row.dbResource);
        const QString templateName = fileNameOf(row.templatePath);
        if (!objects.isEmpty()) {
            m_view.progressRange(int(objects.size()));
            // The first object's type labels the row and is recorded for every one of its objects,
            // processed or failed.
            type = objects.first().type;
            m_view.progressLabel(QStringLiteral(" Processing ") + QString::number(objects.size())
                                 + u' ' + type.toLower() + QStringLiteral(" for the template ")
                                 + templateName);
        }
        // Key checking applies only to rows on the default resource, and only when the input asks
        // for keys.
        const bool keyCheck = keys && sameResource(row.dbResource, m_in.defaultResource);
        for (int i = 0; i < objects.size(); ++i) {
            // A stop is seen before each object. The objects left are neither counted nor stepped,
            // and later rows still run their loop headers but break at once.
            if (m_stopRequested)
                break;
            const QString &name = objects[i].name;
            try {
                TGenerationRequest request;
                request.templatePath = row.templatePath;
                request.objectName = name;
                request.dbResource = row.dbResource;
                request.keyCheck = keyCheck;
                request.xmlFile = xmlFile;
                m_generator.GenerateFromTemplate(request);
                // After every object, more often than every tenth: one generation is the
                // longest the window waits.
                m_view.pump();
                ++m_generated;
                // Counted and recorded only when generation did not throw; duplicates in the
                // processed table are skipped there.
                AddProcessedObject(name, type);
            } catch (const std::exception &e) {
                AddError(QString::fromUtf8(e.what()), row.templatePath, name, type,
                         QLatin1String(kFalse), QLatin1String(kFalse));
            }
            m_view.progressStep();
        }
        m_view.pump();
        m_view.progressLabel(QStringLiteral(" Finished process of ") + type.toLower()
                             + QStringLiteral(" for the template ") + templateName);
    }
    // Clears the view's object filter once every row is done.
    m_view.filterObjects(QString());
}

void TBulkRun::generateSingleFileTemplates(bool useLog)
{
    const QString logFlag = QLatin1String(useLog ? kTrue : kFalse);
    QList<TBulkProperty> rows;
    for (const TBulkProperty &row : std::as_const(m_in.properties))
        if (row.onlyFile == QLatin1String(kTrue) && row.useXmlLog == logFlag)
            rows << row;
    if (rows.isEmpty())
        return;
    const QString kind = useLog ? QStringLiteral("templates using XML log file")
                                : QStringLiteral("templates simple");
    m_view.progressRange(int(rows.size()));
    m_view.progressLabel(QStringLiteral(" Processing ") + QString::number(rows.size()) + u' '
                         + kind);
    // XML files are only made for simple templates, never for those that use the XML log.
    const bool xmlFile = !useLog && m_in.generateXml;
    for (int i = 1; i <= rows.size(); ++i) {
        if (m_stopRequested)
            break;
        const TBulkProperty &row = rows[i - 1];
        try {
            TGenerationRequest request;
            request.templatePath = row.templatePath;
            request.xmlFile = xmlFile;
            // GenerateTemplate gets no object or resource: a single-file template runs once.
            m_generator.GenerateTemplate(request);
            m_view.pump();
            ++m_generated;
        } catch (const std::exception &e) {
            AddError(QString::fromUtf8(e.what()), row.templatePath, QLatin1String(kNotApply),
                     QLatin1String(kNotApply), QLatin1String(kTrue), logFlag);
        }
        m_view.progressStep();
    }
    // The simple step pumps once more at its end; the log step relies on the pumps in its loop.
    if (!useLog)
        m_view.pump();
    m_view.progressLabel(QStringLiteral(" Finished process of generation of ") + kind);
}

void TBulkRun::GenerateSimpleTemplates()
{
    generateSingleFileTemplates(false);
}

void TBulkRun::GenerateLogTemplates()
{
    generateSingleFileTemplates(true);
}

QString TBulkRun::WizardLogText() const
{
    // Each row becomes a RECORD with one element per column. For example, the processed row
    // {"EMP","TABLE"} gives
    // <RECORD><OBJECT_NAME>EMP</OBJECT_NAME><OBJECT_TYPE>TABLE</OBJECT_TYPE></RECORD>. A missing
    // value gives an empty element.
    const auto stack = [](const QString &name, const TBulkTable &table) {
        QString text = u'<' + name + u'>';
        for (const QStringList &row : table.rows()) {
            text += QStringLiteral("<RECORD>");
            for (int i = 0; i < table.columns().size(); ++i) {
                const QString &column = table.columns()[i];
                text += u'<' + column + u'>' + elementText(row.value(i)) + QStringLiteral("</")
                        + column + u'>';
            }
            text += QStringLiteral("</RECORD>");
        }
        return text + QStringLiteral("</") + name + u'>';
    };
    QString text =
        IndentXML(QStringLiteral("<?xml version='1.0' encoding='iso-8859-1'?><DATAPACKET><LOG>")
                  + stack(QStringLiteral("ERROR_STACK"), m_errors)
                  + stack(QStringLiteral("OBJECT_STACK"), m_processed)
                  + QStringLiteral("</LOG></DATAPACKET>"));
    // Saved as a document is saved: every line, the declaration's too, ends in CR LF.
    const qsizetype declarationEnd = text.indexOf(u'>') + 1;
    if (text.mid(declarationEnd, 2) != QLatin1String("\r\n"))
        text.insert(declarationEnd + 1, u'\n');
    // Makes sure the last line ends in CR LF too.
    if (!text.endsWith(QLatin1String("\r\n")))
        text += QLatin1String("\r\n");
    return text;
}

void TBulkRun::WriteWizardLog()
{
    const QString path = wizardLogPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // Written through QSaveFile, so the previous log stays until the new one is committed.
    if (!file.open(QIODevice::WriteOnly) || file.write(ControlFileBytes(WizardLogText())) < 0
        || !file.commit())
        throw std::runtime_error(
            QStringLiteral("Cannot write the file %1: %2").arg(path, file.errorString()).toStdString());
}

// Each include path is looked for under includes/common/, then under includes/<protocol>/. The
// first folder below the matching root is copied into output/common or output/<protocol>. With
// appPath "/app", ".../app/includes/common/util/x.xsl" copies "/app/includes/common/util" into
// "/app/output/common".
void TBulkRun::CopyIncludes()
{
    m_view.progressRange(int(m_in.includes.size()));
    m_view.progressLabel(QStringLiteral(" Copying include directories"));
    // The folder names are fixed here, whatever the settings call the library folders.
    const QString includes = m_in.appPath + QStringLiteral("/includes/");
    const QString common = includes + QStringLiteral("common/");
    const QString protocol = includes + m_in.protocol + u'/';
    const QString output = m_in.appPath + QStringLiteral("/output/");
    for (const QString &include : std::as_const(m_in.includes)) {
        const QString path = PortablePath(include);
        QString base = common;
        QString target = output + QStringLiteral("common");
        // The root may occur anywhere in the path, matched case-sensitively.
        qsizetype at = path.indexOf(common);
        if (at < 0) {
            base = protocol;
            target = output + m_in.protocol;
            at = path.indexOf(protocol);
        }
        if (at >= 0) {
            // The first folder below the include root.
            const QString first = path.mid(at + base.size()).section(u'/', 0, 0);
            // A path ending at the root itself, or a target folder that cannot be made, copies
            // nothing and raises no error.
            if (!first.isEmpty() && QDir().mkpath(target))
                CopyFiles(base + first, target);
        }
        m_view.progressStep();
    }
    m_view.progressLabel(QStringLiteral(" Finished copied include directories"));
}

void TBulkRun::AddError(const QString &message, const QString &templatePath,
                        const QString &objectName, const QString &objectType,
                        const QString &onlyFile, const QString &useXmlLog)
{
    // Values in the error table's column order: TEMPLATE, EXCEPTION, OBJECT_NAME, OBJECT_TYPE,
    // ONLY_FILE, USE_XML_LOG.
    m_errors.append({templatePath, message, objectName, objectType, onlyFile, useXmlLog});
    // Pumps after each error so the window keeps responding while failures pile up.
    m_view.pump();
}

void TBulkRun::AddProcessedObject(const QString &name, const QString &type)
{
    // A linear, case-insensitive check: "Emp"/"TABLE" is not added after "EMP"/"table".
    for (const QStringList &row : m_processed.rows())
        if (row[0].compare(name, Qt::CaseInsensitive) == 0
            && row[1].compare(type, Qt::CaseInsensitive) == 0)
            return;
    m_processed.append({name, type});
}
