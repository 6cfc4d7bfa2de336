/*
 * TCatalogueScenarioRunner hands the scenario text to the catalogue unchanged. TScenarioRuns calls
 * whichever runner is currently set and turns its failures into reports. A TXMLParseException
 * becomes a text log record posted for the requesting window, numbered with the error line and
 * named with the XSL file. Any other std::exception shows its what() text in the error box. A
 * run's result comes back only when no exception was caught.
 */
#include "scenariorunner.h"

#include "common/debugrecords.h"
#include "common/xmlparseexception.h"
#include "generator/xmlcatalogue.h"
#include "shell/boxes.h"

#include <exception>

QString TCatalogueScenarioRunner::RunTestScenario(const QString &scenarioXML)
{
    return m_catalogue.RunTestScenario(scenarioXML);
}

void TCatalogueScenarioRunner::BuildScenarioXML(const QString &scenarioXML)
{
    m_catalogue.BuildScenarioXML(scenarioXML);
}

// The parser's reason as one line of the error list: the line end the parser closes its
// reason with is dropped.
static QString parseReason(const TXMLParseException &e)
{
    QString reason = e.message();
    // Drops any trailing blanks and line ends, so "Unexpected end\r\n" becomes "Unexpected end".
    while (!reason.isEmpty() && reason.back().isSpace())
        reason.chop(1);
    return reason;
}

std::optional<QString> TScenarioRuns::RunScenario(const TMesgTransformXSL &msg)
{
    try {
        return m_runner->RunTestScenario(msg.ScenarioXML);
    } catch (const TXMLParseException &e) {
        const QString text = parseReason(e) + QStringLiteral(" Column ") + QString::number(e.LinePos)
                             + QStringLiteral(" Line ") + QString::number(e.Line);
        postLogRecord(msg.Requester, std::make_unique<TLogRecordHolder>(
                                         e.Line, msg.XSLFileName, TLogRecordHolder::TextEntry,
                                         text));
    } catch (const std::exception &e) {
        m_boxes.ShowError(QString::fromUtf8(e.what()));
    }
    // Reached only after a caught exception, so a caller cannot tell an empty result from a
    // failure except by this nullopt.
    return std::nullopt;
}

void TScenarioRuns::BuildScenarioXML(const TMesgTransformXSL &msg)
{
    try {
        m_runner->BuildScenarioXML(msg.ScenarioXML);
    } catch (const TXMLParseException &e) {
        // Unlike RunScenario, the record text is the bare reason; the line travels only as the
        // record number.
        postLogRecord(msg.Requester,
                      std::make_unique<TLogRecordHolder>(e.Line, msg.XSLFileName,
                                                         TLogRecordHolder::TextEntry,
                                                         parseReason(e)));
    } catch (const std::exception &e) {
        m_boxes.ShowError(QString::fromUtf8(e.what()));
    }
}
