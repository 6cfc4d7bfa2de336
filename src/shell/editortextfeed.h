#pragma once
// Puts a long text into an editor a piece at a time from the event loop, so that the
// window is never held for the whole of it; a short text goes in at once. The editor's
// text is replaced, keeps no undo history of it and shows its start, as with setText.
// While a long text goes in, the editor is read-only and its listeners hear of the
// change once, at the end.
#include <Qsci/qsciscintilla.h>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class TEditorTextFeed : public QObject {
public:
    explicit TEditorTextFeed(QObject *parent = nullptr) : QObject(parent) {}
    // The editor gets its settings back and keeps what went in.
    ~TEditorTextFeed() override { Cancel(); }

    // Replaces the editor's text with text; done runs once all of it is in (at once for a
    // short text). A feed under way is dropped first.
    void Start(QsciScintilla *editor, const QString &text, std::function<void()> done);
    // Drops the feed under way: the editor keeps what it holds; done never runs.
    void Cancel();
    bool IsFeeding() const { return m_editor != nullptr; }

    static constexpr qsizetype kSyncBytes = 1 << 20;
    static constexpr qsizetype kPieceBytes = 1 << 20;
    // How long one turn of the event loop may append.
    static constexpr int kSliceMs = 15;

private:
    // The next piece, from the event loop.
    void Schedule();
    void Step();
    void End();

    QPointer<QsciScintilla> m_editor;
    QByteArray m_bytes;
    qsizetype m_fed = 0;
    bool m_readOnly = false;
    long m_eventMask = 0;
    std::function<void()> m_done;
    quint64 m_generation = 0; // steps of a dropped feed find it changed
};
