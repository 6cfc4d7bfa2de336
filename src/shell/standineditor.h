#pragma once
// Stand-in document window: a plain source editor over a document. It serves every
// window kind whose real window is not built yet (the XML editor, the debugger
// workspace, the SQL-to-XML editor, the script editor and the text editor), and follows
// the document windows' close protocol.
#include "common/messages.h"
#include "windowfactory.h"

#include <QWidget>

class QsciScintilla;
struct TWindowServices;
class TDocument;

class TformStandInEditor : public QWidget, public IDocumentWindowMessages {
    Q_OBJECT
public:
    // Loads request.path when set (raises when it cannot be read), else starts from
    // request.text.
    TformStandInEditor(const TWindowServices &services, TDocumentKind kind,
                       const TWindowRequest &request);

    TDocumentKind kind() const { return m_kind; }
    TDocument &document() const { return *m_document; }
    // The document's path; empty while untitled.
    QString PathFileName() const;
    bool isModified() const;
    QString text() const;

    bool msgSaveAll() override;
    bool msgSaveAs() override;

    QsciScintilla *synEdit;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    TDocumentKind m_kind;
    TDocument *m_document;
};
