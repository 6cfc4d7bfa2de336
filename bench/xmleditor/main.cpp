// Opening a large pretty-printed document (a result set: rows of five fields) in the XML
// editor window through the document dispatch, until the tree shows node 0 expanded and the
// panes are filled (the HTML view faked), against xmllint --noout on the same file:
//   RATIO xmleditor-open          the open's time / xmllint's time (whole process)
//   RATIO xmleditor-open-memory   (peak RSS - RSS before the open) / xmllint's peak RSS
//   gui-block-max-ms <value>      the longest gap of a 1 ms GUI-thread timer during the open
// and then the window's commands one after the other on the same document, each until its
// work (in the background or not) is done, with the longest gap of the timer during each:
//   <command> <ms> ms, GUI blocked <ms> ms               one line per command
//   RATIO xmleditor-commands-gui-block-max-ms            the longest of those gaps
//   RATIO xmleditor-format-save-memory  peak RSS over open, Format XML and Save (less the
//                                       RSS before the open) / xmllint's peak RSS
// The saved files are checked: Save writes the formatted document as the source pane shows
// it, Save As in ISO-8859-1 the same rows in that encoding.
// With --one-line the document is written on one line, and instead of the commands:
//   RATIO xmleditor-oneline-show-ms          from the open to the source pane's first paint
//                                            with the document's text in it
//   RATIO xmleditor-oneline-gui-block-max-ms the longest gap of the timer over the open, that
//                                            paint, Ctrl+End and Ctrl+Home in the source pane
//
//   bench_xmleditor run [--size-mb N] [--runs N] [--one-line]   medians of alternating runs
//   bench_xmleditor generate FILE SIZE_MB [one-line]             writes the document
//   bench_xmleditor open FILE                                    one timed open
//   bench_xmleditor commands FILE [memory]                       the commands once (memory:
//                                                                open, Format XML, Save only)
//   bench_xmleditor one-line FILE                                open, first paint, Ctrl+End
#include "shell/boxes.h"
#include "shell/editorsearch.h"
#include "shell/editortext.h"
#include "shell/documentmanager.h"
#include "shell/htmlview.h"
#include "shell/mainwindowintf.h"
#include "shell/outputpane.h"
#include "services/testservices.h"
#include "shell/windowservices.h"
#include "xmleditor/ui/xmleditor.h"

#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include "xmleditor/ui/frameeditor.h"

#include <algorithm>
#include <map>
#include <cstdio>
#include <vector>

#include <ctime>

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

// An MDI area with the XML editor registered, as the program has it, for one run.
struct EditorWindows {
    Host host;
    Output output;
    QMdiArea area;
    QWidget mainWidget;
    TTestServices fixture{host, mainWidget};
    TWindowServices services = fixture.services;
    TDocumentManager documents{services, area};
    EditorWindows()
    {
        area.resize(1200, 900);
        area.show();
        services.output = &output;
        services.documents = &documents;
        RegisterXMLEditor(services);
        QApplication::processEvents();
    }
};

// The longest gap between ticks of a 1 ms timer on the GUI thread since start().
struct GuiGaps {
    QElapsedTimer ticks;
    qint64 last = 0, longest = 0;
    QTimer timer;
    GuiGaps()
    {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        ticks.start();
        timer.start();
    }
    void tick()
    {
        const qint64 now = ticks.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    }
    // Counts the gap up to now too.
    double longestMs()
    {
        tick();
        return double(longest) / 1e6;
    }
};

int openOnce(const QString &file)
{
    EditorWindows windows;
    TDocumentManager &documents = windows.documents;

    // The longest gap of the GUI thread while the open runs.
    GuiGaps gaps;
    const qint64 before = statusBytes("VmRSS:");
    const bool reset = resetPeak();
    QElapsedTimer clock;
    clock.start();
    gaps.start();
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
    const double longest = gaps.longestMs();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    const qint64 peak = statusBytes("VmHWM:");
    if (!ready) {
        std::fprintf(stderr, "the document did not open\n");
        return 1;
    }
    std::printf("OPEN_MS %.1f\nMEM_DELTA %lld\nPEAK_RESET %d\nGUI_BLOCK_MS %.1f\n", ms,
                peak - before, int(reset), longest);
    std::fflush(stdout);
    // The window goes without its close question.
    std::_Exit(0);
}

// The expected rows of a generated document: its last ID.
qint64 lastRowId(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly) || in.size() < 4096 || !in.seek(in.size() - 4096))
        return -1;
    const QByteArray tail = in.readAll();
    const qsizetype at = tail.lastIndexOf("<ID>");
    return at < 0 ? -1 : tail.mid(at + 4, tail.indexOf('<', at + 4) - at - 4).toLongLong();
}

// A saved file: it holds the rows up to the last, in UTF-8 or ISO-8859-1 as asked.
bool savedRowsRight(const QString &file, qint64 lastId, bool latin1)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    const QByteArray city = latin1 ? QByteArray("<CITY>Malm\xF6</CITY>")
                                   : QByteArray("<CITY>Malm\xC3\xB6</CITY>");
    const QByteArray declaration = latin1 ? QByteArray("encoding=\"ISO-8859-1\"")
                                          : QByteArray("encoding=\"UTF-8\"");
    qsizetype rows = 0;
    for (qsizetype at = bytes.indexOf("<ROW>"); at >= 0; at = bytes.indexOf("<ROW>", at + 5))
        ++rows;
    const QByteArray last = "<ID>" + QByteArray::number(lastId) + "</ID>";
    return rows == lastId && bytes.left(200).contains(declaration) && bytes.contains(city)
           && bytes.contains(last) && bytes.trimmed().endsWith("</RESULTSET>");
}

int commandsOnce(const QString &file, bool memoryOnly)
{
    EditorWindows windows;
    TDocumentManager &documents = windows.documents;
    const qint64 lastId = lastRowId(file);

    QElapsedTimer ticks;
    qint64 last = 0, longest = 0;
    QTimer timer;
    timer.setInterval(1);
    // With ORLENTA_BENCH_GAPS set, each gap over 50 ms goes to stderr with its ends on the
    // monotonic clock (perf record -k CLOCK_MONOTONIC), to find what ran in it.
    const bool showGaps = qEnvironmentVariableIsSet("ORLENTA_BENCH_GAPS");
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = ticks.nsecsElapsed();
        if (showGaps && now - last > 50000000) {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            const double end = double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
            std::fprintf(stderr, "GAP %.6f %.6f %.1f ms\n", end - double(now - last) / 1e9, end,
                         double(now - last) / 1e6);
        }
        longest = std::max(longest, now - last);
        last = now;
    });
    const qint64 before = statusBytes("VmRSS:");
    const bool reset = resetPeak();
    ticks.start();
    timer.start();
    TformXMLEditor *editor = nullptr;
    double worst = 0;
    bool failed = false;
    // Runs a command from the event loop and serves events until it and the work it left
    // running are done and the window has painted.
    const auto step = [&](const char *name, const std::function<void()> &command,
                          const std::function<bool()> &right = {}) {
        if (failed)
            return;
        bool ran = false;
        QElapsedTimer clock;
        clock.start();
        last = ticks.nsecsElapsed();
        longest = 0;
        QTimer::singleShot(0, [&] {
            command();
            ran = true;
        });
        while (clock.elapsed() < 600000) {
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            if (ran && (!editor || !editor->loading()))
                break;
        }
        QApplication::processEvents();
        longest = std::max(longest, ticks.nsecsElapsed() - last);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        const double block = double(longest) / 1e6;
        worst = std::max(worst, block);
        std::printf("CMD %s %.1f %.1f\n", name, ms, block);
        if (showGaps)
            std::fprintf(stderr, "CMD %s done, RSS +%.0f MB, peak +%.0f MB\n", name,
                         double(statusBytes("VmRSS:") - before) / 1048576.0,
                         double(statusBytes("VmHWM:") - before) / 1048576.0);
        std::fflush(stdout);
        if (!ran || (right && !right())) {
            std::fprintf(stderr, "%s: wrong result\n", name);
            failed = true;
        }
    };
    QsciScintilla *memo = nullptr;
    step("open", [&] {
        documents.OpenFile(file);
        editor = qobject_cast<TformXMLEditor *>(documents.windows().value(0)->widget());
        memo = editor ? editor->fraEditor->SynMemo : nullptr;
    }, [&] { return editor && editor->model().elementCount() > 0 && editor->selectedIndex() == 0; });
    const QString formatted = QFileInfo(file).absolutePath() + QStringLiteral("/formatted.xml");
    const QString latin1 = QFileInfo(file).absolutePath() + QStringLiteral("/latin1.xml");
    const auto format = [&] {
        step("format-xml", [&] { editor->FormatXML->trigger(); }, [&] {
            return editor->model().modified() && editor->selectedIndex() == 0;
        });
    };
    // Save writes the formatted document where Save As put it first.
    const auto save = [&] {
        step("save", [&] { editor->FileSave->trigger(); }, [&] {
            return !editor->model().modified() && savedRowsRight(formatted, lastId, false);
        });
    };
    const auto answerSaveAs = [](const QString &path) {
        // The save dialog, once it is up, is answered with the path (no file there, so
        // that it asks nothing more).
        QFile::remove(path);
        auto *poll = new QTimer;
        poll->setInterval(2);
        QObject::connect(poll, &QTimer::timeout, [poll, path] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialog->selectFile(path);
            static_cast<QDialog *>(dialog)->accept();
            poll->deleteLater();
        });
        poll->start();
    };
    if (memoryOnly) {
        // The formatted document goes to its own file: Save As answered, then Save.
        format();
        answerSaveAs(formatted);
        step("save-as", [&] { editor->FileSaveAs->trigger(); });
        save();
        const qint64 peak = statusBytes("VmHWM:");
        std::printf("MEM_DELTA %lld\nPEAK_RESET %d\n", peak - before, int(reset));
        std::fflush(stdout);
        std::_Exit(failed ? 1 : 0);
    }
    step("expand-document-element", [&] {
        editor->TreeViewXML->expand(editor->TreeViewXML->currentIndex().model()->index(
            0, 0, editor->TreeViewXML->currentIndex()));
    });
    step("select-first-child", [&] { editor->selectByUser(2); },
         [&] { return editor->selectedIndex() == 2 && EditorText(*memo).startsWith("<ROW>"); });
    step("select-document-node", [&] { editor->selectByUser(0); }, [&] {
        return editor->selectedIndex() == 0
               && memo->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) >= QFileInfo(file).size() / 2;
    });
    const auto key = [&](int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::ControlModifier);
        QApplication::sendEvent(memo, &press);
        memo->viewport()->repaint();
    };
    memo->setFocus();
    step("ctrl-end", [&] { key(Qt::Key_End); }, [&] {
        return memo->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS)
               == memo->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    });
    step("ctrl-home", [&] { key(Qt::Key_Home); },
         [&] { return memo->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS) == 0; });
    const QString needle = QStringLiteral("<ID>%1</ID>").arg(lastId);
    step("find", [&] { SearchReplace(*memo, needle, {}, TSearchOptions()); },
         [&] { return memo->selectedText() == needle; });
    format();
    step("validate-xml", [&] { editor->VlidateXML->trigger(); });
    answerSaveAs(formatted);
    step("save-as", [&] { editor->FileSaveAs->trigger(); }, [&] {
        return !editor->model().modified() && savedRowsRight(formatted, lastId, false);
    });
    save();
    // The declaration edited in the source pane names another encoding; Validate XML parses
    // the edited text (the well-formedness check), Save As writes the document in it.
    step("edit-declaration", [&] {
        const QByteArray from = "encoding=\"UTF-8\"", to = "encoding=\"ISO-8859-1\"";
        const auto *text = reinterpret_cast<const char *>(
            memo->SendScintilla(QsciScintillaBase::SCI_GETRANGEPOINTER, 0UL, 200L));
        const qsizetype at = QByteArray(text, 200).indexOf(from);
        memo->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, static_cast<unsigned long>(at),
                            long(at + from.size()));
        memo->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET,
                            static_cast<unsigned long>(to.size()), to.constData());
    }, [&] { return editor->model().sourceChanged; });
    step("check-well-formed", [&] { editor->VlidateXML->trigger(); },
         [&] { return !editor->model().sourceChanged && editor->model().modified(); });
    answerSaveAs(latin1);
    step("save-as-iso-8859-1", [&] { editor->FileSaveAs->trigger(); }, [&] {
        return !editor->model().modified() && savedRowsRight(latin1, lastId, true);
    });
    step("close", [&] { documents.windows().value(0)->close(); editor = nullptr; },
         [&] { return documents.windows().isEmpty(); });
    std::printf("WORST_BLOCK_MS %.1f\n", worst);
    std::fflush(stdout);
    std::_Exit(failed ? 1 : 0);
}

// Sees the source pane's paints before any filter of the pane's own does.
class PaintWatch : public QObject {
public:
    QWidget *viewport = nullptr;
    bool painted = false;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (viewport && watched == viewport && event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

int oneLineOnce(const QString &file)
{
    EditorWindows windows;
    TDocumentManager &documents = windows.documents;
    GuiGaps gaps;
    PaintWatch watch;
    qApp->installEventFilter(&watch);
    QElapsedTimer clock;
    clock.start();
    gaps.start();
    bool opened = false;
    TformXMLEditor *editor = nullptr;
    QsciScintilla *memo = nullptr;
    QTimer::singleShot(0, [&] {
        documents.OpenFile(file);
        opened = true;
        editor = qobject_cast<TformXMLEditor *>(documents.windows().value(0)->widget());
        memo = editor ? editor->fraEditor->SynMemo : nullptr;
    });
    // Until the text is in the pane and the pane has painted after that (a paint counts once
    // the events it came with are served), and on until the document has loaded.
    const qint64 size = QFileInfo(file).size();
    double shown = -1, ready = -1;
    while (clock.elapsed() < 600000 && (shown < 0 || ready < 0)) {
        const bool filled = opened && memo
                            && memo->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) >= size / 2;
        if (filled && !watch.viewport) {
            watch.viewport = memo->viewport();
            watch.painted = false;
            memo->viewport()->update();
        }
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        if (shown < 0 && watch.viewport && watch.painted)
            shown = double(clock.nsecsElapsed()) / 1e6;
        if (ready < 0 && memo && !editor->loading())
            ready = double(clock.nsecsElapsed()) / 1e6;
        if (opened && !memo)
            break;
    }
    if (shown < 0 || ready < 0) {
        std::fprintf(stderr, "the source pane did not show the document\n");
        return 1;
    }
    // Ctrl+End and Ctrl+Home as the user presses them, each until the pane has painted.
    memo->setFocus();
    const auto key = [&](int k) {
        bool sent = false;
        QTimer::singleShot(0, [&, k] {
            watch.painted = false;
            QKeyEvent press(QEvent::KeyPress, k, Qt::ControlModifier);
            QApplication::sendEvent(memo, &press);
            sent = true;
        });
        while (!(sent && watch.painted) && clock.elapsed() < 600000)
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        return memo->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    };
    const bool atEnd = key(Qt::Key_End) == memo->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const bool atStart = key(Qt::Key_Home) == 0;
    QApplication::processEvents();
    const double longest = gaps.longestMs();
    if (!atEnd || !atStart) {
        std::fprintf(stderr, "Ctrl+End or Ctrl+Home did not move the caret\n");
        return 1;
    }
    std::printf("SHOW_MS %.1f\nREADY_MS %.1f\nGUI_BLOCK_MS %.1f\n", shown, ready, longest);
    std::fflush(stdout);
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
    if (oneLine) {
        std::vector<double> show, showReady, showBlock;
        for (int i = 0; i < runs; ++i) {
            const Run self = runProcess({QCoreApplication::applicationFilePath(),
                                         QStringLiteral("one-line"), file}, true);
            show.push_back(figure(self.out, "SHOW_MS"));
            showReady.push_back(figure(self.out, "READY_MS"));
            showBlock.push_back(figure(self.out, "GUI_BLOCK_MS"));
            std::printf("run %d: text shown after %.0f ms, document loaded after %.0f ms, GUI "
                        "blocked %.0f ms (with Ctrl+End and Ctrl+Home)\n",
                        i + 1, show.back(), showReady.back(), showBlock.back());
            std::fflush(stdout);
        }
        std::printf("MEDIAN one line: text shown %.0f ms, document loaded %.0f ms\n",
                    median(show), median(showReady));
        std::printf("RATIO xmleditor-oneline-show-ms %.0f\n", median(show));
        std::printf("RATIO xmleditor-oneline-gui-block-max-ms %.0f\n", median(showBlock));
        return 0;
    }

    // The commands, each run's figures by command, and the memory of open, Format and Save.
    std::vector<QByteArray> names;
    std::map<QByteArray, std::vector<double>> cmdMs, cmdBlock;
    std::vector<double> worst, memDelta;
    for (int i = 0; i < runs; ++i) {
        const Run self = runProcess({QCoreApplication::applicationFilePath(),
                                     QStringLiteral("commands"), file}, true);
        for (const QByteArray &line : self.out.split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() != 4 || f[0] != "CMD")
                continue;
            if (i == 0)
                names.push_back(f[1]);
            cmdMs[f[1]].push_back(f[2].toDouble());
            cmdBlock[f[1]].push_back(f[3].toDouble());
        }
        worst.push_back(figure(self.out, "WORST_BLOCK_MS"));
        const Run memory = runProcess({QCoreApplication::applicationFilePath(),
                                       QStringLiteral("commands"), file,
                                       QStringLiteral("memory")}, true);
        memDelta.push_back(figure(memory.out, "MEM_DELTA"));
        std::printf("run %d: commands' longest GUI block %.0f ms; open, Format XML and Save "
                    "+%.1f MB\n", i + 1, worst.back(), memDelta.back() / 1048576.0);
        std::fflush(stdout);
    }
    for (const QByteArray &name : names)
        std::printf("MEDIAN %-26s %8.0f ms, GUI blocked %6.0f ms\n", name.constData(),
                    median(cmdMs[name]), median(cmdBlock[name]));
    std::printf("MEDIAN open, Format XML and Save: memory +%.1f MB; xmllint --noout peak "
                "%.1f MB\n", median(memDelta) / 1048576.0, median(lintRss) / 1048576.0);
    std::printf("RATIO xmleditor-commands-gui-block-max-ms %.0f\n", median(worst));
    std::printf("RATIO xmleditor-format-save-memory %.3f\n", median(memDelta) / median(lintRss));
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
    if (args.value(0) == QLatin1String("one-line") && args.size() == 2)
        return oneLineOnce(args[1]);
    if (args.value(0) == QLatin1String("commands") && args.size() >= 2)
        return commandsOnce(args[1], args.value(2) == QLatin1String("memory"));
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
