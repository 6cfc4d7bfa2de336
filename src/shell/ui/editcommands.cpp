#include "editcommands.h"

#include "shell/commands.h"
#include "shell/commandtable.h"
#include "shell/editorsearch.h"
#include "shell/messageboxes.h"
#include "shell/modal.h"
#include "shell/printengine.h"
#include "shell/windowservices.h"

#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace {
// The text box of the focused combo box, or none. An editable combo box keeps the focus
// itself for its text box.
QLineEdit *focusedComboText()
{
    QWidget *focus = QApplication::focusWidget();
    if (auto *combo = qobject_cast<QComboBox *>(focus))
        return combo->lineEdit();
    auto *edit = qobject_cast<QLineEdit *>(focus);
    return edit && qobject_cast<QComboBox *>(edit->parentWidget()) ? edit : nullptr;
}

// Runs the editor's command on the focused source editor, else the text box's on the text
// box of a focused combo box; other controls are left alone.
template <typename EditorCommand, typename TextCommand>
void clipboardCommand(EditorCommand editorCommand, TextCommand textCommand)
{
    if (QsciScintilla *editor = ActiveSynEdit())
        (editor->*editorCommand)();
    else if (QLineEdit *text = focusedComboText())
        (text->*textCommand)();
}

void editorCommand(void (QsciScintilla::*command)())
{
    if (QsciScintilla *editor = ActiveSynEdit())
        (editor->*command)();
}

// An editor whose text a view of its own paints hides its text's styles, and takes hidden
// text as protected: its own Cut, Delete and Paste leave the selection where it is. There
// the selection is removed through the editor's target, then the command goes on.
void removeShownSelection(QsciScintilla &editor)
{
    using Sci = QsciScintillaBase;
    const long start = editor.SendScintilla(Sci::SCI_GETSELECTIONSTART);
    const long end = editor.SendScintilla(Sci::SCI_GETSELECTIONEND);
    if (start == end || editor.isReadOnly())
        return;
    editor.SendScintilla(Sci::SCI_SETTARGETRANGE, static_cast<unsigned long>(start), end);
    editor.SendScintilla(Sci::SCI_REPLACETARGET, static_cast<uintptr_t>(0), "");
    editor.SendScintilla(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(start));
}

// Copies first with Cut, pastes after with Paste; one undo step.
void selectionCommand(void (QsciScintilla::*before)(), void (QsciScintilla::*after)())
{
    QsciScintilla *editor = ActiveSynEdit();
    if (!editor || !editor->property(kViewFollowsSelection).toBool())
        return;
    if (before)
        (editor->*before)();
    editor->beginUndoAction();
    removeShownSelection(*editor);
    if (after)
        (editor->*after)();
    editor->endUndoAction();
}

bool viewPaintsActiveEditor()
{
    const QsciScintilla *editor = ActiveSynEdit();
    return editor && editor->property(kViewFollowsSelection).toBool();
}

// The caption of the document window holding the editor.
QString windowCaption(const QWidget *editor)
{
    for (const QWidget *w = editor; w; w = w->parentWidget())
        if (auto *sub = qobject_cast<const QMdiSubWindow *>(w))
            return sub->windowTitle();
    return QString();
}
} // namespace

int FindComboItem(const QComboBox &combo, const QString &text)
{
    return combo.findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

TPrintCommands::TPrintCommands(QWidget *dialogParent, QObject *parent)
    : QObject(parent), m_dialogParent(dialogParent),
      m_ownEngine(std::make_unique<TPrintEngine>()), m_engine(m_ownEngine.get())
{
    setObjectName(QStringLiteral("printCommands"));
}

TPrintCommands::~TPrintCommands() = default;

QPrinter &TPrintCommands::printer() const
{
    return *m_engine;
}

void TPrintCommands::setEngine(TPrintEngine *engine)
{
    m_engine = engine;
    m_ownEngine.reset();
}

void PrintWithDialog(TPrintEngine &engine, QsciScintilla *editor, QWidget *dialogParent)
{
    if (!editor)
        return;
    QPrintDialog dialog(&engine, dialogParent);
    if (execModal(dialog) != QDialog::Accepted)
        return;
    // The title the preview shows rather than none, so that "$TITLE$" prints as previewed.
    engine.title = windowCaption(editor);
    if (!engine.print(editor))
        ShowErrorBox(dialogParent, engine.failureText());
}

void TPrintCommands::Print()
{
    PrintWithDialog(*m_engine, ActiveSynEdit(), m_dialogParent);
}

void TPrintCommands::PrintSetup()
{
    QPageSetupDialog dialog(m_engine, m_dialogParent);
    execModal(dialog);
}

void RegisterEditCommands(const TWindowServices &services)
{
    TCommandTable &commands = *services.commands;
    const auto bind = [&commands](const char *name, std::function<void()> fn) {
        commands.bind(QString::fromLatin1(name), std::move(fn));
    };
    bind(Cmd::actUndo, [] { editorCommand(&QsciScintilla::undo); });
    bind(Cmd::actRedo, [] { editorCommand(&QsciScintilla::redo); });
    bind(Cmd::actSelectAll, [] {
        if (QsciScintilla *editor = ActiveSynEdit())
            editor->selectAll(true);
    });
    // The selection only, as one undoable edit; the rest of the text stays.
    bind(Cmd::actDelete, [] {
        if (viewPaintsActiveEditor())
            selectionCommand(nullptr, nullptr);
        else
            editorCommand(&QsciScintilla::removeSelectedText);
    });
    bind(Cmd::actCut, [] {
        if (viewPaintsActiveEditor())
            selectionCommand(&QsciScintilla::copy, nullptr);
        else
            clipboardCommand(&QsciScintilla::cut, &QLineEdit::cut);
    });
    bind(Cmd::actCopy, [] { clipboardCommand(&QsciScintilla::copy, &QLineEdit::copy); });
    bind(Cmd::actPasteSpecial, [] {
        if (viewPaintsActiveEditor())
            selectionCommand(nullptr, &QsciScintilla::paste);
        else
            clipboardCommand(&QsciScintilla::paste, &QLineEdit::paste);
    });

    auto *print = new TPrintCommands(services.mainWidget, services.mainWidget);
    bind(Cmd::actPrint, [print] { print->Print(); });
    bind(Cmd::actPrintSetup, [print] { print->PrintSetup(); });
}

TPrintCommands *PrintCommandsOf(const TWindowServices &services)
{
    return services.mainWidget->findChild<TPrintCommands *>(QStringLiteral("printCommands"),
                                                            Qt::FindDirectChildrenOnly);
}
