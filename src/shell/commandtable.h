#pragma once
// The commands of the program: one QAction per command, named by a constant, with its
// category. Each area adds its commands and binds their handlers here; the main window
// builds its menus and tool bars from the table. Asking for a name the table does not hold
// is a programming error and raises std::logic_error, never a null action used later.
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <map>

class QAction;
class IMessageBoxes;

// One command as an area declares it. menu names the menu (by its title without '&')
// the main window places the command in; empty for commands the main window's own
// layout places.
struct TCommandDef {
    const char *category;
    const char *name;
    const char *caption;
    const char *shortcut = "";
    const char *menu = "";
};

class TCommandTable : public QObject {
    Q_OBJECT
public:
    // Handlers' exceptions are shown in the error box of `boxes`.
    explicit TCommandTable(IMessageBoxes &boxes, QObject *parent = nullptr);
    ~TCommandTable() override;

    // Adds a command; a name already in the table raises std::logic_error.
    QAction *add(const TCommandDef &def);
    void add(std::initializer_list<TCommandDef> defs);

    // The command's action; an unknown name raises std::logic_error.
    QAction *action(const QString &name) const;
    QAction *action(const char *name) const { return action(QString::fromLatin1(name)); }
    bool contains(const QString &name) const;
    // The actions in the order they were added.
    const QList<QAction *> &actions() const { return m_actions; }
    static QString category(const QAction *action);
    // The menu title an area asked for, or empty.
    static QString menu(const QAction *action);

    void EnableCategory(const QString &category, bool enabled);
    void DisableAllActions();
    void EnableAllActions();
    // A command that decides its own state (the window commands, from whether any window is
    // open): switching its category or all commands leaves it to its rule, and
    // applyEnabledRules() asks the rules again when what they look at has changed.
    void setEnabledRule(const QString &name, std::function<bool()> rule);
    void applyEnabledRules();

    // Runs the handler, under the error guard, when the command is triggered. A command
    // has one handler: binding it again raises std::logic_error.
    void bind(const QString &name, std::function<void()> handler);
    bool isBound(const QString &name) const;
    // What a triggered command without a handler runs (checkable commands excepted: their
    // check is their state). None by default.
    void setUnboundHandler(std::function<void(QAction *)> handler);

signals:
    void commandAdded(QAction *action);

private:
    IMessageBoxes &m_boxes;
    QList<QAction *> m_actions;
    std::map<QString, QAction *> m_byName;
    std::function<void(QAction *)> m_unbound;
    std::map<QAction *, std::function<bool()>> m_rules;

    // Sets the action's state, or the one its rule gives.
    void setEnabled(QAction *act, bool enabled);
};
