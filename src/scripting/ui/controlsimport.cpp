/*
 * Bridges a script's controls to their Qt widgets. TScriptControls holds the run's shared state:
 * call flushes changed bound string lists to their widgets and then runs work on the GUI thread,
 * while post and fire queue handler calls back to the script's thread and drop them once the
 * control has left live. Each TScriptControl makes its widget lazily on first use, binds a
 * Lines/Items list for memo, list box and combo, and destroys the widget on reset or destruction.
 * importControls registers TControl and TWinControl, whose properties read and write the widget
 * through run.call.
 */
#include "scripting/ui/controlsimport.h"
#include "scripting/ui/scriptwidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

using pascal::Call;
using pascal::Value;
using scripting::qstr;
using scripting::self;
using scripting::sstr;

namespace {

// Pascal types and constants that importControls adds before any class, so the event property
// types such as TMouseEvent and TKeyEvent are already declared when AddEventProperty names them.
const char *const declarations = R"(
type
  TAlign = (alNone, alTop, alBottom, alLeft, alRight, alClient);
  TMouseButton = (mbLeft, mbRight, mbMiddle);
  TShiftStateItem = (ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble);
  TShiftState = set of TShiftStateItem;
  TMouseEvent = procedure(Sender: TObject; Button: TMouseButton; Shift: TShiftState;
    X, Y: Integer);
  TMouseMoveEvent = procedure(Sender: TObject; Shift: TShiftState; X, Y: Integer);
  TKeyEvent = procedure(Sender: TObject; var Key: Word; Shift: TShiftState);
  TKeyPressEvent = procedure(Sender: TObject; var Key: Char);
const
  VK_BACK = 8; VK_TAB = 9; VK_RETURN = 13; VK_SHIFT = 16; VK_CONTROL = 17; VK_MENU = 18;
  VK_ESCAPE = 27; VK_SPACE = 32; VK_PRIOR = 33; VK_NEXT = 34; VK_END = 35; VK_HOME = 36;
  VK_LEFT = 37; VK_UP = 38; VK_RIGHT = 39; VK_DOWN = 40; VK_INSERT = 45; VK_DELETE = 46;
  VK_F1 = 112; VK_F2 = 113; VK_F3 = 114; VK_F4 = 115; VK_F5 = 116; VK_F6 = 117;
  VK_F7 = 118; VK_F8 = 119; VK_F9 = 120; VK_F10 = 121; VK_F11 = 122; VK_F12 = 123;
)";

} // namespace

// ---------------------------------------------------------------- run state

void TScriptControls::flush()
{
    // Only a list whose lines differ from the last pushed copy is pushed, so an unchanged list
    // costs no widget update.
    for (BoundList &b : m_lists)
        if (b.list->lines() != b.pushed) {
            b.pushed = b.list->lines();
            b.push(b.pushed);
        }
}

void TScriptControls::call(const std::function<void()> &fn)
{
    // flush runs inside the GUI call, so the push functions run on the GUI thread, and any
    // property read or write in fn sees the script's latest list contents.
    gui.call([&] {
        flush();
        fn();
    });
}

void TScriptControls::post(TScriptControl *control, std::function<void(pascal::Ctx &)> fn)
{
    // Whether the control is still live is checked at delivery, not when posting: a control
    // destroyed in between has left live in its destructor, and its queued work is dropped.
    gui.postEvent([this, control, fn](pascal::Ctx &c) {
        if (live.count(control))
            fn(c);
    });
}

void TScriptControls::fire(TScriptControl *control, const std::string &event,
                           std::function<std::vector<Value>()> args)
{
    post(control, [this, control, event, args](pascal::Ctx &c) {
        // With no args maker, the handler gets just the control as Sender, the TNotifyEvent shape.
        callHandler(c, control, event,
                    args ? args() : std::vector<Value>{Value::ofObj(control)});
    });
}

bool TScriptControls::callHandler(pascal::Ctx &c, TScriptControl *control,
                                  const std::string &event, std::vector<Value> args)
{
    auto it = control->handlers.find(event);
    // Returns false without calling when the event has no entry or its stored value has a zero i.
    if (it == control->handlers.end() || !it->second.i)
        return false;
    // The handler is copied out first because the routine may reassign the same event property,
    // which overwrites the map entry during the call.
    Value handler = it->second;
    engine.callRoutine(c, handler, std::move(args));
    return true;
}

void TScriptControls::destroyWidget(QPointer<QWidget> widget)
{
    auto destroy = [widget] { delete widget.data(); };
    // Already on the GUI thread, the widget is deleted at once; deleting through a QPointer that
    // Qt has already nulled deletes nothing.
    if (TScriptGui::onGuiThread()) {
        destroy();
        return;
    }
    // A stopped run does not wait for the GUI thread, which may be waiting for it.
    if (!gui.cancelled()) {
        // If the waiting call throws, the deletion falls back to the asynchronous post below
        // instead of being lost.
        try {
            gui.call(destroy);
            return;
        } catch (...) {
        }
    }
    // Posted without waiting, so a stopped run or a failed call still gets its widget deleted
    // later.
    TScriptGui::post(destroy);
}

void TScriptControls::bind(TScriptStringList *list,
                           std::function<void(const QStringList &)> push)
{
    // pushed starts empty, so a list that already has lines differs and is pushed on the next
    // flush; an empty list is not pushed until it changes.
    m_lists.push_back({list, QStringList(), std::move(push)});
}

void TScriptControls::unbind(TScriptStringList *list)
{
    // Removes every entry for this list.
    std::erase_if(m_lists, [list](const BoundList &b) { return b.list == list; });
}

void TScriptControls::pulled(TScriptStringList *list, const QStringList &lines)
{
    for (BoundList &b : m_lists)
        if (b.list == list) {
            // The user's lines become the pushed copy too, so the next flush does not push them
            // straight back to the widget.
            b.pushed = lines;
            list->lines() = lines;
        }
}

void TScriptControls::endRun()
{
    // Each live control stays alive and in live; only its widget, handlers and modal state are
    // dropped.
    for (TScriptControl *control : live)
        control->reset();
}

// ---------------------------------------------------------------- controls

TScriptControl::TScriptControl(TScriptControls &run, TScriptComponent *owner,
                               std::string className)
    : TScriptComponent(&run.engine, owner), run(run), m_className(std::move(className))
{
    // Entering live is what lets posted events for this control be delivered.
    run.live.insert(this);
    // The font's changes go to the widget once it is there.
    font.changed = [this] {
        // Before the widget exists there is nothing to update.
        if (!m_made)
            return;
        this->run.call([this] {
            QWidget *w = widget();
            w->setFont(font.font());
            QPalette pal = w->palette();
            pal.setColor(QPalette::WindowText, scriptColor(font.color));
            pal.setColor(QPalette::Text, scriptColor(font.color));
            pal.setColor(QPalette::ButtonText, scriptColor(font.color));
            w->setPalette(pal);
        });
    };
    // Only these three class names get a Lines/Items list bound to their widget.
    if (m_className == "TMemo" || m_className == "TListBox" || m_className == "TComboBox") {
        lines = std::make_unique<TScriptStringList>();
        run.bind(lines.get(), [this](const QStringList &shown) {
            QWidget *w = widget();
            // pushing tells the widget's change handlers that this update comes from the script,
            // so they fire no change event.
            pushing = true;
            if (auto *memo = qobject_cast<QPlainTextEdit *>(w)) {
                memo->setPlainText(shown.join(QLatin1Char('\n')));
                // The memo text now matches the list, so it no longer counts as edited by the
                // user.
                userEdited = false;
            } else if (auto *list = qobject_cast<QListWidget *>(w)) {
                int row = list->currentRow();
                list->clear();
                list->addItems(shown);
                // The selected row survives only if it still exists: row 3 with two new items
                // becomes -1, no selection.
                list->setCurrentRow(row < shown.size() ? row : -1);
            } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
                QString text = combo->currentText();
                int row = combo->currentIndex();
                combo->clear();
                combo->addItems(shown);
                combo->setCurrentIndex(row < shown.size() ? row : -1);
                // An editable combo keeps its typed text only when its row is still valid,
                // otherwise the text is cleared.
                if (combo->isEditable())
                    combo->setEditText(row < shown.size() ? text : QString());
            }
            pushing = false;
        });
    }
}

TScriptControl::~TScriptControl()
{
    // A widget that outlives this control reads nullptr through the shared link from now on.
    m_link->store(nullptr);
    run.live.erase(this);
    if (lines)
        run.unbind(lines.get());
    // Children are detached, not deleted, and this control leaves its parent's children list.
    for (TScriptControl *child : children)
        child->parent = nullptr;
    if (parent)
        std::erase(parent->children, this);
    // A widget that was never made, or was already destroyed by Qt, is not destroyed again.
    if (m_made && m_widget)
        run.destroyWidget(m_widget);
}

void TScriptControl::reset()
{
    if (m_made && m_widget)
        run.destroyWidget(m_widget);
    // Clearing m_made as well lets the next widget() call make a fresh widget, as after Create.
    m_widget = nullptr;
    m_made = false;
    handlers.clear();
    modal = false;
    modalResult = 0;
}

QWidget *TScriptControl::widget()
{
    // Once made, a null QPointer means Qt deleted the widget with its parent; that raises an error
    // rather than silently making a new one.
    if (m_made) {
        if (!m_widget)
            pascal::raiseError("EAccessViolation",
                               "Access violation: the control was destroyed with its parent");
        return m_widget;
    }
    m_widget = MakeScriptWidget(*this);
    m_made = true;
    return m_widget;
}

namespace {

// A property read or written on the control's widget, on the GUI thread.
using WidgetGet = std::function<Value(TScriptControl &, QWidget *)>;
using WidgetSet = std::function<void(TScriptControl &, QWidget *, Call &)>;

// get and set run inside run.call, so bound lists are flushed first; without set the property has
// no setter.
void widgetProperty(pascal::Engine &e, pascal::ClassInfo *cls, const char *decl, WidgetGet get,
                    WidgetSet set = {})
{
    pascal::HostFn setter;
    if (set)
        setter = [set](Call &c) {
            TScriptControl *control = self<TScriptControl>(c);
            control->run.call([&] { set(*control, control->widget(), c); });
            return Value();
        };
    e.addProperty(
        cls, decl,
        [get](Call &c) {
            TScriptControl *control = self<TScriptControl>(c);
            Value v;
            control->run.call([&] { v = get(*control, control->widget()); });
            return v;
        },
        setter);
}

// A top-level window reports its frame geometry, so Left, Top, Width and Height include the window
// frame.
QRect geometryOf(QWidget *w) { return w->isWindow() ? w->frameGeometry() : w->geometry(); }

} // namespace

// A handler property: the script's routine, or nil.
void AddEventProperty(pascal::Engine &e, pascal::ClassInfo *cls, const std::string &name,
                   const std::string &type)
{
    // Stored under the lower-case name, the same key the event lookups use.
    std::string event = pascal::lowerAscii(name);
    e.addProperty(
        cls, "property " + name + ": " + type,
        [event](Call &c) {
            auto &h = self<TScriptControl>(c)->handlers;
            auto it = h.find(event);
            return it == h.end() ? Value() : it->second;
        },
        [event](Call &c) {
            // Any value is stored, nil included; callHandler later decides whether it counts as a
            // handler.
            self<TScriptControl>(c)->handlers[event] = c.args[0];
            return Value();
        });
}

pascal::ClassInfo *AddControlClass(pascal::Engine &e, const std::string &name,
                                   const std::string &parent)
{
    std::string lower = pascal::lowerAscii(name);
    const pascal::Registry &reg = e.registry();
    // An object belongs to this class when it is a TScriptControl whose own class name finds a
    // registered class deriving from it: a TWinControl control passes as TControl, but a TControl
    // does not pass as TWinControl.
    return e.addClass(name, parent, [&reg, lower](TObject *o) {
        auto *control = dynamic_cast<TScriptControl *>(o);
        if (!control)
            return false;
        const pascal::ClassInfo *mine = reg.findClass(pascal::lowerAscii(control->className()));
        const pascal::ClassInfo *target = reg.findClass(lower);
        return mine && target && mine->derivesFrom(target);
    });
}

void AddControlConstructor(pascal::Engine &e, pascal::ClassInfo *cls, TScriptControls &run,
                           const std::string &decl)
{
    e.addMethod(cls, decl, [&run](Call &c) {
        auto *owner = scripting::objectArg<TScriptComponent>(c, 0);
        // The class named in the call, not the class declaring the constructor, picks the
        // control's class name and so its widget.
        return Value::ofObj(new TScriptControl(run, owner, c.cls->name));
    });
}

void TScriptFormsLibrary::importControls(pascal::Engine &e)
{
    TScriptControls &run = *m_run;
    // The declarations come first because the event properties below name their types.
    e.addDeclarations(declarations);

    pascal::ClassInfo *control = AddControlClass(e, "TControl", "TComponent");
    AddControlConstructor(e, control, run, "constructor Create(AOwner: TComponent)");
    pascal::ClassInfo *win = AddControlClass(e, "TWinControl", "TControl");
    auto geometry = [&e, control](const char *decl, int part) {
        widgetProperty(
            e, control, decl,
            [part](TScriptControl &, QWidget *w) {
                QRect r = geometryOf(w);
                // part indexes this array: 0 Left, 1 Top, 2 Width, 3 Height.
                int v[] = {r.x(), r.y(), r.width(), r.height()};
                return Value::ofInt(v[part]);
            },
            [part](TScriptControl &, QWidget *w, Call &c) {
                QRect r = geometryOf(w);
                // Values are clamped to -32768..32767 before reaching Qt.
                int n = int(std::clamp<int64_t>(c.i(0), -32768, 32767));
                if (part < 2) {
                    w->move(part == 0 ? n : r.x(), part == 1 ? n : r.y());
                } else {
                    // The frame's extra size is subtracted: with a frame width of 810 and a widget
                    // width of 800, setting Width 500 sizes the widget to 490, never below 0.
                    QSize s = w->size();
                    (part == 2 ? s.rwidth() : s.rheight()) =
                        std::max(0, n - (part == 2 ? r.width() - w->width()
                                                   : r.height() - w->height()));
                    w->resize(s);
                    // A resize realigns the control's own children, and any change realigns its
                    // siblings in the parent.
                    AlignChildren(w);
                }
                AlignChildren(w->parentWidget());
            });
    };
    geometry("property Left: Integer", 0);
    geometry("property Top: Integer", 1);
    geometry("property Width: Integer", 2);
    geometry("property Height: Integer", 3);
    widgetProperty(
        e, control, "property Align: TAlign",
        [](TScriptControl &me, QWidget *) { return Value::ofInt(me.align); },
        [](TScriptControl &me, QWidget *w, Call &c) {
            me.align = int(c.i(0));
            // Changing Align realigns the controls of the parent widget.
            AlignChildren(w->parentWidget());
        });
    // A control is visible unless hidden; a form only once shown.
    widgetProperty(
        e, control, "property Visible: Boolean",
        [](TScriptControl &, QWidget *w) { return Value::ofInt(!w->isHidden()); },
        [](TScriptControl &, QWidget *w, Call &c) {
            // scriptHidden records an explicit hide, so that moving the control to a new parent
            // does not show it again.
            w->setProperty("scriptHidden", !c.b(0));
            w->setVisible(c.b(0));
        });
    widgetProperty(
        e, control, "property Enabled: Boolean",
        [](TScriptControl &, QWidget *w) { return Value::ofInt(w->isEnabled()); },
        [](TScriptControl &, QWidget *w, Call &c) { w->setEnabled(c.b(0)); });
    widgetProperty(
        e, control, "property Hint: string",
        [](TScriptControl &, QWidget *w) {
            return Value::ofStr(sstr(w->property("scriptHint").toString()));
        },
        [](TScriptControl &, QWidget *w, Call &c) {
            w->setProperty("scriptHint", qstr(c.s(0)));
            // The tooltip follows the hint only while ShowHint is on.
            if (w->property("scriptShowHint").toBool())
                w->setToolTip(qstr(c.s(0)));
        });
    widgetProperty(
        e, control, "property ShowHint: Boolean",
        [](TScriptControl &, QWidget *w) {
            return Value::ofInt(w->property("scriptShowHint").toBool());
        },
        [](TScriptControl &, QWidget *w, Call &c) {
            w->setProperty("scriptShowHint", c.b(0));
            w->setToolTip(c.b(0) ? w->property("scriptHint").toString() : QString());
        });
    widgetProperty(
        e, control, "property Color: TColor",
        [](TScriptControl &, QWidget *w) {
            QVariant v = w->property("scriptColor");
            return Value::ofInt(v.isValid() ? v.toLongLong() : 0x20000000);
        },
        [](TScriptControl &, QWidget *w, Call &c) {
            w->setProperty("scriptColor", qlonglong(c.i(0)));
            QPalette pal = w->palette();
            QColor color = scriptColor(c.i(0));
            pal.setColor(QPalette::Window, color);
            pal.setColor(QPalette::Base, color);
            pal.setColor(QPalette::Button, color);
            w->setPalette(pal);
            // Without auto-fill the Window colour would not be painted behind the widget.
            w->setAutoFillBackground(true);
        });
    widgetProperty(
        e, control, "property Caption: string",
        [](TScriptControl &, QWidget *w) { return Value::ofStr(sstr(WidgetCaption(w))); },
        [](TScriptControl &, QWidget *w, Call &c) { SetWidgetCaption(w, qstr(c.s(0))); });
    widgetProperty(
        e, control, "property Text: string",
        [](TScriptControl &, QWidget *w) { return Value::ofStr(sstr(WidgetText(w))); },
        [](TScriptControl &, QWidget *w, Call &c) { SetWidgetText(w, qstr(c.s(0))); });
    e.addProperty(
        control, "property Font: TFont",
        [](Call &c) { return Value::ofObj(&self<TScriptControl>(c)->font); },
        [](Call &c) {
            // Nil or an object that is not a font is refused; a font's settings are copied, not
            // the object itself.
            auto *f = dynamic_cast<TScriptFont *>(c.o(0));
            if (!f)
                pascal::raiseError("EConvertError", "Cannot assign a nil to a TFont");
            self<TScriptControl>(c)->font.assignFrom(f);
            return Value();
        });
    e.addProperty(
        control, "property Parent: TWinControl",
        [](Call &c) { return Value::ofObj(self<TScriptControl>(c)->parent); },
        [](Call &c) {
            TScriptControl *me = self<TScriptControl>(c);
            TScriptControl *to = scripting::objectArg<TScriptControl>(c, 0);
            // Walks up from the new parent: if A is B's parent, setting A.Parent := B reaches A
            // and is refused.
            for (TScriptControl *p = to; p; p = p->parent)
                if (p == me)
                    pascal::raiseError("EInvalidOperation", "A control cannot be its own parent");
            me->run.call([&] {
                QWidget *w = me->widget();
                bool hidden = w->property("scriptHidden").toBool();
                // A nil parent makes the widget a top-level window.
                w->setParent(to ? to->widget() : nullptr, to ? Qt::Widget : Qt::Window);
                // A reparented control is shown unless hidden explicitly; a form is never shown
                // here.
                if (to && !hidden && !me->isForm())
                    w->show();
                if (to)
                    AlignChildren(to->widget());
            });
            // The script-side parent and children lists change only after the GUI work has
            // succeeded.
            if (me->parent)
                std::erase(me->parent->children, me);
            me->parent = to;
            if (to)
                to->children.push_back(me);
            return Value();
        });
    auto showHide = [](bool show) {
        return [show](Call &c) {
            TScriptControl *me = self<TScriptControl>(c);
            me->run.call([&] {
                // Show and Hide set scriptHidden just as the Visible property does.
                me->widget()->setProperty("scriptHidden", !show);
                me->widget()->setVisible(show);
            });
            return Value();
        };
    };
    e.addMethod(control, "procedure Show", showHide(true));
    e.addMethod(control, "procedure Hide", showHide(false));
    e.addMethod(control, "procedure BringToFront", [](Call &c) {
        TScriptControl *me = self<TScriptControl>(c);
        me->run.call([&] { me->widget()->raise(); });
        return Value();
    });
    AddEventProperty(e, control, "OnClick", "TNotifyEvent");
    AddEventProperty(e, control, "OnDblClick", "TNotifyEvent");
    AddEventProperty(e, control, "OnMouseDown", "TMouseEvent");
    AddEventProperty(e, control, "OnMouseUp", "TMouseEvent");
    AddEventProperty(e, control, "OnMouseMove", "TMouseMoveEvent");

    e.addProperty(win, "property ControlCount: Integer", [](Call &c) {
        return Value::ofInt(int64_t(self<TScriptControl>(c)->children.size()));
    });
    e.addProperty(win, "property Controls[Index: Integer]: TControl", [](Call &c) {
        const auto &list = self<TScriptControl>(c)->children;
        int64_t i = c.i(0);
        // Indexes outside 0..ControlCount-1 raise EListError.
        if (i < 0 || uint64_t(i) >= list.size())
            pascal::raiseError("EListError", "List index (" + std::to_string(i) + ") out of bounds");
        return Value::ofObj(list[size_t(i)]);
    });
    e.addMethod(win, "procedure SetFocus", [](Call &c) {
        TScriptControl *me = self<TScriptControl>(c);
        me->run.call([&] {
            QWidget *w = me->widget();
            // Focusing a hidden or disabled widget raises an error instead of being ignored.
            if (!w->isVisible() || !w->isEnabled())
                pascal::raiseError("EInvalidOperation",
                                   "Cannot focus a disabled or invisible window");
            w->setFocus(Qt::OtherFocusReason);
        });
        return Value();
    });
    e.addMethod(win, "function Focused: Boolean", [](Call &c) {
        TScriptControl *me = self<TScriptControl>(c);
        bool focused = false;
        me->run.call([&] { focused = me->widget()->hasFocus(); });
        return Value::ofInt(focused);
    });
    AddEventProperty(e, win, "OnEnter", "TNotifyEvent");
    AddEventProperty(e, win, "OnExit", "TNotifyEvent");
    AddEventProperty(e, win, "OnKeyDown", "TKeyEvent");
    AddEventProperty(e, win, "OnKeyUp", "TKeyEvent");
    AddEventProperty(e, win, "OnKeyPress", "TKeyPressEvent");
}
