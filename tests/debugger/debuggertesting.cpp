/*
 * Turns each debugger message posted to the workspace into a flat TRecordedMessage and passes it
 * to onMessage, so a test decides what happens at each stop. PumpUntil runs the event loop that
 * delivers those messages. StartRun and PlainTransform give a debugged run and a reference output
 * to compare.
 */
#include "debuggertesting.h"

#include "xml/transform.h"

#include <QThread>

bool TRecordingWorkspace::event(QEvent *e)
{
    if (!TDebuggerMessage::isDebuggerMessage(e))
        return QObject::event(e);
    auto *m = static_cast<TDebuggerMessage *>(e);
    // Fields in order: number, lParam, text, recordNumber, fileName, kind, name, nodes; kind stays
    // -1 when no log record came.
    TRecordedMessage r{m->number, m->lParam, {}, 0, {}, -1, {}, {}};
    if (m->record) {
        r.recordNumber = m->record->number;
        r.fileName = m->record->fileName;
        r.kind = m->record->kind;
        r.text = m->record->text;
        if (m->record->object)
            r.nodes = m->record->object->value;
    }
    // Variable, then context, overwrite nodes in turn, so the last one present wins.
    if (m->variable) {
        r.name = m->variable->name;
        r.nodes = m->variable->value;
    }
    if (m->context)
        r.nodes = *m->context;
    if (m->output)
        r.text = *m->output;
    messages.push_back(r);
    // Recorded before the callback, so has() already counts this stop while the callback resumes
    // the run.
    if (onMessage)
        onMessage(messages.back());
    return true;
}

int TRecordingWorkspace::count(int number) const
{
    int n = 0;
    for (const auto &m : messages)
        n += m.number == number;
    return n;
}

bool PumpUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(50);
    }
    // Asked once more so a condition met during the last pump still counts.
    return done();
}

void StartRun(TGUIController &c, TRecordingWorkspace &, const QString &sheet,
              const QString &input, quint8 mode)
{
    c.OpenStyleSheet(sheet);
    // As the workspace prepares a run: the input replaces the analysis engine.
    c.Stop(true);
    c.SetXMLSource(input);
    c.SetRunMode(mode);
    c.Start();
}

QString PlainTransform(const QString &sheet, const QString &input)
{
    xmlx::Transformer t;
    t.setStyleSheet(xmlx::loadStyleSheetFile(sheet));
    return t.transform(xmlx::loadInputFile(input));
}

QString Fixture(const QString &relative)
{
    return QStringLiteral(ORLENTA_FIXTURES "/debugger/") + relative;
}

QStringList TRecordingWorkspace::numbersAfter(int index) const
{
    QStringList out;
    // A negative index starts from the first message.
    for (size_t i = size_t(qMax(index, 0)); i < messages.size(); ++i)
        out << QString::number(messages[i].number);
    return out;
}
