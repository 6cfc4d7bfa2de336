/*
 * Builds the two modal name-and-value dialogs on one base class. The base puts OK and Cancel under
 * each subclass's content, turns Enter in a combo box into OK through its event filter, centres
 * the dialog and calls the subclass's FormShow on each show made from code, and sends Esc and the
 * window's close to the subclass's Cancel. OK copies the typed text into the Result fields and
 * accepts, or shows a message and stays open when the required field is empty. Cancel empties the
 * fields and results. One instance of each is kept in guarded pointers that CreateXMLEditorDialogs
 * fills.
 */
#include "xmleditor/ui/namevaluedialogs.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The default message sink: a box with no icon and only OK, modal to the dialog that asks.
// setShowMessage can replace it.
void plainMessage(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
    box.exec();
}

// Guarded pointers turn null by themselves when the main window deletes the dialogs, so the
// getters below never return a deleted dialog.
QPointer<TFormDlgInsAttribute> g_attributeDialog;
QPointer<TFormDlgInsEntityRef> g_entityDialog;

} // namespace

// ---------------------------------------------------------------- shared behaviour

TNameValueDialogBase::TNameValueDialogBase(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowStaysOnTopHint),
      m_showMessage(plainMessage)
{
    setModal(true);
}

// Runs at the end of each subclass constructor. It makes both buttons, wires them to the virtual
// handlers, stacks the content, a stretch and the button row, and fixes the size so the dialog
// cannot be resized.
void TNameValueDialogBase::layOut(QWidget *content, QSize size)
{
    ButtonOK = new QPushButton(QStringLiteral("&OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    // OK is the default button, so Enter pressed outside the combo boxes presses it too.
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    // The lambdas call the virtual handlers, so each click reaches the subclass's override.
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(content);
    layout->addStretch();
    layout->addLayout(buttons);
    setFixedSize(size);
}

QComboBox *TNameValueDialogBase::makeCombo(int width)
{
    auto *combo = new QComboBox(this);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setFixedWidth(width);
    pressOKOnEnter(combo);
    return combo;
}

void TNameValueDialogBase::pressOKOnEnter(QComboBox *combo)
{
    // Both the combo and its line edit are watched, because in an editable combo the key presses
    // go to the line edit.
    combo->installEventFilter(this);
    if (combo->lineEdit())
        combo->lineEdit()->installEventFilter(this);
}

bool TNameValueDialogBase::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return and Enter are consumed here, so the editable combo never sees them and OK runs
        // once.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ButtonOKClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TNameValueDialogBase::showEvent(QShowEvent *event)
{
    // Only shows made from code count. A spontaneous show, sent by the window system, must not
    // clear the results or move the dialog. Example: a 391×123 dialog on a 1920×1040 area at the
    // origin has centres (959, 519) and (195, 61), so it moves to (764, 458).
    if (!event->spontaneous()) {
        if (QScreen *screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
        FormShow();
    }
    QDialog::showEvent(event);
}

void TNameValueDialogBase::reject()
{
    // Goes to the subclass's Cancel, which clears the fields and then calls QDialog::reject
    // itself.
    ButtonCancelClick();
}

void TNameValueDialogBase::showMessage(const QString &text)
{
    // An empty function, as a test may set, shows nothing, and the dialog still stays open.
    if (m_showMessage)
        m_showMessage(this, text);
}

// ---------------------------------------------------------------- TFormDlgInsAttribute

TFormDlgInsAttribute::TFormDlgInsAttribute(QWidget *parent) : TNameValueDialogBase(parent)
{
    setObjectName(QStringLiteral("FormDlgInsAttribute"));
    setWindowTitle(QStringLiteral("PI & Attribute Edit Dialog"));
    auto *group = new QGroupBox(QStringLiteral("Name && Value"), this);
    ComboBoxAttributeName = makeCombo(125);
    ComboBoxAttributeName->setObjectName(QStringLiteral("ComboBoxAttributeName"));
    ComboBoxAttributeValue = makeCombo(205);
    ComboBoxAttributeValue->setObjectName(QStringLiteral("ComboBoxAttributeValue"));
    auto *fields = new QHBoxLayout(group);
    fields->addWidget(ComboBoxAttributeName);
    fields->addWidget(ComboBoxAttributeValue);
    fields->addStretch();
    layOut(group, QSize(391, 123));
}

void TFormDlgInsAttribute::FormShow()
{
    // The results are emptied on each show, so only this use's OK can fill them. A name left from
    // an earlier use never reads as a confirmation.
    ResultName.clear();
    ResultValue.clear();
    if (ComboBoxAttributeName->isEnabled())
        ComboBoxAttributeName->setFocus();
}

void TFormDlgInsAttribute::ButtonOKClick()
{
    const QString name = ComboBoxAttributeName->currentText();
    // Only the name is required. The value may be empty and is still stored.
    if (name.isEmpty()) {
        showMessage(QString::fromUtf16(kEnterNameMessage));
        return;
    }
    ResultName = name;
    ResultValue = ComboBoxAttributeValue->currentText();
    accept();
}

void TFormDlgInsAttribute::ButtonCancelClick()
{
    ComboBoxAttributeName->setEditText(QString());
    ComboBoxAttributeValue->setEditText(QString());
    ResultName.clear();
    ResultValue.clear();
    // Calls QDialog::reject directly: this class's reject override would come straight back here.
    QDialog::reject();
}

// ---------------------------------------------------------------- TFormDlgInsEntityRef

TFormDlgInsEntityRef::TFormDlgInsEntityRef(QWidget *parent) : TNameValueDialogBase(parent)
{
    setObjectName(QStringLiteral("FormDlgInsEntityRef"));
    setWindowTitle(QStringLiteral("FormDlgInsEntityRef"));
    ComboBoxEntityRef = makeCombo(199);
    ComboBoxEntityRef->setObjectName(QStringLiteral("ComboBoxEntityRef"));
    layOut(ComboBoxEntityRef, QSize(255, 154));
}

void TFormDlgInsEntityRef::FormShow()
{
    // Emptied on every show, so only this use's OK can leave a name.
    ResultName.clear();
    if (ComboBoxEntityRef->isEnabled())
        ComboBoxEntityRef->setFocus();
}

void TFormDlgInsEntityRef::ButtonOKClick()
{
    const QString name = ComboBoxEntityRef->currentText();
    // An empty name keeps the dialog open, and ResultName stays empty.
    if (name.isEmpty()) {
        showMessage(QString::fromUtf16(kEnterValueMessage));
        return;
    }
    ResultName = name;
    accept();
}

void TFormDlgInsEntityRef::ButtonCancelClick()
{
    ComboBoxEntityRef->setEditText(QString());
    ResultName.clear();
    QDialog::reject();
}

// ---------------------------------------------------------------- the shared instances

void CreateXMLEditorDialogs(QWidget *mainWindow)
{
    // Each dialog is made at most once. A second call while they live keeps the existing
    // instances, and their texts with them.
    if (!g_attributeDialog)
        g_attributeDialog = new TFormDlgInsAttribute(mainWindow);
    if (!g_entityDialog)
        g_entityDialog = new TFormDlgInsEntityRef(mainWindow);
}

TFormDlgInsAttribute *FormDlgInsAttribute()
{
    return g_attributeDialog;
}

TFormDlgInsEntityRef *FormDlgInsEntityRef()
{
    return g_entityDialog;
}
