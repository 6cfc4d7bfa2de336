#pragma once
// The XML editor's file state as the document manager sees it. The editor's model holds the
// document, the file it saves to and the modified flag; this answers from there. Its path
// is the one the window was opened with: Save As writes another file without changing it.
#include "shell/document.h"
#include "xmleditor/ui/xmleditor.h"

class TformXMLEditor::Document : public TDocument {
public:
    Document(IMainWindow &host, TformXMLEditor &editor, const QString &path);

    bool isModified() const override;
    // Saves to the model's file (asking for one while it has none), then shows it.
    bool save() override;

protected:
    // Pending edits applied, then "Do you want to save the document and exit"; a Cancel or
    // source that does not parse keeps the window and stops the application's shut-down.
    bool askClose() override;

private:
    TformXMLEditor &m_editor;
};
