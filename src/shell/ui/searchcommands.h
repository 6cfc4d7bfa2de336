#pragma once
// The search, replace and go-to commands on the source editor that has the focus, with the
// search state they keep for the program's lifetime.
#include "shell/editorsearch.h"
#include "shell/searchstate.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QsciScintilla;
class TConfirmReplaceDialog;
class QWidget;
struct TWindowServices;

class TSearchCommands : public QObject {
    Q_OBJECT
public:
    // dialogParent: the parent of the dialogs, whose screen area the replace prompt stays in.
    explicit TSearchCommands(QWidget *dialogParent, QObject *parent = nullptr);

    // Find (replace false) and Find and replace: the dialog seeded from the state and the
    // editor; on OK the state takes its values and, with a text, the search runs.
    void ShowSearchDialog(bool replace);
    // Find next and Find previous (replace false), and the replace the dialog starts.
    void SearchText(bool replace, bool backwards);
    // Go to: the line typed in the dialog, on OK.
    void Goto();

    TSearchState state;
    // What a search that found nothing sounds (the system's beep).
    std::function<void()> beep;

private:
    void searchIn(QsciScintilla &editor, bool replace, bool backwards);
    TReplaceAction confirmReplace(QsciScintilla &editor, const TReplaceMatch &match,
                                  std::unique_ptr<TConfirmReplaceDialog> &prompt);

    QPointer<QWidget> m_dialogParent;
};

// Binds Find, Find next, Find previous, Find and replace and Go to to the commands object
// it makes, a child of the main window, and returns it.
TSearchCommands *RegisterSearchCommands(const TWindowServices &services);
