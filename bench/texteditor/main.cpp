// Replacing every match of a word in a source editor, answered "Yes to all" at the first
// question, against sed 's/word/other/g' on the same file.
//
//   bench_texteditor run [--size-mb N] [--runs N]   the whole comparison
//   bench_texteditor generate FILE SIZE_MB           writes the text (one "word" per line)
//   bench_texteditor replace FILE                    one timed replace (used by "run")
//   bench_texteditor open FILE                       one opening (used by "run")
//
// The editor side times from the command to the editor holding the result; the file's
// loading is not part of it. sed runs as its own process, reading and writing the file.
// The sides alternate; the ratio compares the medians of their wall-clock times.
//
// Opening the file in a text editor window reports the memory it takes, (peak RSS - RSS
// before) / file bytes, and the longest time the event loop did not turn while the
// window opened and filled its editor (gui-block-max-ms); medians over the runs.
#include "shell/editorsearch.h"
#include "shell/editortext.h"
#include "shell/mainwindowintf.h"
#include "shell/textdocument.h"
#include "shell/ui/texteditor.h"
#include "shell/windowfactory.h"
#include "services/testservices.h"
#include "shell/windowservices.h"

#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
// 100 bytes with its line end: a 100 MB file holds the word a million times.
constexpr char kLine[] = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do "
                         "eiusmod word tempor incididunt utla\n";
static_assert(sizeof(kLine) - 1 == 100);

int generate(const QString &path, qint64 sizeMb)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    const QByteArray block = QByteArray(kLine).repeated(1000);
    const qint64 target = sizeMb * 1000 * 1000;
    for (qint64 written = 0; written < target; written += block.size())
        out.write(block);
    return 0;
}

int replace(const QString &path)
{
    QsciScintilla editor;
    editor.setUtf8(true);
    const TTextDocument document = TTextDocument::load(path);
    SetEditorText(editor, document.text);
    QElapsedTimer timer;
    timer.start();
    int asked = 0;
    const int count = SearchReplace(
        editor, QStringLiteral("word"), QStringLiteral("other"),
        TSearchOption::Replace | TSearchOption::ReplaceAll | TSearchOption::Prompt
            | TSearchOption::EntireScope | TSearchOption::MatchCase,
        [&](const TReplaceMatch &) {
            ++asked;
            return TReplaceAction::ReplaceAll;
        });
    const qint64 ms = timer.elapsed();
    std::printf("%lld %d %d\n", static_cast<long long>(ms), count, asked);
    return 0;
}

// Resident set size and its peak, in bytes, from /proc/self/status.
qint64 statusBytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong()
                   * 1024;
    return -1;
}

// Makes the kernel's peak-RSS figure start again from the current RSS.
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// The main window as the text editor sees it, doing nothing.
class QuietHost : public IMainWindow {
public:
    void msgStatusBarText(const TMesgStatusBar &) override {}
    void msgShowInfo(const TMesgInfo &) override {}
    QWidget *mainWidget() override { return &widget; }
    TCloseProtocolFlags &closeFlags() override { return flags; }
    void ActEditorsExecute() override {}
    void ShowError(const QString &) override {}
    void ShowWarning(const QString &) override {}
    void ShowInformation(const QString &) override {}
    QWidget widget;
    TCloseProtocolFlags flags;
};

int open(const QString &path)
{
    QuietHost host;
    TTestServices fixture(host, host.widget);
    const TWindowServices &services = fixture.services;
    // One window first, so that the libraries' one-time set-up is not counted.
    std::make_unique<TformEditor>(services, TWindowRequest{}).reset();
    QCoreApplication::processEvents();
    const qint64 fileBytes = QFile(path).size();
    const qint64 before = statusBytes("VmRSS:");
    if (!resetPeak())
        return 1;

    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    std::unique_ptr<TformEditor> editor;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
        if (editor
            && editor->synEdit->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) >= fileBytes)
            QCoreApplication::quit();
    });
    tick.start();
    QTimer::singleShot(0, [&] {
        TWindowRequest request;
        request.path = path;
        editor = std::make_unique<TformEditor>(services, request);
        editor->show();
    });
    QCoreApplication::exec();
    const qint64 peak = statusBytes("VmHWM:");
    std::printf("%lld %.3f\n", static_cast<long long>(longest),
                double(peak - before) / double(fileBytes));
    return 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int run(const QStringList &args)
{
    qint64 sizeMb = 100;
    int runs = 5;
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--size-mb"))
            sizeMb = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("words.txt"));
    if (generate(file, sizeMb) != 0)
        return 1;
    const QString self = QCoreApplication::applicationFilePath();
    std::vector<double> editorMs, sedMs;
    for (int r = 0; r < runs; ++r) {
        QProcess editorRun;
        editorRun.start(self, {QStringLiteral("replace"), file});
        editorRun.waitForFinished(-1);
        const QList<QByteArray> out = editorRun.readAllStandardOutput().trimmed().split(' ');
        if (editorRun.exitCode() != 0 || out.size() != 3) {
            std::fprintf(stderr, "the editor run failed\n");
            return 1;
        }
        editorMs.push_back(out[0].toDouble());
        std::printf("editor: %s ms, %s replaced, %s question(s)\n", out[0].constData(),
                    out[1].constData(), out[2].constData());

        QElapsedTimer timer;
        timer.start();
        QProcess sed;
        sed.setStandardOutputFile(dir.filePath(QStringLiteral("sed.out")));
        sed.start(QStringLiteral("sed"), {QStringLiteral("s/word/other/g"), file});
        sed.waitForFinished(-1);
        sedMs.push_back(double(timer.elapsed()));
        std::printf("sed: %.0f ms\n", sedMs.back());
    }
    const double e = median(editorMs), s = median(sedMs);
    std::printf("median editor %.0f ms, sed %.0f ms\n", e, s);
    std::printf("RATIO texteditor-replace-all %.2f\n", e / std::max(1.0, s));

    std::vector<double> blockMs, memory;
    for (int r = 0; r < runs; ++r) {
        QProcess openRun;
        openRun.start(self, {QStringLiteral("open"), file});
        openRun.waitForFinished(-1);
        const QList<QByteArray> out = openRun.readAllStandardOutput().trimmed().split(' ');
        if (openRun.exitCode() != 0 || out.size() != 2) {
            std::fprintf(stderr, "the opening run failed\n");
            return 1;
        }
        blockMs.push_back(out[0].toDouble());
        memory.push_back(out[1].toDouble());
        std::printf("open: longest block %s ms, memory %s x the file\n", out[0].constData(),
                    out[1].constData());
    }
    std::printf("RATIO texteditor-memory %.2f\n", median(memory));
    std::printf("gui-block-max-ms %.0f\n", median(blockMs));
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
    if (args.value(0) == QLatin1String("replace") && args.size() == 2)
        return replace(args[1]);
    if (args.value(0) == QLatin1String("open") && args.size() == 2)
        return open(args[1]);
    if (args.value(0) == QLatin1String("run"))
        return run(args.mid(1));
    std::fprintf(stderr, "usage: bench_texteditor run [--size-mb N] [--runs N]\n");
    return 2;
}
