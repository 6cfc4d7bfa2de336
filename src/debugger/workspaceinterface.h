#pragma once
// What a debugger controller drives in its workspace window: the source editor
// ("SynMemo"), the tab set ("TabSet"), the style sheet's save dialog ("dSaver"), the
// output editor's highlighter ("SynOut"), the actions by name and the caption. The
// window implements it; the controller posts its messages to messageReceiver().
#include <QString>

class QObject;

class IDbgWorkspace {
public:
    virtual ~IDbgWorkspace() = default;

    // Source editor.
    virtual QString EditorText() const = 0;
    virtual void SetEditorText(const QString &text) = 0;
    virtual int CaretLine() const = 0;   // 1-based
    virtual int CaretColumn() const = 0; // 1-based
    virtual void SetCaret(int line, int column) = 0;
    virtual void FocusEditor() = 0;
    // Caret to column 1 of line, selection cleared, line scrolled to mid-view.
    virtual void ShowExecutionLine(int line) = 0;
    virtual void RepaintGutter() = 0;

    // Tab set. AddTab returns the new tab's index.
    virtual int AddTab(const QString &caption) = 0;
    virtual void SetTabCaption(int index, const QString &caption) = 0;
    virtual int SelectedTab() const = 0;
    virtual void SelectTab(int index) = 0;

    // Save dialog of a new style sheet: true and a file name when the user confirms.
    virtual bool AskStyleSheetFileName(QString &fileName) = 0;

    // Output editor: the HTML highlighter for markup output, none for text.
    virtual void SetOutputHighlighter(bool html) = 0;

    virtual void SetActionEnabled(const QString &action, bool enabled) = 0;
    // Whether starting to debug makes the input itself, from the sheet's test scenario
    // (asking for one when there is none): no input need be chosen before.
    virtual bool PreparesInput() const { return false; }
    virtual void SetCaption(const QString &caption) = 0;

    // The object that receives the controller's posted messages.
    virtual QObject *MessageReceiver() = 0;
};
