/*
 * Carries the search, replace and go-to commands over the editor ActiveSynEdit gives. One
 * TSearchState, held in the object, links the runs: the Find dialogs are seeded from it and write
 * back into it on OK, and Find next and Find previous reuse its text and options without a dialog.
 * SearchReplace does the matching and calls back at each match to confirm a replace; the prompt
 * for that is made on the first question and placed near the match. RegisterSearchCommands makes
 * one object under the main window and binds the commands to it.
 */
#include "searchcommands.h"

#include "confirmreplacedialog.h"
#include "gotodialog.h"
#include "textsearchdialog.h"

#include "shell/commands.h"
#include "shell/commandtable.h"
#include "shell/modal.h"
#include "shell/windowservices.h"

#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QLineEdit>
#include <memory>

// beep starts as the system beep; being a public std::function, it can be swapped for another
// sound or none.
TSearchCommands::TSearchCommands(QWidget *dialogParent, QObject *parent)
    : QObject(parent), beep([] { QApplication::beep(); }), m_dialogParent(dialogParent)
{
}

void TSearchCommands::ShowSearchDialog(bool replace)
{
    // With no focused editor neither dialog shows.
    QsciScintilla *editor = ActiveSynEdit();
    if (!editor)
        return;
    // dialog owns whichever dialog is made; replaceDialog is a second, non-owning pointer, set
    // only for Find and replace, that gates the replace-only fields below.
    std::unique_ptr<TTextSearchDialog> dialog;
    TTextReplaceDialog *replaceDialog = nullptr;
    if (replace) {
        replaceDialog = new TTextReplaceDialog(m_dialogParent);
        dialog.reset(replaceDialog);
    } else {
        dialog = std::make_unique<TTextSearchDialog>(m_dialogParent);
    }
    dialog->setBackwards(state.backwards);
    dialog->setMatchCase(state.matchCase);
    dialog->setFromCaret(state.fromCaret);
    dialog->setSelectionOnly(state.selectionOnly);
    // The find text is seeded from the editor through SeedSearchText, not from state.text.
    dialog->setFindText(SeedSearchText(*editor));
    dialog->setFindHistory(state.history);
    if (replaceDialog) {
        replaceDialog->setReplaceWith(state.replaceText);
        replaceDialog->setReplaceHistory(state.replaceHistory);
    }
    dialog->setWholeWords(state.wholeWords);

    // The editor is kept: the focus is the dialog's while it shows.
    const QPointer<QsciScintilla> target = editor;
    // Cancel leaves the whole state, histories included, as it was.
    if (execModal(*dialog) != QDialog::Accepted)
        return;
    state.backwards = dialog->Backwards();
    state.matchCase = dialog->MatchCase();
    state.fromCaret = dialog->FromCaret();
    state.selectionOnly = dialog->SelectionOnly();
    state.wholeWords = dialog->WholeWords();
    state.text = dialog->FindText();
    state.history = dialog->FindHistory();
    if (replaceDialog) {
        state.replaceText = replaceDialog->ReplaceWith();
        state.replaceHistory = replaceDialog->ReplaceHistory();
    }
    // fromCaretActive starts as the dialog's choice and is set true once a search has run.
    state.fromCaretActive = state.fromCaret;
    // An empty find text, or an editor destroyed while the dialog showed (target null), keeps the
    // new state but searches nothing.
    if (!state.text.isEmpty() && target) {
        searchIn(*target, replace, state.backwards);
        state.fromCaretActive = true;
    }
}

void TSearchCommands::SearchText(bool replace, bool backwards)
{
    if (QsciScintilla *editor = ActiveSynEdit())
        searchIn(*editor, replace, backwards);
}

void TSearchCommands::searchIn(QsciScintilla &editor, bool replace, bool backwards)
{
    // The prompt is made on the first question and goes with the run.
    std::unique_ptr<TConfirmReplaceDialog> prompt;
    // prompt is passed by reference into each confirm call, so one dialog serves every question of
    // this run and is destroyed when searchIn returns.
    const int count = SearchReplace(
        editor, state.text, state.replaceText, SearchOptionsFor(state, replace, backwards),
        [&](const TReplaceMatch &match) { return confirmReplace(editor, match, prompt); });
    // Zero matches handled: beep, then CollapseSelection with the search direction.
    if (count == 0) {
        beep();
        CollapseSelection(editor, backwards);
    }
}

TReplaceAction TSearchCommands::confirmReplace(QsciScintilla &editor,
                                               const TReplaceMatch &match,
                                               std::unique_ptr<TConfirmReplaceDialog> &prompt)
{
    // ConfirmReplace gets a function that places and runs the prompt, so the position work is done
    // only when a question is actually asked.
    return ConfirmReplace(match.found, state.replaceText, [&] {
        using Sci = QsciScintillaBase;
        const unsigned long at = static_cast<unsigned long>(match.start);
        // Scintilla gives the match start as a point in viewport coordinates; mapping it to global
        // puts it on screen, and the line's text height gives the bottom edge PlaceNearMatch
        // avoids.
        const QPoint point(int(editor.SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, long(at))),
                           int(editor.SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, long(at))));
        const QPoint screen = editor.viewport()->mapToGlobal(point);
        const int lineHeight = int(editor.SendScintilla(Sci::SCI_TEXTHEIGHT, match.line));
        // The area is the dialog parent's rectangle on screen, or the editor's window once the
        // QPointer parent is null.
        QWidget *areaWidget = m_dialogParent ? m_dialogParent.data() : editor.window();
        const QRect area(areaWidget->mapToGlobal(QPoint(0, 0)), areaWidget->size());
        if (!prompt)
            prompt = std::make_unique<TConfirmReplaceDialog>(m_dialogParent);
        prompt->PlaceNearMatch(area, screen.x(), screen.y(), screen.y() + lineHeight,
                               match.found);
        return execModal(*prompt);
    });
}

void TSearchCommands::Goto()
{
    // Held as a QPointer and checked after the modal dialog, so a destroyed editor is not used.
    const QPointer<QsciScintilla> editor = ActiveSynEdit();
    TfrmGoto dialog(m_dialogParent);
    // Cancel goes nowhere, whatever was typed.
    if (execModal(dialog) != QDialog::Accepted)
        return;
    // A result of 0 moves nothing.
    const int line = GotoLineNumber(dialog.EdGoto->text());
    if (line != 0 && editor)
        GotoLine(*editor, line);
}

TSearchCommands *RegisterSearchCommands(const TWindowServices &services)
{
    // The main widget is both the dialogs' parent and the object's owner, so the object and its
    // state live as long as the main window.
    auto *search = new TSearchCommands(services.mainWidget, services.mainWidget);
    TCommandTable &commands = *services.commands;
    const auto bind = [&commands](const char *name, std::function<void()> fn) {
        commands.bind(QString::fromLatin1(name), std::move(fn));
    };
    bind(Cmd::actFind, [search] { search->ShowSearchDialog(false); });
    bind(Cmd::actFindReplace, [search] { search->ShowSearchDialog(true); });
    // Find next and Find previous never replace; a replace run starts only from the Find and
    // replace dialog.
    bind(Cmd::actFindNext, [search] { search->SearchText(false, false); });
    bind(Cmd::actFindPrev, [search] { search->SearchText(false, true); });
    bind(Cmd::actGoto, [search] { search->Goto(); });
    return search;
}
