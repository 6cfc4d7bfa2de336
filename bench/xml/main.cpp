// Compares the XML utilities with xmllint on a large document shaped like a database result
// set (rows of five fields):
//   CheckWellFormed  against  xmllint --stream --noout
//   IndentXML        against  xmllint --format
// and measures the memory IndentXML needs beyond its input and output.
//
//   bench_xml run [--size-mb N] [--runs N] [--keep DIR]   the whole comparison
//   bench_xml generate FILE SIZE_MB                        writes the document
//   bench_xml check FILE | indent FILE                     one timed call (used by "run")
//
// Each side runs as its own process, alternating, so both pay for starting up and reading
// the file; the ratios compare the medians of those wall-clock times.
#include "common/xmlparseexception.h"
#include "common/xmlutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// Resident set size and its peak, in bytes, from /proc/self/status.
qint64 statusBytes(const char *field)
{
    // Finds the first line that starts with field, takes the first token after it and scales it
    // from kB; for example, "VmRSS:   123456 kB" gives 126,418,944. Returns -1 if the file cannot
    // be read or has no such line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            const QByteArray kb = line.mid(int(qstrlen(field))).trimmed().split(' ').value(0);
            return kb.toLongLong() * 1024;
        }
    }
    return -1;
}

// Makes the kernel's peak-RSS figure start again from the current RSS.
bool resetPeak()
{
    // Writing "5" to clear_refs makes Linux reset VmHWM to the current RSS. Returns false where
    // that file cannot be written.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Each row has five child elements. For row 3 these are NAME "Customer 23757 &amp; Sons", CITY
// cities[3], AMOUNT "3.13" and NOTE "Order &lt;93&gt;". The loop condition counts both written and
// buffered bytes, so the file ends at most one row past the target before the closing tags.
int generate(const QString &path, qint64 sizeMb)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    const qint64 target = sizeMb * 1024 * 1024;
    static const char *const cities[] = {"Zaragoza", "Malmö", "Kraków", "São Paulo", "Québec",
                                         "Lyon", "Ōsaka", "Tromsø"};
    QByteArray chunk;
    chunk.reserve(1 << 20);
    chunk += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
             "<FIELD attrname=\"ID\" fieldtype=\"i4\"/><FIELD attrname=\"NAME\" "
             "fieldtype=\"string\" WIDTH=\"60\"/><FIELD attrname=\"CITY\" fieldtype=\"string\" "
             "WIDTH=\"40\"/><FIELD attrname=\"AMOUNT\" fieldtype=\"fixed\"/><FIELD "
             "attrname=\"NOTE\" fieldtype=\"string\" WIDTH=\"200\"/></FIELDS></METADATA>\n"
             "<ROWDATA>\n";
    qint64 written = 0;
    for (qint64 row = 1; written + chunk.size() < target; ++row) {
        chunk += "<ROW><ID>" + QByteArray::number(row) + "</ID><NAME>Customer " +
                 QByteArray::number(row * 7919 % 100000) + " &amp; Sons</NAME><CITY>" +
                 cities[row % 8] + "</CITY><AMOUNT>" + QByteArray::number(row % 100000) + "." +
                 QByteArray::number(10 + row % 90) + "</AMOUNT><NOTE>Order &lt;" +
                 QByteArray::number(row * 31 % 1000) +
                 "&gt; shipped on time, invoice sent</NOTE></ROW>\n";
        // Flushes once the chunk is within 512 bytes of the 1 MiB reserved for it, so the buffer
        // is written before it has to grow.
        if (chunk.size() >= (1 << 20) - 512) {
            written += out.write(chunk);
            chunk.clear();
        }
    }
    chunk += "</ROWDATA></DATAPACKET>\n";
    out.write(chunk);
    return out.flush() ? 0 : 1;
}

// Exits the whole process when the file cannot be opened, because the callers have no error path
// for this.
QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    return QString::fromUtf8(file.readAll());
}

// One call in a process that only reads the file and runs it; prints CALL_MS, and for
// IndentXML the memory figures.
int runOnce(const QString &what, const QString &path)
{
    // Reads and decodes the file before taking the RSS baseline and resetting the peak, so only
    // the call is timed and measured. VmHWM is read before toUtf8 makes its copy. MEM_RATIO is
    // (peak − baseline) / (input + UTF-8 output bytes); for example, 460 MB over 100 MB of input
    // and 130 MB of output gives 2.0. It is −1 when the peak could not be reset.
    const qint64 inputBytes = QFileInfo(path).size();
    const QString text = readText(path);
    const qint64 rssBefore = statusBytes("VmRSS:");
    const bool peakReset = resetPeak();
    QElapsedTimer timer;
    timer.start();
    try {
        if (what == QLatin1String("check")) {
            CheckWellFormed(text);
            std::printf("CALL_MS %lld\n", timer.elapsed());
        } else {
            const QString result = IndentXML(text);
            const qint64 ms = timer.elapsed();
            const qint64 peak = statusBytes("VmHWM:");
            const qint64 outputBytes = result.toUtf8().size();
            std::printf("CALL_MS %lld\n", ms);
            std::printf("MEM_RATIO %.3f\n", peakReset ? double(peak - rssBefore) /
                                                            double(inputBytes + outputBytes)
                                                      : -1.0);
            std::printf("MEM_DELTA_MB %.1f\nOUTPUT_MB %.1f\n",
                        double(peak - rssBefore) / 1048576.0, double(outputBytes) / 1048576.0);
        }
    } catch (const std::exception &e) {
        // A std::exception from either call is reported and returns 1, which timeSelf treats as
        // failure.
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}

struct Timed {
    double ms = 0;
    QByteArray out;
};

// Sends stdout to the null device so that the output of xmllint --format is not held in memory.
// stderr is kept only for the failure message. A crash or a non-zero exit ends the whole
// benchmark.
Timed timeProcess(const QString &program, const QStringList &args)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    process.waitForFinished(-1);
    Timed t;
    t.ms = double(timer.nsecsElapsed()) / 1e6;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed: %s\n", qPrintable(program),
                     qPrintable(args.join(u' ')), process.readAllStandardError().constData());
        std::exit(1);
    }
    return t;
}

// Our side writes its figures to stdout; keep them.
Timed timeSelf(const QString &what, const QString &path)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(QCoreApplication::applicationFilePath(), {what, path});
    process.waitForFinished(-1);
    Timed t;
    t.ms = double(timer.nsecsElapsed()) / 1e6;
    t.out = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "bench_xml %s failed: %s\n", qPrintable(what),
                     process.readAllStandardError().constData());
        std::exit(1);
    }
    return t;
}

// Returns the number after the first line that starts with name; for example, "CALL_MS 412" gives
// 412. Returns -1 when no such line exists.
double figure(const QByteArray &out, const char *name)
{
    for (const QByteArray &line : out.split('\n')) {
        if (line.startsWith(name))
            return line.mid(int(qstrlen(name))).trimmed().toDouble();
    }
    return -1;
}

// For an even count it averages the middle pair; for example, {4, 1, 3, 2} gives 2.5.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int runAll(qint64 sizeMb, int runs, const QString &keepDir)
{
    // xmllint must be on PATH. With --keep the document is written to that directory and stays
    // there; otherwise it goes into the temporary directory, which is removed on return.
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty()) {
        std::fprintf(stderr, "xmllint not found (package libxml2-utils)\n");
        return 1;
    }
    QTemporaryDir temp;
    const QString dir = keepDir.isEmpty() ? temp.path() : keepDir;
    QDir().mkpath(dir);
    const QString file = dir + QStringLiteral("/resultset.xml");
    std::printf("generating %lld MB result set in %s\n", sizeMb, qPrintable(file));
    std::fflush(stdout);
    if (int rc = generate(file, sizeMb))
        return rc;
    std::printf("input: %.1f MB, %d runs per side, alternating\n",
                double(QFileInfo(file).size()) / 1048576.0, runs);

    // Series are keyed by name. "-call" holds the call-only times that each child reports, while
    // the plain names hold whole-process wall times.
    std::map<std::string, std::vector<double>> t;
    // Each iteration runs check, then xmllint --stream, then indent, then xmllint --format, so
    // each pair runs right after each other.
    for (int i = 0; i < runs; ++i) {
        Timed ours = timeSelf(QStringLiteral("check"), file);
        t["check"].push_back(ours.ms);
        t["check-call"].push_back(figure(ours.out, "CALL_MS"));
        t["xmllint-stream"].push_back(
            timeProcess(xmllint, {QStringLiteral("--stream"), QStringLiteral("--noout"), file}).ms);

        ours = timeSelf(QStringLiteral("indent"), file);
        t["indent"].push_back(ours.ms);
        t["indent-call"].push_back(figure(ours.out, "CALL_MS"));
        t["memory"].push_back(figure(ours.out, "MEM_RATIO"));
        t["memory-delta"].push_back(figure(ours.out, "MEM_DELTA_MB"));
        t["output"].push_back(figure(ours.out, "OUTPUT_MB"));
        t["xmllint-format"].push_back(
            timeProcess(xmllint, {QStringLiteral("--format"), file}).ms);
        std::printf("run %d: check %.0f ms, xmllint --stream %.0f ms, indent %.0f ms, "
                    "xmllint --format %.0f ms\n",
                    i + 1, t["check"].back(), t["xmllint-stream"].back(), t["indent"].back(),
                    t["xmllint-format"].back());
        std::fflush(stdout);
    }

    const double check = median(t["check"]);
    const double stream = median(t["xmllint-stream"]);
    const double indent = median(t["indent"]);
    const double format = median(t["xmllint-format"]);
    std::printf("MEDIAN CheckWellFormed process %.0f ms (call alone %.0f ms)\n", check,
                median(t["check-call"]));
    std::printf("MEDIAN xmllint --stream --noout %.0f ms\n", stream);
    std::printf("MEDIAN IndentXML process %.0f ms (call alone %.0f ms)\n", indent,
                median(t["indent-call"]));
    std::printf("MEDIAN xmllint --format %.0f ms\n", format);
    std::printf("MEDIAN IndentXML memory beyond input: %.1f MB for %.1f MB of output\n",
                median(t["memory-delta"]), median(t["output"]));
    // Each ratio is our median process time over xmllint's. The memory ratio is the median of the
    // per-run MEM_RATIO values, not a ratio of medians.
    std::printf("RATIO checkwellformed %.3f\n", check / stream);
    std::printf("RATIO indentxml %.3f\n", indent / format);
    std::printf("RATIO indentxml-memory %.3f\n", median(t["memory"]));
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Sub-commands need exact argument counts. Any other call prints usage and returns 2.
    const QStringList args = app.arguments().mid(1);
    const QString command = args.value(0);
    if (command == QLatin1String("generate") && args.size() == 3)
        return generate(args[1], args[2].toLongLong());
    if ((command == QLatin1String("check") || command == QLatin1String("indent"))
        && args.size() == 2)
        return runOnce(command, args[1]);
    if (command == QLatin1String("run")) {
        qint64 sizeMb = 100;
        int runs = 5;
        QString keep;
        // Options are read in pairs after "run". An unknown key is skipped together with its
        // value, and the run count is at least 1.
        for (int i = 1; i + 1 < args.size(); i += 2) {
            if (args[i] == QLatin1String("--size-mb"))
                sizeMb = args[i + 1].toLongLong();
            else if (args[i] == QLatin1String("--runs"))
                runs = qMax(1, args[i + 1].toInt());
            else if (args[i] == QLatin1String("--keep"))
                keep = args[i + 1];
        }
        return runAll(sizeMb, runs, keep);
    }
    std::fprintf(stderr,
                 "usage: bench_xml run [--size-mb N] [--runs N] [--keep DIR]\n"
                 "       bench_xml generate FILE SIZE_MB\n"
                 "       bench_xml check FILE | indent FILE\n");
    return 2;
}
