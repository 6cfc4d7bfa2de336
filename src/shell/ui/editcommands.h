#pragma once
// The Edit menu's editing commands on the focused source editor, Cut, Copy and Paste also
// on the text box of a focused combo box, and the print commands.
#include <QObject>
#include <QString>
#include <memory>

class QComboBox;
class QsciScintilla;
class QPrinter;
class QWidget;
class TPrintEngine;
struct TWindowServices;

// The index of the combo box's first item equal to text, case counting; -1 when none.
int FindComboItem(const QComboBox &combo, const QString &text);

// Print, from File > Print and from Print Preview alike: the print dialog over the engine,
// and on OK the editor's text printed by the engine, titled with the editor's window's
// caption. A print that fails shows the error box.
void PrintWithDialog(TPrintEngine &engine, QsciScintilla *editor, QWidget *dialogParent);

// The print engine the print commands print through, and set up as the printer, for the
// program's lifetime: their own until setEngine gives them the one page setup and the
// preview share.
class TPrintCommands : public QObject {
    Q_OBJECT
public:
    explicit TPrintCommands(QWidget *dialogParent, QObject *parent = nullptr);
    ~TPrintCommands() override;

    // Print: with a focused source editor, the print dialog and on OK the editor's text
    // printed by the engine with its settings, titled with the editor's window's caption.
    void Print();
    // Print setup: the printer's page settings.
    void PrintSetup();
    // The engine, which is also the printer the dialogs set up.
    QPrinter &printer() const;
    TPrintEngine &engine() const { return *m_engine; }
    // Prints through engine (which outlives these commands) from now on.
    void setEngine(TPrintEngine *engine);

private:
    QWidget *m_dialogParent;
    std::unique_ptr<TPrintEngine> m_ownEngine;
    TPrintEngine *m_engine;
};

// Binds Undo, Redo, Cut, Copy, Paste, Delete, Select all, Print and Print setup.
void RegisterEditCommands(const TWindowServices &services);
// The print commands RegisterEditCommands made for the main window; none before.
TPrintCommands *PrintCommandsOf(const TWindowServices &services);
