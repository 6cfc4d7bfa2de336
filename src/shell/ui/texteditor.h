#pragma once
// The plain text document window: a file, or a new document, in a source editor with a
// choice of highlighters. A file keeps its encoding, line ends and every byte of untouched
// lines; the window reports the caret, the insert mode and the modified state in the main
// window's status bar, and follows the document windows' close protocol.
#include "common/messages.h"

#include <QWidget>

class IMainWindow;
class QsciScintilla;
class QTabWidget;
class QToolBar;
class TDocument;
class TEditorFileLoader;
struct TWindowRequest;
struct TWindowServices;

class TformEditor : public QWidget, public IDocumentWindowMessages {
    Q_OBJECT
public:
    // A file (request.path, raises when it cannot be read) shown with the Java highlighter,
    // or a new document captioned request.caption with the XML one. A large file fills the
    // editor from the event loop; until it is in, the editor is read-only and a save waits
    // for the rest.
    TformEditor(const TWindowServices &services, const TWindowRequest &request);

    // The document's path; empty while untitled.
    QString PathFileName() const;
    TDocument &document() const { return *m_document; }
    bool msgSaveAll() override;
    bool msgSaveAs() override;

    // Sets the highlighter by its index in the highlighter list (XML outside it).
    void ApplyHighlighter(int index);
    // The highlighter dialog; its choice is applied on OK only.
    void TBHighlighterClick();
    // Whether the file is still being read into the editor.
    bool isLoading() const;

    QTabWidget *pageEditor;
    QsciScintilla *synEdit;
    QToolBar *TBToolbar1;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void fileLoaded();
    // Before a save: the whole file in the editor; false when it could not be read.
    bool wholeText();

    IMainWindow &m_host;
    TDocument *m_document;
    TEditorFileLoader *m_loader = nullptr;
};

// Makes the text editor the window of files no other window claims and of empty documents.
void RegisterTextEditor(const TWindowServices &services);
