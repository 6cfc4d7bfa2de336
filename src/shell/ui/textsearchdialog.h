#pragma once
// The search dialog and the replace dialog built on it: the text with its history, the
// options and the direction. On OK a non-empty text goes to the top of its history.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class TTextSearchDialog : public QDialog {
    Q_OBJECT
public:
    explicit TTextSearchDialog(QWidget *parent = nullptr);

    bool Backwards() const;
    void setBackwards(bool backwards);
    bool MatchCase() const;
    void setMatchCase(bool on);
    bool WholeWords() const;
    void setWholeWords(bool on);
    bool FromCaret() const;
    void setFromCaret(bool on);
    bool SelectionOnly() const;
    void setSelectionOnly(bool on);
    QString FindText() const;
    void setFindText(const QString &text);
    // The history as lines: setting replaces the items; reading gives ten at most.
    QString FindHistory() const;
    void setFindHistory(const QString &history);

    void done(int result) override;

    QLabel *laSearch;
    QComboBox *cbSearchText;
    QGroupBox *gbSearchOptions;
    QCheckBox *cbSearchCaseSensitive;
    QCheckBox *cbSearchWholeWords;
    QCheckBox *cbSearchFromCursor;
    QCheckBox *cbSearchSelectedOnly;
    QGroupBox *rgSearchDirection;
    QRadioButton *rbForward;
    QRadioButton *rbBackward;
    QPushButton *btnOK;
    QPushButton *btnCancel;

protected:
    // The grid of labelled text boxes; a dialog built on this one adds rows to it.
    QGridLayout *fields() const { return m_fields; }
    // Puts the texts of the dialog's boxes at the top of their histories (on OK).
    virtual void rememberTexts();

    static QComboBox *historyCombo(QWidget *parent, const char *name);
    static QString historyOf(const QComboBox &combo);
    static void setHistoryOf(QComboBox &combo, const QString &history);
    static void remember(QComboBox &combo);

private:
    QGridLayout *m_fields;
};

class TTextReplaceDialog : public TTextSearchDialog {
    Q_OBJECT
public:
    explicit TTextReplaceDialog(QWidget *parent = nullptr);

    QString ReplaceWith() const;
    void setReplaceWith(const QString &text);
    QString ReplaceHistory() const;
    void setReplaceHistory(const QString &history);

    QLabel *Label2;
    QComboBox *cbReplaceText;

protected:
    void rememberTexts() override;
};
