#pragma once
// The XML editor's name-and-value dialogs: TFormDlgInsAttribute asks for a name and a value
// (attributes, processing instructions), TFormDlgInsEntityRef for a name (entity references).
// The caller sets the caption, may pre-fill the combo boxes, runs exec() and reads the
// results: a non-empty ResultName means the user confirmed. The combo boxes' texts stay
// from one use to the next; only Cancel empties them. Any close but OK counts as Cancel.
#include <QDialog>
#include <QString>

#include <functional>

class QComboBox;
class QPushButton;

// Shown, with the dialog kept open, when OK is pressed without a name / a value.
inline constexpr char16_t kEnterNameMessage[] = u"名を入力してください。";
inline constexpr char16_t kEnterValueMessage[] = u"値を入力してください。";

// A plain message box (OK only); tests replace it.
using TDialogMessage = std::function<void(QWidget *parent, const QString &text)>;

class TNameValueDialogBase : public QDialog {
    Q_OBJECT
public:
    void setShowMessage(TDialogMessage show) { m_showMessage = std::move(show); }
    QPushButton *ButtonOK = nullptr;
    QPushButton *ButtonCancel = nullptr;

    virtual void ButtonOKClick() = 0;
    virtual void ButtonCancelClick() = 0;
    // Esc and the window's close come here: they cancel.
    void reject() override;

protected:
    explicit TNameValueDialogBase(QWidget *parent);
    // The OK and Cancel buttons below the content, and the fixed size.
    void layOut(QWidget *content, QSize size);
    // Enter in the combo box presses OK instead of adding the text as an item.
    void pressOKOnEnter(QComboBox *combo);
    QComboBox *makeCombo(int width);
    void showMessage(const QString &text);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    virtual void FormShow() = 0;

private:
    TDialogMessage m_showMessage;
};

class TFormDlgInsAttribute : public TNameValueDialogBase {
    Q_OBJECT
public:
    explicit TFormDlgInsAttribute(QWidget *parent = nullptr);

    QComboBox *ComboBoxAttributeName = nullptr;
    QComboBox *ComboBoxAttributeValue = nullptr;
    QString ResultName;
    QString ResultValue;

    void ButtonOKClick() override;
    void ButtonCancelClick() override;

protected:
    void FormShow() override;
};

class TFormDlgInsEntityRef : public TNameValueDialogBase {
    Q_OBJECT
public:
    explicit TFormDlgInsEntityRef(QWidget *parent = nullptr);

    QComboBox *ComboBoxEntityRef = nullptr;
    QString ResultName;

    void ButtonOKClick() override;
    void ButtonCancelClick() override;

protected:
    void FormShow() override;
};

// The one instance of each dialog, shared by every XML editor window. The program body makes
// them once, owned by the main window; before that (and after it is gone) they are null.
void CreateXMLEditorDialogs(QWidget *mainWindow);
TFormDlgInsAttribute *FormDlgInsAttribute();
TFormDlgInsEntityRef *FormDlgInsEntityRef();
