#pragma once
// TfraEditor: the source editor that the debugger workspace, the SQL-to-XML editor and the
// XML editor place in their layouts: a QScintilla editor with line numbers, a completion
// list that opens on Ctrl+Space and after "<", quotes and ".", its completion cache, the
// edit commands' popup menu and a wait window its owner shows during long work. It reports
// caret position, insert mode and modified state to the main window's status bar.
#include "shell/windowservices.h"
#include "xmleditor/editorcompletion.h"
#include "xmleditor/ui/waitprogressplaceholder.h"

#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QScrollBar;
class QTimer;
class TLongLineView;
class QsciLexerXML;
class QsciScintilla;
class TCompletionPopup;

class TfraEditor : public QWidget {
    Q_OBJECT
public:
    // services.mainWindow receives the status texts; services.commands gives the popup
    // menu's commands; services.boxes shows a table list that fails to open.
    explicit TfraEditor(const TWindowServices &services, QWidget *parent = nullptr,
                        const TdaMoDataSrc &vocabulary = daMoDataSrc());
    ~TfraEditor() override;

    // 1 the XML and XSL vocabulary, 2 the database's tables and columns, anything else
    // only attribute values after an apostrophe typed right after "=".
    int typeEditor() const { return m_completion.typeEditor; }
    void setTypeEditor(int type) { m_completion.typeEditor = type; }
    // The vocabulary types, as decimal texts, whose elements are proposed, in order.
    const QStringList &keyTypes() const { return m_completion.keyTypes; }
    void setKeyTypes(const QStringList &types) { m_completion.keyTypes = types; }
    // The database's table and column lists; a placeholder without a database until set.
    void setTableProvider(ITableListProvider *tables);
    // The completion cache: the SQL-to-XML editor empties it when the connection changes.
    std::vector<TCompletionCacheRow> &viTaTemp() { return m_completion.viTaTemp; }
    const TEditorCompletion &completion() const { return m_completion; }
    // Milliseconds between a trigger character and the list opening.
    void setTriggerDelay(int milliseconds);

    // Fills the lists by the dispatcher's rules and opens the completion list when they
    // hold entries.
    void fHighlighterExecute();
    // Fills the cache on first use; the owners' click handlers call it.
    void SynMemoClick();
    // Sends the status texts for the changes (StatusChange flags) to panel 1.
    void SynMemoStatusChange(int changes);
    // Edits of the owner's document the editor no longer holds as its own (taken in from
    // it): the editor's text is reported "Modified" while the query says so.
    void setOwnerModified(std::function<bool()> query) { m_ownerModified = std::move(query); }
    // Widens or narrows the line-number gutter to the text's line count; the frame does so
    // itself as lines come and go, the owner after filling the editor without notices.
    void fitGutter();
    // Shows a text that holds a line too long for the editor to lay out quickly through a
    // view that paints only what shows and ignores typing; the owner calls it after filling the
    // editor, and the view goes away with the next text that has no such line.
    void fitLongLines();
    TLongLineView *longLines() const { return m_longLines; }

    QsciScintilla *SynMemo = nullptr;
    TCompletionPopup *SynComProposal = nullptr;
    QMenu *tPopOptions = nullptr;
    TWaitProgressPlaceholder WaitProgress;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Caret;

    bool proposalKey(QKeyEvent *event);
    void SynMemoKeyPress(QChar key);
    void complete();
    void refilter();
    void closeProposal();
    void buildPopupMenu();
    void followIndentation();

    TWindowServices m_services;
    TEditorCompletion m_completion;
    TTableListProviderPlaceholder m_noDatabase;
    QsciLexerXML *m_lexer = nullptr;
    QTimer *m_trigger = nullptr;
    // Where the word the open list completes starts (a document position), -1 while closed.
    int m_wordStart = -1;
    std::function<bool()> m_ownerModified;
    int m_gutterDigits = 0;
    TLongLineView *m_longLines = nullptr;
};
