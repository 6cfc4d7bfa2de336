// The standard controls: labels, edits, memos, buttons, check and radio buttons, list
// and combo boxes, group boxes and scroll bars.
#include "scripting/ui/controlsimport.h"
#include "scripting/ui/scriptwidgets.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

using pascal::Call;
using pascal::Value;
using scripting::qstr;
using scripting::self;
using scripting::sstr;

namespace {

// Pascal type declarations that the engine takes before any class below. The integer properties
// store and compare each enum's ordinal: csDropDownList is 2, sbVertical is 1, and ssBoth is 3.
const char *const declarations = R"(
type
  TScrollStyle = (ssNone, ssHorizontal, ssVertical, ssBoth);
  TComboBoxStyle = (csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable);
  TListBoxStyle = (lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable, lbVirtual,
    lbVirtualOwnerDraw);
  TScrollBarKind = (sbHorizontal, sbVertical);
  TCheckBoxState = (cbUnchecked, cbChecked, cbGrayed);
)";

// Casts the control's widget to the Qt class that a property needs. If the property is reached on
// a widget of another class, it raises EInvalidOperation instead of returning null to the caller.
template <class W>
W *widgetAs(QWidget *w)
{
    auto *x = qobject_cast<W *>(w);
    if (!x)
        pascal::raiseError("EInvalidOperation", "The control has no such property");
    return x;
}

// Runs fn on the control's widget, as W, on the GUI thread.
template <class W, class F>
void onWidget(Call &c, F fn)
{
    // self gives the script object the call was made on. fn captures by reference, and the getters
    // built on this read what fn wrote as soon as run.call returns.
    TScriptControl *control = self<TScriptControl>(c);
    control->run.call([&] { fn(*control, widgetAs<W>(control->widget())); });
}

// Registers a property whose getter and setter both run on the widget cast to W. Booleans and
// enums travel as integers (0/1 and the ordinal). The setter reads c.i(0) before switching to the
// GUI thread, so only a plain int64 goes into the widget lambda. A widget of the wrong class
// raises through widgetAs before get or set runs.
template <class W>
void intProperty(pascal::Engine &e, pascal::ClassInfo *cls, const char *decl,
                 std::function<int64_t(TScriptControl &, W *)> get,
                 std::function<void(TScriptControl &, W *, int64_t)> set)
{
    e.addProperty(
        cls, decl,
        [get](Call &c) {
            int64_t v = 0;
            onWidget<W>(c, [&](TScriptControl &me, W *w) { v = get(me, w); });
            return Value::ofInt(v);
        },
        [set](Call &c) {
            int64_t v = c.i(0);
            onWidget<W>(c, [&](TScriptControl &me, W *w) { set(me, w, v); });
            return Value();
        });
}

// Clear empties the control's list first, outside run.call. On the GUI thread it then clears the
// whole text of a control without a list, such as an edit. For a combo box it clears only the
// typed edit text. For a memo, which has a list but is no combo box, nothing more is done there.
void clearMethod(pascal::Engine &e, pascal::ClassInfo *cls)
{
    e.addMethod(cls, "procedure Clear", [](Call &c) {
        TScriptControl *me = self<TScriptControl>(c);
        if (me->lines)
            me->lines->clear();
        me->run.call([&] {
            if (!me->lines)
                SetWidgetText(me->widget(), QString());
            else if (auto *combo = qobject_cast<QComboBox *>(me->widget()))
                combo->setEditText(QString());
        });
        return Value();
    });
}

// The list a memo, list box or combo box shows; a memo's is first brought up to what
// the user typed.
void linesProperty(pascal::Engine &e, pascal::ClassInfo *cls, const char *decl)
{
    // The getter re-reads a memo only when userEdited is set. It splits the plain text on newlines
    // and hands the result to run.pulled with the list, then clears the flag so the next read
    // skips the split. "a\nb" gives two lines. An empty memo gives an empty list, not one empty
    // line. The returned object is the control's own list.
    e.addProperty(
        cls, decl,
        [](Call &c) {
            TScriptControl *me = self<TScriptControl>(c);
            me->run.call([&] {
                auto *memo = qobject_cast<QPlainTextEdit *>(me->widget());
                if (memo && me->userEdited) {
                    QString text = memo->toPlainText();
                    me->run.pulled(me->lines.get(), text.isEmpty() ? QStringList()
                                                                   : text.split(QLatin1Char('\n')));
                    me->userEdited = false;
                }
            });
            return Value::ofObj(me->lines.get());
        },
        [](Call &c) {
            TScriptControl *me = self<TScriptControl>(c);
            // Only an actual TStringList is accepted. nil, or any other object, raises
            // EConvertError. Only the lines are copied, so the target keeps its own Sorted
            // setting.
            auto *from = dynamic_cast<TStringList *>(c.o(0));
            if (!from)
                pascal::raiseError("EConvertError", "Cannot assign a nil to a TStrings");
            me->lines->lines() = from->lines();
            return Value();
        });
}

// Sorted is kept on the list object. Turning it on sorts the current lines ignoring case.
// stable_sort keeps entries that differ only in case in their existing order, so "b", "A", "a"
// becomes "A", "a", "b". Turning it off leaves the order as it is.
void sortedProperty(pascal::Engine &e, pascal::ClassInfo *cls)
{
    e.addProperty(
        cls, "property Sorted: Boolean",
        [](Call &c) { return Value::ofInt(self<TScriptControl>(c)->lines->sorted); },
        [](Call &c) {
            TScriptStringList *l = self<TScriptControl>(c)->lines.get();
            l->sorted = c.b(0);
            if (l->sorted)
                std::stable_sort(l->lines().begin(), l->lines().end(),
                                 [](const QString &a, const QString &b) {
                                     return QString::compare(a, b, Qt::CaseInsensitive) < 0;
                                 });
            return Value();
        });
}

} // namespace

// The declarations go in first, so the enum types exist before the properties that are declared
// with them.
void TScriptFormsLibrary::importStdCtrls(pascal::Engine &e)
{
    // The library's controls object, given to every constructor registered here.
    TScriptControls &run = *m_run;
    e.addDeclarations(declarations);
    const char *create = "constructor Create(AOwner: TComponent)";

    pascal::ClassInfo *label = AddControlClass(e, "TLabel", "TControl");
    AddControlConstructor(e, label, run, create);

    pascal::ClassInfo *edit = AddControlClass(e, "TEdit", "TWinControl");
    AddControlConstructor(e, edit, run, create);
    // MaxLength maps between the script's 0 and QLineEdit's default of 32767. Setting 0 or a
    // negative value gives 32767, and larger values are capped there. Reading 32767 returns 0, so
    // a script that sets 40000 reads back 0.
    intProperty<QLineEdit>(
        e, edit, "property MaxLength: Integer",
        [](TScriptControl &, QLineEdit *w) { return w->maxLength() == 32767 ? 0 : w->maxLength(); },
        [](TScriptControl &, QLineEdit *w, int64_t n) {
            w->setMaxLength(n <= 0 ? 32767 : int(std::min<int64_t>(n, 32767)));
        });
    intProperty<QLineEdit>(
        e, edit, "property ReadOnly: Boolean",
        [](TScriptControl &, QLineEdit *w) { return w->isReadOnly(); },
        [](TScriptControl &, QLineEdit *w, int64_t v) { w->setReadOnly(v != 0); });
    // #0 shows the text; any other character hides it.
    e.addProperty(
        edit, "property PasswordChar: Char",
        [](Call &c) {
            int64_t ch = 0;
            onWidget<QLineEdit>(c, [&](TScriptControl &, QLineEdit *w) {
                ch = w->property("scriptPasswordChar").toInt();
            });
            return Value::ofInt(ch & 0xFF);
        },
        [](Call &c) {
            // Only the low byte is kept: 0x141 is stored and read back as 0x41. The character
            // lives in a dynamic Qt property, since the line edit itself keeps only an echo mode.
            int ch = int(c.i(0) & 0xFF);
            onWidget<QLineEdit>(c, [&](TScriptControl &, QLineEdit *w) {
                w->setProperty("scriptPasswordChar", ch);
                w->setEchoMode(ch ? QLineEdit::Password : QLineEdit::Normal);
            });
            return Value();
        });
    e.addMethod(edit, "procedure SelectAll", [](Call &c) {
        onWidget<QLineEdit>(c, [](TScriptControl &, QLineEdit *w) { w->selectAll(); });
        return Value();
    });
    clearMethod(e, edit);

    pascal::ClassInfo *memo = AddControlClass(e, "TMemo", "TWinControl");
    AddControlConstructor(e, memo, run, create);
    linesProperty(e, memo, "property Lines: TStrings");
    // The chosen ordinal is kept in a dynamic property. Bit 1 forces the horizontal bar and bit 2
    // the vertical one, matching the TScrollStyle order. So ssBoth (3) sets both to always on, and
    // ssNone (0) leaves both as needed.
    intProperty<QPlainTextEdit>(
        e, memo, "property ScrollBars: TScrollStyle",
        [](TScriptControl &, QPlainTextEdit *w) { return w->property("scriptScrollBars").toInt(); },
        [](TScriptControl &, QPlainTextEdit *w, int64_t v) {
            w->setProperty("scriptScrollBars", int(v));
            w->setHorizontalScrollBarPolicy((v & 1) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
            w->setVerticalScrollBarPolicy((v & 2) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
        });
    intProperty<QPlainTextEdit>(
        e, memo, "property WordWrap: Boolean",
        [](TScriptControl &, QPlainTextEdit *w) {
            // Reads true only when lines wrap at the widget's width; any other wrap mode reads
            // false.
            return w->lineWrapMode() == QPlainTextEdit::WidgetWidth;
        },
        [](TScriptControl &, QPlainTextEdit *w, int64_t v) {
            w->setLineWrapMode(v ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        });
    intProperty<QPlainTextEdit>(
        e, memo, "property ReadOnly: Boolean",
        [](TScriptControl &, QPlainTextEdit *w) { return w->isReadOnly(); },
        [](TScriptControl &, QPlainTextEdit *w, int64_t v) { w->setReadOnly(v != 0); });
    clearMethod(e, memo);

    pascal::ClassInfo *button = AddControlClass(e, "TButton", "TWinControl");
    AddControlConstructor(e, button, run, create);
    // ModalResult is kept on the control as buttonResult, not on the widget. The widget is still
    // cast, so a wrong widget still raises.
    intProperty<QPushButton>(
        e, button, "property ModalResult: Integer",
        [](TScriptControl &me, QPushButton *) { return me.buttonResult; },
        [](TScriptControl &me, QPushButton *, int64_t v) { me.buttonResult = int(v); });
    intProperty<QPushButton>(
        e, button, "property Default: Boolean",
        [](TScriptControl &me, QPushButton *) { return me.isDefault; },
        [](TScriptControl &me, QPushButton *w, int64_t v) {
            // Default is stored on the control and also handed to Qt, whereas Cancel below is only
            // stored on the control.
            me.isDefault = v != 0;
            w->setDefault(me.isDefault);
        });
    intProperty<QPushButton>(
        e, button, "property Cancel: Boolean",
        [](TScriptControl &me, QPushButton *) { return me.isCancel; },
        [](TScriptControl &me, QPushButton *, int64_t v) { me.isCancel = v != 0; });
    e.addMethod(button, "procedure Click", [](Call &c) {
        // QAbstractButton::click emits the same signals as a user's click, so the button's own
        // events run.
        onWidget<QPushButton>(c, [](TScriptControl &, QPushButton *w) { w->click(); });
        return Value();
    });

    for (const char *name : {"TCheckBox", "TRadioButton"}) {
        pascal::ClassInfo *check = AddControlClass(e, name, "TWinControl");
        AddControlConstructor(e, check, run, create);
        // One Checked property serves both classes, through the base class that both Qt button
        // kinds share.
        intProperty<QAbstractButton>(
            e, check, "property Checked: Boolean",
            [](TScriptControl &, QAbstractButton *w) { return w->isChecked(); },
            [](TScriptControl &, QAbstractButton *w, int64_t v) { w->setChecked(v != 0); });
    }

    pascal::ClassInfo *list = AddControlClass(e, "TListBox", "TWinControl");
    AddControlConstructor(e, list, run, create);
    linesProperty(e, list, "property Items: TStrings");
    sortedProperty(e, list);
    intProperty<QListWidget>(
        e, list, "property ItemIndex: Integer",
        [](TScriptControl &, QListWidget *w) { return w->currentRow(); },
        [](TScriptControl &, QListWidget *w, int64_t i) {
            // -1 means no selected row. Anything below -1, or at or past the count, raises
            // EListError with the index; 5 on a three-item list fails, for example.
            if (i < -1 || i >= w->count())
                pascal::raiseError("EListError", "List index (" + std::to_string(i) +
                                                     ") out of bounds");
            w->setCurrentRow(int(i));
        });
    intProperty<QListWidget>(
        e, list, "property Style: TListBoxStyle",
        [](TScriptControl &, QListWidget *w) { return w->property("scriptStyle").toInt(); },
        [](TScriptControl &, QListWidget *w, int64_t v) { w->setProperty("scriptStyle", int(v)); });
    clearMethod(e, list);

    pascal::ClassInfo *combo = AddControlClass(e, "TComboBox", "TWinControl");
    AddControlConstructor(e, combo, run, create);
    linesProperty(e, combo, "property Items: TStrings");
    sortedProperty(e, combo);
    intProperty<QComboBox>(
        e, combo, "property ItemIndex: Integer",
        [](TScriptControl &, QComboBox *w) { return w->currentIndex(); },
        [](TScriptControl &, QComboBox *w, int64_t i) {
            // The same bounds check as TListBox, against the combo box's item count.
            if (i < -1 || i >= w->count())
                pascal::raiseError("EListError", "List index (" + std::to_string(i) +
                                                     ") out of bounds");
            w->setCurrentIndex(int(i));
        });
    // A drop-down list takes no typed text.
    intProperty<QComboBox>(
        e, combo, "property Style: TComboBoxStyle",
        [](TScriptControl &, QComboBox *w) { return w->property("scriptStyle").toInt(); },
        [](TScriptControl &, QComboBox *w, int64_t v) {
            w->setProperty("scriptStyle", int(v));
            // Ordinals 2, 3 and 4 (csDropDownList and both owner-draw styles) make the box
            // non-editable. Editable styles get NoInsert, so pressing Enter on typed text does not
            // add it as an item.
            w->setEditable(v != 2 && v != 3 && v != 4);
            if (w->isEditable())
                w->setInsertPolicy(QComboBox::NoInsert);
        });
    clearMethod(e, combo);

    pascal::ClassInfo *group = AddControlClass(e, "TGroupBox", "TWinControl");
    AddControlConstructor(e, group, run, create);

    pascal::ClassInfo *bar = AddControlClass(e, "TScrollBar", "TWinControl");
    AddControlConstructor(e, bar, run, create);
    intProperty<QScrollBar>(
        e, bar, "property Kind: TScrollBarKind",
        [](TScriptControl &, QScrollBar *w) { return w->orientation() == Qt::Vertical; },
        [](TScriptControl &, QScrollBar *w, int64_t v) {
            // Any non-zero value means vertical, and the getter returns 1 for vertical, matching
            // sbVertical. Width and height are swapped only on a real change, so a 200×17
            // horizontal bar becomes 17×200.
            Qt::Orientation o = v ? Qt::Vertical : Qt::Horizontal;
            if (o != w->orientation()) {
                w->setOrientation(o);
                w->resize(w->height(), w->width());
            }
        });
    // Builds one property from a QScrollBar getter and setter pair. The value is clamped to the
    // int range before narrowing, so 5000000000 becomes 2147483647.
    auto barValue = [&e, bar](const char *decl, int (QScrollBar::*get)() const,
                              void (QScrollBar::*set)(int)) {
        intProperty<QScrollBar>(
            e, bar, decl, [get](TScriptControl &, QScrollBar *w) { return (w->*get)(); },
            [set](TScriptControl &, QScrollBar *w, int64_t v) {
                (w->*set)(int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)));
            });
    };
    barValue("property Min: Integer", &QScrollBar::minimum, &QScrollBar::setMinimum);
    barValue("property Max: Integer", &QScrollBar::maximum, &QScrollBar::setMaximum);
    barValue("property Position: Integer", &QScrollBar::value, &QScrollBar::setValue);
    barValue("property SmallChange: Integer", &QScrollBar::singleStep, &QScrollBar::setSingleStep);
    barValue("property LargeChange: Integer", &QScrollBar::pageStep, &QScrollBar::setPageStep);

    // Of the controls here, only these four get an OnChange event.
    for (pascal::ClassInfo *cls : {edit, memo, combo, bar})
        AddEventProperty(e, cls, "OnChange", "TNotifyEvent");
}
