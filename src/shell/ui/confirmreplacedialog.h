#pragma once
// The question before each replacement: Yes, No, Cancel or Yes to all (the results of
// TConfirmResult), placed near the match so that it does not hide it.
#include <QDialog>

class QLabel;
class QPushButton;

class TConfirmReplaceDialog : public QDialog {
    Q_OBJECT
public:
    explicit TConfirmReplaceDialog(QWidget *parent = nullptr);

    // Asks about the text found and moves next to the match: x and y1 are the screen
    // position of the match's line, y2 its bottom; area is the screen rectangle to stay in.
    void PlaceNearMatch(const QRect &area, int x, int y1, int y2, const QString &found);

    QLabel *Image1;
    QLabel *lblConfirmation;
    QPushButton *btnReplace;
    QPushButton *btnSkip;
    QPushButton *btnCancel;
    QPushButton *btnReplaceAll;
};
