#include "texteditor.h"

#include "highlighterdialog.h"

#include "shell/document.h"
#include "shell/documentmanager.h"
#include "shell/editorstatus.h"
#include "shell/editortext.h"
#include "shell/highlighters.h"
#include "shell/mainwindowintf.h"
#include "shell/modal.h"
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
constexpr int kJavaHighlighter = 3;

QFont editorFont()
{
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(13);
    return font;
}
} // namespace

TformEditor::TformEditor(const TWindowServices &services, const TWindowRequest &request)
    : m_host(*services.mainWindow), m_document(new TDocument(*services.mainWindow, this))
{
    setObjectName(QStringLiteral("formEditor"));
    StartDocument(*m_document, request);

    TBToolbar1 = new QToolBar(this);
    TBToolbar1->setObjectName(QStringLiteral("TBToolbar1"));
    QAction *highlighter = TBToolbar1->addAction(QStringLiteral("Highlighter"));
    highlighter->setObjectName(QStringLiteral("TBHighlighter"));
    highlighter->setToolTip(QStringLiteral("Highlighter"));
    connect(highlighter, &QAction::triggered, this, &TformEditor::TBHighlighterClick);

    pageEditor = new QTabWidget(this);
    pageEditor->setObjectName(QStringLiteral("pageEditor"));
    pageEditor->setTabPosition(QTabWidget::South);
    synEdit = new QsciScintilla;
    synEdit->setObjectName(QStringLiteral("synEdit"));
    pageEditor->addTab(synEdit, QStringLiteral("Editor"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(TBToolbar1);
    layout->addWidget(pageEditor);

    synEdit->setUtf8(true);
    synEdit->setFont(editorFont());
    QFont gutter(QStringLiteral("Arial"));
    gutter.setPixelSize(11);
    synEdit->setMarginsFont(gutter);
    synEdit->setMarginLineNumbers(0, true);
    synEdit->setMarginWidth(0, QStringLiteral("00000"));
    synEdit->setTabWidth(2);
    synEdit->setIndentationsUseTabs(false);
    synEdit->setTabIndents(true);
    synEdit->setAutoIndent(true);
    ApplyHighlighter(request.path.isEmpty() ? kXMLHighlighter : kJavaHighlighter);
    // New lines take the document's line end; existing ones stay as they are, and no line
    // is trimmed.
    synEdit->setEolMode(EditorEolMode(m_document->lineEnd()));
    SetEditorText(*synEdit, m_document->text());
    synEdit->setModified(false);
    setWindowTitle(m_document->displayName());

    m_document->setTextSource([this] { return EditorText(*synEdit); });
    // Every change marks the document modified; a save clears the editor's state as well.
    connect(synEdit, &QsciScintilla::textChanged, m_document, [this] {
        m_document->setModified(true);
    });
    connect(m_document, &TDocument::changed, this, [this] {
        setWindowTitle(m_document->displayName());
        if (!m_document->isModified())
            synEdit->setModified(false);
    });
    new TEditorStatus(*synEdit, m_host);
}

QString TformEditor::PathFileName() const
{
    return m_document->path();
}

bool TformEditor::msgSaveAll()
{
    return m_document->save();
}

bool TformEditor::msgSaveAs()
{
    return m_document->saveAs();
}

void TformEditor::ApplyHighlighter(int index)
{
    ::ApplyHighlighter(synEdit, index, editorFont());
}

void TformEditor::TBHighlighterClick()
{
    TformHighlighter dialog(this);
    if (execModal(dialog) == QDialog::Accepted)
        ApplyHighlighter(dialog.HighlighterIndex);
}

void TformEditor::closeEvent(QCloseEvent *event)
{
    if (m_document->queryClose())
        event->accept();
    else
        event->ignore();
}

void RegisterTextEditor(const TWindowServices &services)
{
    services.documents->windowFactories().registerFactory(
        TDocumentKind::TextEditor,
        [](const TWindowServices &s, const TWindowRequest &request) -> QWidget * {
            return new TformEditor(s, request);
        });
}
