/*
 * Keeps one QAction per command, owned by the table. The command's name is its objectName, and its
 * category, menu and bound flag are dynamic properties. add() connects a fallback slot to
 * triggered; bind() later connects the real handler and sets the flag. Both slots stay connected,
 * and the fallback reads the flag when it fires, so only one of them acts. Every enable request
 * passes through setEnabled, where a rule registered with setEnabledRule overrides the requested
 * state. Both kinds of handler run under guarded with the table's message boxes.
 */
#include "commandtable.h"

#include "guard.h"
#include "keyrouter.h"

#include <QAction>
#include <stdexcept>

namespace {
constexpr char kCategory[] = "category";
constexpr char kMenu[] = "menu";
// The bound flag uses the property name that keyrouter.h declares, so the key router and this
// table read the same flag.
constexpr const char *kBound = kActionHandledProperty;

// Misuse of the table (duplicate names, unknown names, double binding) throws at once instead of
// returning a null action to be used later.
[[noreturn]] void programmingError(const QString &text)
{
    throw std::logic_error(text.toStdString());
}
} // namespace

TCommandTable::TCommandTable(IMessageBoxes &boxes, QObject *parent)
    : QObject(parent), m_boxes(boxes)
{
}

TCommandTable::~TCommandTable() = default;

QAction *TCommandTable::add(const TCommandDef &def)
{
    const QString name = QString::fromLatin1(def.name);
    // Adding a name twice would leave two actions, with m_byName pointing only at the second. It
    // is refused before any action is created.
    if (contains(name))
        programmingError(QStringLiteral("Command added twice: ") + name);
    auto *act = new QAction(QString::fromLatin1(def.caption), this);
    act->setObjectName(name);
    act->setProperty(kCategory, QString::fromLatin1(def.category));
    act->setProperty(kMenu, QString::fromLatin1(def.menu));
    // Its key goes through the key router: taken only once a handler is bound.
    act->setProperty(kBound, false);
    const QKeySequence shortcut(QString::fromLatin1(def.shortcut));
    if (!shortcut.isEmpty())
        act->setShortcut(shortcut);
    // The flag is read when the command fires, not when it is connected. Once bind() has run, this
    // slot does nothing and only the bound handler acts. Checkable commands never reach the
    // fallback.
    connect(act, &QAction::triggered, this, [this, act] {
        if (!act->property(kBound).toBool() && !act->isCheckable() && m_unbound)
            guarded(m_boxes, [&] { m_unbound(act); });
    });
    m_actions << act;
    m_byName[name] = act;
    emit commandAdded(act);
    return act;
}

void TCommandTable::add(std::initializer_list<TCommandDef> defs)
{
    for (const TCommandDef &def : defs)
        add(def);
}

QAction *TCommandTable::action(const QString &name) const
{
    const auto it = m_byName.find(name);
    if (it == m_byName.end())
        programmingError(QStringLiteral("Unknown command: ") + name);
    return it->second;
}

bool TCommandTable::contains(const QString &name) const
{
    return m_byName.count(name) != 0;
}

QString TCommandTable::category(const QAction *action)
{
    return action->property(kCategory).toString();
}

QString TCommandTable::menu(const QAction *action)
{
    return action->property(kMenu).toString();
}

void TCommandTable::setEnabled(QAction *act, bool enabled)
{
    const auto rule = m_rules.find(act);
    // A rule, when one exists, wins over the requested state. For example, DisableAllActions still
    // leaves a command enabled if its rule returns true.
    act->setEnabled(rule == m_rules.end() ? enabled : rule->second());
}

void TCommandTable::EnableCategory(const QString &category, bool enabled)
{
    for (QAction *act : std::as_const(m_actions))
        if (TCommandTable::category(act) == category)
            setEnabled(act, enabled);
}

void TCommandTable::DisableAllActions()
{
    for (QAction *act : std::as_const(m_actions))
        setEnabled(act, false);
}

void TCommandTable::EnableAllActions()
{
    for (QAction *act : std::as_const(m_actions))
        setEnabled(act, true);
}

void TCommandTable::setEnabledRule(const QString &name, std::function<bool()> rule)
{
    QAction *act = action(name);
    m_rules[act] = std::move(rule);
    // The rule is applied at once, so the command's state is right before any later EnableCategory
    // or applyEnabledRules call.
    act->setEnabled(m_rules[act]());
}

void TCommandTable::applyEnabledRules()
{
    for (const auto &[act, rule] : m_rules)
        act->setEnabled(rule());
}

void TCommandTable::bind(const QString &name, std::function<void()> handler)
{
    QAction *act = action(name);
    // A second bind would connect a second slot, and both handlers would then run on every
    // trigger.
    if (act->property(kBound).toBool())
        programmingError(QStringLiteral("Command bound twice: ") + name);
    act->setProperty(kBound, true);
    connect(act, &QAction::triggered, this,
            [this, handler = std::move(handler)] { guarded(m_boxes, handler); });
}

bool TCommandTable::isBound(const QString &name) const
{
    return action(name)->property(kBound).toBool();
}

void TCommandTable::setUnboundHandler(std::function<void(QAction *)> handler)
{
    m_unbound = std::move(handler);
}
