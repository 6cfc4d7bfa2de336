#pragma once
// Asks for the line number to go to; the caller reads what was typed.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmGoto : public QDialog {
    Q_OBJECT
public:
    explicit TfrmGoto(QWidget *parent = nullptr);

    QLabel *laGoto;
    QLineEdit *EdGoto;
    QPushButton *buOk;
    QPushButton *buCancel;
};
