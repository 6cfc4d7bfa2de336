#pragma once
// The save question a document window asks when it closes with unsaved changes, and the
// close protocol that goes with it.
#include <QDialog>
#include <functional>

class QPlainTextEdit;
class QPushButton;
class IMainWindow;
class IDocumentWindowMessages;
struct TCloseProtocolFlags;

class TformQuestion : public QDialog {
    Q_OBJECT
public:
    enum Answer { Yes = 1, No, Cancel, YesToAll };

    // owner: the document window that asks; showButtons offers Cancel and "Yes to &all".
    TformQuestion(QWidget *owner, bool showButtons, const QString &text);

    Answer answer() const { return m_answer; }

    QPlainTextEdit *memoMessage;
    QPushButton *btnYes;
    QPushButton *btnNo;
    QPushButton *btnCancel;
    QPushButton *btnYesToAll;

private:
    void finish(Answer answer);
    Answer m_answer = No;
};

// The close protocol of a document window. When the document needs saving, asks
// "Save changes to " + caption (Cancel and "Yes to &all" only during shut-down) and acts
// on the answer. Returns true when the window may close; the caller then forgets its path
// and frees it. A save that is cancelled or fails keeps the window open, and during
// shut-down also stops the shut-down.
bool QueryCloseDocument(IMainWindow &host, QWidget *window, IDocumentWindowMessages &document,
                        const QString &caption, bool needsSaving);
// The same over the shut-down's flags and a save that reports whether it wrote.
bool QueryCloseDocument(TCloseProtocolFlags &flags, QWidget *window,
                        const std::function<bool()> &save, const QString &caption,
                        bool needsSaving);
