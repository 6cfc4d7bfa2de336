#include "keyrouter.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QShortcutEvent>
#include <QWidget>

namespace {
// An action the router was told about: a command, or one given its key by AddKeyedAction.
bool isKeyed(const QAction *action)
{
    return action->property(kActionHandledProperty).isValid();
}

bool hasKey(const QAction *action, const QKeySequence &key)
{
    return action->shortcuts().contains(key);
}

// The actions with key, scope by scope from focus outwards, until take says stop.
template <typename Take>
QAction *walkScopes(const QKeySequence &key, QWidget *focus, Take take)
{
    for (QWidget *scope = focus; scope; scope = scope->parentWidget()) {
        // The frame of a document window keeps its system menu's keys (Ctrl+F4 closes):
        // the Window menu's commands have them.
        if (qobject_cast<QMdiSubWindow *>(scope))
            continue;
        for (QAction *action : scope->actions())
            if (hasKey(action, key) && take(action))
                return action;
        if (scope->isWindow())
            break;
    }
    return nullptr;
}

QWidget *focusOrActiveWindow()
{
    QWidget *focus = QApplication::focusWidget();
    return focus ? focus : QApplication::activeWindow();
}

QsciScintilla *editorOf(QObject *watched)
{
    if (auto *editor = qobject_cast<QsciScintilla *>(watched))
        return editor;
    // The editor's viewport hears the key first.
    return watched ? qobject_cast<QsciScintilla *>(watched->parent()) : nullptr;
}
} // namespace

void AddKeyedAction(QWidget *scope, QAction *action, bool handled)
{
    action->setProperty(kActionHandledProperty, handled);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    scope->addAction(action);
}

bool ActionHasHandler(const QAction *action)
{
    const QVariant handled = action->property(kActionHandledProperty);
    return !handled.isValid() || handled.toBool();
}

QAction *ActionForKey(const QKeySequence &key, QWidget *focus)
{
    return walkScopes(key, focus, [](QAction *action) {
        return action->isEnabled() && action->isVisible() && ActionHasHandler(action);
    });
}

TKeyRouter::TKeyRouter(QObject *parent) : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

TKeyRouter::~TKeyRouter()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool TKeyRouter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        if (QsciScintilla *editor = editorOf(watched))
            releaseEditorKey(editor, *static_cast<QKeyEvent *>(event));
        return false;
    }
    if (event->type() != QEvent::Shortcut)
        return false;
    auto *action = qobject_cast<QAction *>(watched);
    const auto &shortcut = *static_cast<QShortcutEvent *>(event);
    // Qt delivers a key that several actions share to one of them as ambiguous; the rule
    // decides those, and every key of the router's own actions.
    if (!action || !(isKeyed(action) || shortcut.isAmbiguous()))
        return false;
    if (QAction *target = ActionForKey(shortcut.key(), focusOrActiveWindow()))
        target->trigger();
    return true;
}

void TKeyRouter::releaseEditorKey(QsciScintilla *editor, const QKeyEvent &event) const
{
    const int key = event.key() | int(event.modifiers() & ~Qt::KeypadModifier);
    const QKeySequence sequence(key);
    if (!walkScopes(sequence, editor, [](QAction *) { return true; }))
        return;
    QsciCommandSet *commands = editor->standardCommands();
    while (QsciCommand *command = commands->boundTo(key)) {
        const bool primary = command->key() == key;
        const bool alternate = command->alternateKey() == key;
        if (!primary && !alternate)
            break;
        if (primary)
            command->setKey(0);
        if (alternate)
            command->setAlternateKey(0);
    }
}
