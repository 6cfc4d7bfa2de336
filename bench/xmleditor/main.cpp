// Opening a large pretty-printed document (a result set: rows of five fields) in the XML
// editor window through the document dispatch, until the tree shows node 0 expanded and the
// panes are filled (the HTML view faked), against xmllint --noout on the same file:
//   RATIO xmleditor-open          the open's time / xmllint's time (whole process)
//   RATIO xmleditor-open-memory   (peak RSS - RSS before the open) / xmllint's peak RSS
//   gui-block-max-ms <value>      the longest gap of a 1 ms GUI-thread timer during the open
//
//   bench_xmleditor run [--size-mb N] [--runs N] [--one-line]   medians of alternating runs
//   bench_xmleditor generate FILE SIZE_MB [one-line]             writes the document
//   bench_xmleditor open FILE                                    one timed open
#include "shell/boxes.h"
#include "shell/documentmanager.h"
#include "shell/htmlview.h"
#include "shell/mainwindowintf.h"
#include "shell/outputpane.h"
#include "shell/windowservices.h"
#include "xmleditor/ui/xmleditor.h"

#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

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

bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

int generate(const QString &path, qint64 sizeMb, bool oneLine)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    const qint64 target = sizeMb * 1024 * 1024;
    const QByteArray nl = oneLine ? QByteArray() : QByteArray("\r\n");
    const QByteArray in1 = oneLine ? QByteArray() : QByteArray("  ");
    const QByteArray in2 = oneLine ? QByteArray() : QByteArray("    ");
    QByteArray chunk = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + nl + "<RESULTSET>" + nl;
    qint64 written = 0;
    for (qint64 i = 1; written + chunk.size() < target; ++i) {
        const QByteArray n = QByteArray::number(i);
        chunk += in1 + "<ROW>" + nl + in2 + "<ID>" + n + "</ID>" + nl + in2 + "<NAME>Customer " + n
                 + " &amp; Sons</NAME>" + nl + in2 + "<CITY>Malm\xC3\xB6</CITY>" + nl + in2
                 + "<AMOUNT>" + QByteArray::number(i % 10000) + ".25</AMOUNT>" + nl + in2
                 + "<CREATED>2024-01-" + QByteArray::number(10 + i % 19) + "</CREATED>" + nl
                 + in1 + "</ROW>" + nl;
        if (chunk.size() >= (1 << 20)) {
            written += out.write(chunk);
            chunk.clear();
        }
    }
    chunk += "</RESULTSET>" + nl;
    out.write(chunk);
    return out.flush() ? 0 : 1;
}

class Host : public IMainWindow {
public:
    void msgStatusBarText(const TMesgStatusBar &) override {}
    std::optional<QString> msgRunScenario(const TMesgTransformXSL &) override { return {}; }
    void msgBuildScenarioXML(const TMesgTransformXSL &) override {}
    void msgShowInfo(const TMesgInfo &) override {}
    QWidget *mainWidget() override { return nullptr; }
    TCloseProtocolFlags &closeFlags() override { return flags; }
    void ActEditorsExecute() override {}
    void ShowError(const QString &t) override { std::fprintf(stderr, "error: %s\n", qPrintable(t)); }
    void ShowWarning(const QString &) override {}
    void ShowInformation(const QString &) override {}
    TCloseProtocolFlags flags;
};

class Output : public IOutputPane {
public:
    void setText(const QString &text) override { memo.setText(text); }
    void showHtml(const QString &) override {}
    void showModel(QAbstractItemModel *) override {}
    int activePage() const override { return 0; }
    void setActivePage(int) override {}
    QsciScintilla *synEdit() override { return &memo; }
    THtmlView *web() override { return &browser; }
    QTableView *resDBGrid() override { return nullptr; }
    QStandardItemModel *viTable() override { return nullptr; }
    void SetOutputHighlighter(int) override {}
    QsciScintilla memo;
    THtmlViewFake browser;
};

int openOnce(const QString &file)
{
    Host host;
    Output output;
    QMdiArea area;
    area.resize(1200, 900);
    area.show();
    TWindowServices services;
    services.mainWindow = &host;
    services.boxes = &host;
    services.output = &output;
    TDocumentManager documents(services, area);
    services.documents = &documents;
    RegisterXMLEditor(services);
    QApplication::processEvents();

    // The longest gap between ticks of a 1 ms timer while the open runs.
    QElapsedTimer ticks;
    qint64 last = 0, longest = 0;
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = ticks.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    const qint64 before = statusBytes("VmRSS:");
    const bool reset = resetPeak();
    QElapsedTimer clock;
    clock.start();
    ticks.start();
    timer.start();
    bool ready = false;
    bool opened = false;
    TformXMLEditor *editor = nullptr;
    QTimer::singleShot(0, [&] {
        documents.OpenFile(file);
        opened = true;
        editor = qobject_cast<TformXMLEditor *>(documents.windows().value(0)->widget());
    });
    // The window parses in the background and fills its source pane between events.
    while (clock.elapsed() < 600000) {
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        if (opened && (!editor || !editor->loading()))
            break;
    }
    ready = editor && !editor->loading() && editor->selectedIndex() == 0
            && editor->TreeViewXML->isExpanded(editor->TreeViewXML->currentIndex())
            && editor->model().elementCount() > 0;
    QApplication::processEvents();
    const qint64 now = ticks.nsecsElapsed();
    longest = std::max(longest, now - last);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    const qint64 peak = statusBytes("VmHWM:");
    if (!ready) {
        std::fprintf(stderr, "the document did not open\n");
        return 1;
    }
    std::printf("OPEN_MS %.1f\nMEM_DELTA %lld\nPEAK_RESET %d\nGUI_BLOCK_MS %.1f\n", ms,
                peak - before, int(reset), double(longest) / 1e6);
    std::fflush(stdout);
    // The window goes without its close question.
    std::_Exit(0);
}

struct Run {
    double ms = 0;
    qint64 maxRss = 0;  // bytes
    QByteArray out;
};

// Runs a program, timing it and reading its peak RSS from the kernel.
Run runProcess(const QStringList &argv, bool captureOut)
{
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        std::exit(1);
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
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
    run.maxRss = qint64(usage.ru_maxrss) * 1024;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(argv.join(u' ')));
        std::exit(1);
    }
    return run;
}

double figure(const QByteArray &out, const char *name)
{
    for (const QByteArray &line : out.split('\n')) {
        if (line.startsWith(name))
            return line.mid(int(qstrlen(name))).trimmed().toDouble();
    }
    return -1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int runAll(qint64 sizeMb, int runs, bool oneLine)
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty()) {
        std::fprintf(stderr, "xmllint not found (package libxml2-utils)\n");
        return 1;
    }
    QTemporaryDir temp;
    const QString file = temp.filePath(QStringLiteral("resultset.xml"));
    if (generate(file, sizeMb, oneLine) != 0)
        return 1;
    std::printf("input: %.1f MB%s, %d runs per side, alternating\n",
                double(QFileInfo(file).size()) / 1048576.0, oneLine ? " on one line" : "", runs);
    std::vector<double> ours, lint, delta, lintRss, block;
    for (int i = 0; i < runs; ++i) {
        const Run self = runProcess({QCoreApplication::applicationFilePath(),
                                     QStringLiteral("open"), file}, true);
        if (figure(self.out, "PEAK_RESET") != 1) {
            std::fprintf(stderr, "the peak RSS cannot be reset here\n");
            return 1;
        }
        ours.push_back(figure(self.out, "OPEN_MS"));
        delta.push_back(figure(self.out, "MEM_DELTA"));
        block.push_back(figure(self.out, "GUI_BLOCK_MS"));
        const Run other = runProcess({xmllint, QStringLiteral("--noout"), file}, false);
        lint.push_back(other.ms);
        lintRss.push_back(double(other.maxRss));
        std::printf("run %d: open %.0f ms (+%.1f MB, GUI blocked %.0f ms), xmllint %.0f ms "
                    "(peak %.1f MB)\n",
                    i + 1, ours.back(), delta.back() / 1048576.0, block.back(), lint.back(),
                    lintRss.back() / 1048576.0);
        std::fflush(stdout);
    }
    std::printf("MEDIAN open in the XML editor %.0f ms, memory +%.1f MB\n", median(ours),
                median(delta) / 1048576.0);
    std::printf("MEDIAN xmllint --noout %.0f ms, peak RSS %.1f MB\n", median(lint),
                median(lintRss) / 1048576.0);
    const char *suffix = oneLine ? "-one-line" : "";
    std::printf("RATIO xmleditor-open%s %.3f\n", suffix, median(ours) / median(lint));
    std::printf("RATIO xmleditor-open-memory%s %.3f\n", suffix, median(delta) / median(lintRss));
    std::printf("gui-block-max-ms%s %.0f\n", suffix, median(block));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("generate") && args.size() >= 3)
        return generate(args[1], args[2].toLongLong(), args.value(3) == QLatin1String("one-line"));
    if (args.value(0) == QLatin1String("open") && args.size() == 2)
        return openOnce(args[1]);
    if (args.value(0) == QLatin1String("run")) {
        qint64 sizeMb = 100;
        int runs = 5;
        bool oneLine = false;
        for (int i = 1; i < args.size(); ++i) {
            if (args[i] == QLatin1String("--size-mb") && i + 1 < args.size())
                sizeMb = args[++i].toLongLong();
            else if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
                runs = qMax(1, args[++i].toInt());
            else if (args[i] == QLatin1String("--one-line"))
                oneLine = true;
        }
        return runAll(sizeMb, runs, oneLine);
    }
    std::fprintf(stderr, "usage: bench_xmleditor run [--size-mb N] [--runs N] [--one-line]\n"
                         "       bench_xmleditor generate FILE SIZE_MB [one-line]\n"
                         "       bench_xmleditor open FILE\n");
    return 2;
}
