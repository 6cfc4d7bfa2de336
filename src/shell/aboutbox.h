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

    QLabel *labAppName;
    QTimer *timer;

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
