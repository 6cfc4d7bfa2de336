/*
 * Builds the text editor window: a tool bar with Highlighter and a QsciScintilla on a bottom tab,
 * over a TDocument that holds the path, encoding, line end and modified flag and reads its text
 * back from the editor. A new window takes the document's text at once; one with a path is filled
 * by a TEditorFileLoader, perhaps over time, and fileLoaded adopts the loader's encoding and line
 * end when it ends. Edits made while loading do not mark the document modified, and each save
 * first makes the load finish and refuses when reading failed. Closing asks the document whether
 * it may close.
 */
#include "texteditor.h"

#include "highlighterdialog.h"

#include "shell/document.h"
#include "shell/documentmanager.h"
#include "shell/editorfileloader.h"
#include "shell/editorstatus.h"
#include "shell/editortext.h"
#include "shell/highlighters.h"
#include "shell/mainwindowintf.h"
#include "shell/modal.h"
#include "shell/windowkind.h"
#include "shell/windowservices.h"


#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// The highlighter index for windows opened from a file; new windows use kXMLHighlighter.
constexpr int kJavaHighlighter = 3;
} // namespace

TformEditor::TformEditor(const TWindowServices &services, const TWindowRequest &request)
    : m_host(*services.mainWindow), m_document(new TDocument(*services.mainWindow, this))
{
    setObjectName(QStringLiteral("formEditor"));
    // A new window starts a document from the request; one with a path adopts it as UTF-8 with LF
    // until fileLoaded takes the encoding and line end the loader found.
    if (request.path.isEmpty())
        StartDocument(*m_document, request);
    else
        m_document->adoptFile(request.path, TTextDocument::Encoding::Utf8,
                              TTextDocument::LineEnd::Lf);

    TBToolbar1 = new QToolBar(this);
    TBToolbar1->setObjectName(QStringLiteral("TBToolbar1"));
    QAction *highlighter = TBToolbar1->addAction(QStringLiteral("Highlighter"));
    highlighter->setObjectName(QStringLiteral("TBHighlighter"));
    highlighter->setToolTip(QStringLiteral("Highlighter"));
    connect(highlighter, &QAction::triggered, this, &TformEditor::TBHighlighterClick);

    pageEditor = new QTabWidget(this);
    pageEditor->setObjectName(QStringLiteral("pageEditor"));
    pageEditor->setTabPosition(QTabWidget::South);
    // Made without a parent; addTab reparents it to the tab widget.
    synEdit = new QsciScintilla;
    synEdit->setObjectName(QStringLiteral("synEdit"));
    pageEditor->addTab(synEdit, QStringLiteral("Editor"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(TBToolbar1);
    layout->addWidget(pageEditor);

    synEdit->setUtf8(true);
    synEdit->setFont(SourceEditorFont());
    synEdit->setMarginsFont(GutterFont());
    synEdit->setMarginLineNumbers(0, true);
    // The line-number margin is as wide as five digits, so numbers up to 99999 fit.
    synEdit->setMarginWidth(0, QStringLiteral("00000"));
    synEdit->setTabWidth(2);
    synEdit->setIndentationsUseTabs(false);
    synEdit->setTabIndents(true);
    synEdit->setAutoIndent(true);
    ApplyHighlighter(request.path.isEmpty() ? kXMLHighlighter : kJavaHighlighter);
    setWindowTitle(m_document->displayName());
    // The document gets its text by asking the editor through this function, not from a copy it
    // keeps.
    m_document->setTextSource([this] { return EditorText(*synEdit); });
    // Every change marks the document modified (the file's own text coming in does not); a
    // save clears the editor's state as well.
    connect(synEdit, &QsciScintilla::textChanged, m_document, [this] {
        if (!isLoading())
            m_document->setModified(true);
    });
    if (request.path.isEmpty()) {
        // New lines take the document's line end; existing ones stay as they are, and no
        // line is trimmed.
        synEdit->setEolMode(EditorEolMode(m_document->lineEnd()));
        SetEditorText(*synEdit, m_document->text());
        synEdit->setModified(false);
    } else {
        // The loader may be done already when constructed; then fileLoaded runs at once and loaded
        // is never connected.
        m_loader = new TEditorFileLoader(*synEdit, request.path, this);
        if (m_loader->isLoading())
            connect(m_loader, &TEditorFileLoader::loaded, this, &TformEditor::fileLoaded);
        else
            fileLoaded();
    }
    connect(m_document, &TDocument::changed, this, [this] {
        setWindowTitle(m_document->displayName());
        // A clean document resets the editor's flag; while the document is modified the editor's
        // flag is left as it is.
        if (!m_document->isModified())
            synEdit->setModified(false);
    });
    new TEditorStatus(*synEdit, m_host);
}

QString TformEditor::PathFileName() const
{
    return m_document->path();
}

bool TformEditor::isLoading() const
{
    // False when there never was a loader, as in a new window.
    return m_loader && m_loader->isLoading();
}

void TformEditor::fileLoaded()
{
    // Keeps the path but takes the loader's encoding and line end, and gives that line end to new
    // lines in the editor.
    m_document->adoptFile(m_document->path(), m_loader->encoding(), m_loader->lineEnd());
    synEdit->setEolMode(EditorEolMode(m_document->lineEnd()));
    synEdit->setModified(false);
    // A file read only in part stays read-only: saving it would cut the file short.
    if (m_loader->error().isEmpty())
        synEdit->setReadOnly(false);
    else
        m_host.ShowError(m_loader->error());
}

bool TformEditor::wholeText()
{
    // finish is called so the loader is done before the save; a read error then refuses the save
    // and is shown.
    if (isLoading())
        m_loader->finish();
    if (m_loader && !m_loader->error().isEmpty()) {
        m_host.ShowError(m_loader->error());
        return false;
    }
    return true;
}

bool TformEditor::msgSaveAll()
{
    // The && stops at a failed wholeText, so no save is tried on a partly read file.
    return wholeText() && m_document->save();
}

bool TformEditor::msgSaveAs()
{
    return wholeText() && m_document->saveAs();
}

void TformEditor::ApplyHighlighter(int index)
{
    ::ApplyHighlighter(synEdit, index, SourceEditorFont());
}

void TformEditor::TBHighlighterClick()
{
    TformHighlighter dialog(this);
    if (execModal(dialog) == QDialog::Accepted)
        ApplyHighlighter(dialog.HighlighterIndex);
}

void TformEditor::closeEvent(QCloseEvent *event)
{
    // queryClose decides; an ignored event keeps the window open.
    if (m_document->queryClose())
        event->accept();
    else
        event->ignore();
}

void RegisterTextEditor(const TWindowServices &services)
{
    RegisterWindowKind<TformEditor>(services, TDocumentKind::TextEditor);
}
