#pragma once
// Which action a pressed key runs. The main window's commands and a document window's own
// actions share keys (Ctrl+N, Ctrl+S, Ctrl+O, Ctrl+A, Ctrl+X, Ctrl+C, ...), and the source
// editor binds keys of its own (Ctrl+A, Ctrl+D, Ctrl+T, Ctrl+L, ...). Left to Qt, two enabled
// actions with one key in scope fire neither, and the editor takes its keys before any
// action. One rule holds for every window instead:
//  1. A key goes to the nearest scope around the focus that has an action taking it: a widget
//     inside a document window first, then the document window, then the main window's
//     commands. So the active document window's actions take their keys first.
//  2. Only an enabled, visible action with a handler takes a key. A disabled action, or one
//     without a handler, never swallows it: the key goes on to the next scope out.
//  3. These keys win over the source editor's own bindings: pressed in an editor, such a key
//     is removed from that editor's built-in commands, so the editor neither claims it nor
//     runs its own command for it.
// A scope's actions are those added to the widget (QWidget::addAction). A document window (or
// a frame inside one) gives an action its key with AddKeyedAction, which also scopes Qt's own
// shortcut to the window; an action added plainly counts as one with a handler. The command
// table's commands take part as they are, with a handler once bound. A window that lists an
// action without a handler (it shows the key but does nothing) adds it with handled = false.
// The main window installs the router once for the program.
#include <QObject>

class QAction;
class QKeyEvent;
class QKeySequence;
class QWidget;
class QsciScintilla;

// The property that says whether an action has a handler (a bool); an action without it
// counts as one with a handler.
inline constexpr char kActionHandledProperty[] = "bound";

// Makes action one of scope's: its key works while the focus is inside scope, before the
// same key of any scope further out. The caller connects the handler; handled = false marks
// an action that has none, which then never takes its key.
void AddKeyedAction(QWidget *scope, QAction *action, bool handled = true);
// Whether the action has a handler: one the router may give its key to.
bool ActionHasHandler(const QAction *action);

// The action that takes key pressed with the focus on focus (rule 1 and 2), or none.
QAction *ActionForKey(const QKeySequence &key, QWidget *focus);

// The application-wide event filter carrying out the rule while it exists.
class TKeyRouter : public QObject {
    Q_OBJECT
public:
    explicit TKeyRouter(QObject *parent = nullptr);
    ~TKeyRouter() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void releaseEditorKey(QsciScintilla *editor, const QKeyEvent &event) const;
};
