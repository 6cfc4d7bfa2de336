#pragma once
// The bulk-generation run without its window: every checked template through the template
// generator (per object for templates that make one file per object), the error table, the
// processed objects, the wizard log that log-reading templates transform, the include
// folders copied into the output folder, and "error.log" for the main window's data grid.
// Everything runs on the caller's thread; the view's pump lets a window answer and stop it.
#include "generator/generationrequest.h"

#include <QList>
#include <QString>
#include <QStringList>

class TXMLCatalogue;

// A table of text columns whose widths (in characters) grow so that no value is cut.
class TBulkTable {
public:
    TBulkTable(QStringList columns, QList<int> widths, int widenedColumns);

    const QStringList &columns() const { return m_columns; }
    const QList<int> &widths() const { return m_widths; }
    const QList<QStringList> &rows() const { return m_rows; }
    int rowCount() const { return int(m_rows.size()); }
    // Appends a row (missing values are empty) after widening the first widenedColumns.
    void append(const QStringList &values);

private:
    QStringList m_columns;
    QList<int> m_widths;
    int m_widened;
    QList<QStringList> m_rows;
};

// The error table: TEMPLATE, EXCEPTION, OBJECT_NAME, OBJECT_TYPE, ONLY_FILE, USE_XML_LOG.
TBulkTable NewErrorTable();
// The processed objects: OBJECT_NAME, OBJECT_TYPE.
TBulkTable NewProcessedTable();

// "error.log": the table's columns with their widths, then its rows in order. Values keep
// every character (line ends included). Raises std::runtime_error when it can't be written.
void SaveBulkTable(const TBulkTable &table, const QString &path);
// Reads a file SaveBulkTable wrote; raises std::runtime_error naming the file otherwise.
TBulkTable LoadBulkTable(const QString &path);

// One row of the properties table, as the wizard's set-up made it.
struct TBulkProperty {
    QString onlyFile;     // "true" or "false"
    QString templatePath;
    QString dbResource;   // the resource whose objects the template is generated for
    QString useXmlLog;    // "true" or "false"
};

// One row of the object list: an object of a database resource and whether it is checked.
struct TBulkObject {
    QString dbResource;
    QString name;
    QString type;
    bool checked = true;
};

struct TBulkRunInput {
    QList<TBulkProperty> properties;
    QList<TBulkObject> objects;
    QStringList includes;        // include folders, one path each
    bool onlyKeys = false;       // "Only tables with primary Key"
    bool generateXml = false;    // "Generate XML"
    bool includeFiles = true;    // " Include files"
    QString defaultResource;     // the protocol's default database resource
    QString protocol;
    QString appPath;             // the application folder as spelt on disk
};

// The generation calls the run makes; each raises on failure.
class ITemplateGenerator {
public:
    virtual ~ITemplateGenerator() = default;
    // Forgets the metadata loaded last, so the next template loads its own afresh.
    virtual void ClearMetadataPath() = 0;
    // A one-file-per-object template for the request's object, one of its dbResource's,
    // which generates it; the request names the template, the object, the resource and the
    // options (keyCheck, xmlFile).
    virtual void GenerateFromTemplate(const TGenerationRequest &request) = 0;
    // A single-file template; the request names the template and xmlFile.
    virtual void GenerateTemplate(const TGenerationRequest &request) = 0;
    // The run has ended: whatever it kept for its own length goes.
    virtual void EndRun() {}
};

// The template generator behind the interface.
class TCatalogueGenerator : public ITemplateGenerator {
public:
    explicit TCatalogueGenerator(TXMLCatalogue &catalogue) : m_catalogue(catalogue) {}
    void ClearMetadataPath() override;
    void GenerateFromTemplate(const TGenerationRequest &request) override;
    void GenerateTemplate(const TGenerationRequest &request) override;
    void EndRun() override;

private:
    TXMLCatalogue &m_catalogue;
};

struct TBulkSummary {
    int generated = 0;
    qint64 elapsedMs = 0;
    bool stopped = false;
    QString generatedText; // "Generated " + n + " files"
    QString timeText;      // "Time " + seconds + " secs"
};

// What the run shows while it works. The defaults show nothing.
class IBulkRunView {
public:
    virtual ~IBulkRunView() = default;
    virtual void progressLabel(const QString &) {}
    // The progress bar restarts at 0 with this maximum.
    virtual void progressRange(int) {}
    virtual void progressStep() {}
    // The object list shows the checked objects of this resource; empty shows all again.
    virtual void filterObjects(const QString &) {}
    // One pass of the event loop: where Cancel gets through.
    virtual void pump() {}
    // The run's end, before "error.log" is saved: status texts and the closing box.
    virtual void finished(const TBulkSummary &) {}
};

class TBulkRun {
public:
    TBulkRun(TBulkRunInput input, ITemplateGenerator &generator, IBulkRunView &view);

    // Cancel: the generation under way finishes, no further one starts.
    void requestStop() { m_stopRequested = true; }
    bool stopRequested() const { return m_stopRequested; }

    // The five steps, then the view's finished(). "error.log" is saved whatever happened,
    // after which an exception from a step is raised again.
    TBulkSummary Run();

    // The steps, each usable alone.
    void GenerateObjectTemplates();
    void GenerateSimpleTemplates();
    void WriteWizardLog();
    void GenerateLogTemplates();
    void CopyIncludes();
    void AddError(const QString &message, const QString &templatePath, const QString &objectName,
                  const QString &objectType, const QString &onlyFile, const QString &useXmlLog);
    void AddProcessedObject(const QString &name, const QString &type);

    const TBulkTable &errors() const { return m_errors; }
    const TBulkTable &processed() const { return m_processed; }
    int generatedCount() const { return m_generated; }
    QString wizardLogPath() const;
    QString errorLogPath() const;
    // The checked objects of the resource (its path as spelt on disk), by name.
    QList<TBulkObject> objectsOf(const QString &resource) const;
    // The wizard log's text as written: declaration, then the indented document.
    QString WizardLogText() const;

    // "Time " + the milliseconds as seconds in their shortest decimal form + " secs".
    static QString TimeText(qint64 milliseconds);

private:
    void generateSingleFileTemplates(bool useLog);
    void reportUnplacedTemplates();

    TBulkRunInput m_in;
    ITemplateGenerator &m_generator;
    IBulkRunView &m_view;
    TBulkTable m_errors = NewErrorTable();
    TBulkTable m_processed = NewProcessedTable();
    int m_generated = 0;
    bool m_stopRequested = false;
};
