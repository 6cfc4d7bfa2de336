#pragma once
// The Edit menu's editing commands on the focused source editor, Cut, Copy and Paste also
// on the text box of a focused combo box, and the print commands.
#include <QObject>
#include <QString>
#include <memory>

class QComboBox;
class QPrinter;
class QWidget;
struct TWindowServices;

// The index of the combo box's first item equal to text, case counting; -1 when none.
int FindComboItem(const QComboBox &combo, const QString &text);

// The printer the print commands share for the program's lifetime, with its settings.
class TPrintCommands : public QObject {
    Q_OBJECT
public:
    explicit TPrintCommands(QWidget *dialogParent, QObject *parent = nullptr);
    ~TPrintCommands() override;

    // Print: with a focused source editor, the print dialog and on OK its text printed.
    void Print();
    // Print setup: the printer's page settings.
    void PrintSetup();
    QPrinter &printer() const { return *m_printer; }

private:
    QWidget *m_dialogParent;
    std::unique_ptr<QPrinter> m_printer;
};

// Binds Undo, Redo, Cut, Copy, Paste, Delete, Select all, Print and Print setup.
void RegisterEditCommands(const TWindowServices &services);
