#pragma once
// "Set table": lists the objects a database resource names and lets the user choose the
// one that takes the place of "[QS:NAME]". The list is loaded in the constructor, which
// raises when the resource's statement fails; SelectedTable stays empty unless OK is
// pressed.
#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class TDataseProvider;

class TformOptionsXDB : public QDialog {
    Q_OBJECT
public:
    // defaultResource is read when the resource text is empty.
    TformOptionsXDB(const QString &resourceText, const QString &defaultResource,
                    const TDataseProvider &provider, QWidget *parent = nullptr);

    QString SelectedTable;

    void BuOkClick();

private:
    QLabel *cxLaPrefix;
    QComboBox *coboTables;
};
