#include "xmleditor/ui/xmleditordocument.h"

#include "shell/mainwindowintf.h"

TformXMLEditor::Document::Document(IMainWindow &host, TformXMLEditor &editor,
                                   const QString &path)
    : TDocument(host, &editor), m_editor(editor)
{
    setPath(path);
}

bool TformXMLEditor::Document::isModified() const
{
    return m_editor.m_model->modified();
}

bool TformXMLEditor::Document::save()
{
    bool saved = false;
    m_editor.run([this, &saved] {
        TXMLEditorModel &model = *m_editor.m_model;
        saved = model.FileSaveExecute();
        if (!model.currentFile().isEmpty())
            m_editor.navigate(model.currentFile());
    });
    return saved;
}

bool TformXMLEditor::Document::askClose()
{
    bool mayClose = false;
    // A window still loading holds nothing to lose: the load is dropped with it.
    if (m_editor.loading() || m_editor.commitLabelEdit())
        m_editor.runAnyway([this, &mayClose] { mayClose = m_editor.m_model->CloseQuery(); });
    // The edits would be lost: a shut-down stops here too.
    if (!mayClose && host().closeFlags().shuttingDown)
        host().closeFlags().abortClose = true;
    return mayClose;
}
