#pragma once
// The about box: a borderless box with the product title. At start-up it serves as the
// splash and closes itself after its timer's interval; from the About command it stays
// until clicked.
#include <QDialog>

class QLabel;
class QTimer;

class TfrmAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAboutBox(QWidget *owner);

    QWidget *Panel1;
    QLabel *ProgramIcon;
    QLabel *labAppName;
    QTimer *timer;

protected:
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};
