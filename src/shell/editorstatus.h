#pragma once
// A source editor's reports to the main window: its caret ("  Ln " line " Col " column),
// insert mode ("Insert" or "Overwrite") and modified state ("Modified" or "Not modified")
// in panel 1 of the status bar, and a click switching the Edit and Print commands by the
// focus the click gives the editor.
#include <QObject>

class IMainWindow;
class QsciScintilla;

class TEditorStatus : public QObject {
    Q_OBJECT
public:
    // Made a child of the editor, so it goes with it.
    TEditorStatus(QsciScintilla &editor, IMainWindow &host);

signals:
    // The editor was clicked (after the commands were switched).
    void clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void status(const QString &text);
    void reportCaret();
    void reportInsertMode();
    void reportModified();

    QsciScintilla &m_editor;
    QObject *m_viewport;
    IMainWindow &m_host;
};
