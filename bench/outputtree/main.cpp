// The output pane's switch to its XML page with 20 MB of XML in its Text page (the text
// saved to the output file, parsed, the tree ready) against xmllint --noout on the same file:
//   RATIO outputtree-vs-xmllint   the switch's time / xmllint's time (whole process)
//   RATIO outputtree-memory       (peak RSS - RSS before the switch) / xmllint's peak RSS
//
//   bench_outputtree run [--size-mb N] [--runs N]   the whole comparison, medians of runs
//   bench_outputtree generate FILE SIZE_MB          writes the document
//   bench_outputtree switch FILE                    one timed switch (used by "run")
//
// Each side runs as its own process, alternating.
#include "shell/boxes.h"
#include "shell/htmlview.h"
#include "shell/ui/frameoutput.h"
#include "xmleditor/ui/frametree.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Returns a field of /proc/self/status in bytes, for example "VmRSS:  2048 kB" gives 2048 * 1024.
// Values there are in kB. Returns -1 if the file cannot be read or no line starts with the field.
qint64 statusBytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// On Linux, writing "5" to clear_refs resets the peak RSS (VmHWM) to the current RSS. Returns
// false when the file cannot be opened or the byte is not written.
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// A document like a transformation's output: nested records with attributes, text, a few
// comments and mixed content.
int generate(const QString &path, qint64 sizeMb)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    // written counts only flushed bytes, so the loop condition adds the pending chunk; the last
    // record may pass the target slightly. With sizeMb 0 the body never runs and the file holds
    // just the header and the closing tag.
    const qint64 target = sizeMb * 1024 * 1024;
    QByteArray chunk = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalogue generated=\"now\">\n";
    qint64 written = 0;
    for (qint64 i = 1; written + chunk.size() < target; ++i) {
        chunk += "  <item id=\"" + QByteArray::number(i) + "\" kind=\"k" +
                 QByteArray::number(i % 7) + "\">\n    <name>Item " + QByteArray::number(i) +
                 " &amp; part</name>\n    <!-- row " + QByteArray::number(i) +
                 " -->\n    <price currency=\"EUR\">" + QByteArray::number(i % 1000) +
                 ".50</price>\n    <note>Mixed <b>bold</b> text, Malm\xC3\xB6</note>\n  </item>\n";
        // Flushing each MiB keeps memory bounded whatever the size.
        if (chunk.size() >= (1 << 20)) {
            written += out.write(chunk);
            chunk.clear();
        }
    }
    chunk += "</catalogue>\n";
    out.write(chunk);
    return out.flush() ? 0 : 1;
}

class NoBoxes : public IMessageBoxes {
public:
    void ShowError(const QString &t) override { std::fprintf(stderr, "error: %s\n", qPrintable(t)); }
    void ShowWarning(const QString &) override {}
    void ShowInformation(const QString &) override {}
};

// The text is put in the Text page before the clock starts, and pending events are handled first,
// so only the switch to the XML page and the events it posts are timed. RSS is read and the peak
// reset just before, making VmHWM minus "before" the extra memory the switch needed.
int switchOnce(const QString &file)
{
    QTemporaryDir dir;
    NoBoxes boxes;
    TfraOutput pane(boxes, new THtmlViewFake);
    pane.fileOutput = dir.filePath(QStringLiteral("output.xml"));
    pane.setActivePage(IOutputPane::tabText);
    {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return 1;
        pane.setText(QString::fromUtf8(in.readAll()));
    }
    QApplication::processEvents();
    const qint64 before = statusBytes("VmRSS:");
    const bool reset = resetPeak();
    QElapsedTimer timer;
    timer.start();
    pane.setActivePage(IOutputPane::tabXml);
    QApplication::processEvents();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const qint64 peak = statusBytes("VmHWM:");
    // The first top-level item must have exactly one child; anything else counts as no tree and
    // exits 1.
    const int rows = pane.fraOutputTree->model()->rowCount(
        pane.fraOutputTree->model()->index(0, 0));
    if (rows != 1) {
        std::fprintf(stderr, "the tree was not built\n");
        return 1;
    }
    // These lines are what runAll reads back with figure(); PEAK_RESET is 1 or 0.
    std::printf("SWITCH_MS %.1f\nMEM_DELTA %lld\nPEAK_RESET %d\n", ms, peak - before, int(reset));
    return 0;
}

struct Run {
    double ms = 0;
    qint64 maxRss = 0;  // bytes
    QByteArray out;
};

// Runs a program, timing it and reading its peak RSS from the kernel.
Run runProcess(const QStringList &argv, bool captureOut)
{
    // Any failure here ends the whole program with 1, so a broken run never reaches the medians.
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        std::exit(1);
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        // The child's stdout goes to the pipe or to /dev/null. The QByteArrays in bytes keep the
        // argument pointers valid until execvp, and _exit(127) makes a failed exec show up as a
        // failure in the parent.
        dup2(captureOut ? pipeFd[1] : open("/dev/null", O_WRONLY), 1);
        close(pipeFd[0]);
        std::vector<QByteArray> bytes;
        std::vector<char *> args;
        for (const QString &a : argv)
            bytes.push_back(a.toLocal8Bit());
        for (QByteArray &b : bytes)
            args.push_back(b.data());
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    // The parent closes its write end so that read() sees end-of-file once the child exits;
    // otherwise the loop would wait forever.
    close(pipeFd[1]);
    Run run;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFd[0], buffer, sizeof buffer)) > 0;)
        run.out.append(buffer, n);
    close(pipeFd[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.ms = double(timer.nsecsElapsed()) / 1e6;
    // On Linux, ru_maxrss is in kilobytes. The time covers the child's whole life, from fork to
    // wait4.
    run.maxRss = qint64(usage.ru_maxrss) * 1024;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(argv.join(u' ')));
        std::exit(1);
    }
    return run;
}

// Returns the number after the first line that starts with name, for example "SWITCH_MS 812.4"
// gives 812.4, or -1 when no line matches.
double figure(const QByteArray &out, const char *name)
{
    for (const QByteArray &line : out.split('\n')) {
        if (line.startsWith(name))
            return line.mid(int(qstrlen(name))).trimmed().toDouble();
    }
    return -1;
}

// With an even count it takes the mean of the two middle values, for example {1,2,3,4} gives 2.5.
// main clamps runs to at least 1, so the vector is never empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int runAll(qint64 sizeMb, int runs)
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty()) {
        std::fprintf(stderr, "xmllint not found (package libxml2-utils)\n");
        return 1;
    }
    QTemporaryDir temp;
    const QString file = temp.filePath(QStringLiteral("output-source.xml"));
    if (generate(file, sizeMb) != 0)
        return 1;
    std::printf("input: %.1f MB, %d runs per side, alternating\n",
                double(QFileInfo(file).size()) / 1048576.0, runs);
    std::vector<double> ours, lint, delta, lintRss;
    // Each run starts a fresh process of this program, then one of xmllint, so both sides face
    // similar cache and memory state.
    for (int i = 0; i < runs; ++i) {
        const Run self = runProcess({QCoreApplication::applicationFilePath(),
                                     QStringLiteral("switch"), file}, true);
        if (figure(self.out, "PEAK_RESET") != 1) {
            std::fprintf(stderr, "the peak RSS cannot be reset here\n");
            return 1;
        }
        ours.push_back(figure(self.out, "SWITCH_MS"));
        delta.push_back(figure(self.out, "MEM_DELTA"));
        const Run other = runProcess({xmllint, QStringLiteral("--noout"), file}, false);
        lint.push_back(other.ms);
        lintRss.push_back(double(other.maxRss));
        std::printf("run %d: switch %.0f ms (+%.1f MB), xmllint %.0f ms (peak %.1f MB)\n", i + 1,
                    ours.back(), delta.back() / 1048576.0, lint.back(),
                    lintRss.back() / 1048576.0);
        std::fflush(stdout);
    }
    std::printf("MEDIAN switch to the XML page %.0f ms, memory +%.1f MB\n", median(ours),
                median(delta) / 1048576.0);
    std::printf("MEDIAN xmllint --noout %.0f ms, peak RSS %.1f MB\n", median(lint),
                median(lintRss) / 1048576.0);
    // The numerator is the in-process switch alone, while the denominator is xmllint's whole
    // process, start-up included.
    std::printf("RATIO outputtree-vs-xmllint %.3f\n", median(ours) / median(lint));
    std::printf("RATIO outputtree-memory %.3f\n", median(delta) / median(lintRss));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("generate") && args.size() == 3)
        return generate(args[1], args[2].toLongLong());
    if (args.value(0) == QLatin1String("switch") && args.size() == 2)
        return switchOnce(args[1]);
    if (args.value(0) == QLatin1String("run")) {
        qint64 sizeMb = 20;
        int runs = 5;
        // Options are read in pairs from index 1. Unknown names are skipped with their value, and
        // a trailing name without a value is ignored. --runs 0 becomes 1; the size is not clamped.
        for (int i = 1; i + 1 < args.size(); i += 2) {
            if (args[i] == QLatin1String("--size-mb"))
                sizeMb = args[i + 1].toLongLong();
            else if (args[i] == QLatin1String("--runs"))
                runs = qMax(1, args[i + 1].toInt());
        }
        return runAll(sizeMb, runs);
    }
    // Wrong arguments, including wrong counts for generate or switch, end here with exit code 2.
    std::fprintf(stderr, "usage: bench_outputtree run [--size-mb N] [--runs N]\n"
                         "       bench_outputtree generate FILE SIZE_MB\n"
                         "       bench_outputtree switch FILE\n");
    return 2;
}
