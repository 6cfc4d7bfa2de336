/*
 * Builds the search dialog's widgets and layout, and gives each option a getter/setter pair over
 * its check box, radio button or combo box. The texts sit in editable combo boxes whose items are
 * the history. That history goes in and out as one string through HistoryText and HistoryItems. On
 * accept, done() calls the virtual rememberTexts, so each dialog updates the histories of its own
 * boxes before it closes. The replace dialog adds a second row to the field grid that the base
 * constructor builds, and extends rememberTexts with its own box.
 */
#include "textsearchdialog.h"

#include "shell/searchstate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// The object name matches the header field's name, so findChild can find the box by it.
QCheckBox *checkBox(QWidget *parent, const char *name, const char *caption)
{
    auto *box = new QCheckBox(QString::fromLatin1(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// Gives the items in index order. The edit text is only among them when it is also an item.
QStringList itemsOf(const QComboBox &combo)
{
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    return items;
}

QPushButton *button(QWidget *parent, const char *name, const char *caption)
{
    auto *b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}
} // namespace

TTextSearchDialog::TTextSearchDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TextSearchDialog"));
    setWindowTitle(QStringLiteral("Search Text"));
    // Clearing the context-help hint drops the "?" button that some platforms put in a dialog's
    // title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    laSearch = new QLabel(QStringLiteral("&Search for:"), this);
    laSearch->setObjectName(QStringLiteral("laSearch"));
    cbSearchText = historyCombo(this, "cbSearchText");
    laSearch->setBuddy(cbSearchText);
    // The grid has no parent until the main layout takes it below. Row 0 holds the search text,
    // and the replace dialog adds row 1 through fields().
    m_fields = new QGridLayout;
    m_fields->addWidget(laSearch, 0, 0);
    m_fields->addWidget(cbSearchText, 0, 1);
    // Only the combo's column stretches, so extra width goes to the text box and not to the label.
    m_fields->setColumnStretch(1, 1);

    gbSearchOptions = new QGroupBox(QStringLiteral("Options"), this);
    gbSearchOptions->setObjectName(QStringLiteral("gbSearchOptions"));
    cbSearchCaseSensitive = checkBox(gbSearchOptions, "cbSearchCaseSensitive", "C&ase sensitive");
    cbSearchWholeWords = checkBox(gbSearchOptions, "cbSearchWholeWords", "&Whole words only");
    cbSearchFromCursor = checkBox(gbSearchOptions, "cbSearchFromCursor", "Search from &caret");
    cbSearchSelectedOnly =
        checkBox(gbSearchOptions, "cbSearchSelectedOnly", "&Selected text only");
    auto *options = new QVBoxLayout(gbSearchOptions);
    for (QCheckBox *box : {cbSearchCaseSensitive, cbSearchWholeWords, cbSearchFromCursor,
                           cbSearchSelectedOnly})
        options->addWidget(box);

    rgSearchDirection = new QGroupBox(QStringLiteral("Direction"), this);
    rgSearchDirection->setObjectName(QStringLiteral("rgSearchDirection"));
    // Both radio buttons have the same parent, so they are auto-exclusive: checking one clears the
    // other.
    rbForward = new QRadioButton(QStringLiteral("Forward"), rgSearchDirection);
    rbForward->setObjectName(QStringLiteral("rbForward"));
    rbBackward = new QRadioButton(QStringLiteral("Backward"), rgSearchDirection);
    rbBackward->setObjectName(QStringLiteral("rbBackward"));
    rbForward->setChecked(true);
    auto *direction = new QVBoxLayout(rgSearchDirection);
    direction->addWidget(rbForward);
    direction->addWidget(rbBackward);
    direction->addStretch();

    btnOK = button(this, "btnOK", "OK");
    btnOK->setDefault(true);
    btnCancel = button(this, "btnCancel", "Cancel");
    // OK and Cancel both end in done(), which is overridden below, so a history is only remembered
    // on OK.
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *groups = new QHBoxLayout;
    groups->addWidget(gbSearchOptions);
    groups->addWidget(rgSearchDirection);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(m_fields);
    layout->addLayout(groups);
    layout->addLayout(buttons);
    // The dialog is held at its layout's size hint, so it grows when the replace dialog adds its
    // row.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    cbSearchText->setFocus();
}

bool TTextSearchDialog::Backwards() const
{
    return rbBackward->isChecked();
}

// Checking one of the two exclusive buttons unchecks the other, so the direction is always exactly
// one of the two.
void TTextSearchDialog::setBackwards(bool backwards)
{
    (backwards ? rbBackward : rbForward)->setChecked(true);
}

bool TTextSearchDialog::MatchCase() const
{
    return cbSearchCaseSensitive->isChecked();
}

void TTextSearchDialog::setMatchCase(bool on)
{
    cbSearchCaseSensitive->setChecked(on);
}

bool TTextSearchDialog::WholeWords() const
{
    return cbSearchWholeWords->isChecked();
}

void TTextSearchDialog::setWholeWords(bool on)
{
    cbSearchWholeWords->setChecked(on);
}

bool TTextSearchDialog::FromCaret() const
{
    return cbSearchFromCursor->isChecked();
}

void TTextSearchDialog::setFromCaret(bool on)
{
    cbSearchFromCursor->setChecked(on);
}

bool TTextSearchDialog::SelectionOnly() const
{
    return cbSearchSelectedOnly->isChecked();
}

void TTextSearchDialog::setSelectionOnly(bool on)
{
    cbSearchSelectedOnly->setChecked(on);
}

// An editable combo's current text is whatever is typed, even when it is not one of the history
// items.
QString TTextSearchDialog::FindText() const
{
    return cbSearchText->currentText();
}

// Sets only the edit line; the history items are not changed.
void TTextSearchDialog::setFindText(const QString &text)
{
    cbSearchText->setEditText(text);
}

QString TTextSearchDialog::FindHistory() const
{
    return historyOf(*cbSearchText);
}

void TTextSearchDialog::setFindHistory(const QString &history)
{
    setHistoryOf(*cbSearchText, history);
}

// rememberTexts is virtual, so the replace dialog's boxes are remembered too. This happens before
// QDialog::done, so the histories are already updated when a caller reads them after exec returns.
void TTextSearchDialog::done(int result)
{
    if (result == QDialog::Accepted)
        rememberTexts();
    QDialog::done(result);
}

void TTextSearchDialog::rememberTexts()
{
    remember(*cbSearchText);
}

QComboBox *TTextSearchDialog::historyCombo(QWidget *parent, const char *name)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setEditable(true);
    // The history is kept by remember(), not by the box on Return.
    combo->setInsertPolicy(QComboBox::NoInsert);
    // Asks for room for about 30 characters, so short histories do not shrink the box.
    combo->setMinimumContentsLength(30);
    return combo;
}

QString TTextSearchDialog::historyOf(const QComboBox &combo)
{
    return HistoryText(itemsOf(combo));
}

void TTextSearchDialog::setHistoryOf(QComboBox &combo, const QString &history)
{
    // Replacing the items of an editable box would replace its text too.
    const QString text = combo.currentText();
    // Example: the box shows "foo" and the history holds "a" and "b". Once the box is cleared and
    // refilled, its edit text is "a". setEditText puts "foo" back.
    combo.clear();
    combo.addItems(HistoryItems(history));
    combo.setEditText(text);
}

// The list as RememberInHistory leaves it replaces the box's items. The typed text is then
// restored for the same reason as in setHistoryOf.
void TTextSearchDialog::remember(QComboBox &combo)
{
    QStringList items = itemsOf(combo);
    const QString text = combo.currentText();
    RememberInHistory(items, text);
    combo.clear();
    combo.addItems(items);
    combo.setEditText(text);
}

// The base constructor has already built the grid, so fields() is valid here, and the replace row
// becomes row 1.
TTextReplaceDialog::TTextReplaceDialog(QWidget *parent) : TTextSearchDialog(parent)
{
    setObjectName(QStringLiteral("TextReplaceDialog"));
    setWindowTitle(QStringLiteral("Replace text"));
    Label2 = new QLabel(QStringLiteral("&Replace with:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    cbReplaceText = historyCombo(this, "cbReplaceText");
    Label2->setBuddy(cbReplaceText);
    fields()->addWidget(Label2, 1, 0);
    fields()->addWidget(cbReplaceText, 1, 1);
    // By default the tab order follows creation order, which would put this box after Cancel.
    // These two calls place it between the search text and the first option.
    setTabOrder(cbSearchText, cbReplaceText);
    setTabOrder(cbReplaceText, cbSearchCaseSensitive);
}

QString TTextReplaceDialog::ReplaceWith() const
{
    return cbReplaceText->currentText();
}

void TTextReplaceDialog::setReplaceWith(const QString &text)
{
    cbReplaceText->setEditText(text);
}

QString TTextReplaceDialog::ReplaceHistory() const
{
    return historyOf(*cbReplaceText);
}

void TTextReplaceDialog::setReplaceHistory(const QString &history)
{
    setHistoryOf(*cbReplaceText, history);
}

// The base runs first, so both the search history and the replace history are updated on OK.
void TTextReplaceDialog::rememberTexts()
{
    TTextSearchDialog::rememberTexts();
    remember(*cbReplaceText);
}
