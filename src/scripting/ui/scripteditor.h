#pragma once
// The Pascal Script editor: a frame holding a source editor, its tool bar and its own
// script host, which compiles and runs the editor's text (F9) and shows what the run
// printed in the output pane's text page; and the document window around the frame,
// with the file handling, the close protocol and a menu of sample scripts.
#include "common/messages.h"
#include "scripting/pscompiler.h"
#include "scripting/ui/guicalls.h"

#include <QWidget>
#include <thread>

class IMainWindow;
class IOutputPane;
class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class QsciScintilla;
class TDataseProvider;
class TDocument;
struct TWindowRequest;
struct TWindowServices;

class TframePsEdit : public QWidget {
    Q_OBJECT
public:
    // host: where the status texts go; output: where a run's lines go.
    TframePsEdit(IMainWindow &host, IOutputPane &output, QWidget *parent = nullptr);
    // Stops a run that is going.
    ~TframePsEdit() override;

    void setDataSetProvider(TDataseProvider *provider) { m_provider = provider; }
    // Replaces the whole text in one undo step, without asking.
    void replaceText(const QString &text);

    // F9: compiles and runs the editor's text and shows the host's lines in the output
    // pane's text page; an error's text is the last line. The script runs on a worker
    // thread while the window keeps serving events (its boxes and queries come back to
    // this thread) and otherwise waits, idle, for the run to end; F9 during a run does
    // nothing.
    void actCompileandRunExecute();
    bool isRunning() const { return m_worker.joinable(); }
    // Stop (Esc): ends the run at its next statement; its output ends in "Stopped".
    void actStopExecute();
    // Aborts the run, if one is going, and waits for it to end.
    void stop();
    void tobuScriptClick();
    void tobuDbScriptClick();

    QsciScintilla *synEdit;
    QToolBar *TBToolbar;
    QMenu *tobuExecQuery;
    QAction *tobuScript;
    QAction *tobuDbScript;
    QAction *actNew;
    QAction *actCompileandRun;
    QAction *actStop;  // enabled while a script runs
    TpsCompiler psCompiler;

signals:
    // The editor was clicked.
    void synEditClick();

private:
    IMainWindow &m_host;
    IOutputPane &m_output;
    TDataseProvider *m_provider = nullptr;
    TGuiCalls m_calls{this};
    std::thread m_worker;
};

// The script sample stored at the index (0 to 19), as its text.
QString ScriptSample(int index);

class TformPSEditor : public QWidget, public IDocumentWindowMessages {
    Q_OBJECT
public:
    // A file (request.path; raises when it cannot be read), or a new script: untitled
    // and modified.
    TformPSEditor(const TWindowServices &services, const TWindowRequest &request);

    // The document's path; empty while untitled.
    QString PathFileName() const;
    TDocument &document() const { return *m_document; }
    bool msgSaveAll() override;
    bool msgSaveAs() override;
    // Asks for a name ("Save as document", .psc files); a name without extension gets
    // ".psc". Returns whether the file was written.
    bool SaveAs();

    TframePsEdit *framePsEdit;
    QMenu *bothers;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void addSamples();

    IMainWindow &m_host;
    TDocument *m_document;
};

// Makes the script editor the window of ".psc" files and of new scripts.
void RegisterScriptEditor(const TWindowServices &services);
