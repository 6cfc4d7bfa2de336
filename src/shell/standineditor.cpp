#include "standineditor.h"

#include "document.h"
#include "editortext.h"
#include "windowservices.h"


#include <Qsci/qscilexerxml.h>
#include <Qsci/qsciscintilla.h>
#include <QCloseEvent>
#include <QVBoxLayout>

TformStandInEditor::TformStandInEditor(const TWindowServices &services, TDocumentKind kind,
                                       const TWindowRequest &request)
    : m_kind(kind), m_document(new TDocument(*services.mainWindow, this))
{
    setObjectName(QStringLiteral("formStandInEditor"));
    // The document is started before the editor exists, so its text and line end are ready to fill
    // the editor.
    StartDocument(*m_document, request);

    synEdit = new QsciScintilla(this);
    synEdit->setObjectName(QStringLiteral("synEdit"));
    synEdit->setUtf8(true);
    // Script and text documents get no lexer; every other kind is highlighted as XML.
    if (kind != TDocumentKind::ScriptEditor && kind != TDocumentKind::TextEditor)
        synEdit->setLexer(new QsciLexerXML(synEdit));
    synEdit->setMarginLineNumbers(0, true);
    synEdit->setMarginWidth(0, QStringLiteral("00000"));
    // New lines take the document's line end; existing ones stay as they are.
    synEdit->setEolMode(EditorEolMode(m_document->lineEnd()));
    SetEditorText(*synEdit, m_document->text());
    // A document that starts modified keeps the editor away from its save point, so no
    // undo makes it look saved.
    if (!m_document->isModified())
        synEdit->setModified(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(synEdit);
    setWindowTitle(m_document->displayName());

    // Saving takes the editor's current text, not the text the document was loaded with.
    m_document->setTextSource([this] { return EditorText(*synEdit); });
    connect(synEdit, &QsciScintilla::modificationChanged, m_document, &TDocument::setModified);
    connect(m_document, &TDocument::changed, this, [this] {
        setWindowTitle(m_document->displayName());
        // When the document becomes unmodified, the editor's save point follows. Otherwise the
        // next edit would raise no modificationChanged, and the document would stay unmodified.
        if (!m_document->isModified())
            synEdit->setModified(false);
    });
}

QString TformStandInEditor::PathFileName() const
{
    return m_document->path();
}

bool TformStandInEditor::isModified() const
{
    return m_document->isModified();
}

QString TformStandInEditor::text() const
{
    return EditorText(*synEdit);
}

bool TformStandInEditor::msgSaveAll()
{
    return m_document->save();
}

bool TformStandInEditor::msgSaveAs()
{
    return m_document->saveAs();
}

void TformStandInEditor::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open when the document's close protocol refuses.
    if (m_document->queryClose())
        event->accept();
    else
        event->ignore();
}
