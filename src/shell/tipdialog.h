/*
 * Declares the tip dialog, its shared list of tips, and the child widgets callers can reach.
 */
#pragma once
// The tip of the day.
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPushButton;

class TTipDialog : public QDialog {
    Q_OBJECT
public:
    explicit TTipDialog(QWidget *owner);

    static const QStringList &tips();

    int tipIndex() const { return m_index; }
    void showTip(int index);
    void nextTip();

    QLabel *lblHeader;
    QLabel *lblTip;
    QPushButton *btnNext;
    QPushButton *btnClose;
    QCheckBox *chkShowAtStartup;

private:
    // Set only through showTip.
    int m_index = 0;
};
