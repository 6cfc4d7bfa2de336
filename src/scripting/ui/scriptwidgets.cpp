/*
 * Builds and drives the Qt widgets behind script controls. MakeScriptWidget picks a widget and a
 * default size from the control's class name. It links the widget to its TScriptControl through a
 * dynamic property and installs one shared event filter. Widget signals and filtered events become
 * named handlers fired through the control's run, and the pushing flag keeps changes made by the
 * script itself from firing. The caption and text helpers map Caption and Text onto each widget
 * kind, and AlignChildren lays out aligned children whenever a parent is resized.
 */
#include "scripting/ui/scriptwidgets.h"

#include "scripting/ui/controlsimport.h"
#include "scripting/ui/graphicsimport.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

using pascal::Value;

namespace {

// The dynamic property holding each widget's link back to its control; ScriptControlOf reads it.
const char *const controlProperty = "scriptControl";

// A form's window: a close by the user asks the script, which decides; Enter and Esc
// click the default and the cancel button.
class TScriptFormWidget : public QWidget {
public:
    explicit TScriptFormWidget(TScriptControl &control)
        : QWidget(nullptr, Qt::Window), m_control(control)
    {
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // The window stays open. The request is posted to the script side, where closeRequested,
        // if it is set, decides what happens.
        event->ignore();
        TScriptControl *control = &m_control;
        TScriptControls &run = control->run;
        run.post(control, [&run, control](pascal::Ctx &c) {
            if (run.closeRequested)
                run.closeRequested(c, control);
        });
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        bool escape = event->key() == Qt::Key_Escape;
        if (enter || escape) {
            // Searches every push button under the form, nested ones included, and clicks the
            // first visible, enabled one marked default for Enter or cancel for Esc. If none
            // matches, the key goes on to QWidget.
            const auto buttons = findChildren<QPushButton *>();
            for (QPushButton *b : buttons) {
                TScriptControl *c = ScriptControlOf(b);
                if (c && b->isVisible() && b->isEnabled() &&
                    (enter ? c->isDefault : c->isCancel)) {
                    b->click();
                    return;
                }
            }
        }
        QWidget::keyPressEvent(event);
    }

private:
    TScriptControl &m_control;
};

int shiftState(Qt::KeyboardModifiers m, Qt::MouseButtons buttons = Qt::NoButton)
{
    // Shift, Alt and Ctrl take bits 1, 2 and 4; the left, right and middle buttons take 8, 16 and
    // 32. For example, Ctrl with the left button held gives 12.
    int bits = 0;
    if (m & Qt::ShiftModifier)
        bits |= 1;
    if (m & Qt::AltModifier)
        bits |= 2;
    if (m & Qt::ControlModifier)
        bits |= 4;
    if (buttons & Qt::LeftButton)
        bits |= 8;
    if (buttons & Qt::RightButton)
        bits |= 16;
    if (buttons & Qt::MiddleButton)
        bits |= 32;
    return bits;
}

// The virtual-key code of a key: letters and digits as their upper-case characters.
int virtualKey(int key)
{
    // Qt's codes for A to Z, 0 to 9 and space equal their ASCII values, so these keys pass through
    // unchanged.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9) ||
        key == Qt::Key_Space)
        return key;
    // F1 maps to 112 and each later function key to one higher; for example, F9 gives 120.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 112 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Escape: return 27;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    // Any other key keeps only its low 16 bits.
    default: return key & 0xFFFF;
    }
}

// Hands a widget's mouse, key and focus events to the script's handlers. The
// handlers run later, on the script's thread: a handler that changes Key does not
// change the key the widget gets.
class TScriptEvents : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *w = qobject_cast<QWidget *>(watched);
        TScriptControl *control = w ? ScriptControlOf(w) : nullptr;
        // Widgets with no linked control pass untouched. The filter consumes no event, since every
        // path returns false.
        if (!control)
            return false;
        TScriptControls &run = control->run;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            auto *m = static_cast<QMouseEvent *>(event);
            // Right maps to 1, middle to 2, and any other button to 0.
            int button = m->button() == Qt::RightButton ? 1 : m->button() == Qt::MiddleButton ? 2 : 0;
            // The button that changed is added to buttons(), so a release still reports the button
            // being released in the shift set.
            int shift = shiftState(m->modifiers(), m->buttons() | m->button());
            QPoint at = m->position().toPoint();
            bool down = event->type() == QEvent::MouseButtonPress;
            // The values are copied into the lambda, because the event object does not outlive
            // this call.
            run.fire(control, down ? "onmousedown" : "onmouseup", [=] {
                return std::vector<Value>{Value::ofObj(control), Value::ofInt(button),
                                          ScriptSetOf(shift), Value::ofInt(at.x()),
                                          Value::ofInt(at.y())};
            });
            // Labels and group boxes are clicked as the other controls are.
            if (!down && (qobject_cast<QLabel *>(w) || qobject_cast<QGroupBox *>(w)) &&
                w->rect().contains(at))
                run.fire(control, "onclick");
            break;
        }
        case QEvent::MouseButtonDblClick:
            run.fire(control, "ondblclick");
            break;
        case QEvent::MouseMove: {
            auto *m = static_cast<QMouseEvent *>(event);
            int shift = shiftState(m->modifiers(), m->buttons());
            QPoint at = m->position().toPoint();
            run.fire(control, "onmousemove", [=] {
                return std::vector<Value>{Value::ofObj(control), ScriptSetOf(shift),
                                          Value::ofInt(at.x()), Value::ofInt(at.y())};
            });
            break;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto *k = static_cast<QKeyEvent *>(event);
            int key = virtualKey(k->key());
            int shift = shiftState(k->modifiers());
            bool down = event->type() == QEvent::KeyPress;
            run.fire(control, down ? "onkeydown" : "onkeyup", [=] {
                return std::vector<Value>{Value::ofObj(control), Value::ofInt(key),
                                          ScriptSetOf(shift)};
            });
            // onkeypress fires only on a press whose converted text is exactly one byte, and
            // passes that byte as 0 to 255. For example, 'a' gives 97.
            std::string text = scripting::sstr(k->text());
            if (down && text.size() == 1)
                run.fire(control, "onkeypress", [=] {
                    return std::vector<Value>{Value::ofObj(control), Value::ofInt(uint8_t(text[0]))};
                });
            break;
        }
        case QEvent::Resize:
            // A resize lays out the aligned children again.
            AlignChildren(w);
            break;
        case QEvent::FocusIn:
            run.fire(control, "onenter");
            break;
        case QEvent::FocusOut:
            run.fire(control, "onexit");
            break;
        default:
            break;
        }
        return false;
    }
};

TScriptEvents *eventFilter()
{
    // One filter serves all script widgets. It is created on first use and owned by the
    // application object.
    static auto *filter = new TScriptEvents(qApp);
    return filter;
}

// A button with a ModalResult ends its form's modal state.
void buttonClicked(TScriptControl &control, QWidget *button)
{
    // A nonzero ModalResult is stored on the control linked to the button's top-level window, if
    // there is one. onclick fires in either case.
    if (control.buttonResult)
        if (TScriptControl *form = ScriptControlOf(button->window()))
            form->modalResult = control.buttonResult;
    control.run.fire(&control, "onclick");
}

} // namespace

TScriptControl *ScriptControlOf(QWidget *widget)
{
    if (!widget)
        return nullptr;
    const auto link = widget->property(controlProperty).value<TScriptControl::Link>();
    // An empty link yields nullptr; otherwise its load() gives the control.
    return link ? link->load() : nullptr;
}

QWidget *MakeScriptWidget(TScriptControl &control)
{
    // Unknown class names fall through to a plain 100×100 QWidget.
    const std::string &kind = control.className();
    TScriptControl *c = &control;
    TScriptControls &run = control.run;
    QWidget *w = nullptr;
    QSize size;
    if (kind == "TForm") {
        w = new TScriptFormWidget(control);
        size = {320, 240};
    } else if (kind == "TLabel") {
        w = new QLabel;
    } else if (kind == "TEdit") {
        auto *edit = new QLineEdit;
        // pushing marks a change the script itself is making, so only the user's edits fire
        // onchange.
        QObject::connect(edit, &QLineEdit::textChanged, edit, [c] {
            if (!c->pushing)
                c->run.fire(c, "onchange");
        });
        w = edit;
        size = {121, 23};
    } else if (kind == "TMemo") {
        auto *memo = new QPlainTextEdit;
        QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [c] {
            if (c->pushing)
                return;
            // userEdited is set only by the user's edits, never by text the script pushes.
            c->userEdited = true;
            c->run.fire(c, "onchange");
        });
        w = memo;
        size = {185, 89};
    } else if (kind == "TButton") {
        auto *button = new QPushButton;
        // Auto-default is off, so focus alone does not make a button take Enter; the form's key
        // handler decides by isDefault.
        button->setAutoDefault(false);
        QObject::connect(button, &QPushButton::clicked, button,
                         [c, button] { buttonClicked(*c, button); });
        w = button;
        size = {75, 25};
    } else if (kind == "TCheckBox" || kind == "TRadioButton") {
        QAbstractButton *button = kind == "TCheckBox" ? static_cast<QAbstractButton *>(new QCheckBox)
                                                      : new QRadioButton;
        QObject::connect(button, &QAbstractButton::clicked, button,
                         [c] { c->run.fire(c, "onclick"); });
        w = button;
        size = {kind == "TCheckBox" ? 97 : 113, 17};
    } else if (kind == "TListBox") {
        auto *list = new QListWidget;
        // A list box fires onclick when its current row changes, not on every click.
        QObject::connect(list, &QListWidget::currentRowChanged, list, [c] {
            if (!c->pushing)
                c->run.fire(c, "onclick");
        });
        w = list;
        size = {121, 97};
    } else if (kind == "TComboBox") {
        auto *combo = new QComboBox;
        // With NoInsert, typed text shows in the box but is never added as an item.
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        QObject::connect(combo, &QComboBox::currentTextChanged, combo, [c] {
            if (!c->pushing)
                c->run.fire(c, "onchange");
        });
        w = combo;
        size = {145, 23};
    } else if (kind == "TGroupBox") {
        w = new QGroupBox;
        size = {185, 105};
    } else if (kind == "TScrollBar") {
        auto *bar = new QScrollBar(Qt::Horizontal);
        bar->setRange(0, 100);
        bar->setPageStep(1);
        QObject::connect(bar, &QScrollBar::valueChanged, bar, [c] {
            if (!c->pushing)
                c->run.fire(c, "onchange");
        });
        w = bar;
        size = {121, 17};
    } else {
        w = new QWidget;
        size = {100, 100};
    }
    (void)run;
    w->setProperty(controlProperty, QVariant::fromValue(c->link()));
    // Closing a widget does not delete it, so the widget and its link remain for the control.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    // Only the classes given a size are resized; a label keeps Qt's default size until a caption
    // adjusts it.
    if (size.isValid())
        w->resize(size);
    w->installEventFilter(eventFilter());
    if (kind == "TForm")
        w->setProperty("scriptHidden", true);
    return w;
}

QString WidgetCaption(QWidget *w)
{
    // Windows are checked first, so a form's caption is its title whatever its widget kind.
    if (w->isWindow())
        return w->windowTitle();
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return button->text();
    if (auto *box = qobject_cast<QGroupBox *>(w))
        return box->title();
    // Edits, memos, combos and lists take their caption from their text.
    return WidgetText(w);
}

void SetWidgetCaption(QWidget *w, const QString &caption)
{
    if (w->isWindow()) {
        w->setWindowTitle(caption);
    } else if (auto *label = qobject_cast<QLabel *>(w)) {
        label->setText(caption);
        // The label is resized to fit the new text.
        label->adjustSize();
    } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        button->setText(caption);
    } else if (auto *box = qobject_cast<QGroupBox *>(w)) {
        box->setTitle(caption);
    } else {
        SetWidgetText(w, caption);
    }
}

QString WidgetText(QWidget *w)
{
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
        return memo->toPlainText();
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return combo->currentText();
    // A list's text is its current item, or empty when none is current.
    if (auto *list = qobject_cast<QListWidget *>(w))
        return list->currentItem() ? list->currentItem()->text() : QString();
    // Caption-style widgets answer with their caption, so Text and Caption agree for them.
    if (qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w) ||
        qobject_cast<QGroupBox *>(w) || w->isWindow())
        return WidgetCaption(w);
    return QString();
}

void SetWidgetText(QWidget *w, const QString &text)
{
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        edit->setText(text);
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(w)) {
        memo->setPlainText(text);
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
        int i = combo->findText(text);
        // An editable combo, the kind MakeScriptWidget creates, shows the text as typed. Otherwise
        // the matching item is selected, and text with no match gives index -1, which clears the
        // selection.
        if (combo->isEditable())
            combo->setEditText(text);
        else
            combo->setCurrentIndex(i);
    } else if (qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w) ||
               qobject_cast<QGroupBox *>(w) || w->isWindow()) {
        SetWidgetCaption(w, text);
    }
}

void AlignChildren(QWidget *parent)
{
    if (!parent)
        return;
    // Starts from the parent's contents rectangle; a group box also reserves one line of its
    // font's height for its title.
    QRect r = parent->contentsRect();
    if (auto *box = qobject_cast<QGroupBox *>(parent))
        r.setTop(r.top() + box->fontMetrics().height());
    const auto children = parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // Each pass places the visible linked children with one align value, and each placed child
    // shrinks r from its side.
    auto place = [&](int align) {
        for (QWidget *w : children) {
            TScriptControl *c = ScriptControlOf(w);
            if (!c || c->align != align || w->isHidden())
                continue;
            switch (align) {
            // Value 1 takes a full-width strip at the top, 2 one at the bottom, 3 and 4
            // full-height strips at the left and right, and 5 fills what remains.
            case 1: w->setGeometry(r.left(), r.top(), r.width(), w->height());
                    r.setTop(r.top() + w->height()); break;
            // QRect's bottom is inclusive, so bottom + 1 - height is the top of a child flush with
            // r's bottom. For example, bottom 199 and height 25 place the child at y 175.
            case 2: w->setGeometry(r.left(), r.bottom() + 1 - w->height(), r.width(), w->height());
                    r.setBottom(r.bottom() - w->height()); break;
            case 3: w->setGeometry(r.left(), r.top(), w->width(), r.height());
                    r.setLeft(r.left() + w->width()); break;
            case 4: w->setGeometry(r.right() + 1 - w->width(), r.top(), w->width(), r.height());
                    r.setRight(r.right() - w->width()); break;
            case 5: w->setGeometry(r); break;
            }
        }
    };
    // All top children go first, then bottom, left and right, and the fill last. Left and right
    // children therefore span only the height the top and bottom ones leave.
    for (int align : {1, 2, 3, 4, 5})
        place(align);
}
