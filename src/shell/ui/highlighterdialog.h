#pragma once
// Chooses a source editor's highlighter from the list; OK takes the selected row (-1 when
// none is selected).
#include <QDialog>

class QListWidget;
class QPushButton;

class TformHighlighter : public QDialog {
    Q_OBJECT
public:
    explicit TformHighlighter(QWidget *parent = nullptr);

    int HighlighterIndex = 0;
    QListWidget *ListBoxHighlighter;
    QPushButton *btnOK;
    QPushButton *btnCancel;
};
