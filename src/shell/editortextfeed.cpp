#include "shell/editortextfeed.h"

#include <QElapsedTimer>
#include <QTimer>

using B = QsciScintillaBase;

void TEditorTextFeed::Start(QsciScintilla *editor, const QString &text, std::function<void()> done)
{
    Cancel();
    QByteArray bytes = editor->isUtf8() ? text.toUtf8() : text.toLatin1();
    if (bytes.size() <= kSyncBytes) {
        editor->setText(text);
        if (done)
            done();
        return;
    }
    m_editor = editor;
    m_bytes = std::move(bytes);
    m_fed = 0;
    m_done = std::move(done);
    // Read-only while the text goes in, so that nothing is typed between two pieces.
    m_readOnly = editor->SendScintilla(B::SCI_GETREADONLY) != 0;
    editor->SendScintilla(B::SCI_SETUNDOCOLLECTION, 0UL);
    // The editor hears of no change until the text is in: its listeners (accessibility
    // counts the characters up to each change) would go over the whole text at every piece.
    m_eventMask = editor->SendScintilla(B::SCI_GETMODEVENTMASK);
    editor->SendScintilla(B::SCI_SETMODEVENTMASK, 0UL);
    editor->SendScintilla(B::SCI_SETREADONLY, 0UL);
    editor->SendScintilla(B::SCI_CLEARALL);
    // Room for the whole text at once: the buffer is not copied as it grows.
    editor->SendScintilla(B::SCI_ALLOCATE, static_cast<unsigned long>(m_bytes.size() + 1));
    editor->SendScintilla(B::SCI_SETREADONLY, 1UL);
    Schedule();
}

void TEditorTextFeed::Schedule()
{
    const quint64 generation = m_generation;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == m_generation)
            Step();
    });
}

void TEditorTextFeed::Cancel()
{
    if (!m_editor)
        return;
    ++m_generation;
    m_done = nullptr;
    End();
}

void TEditorTextFeed::End()
{
    if (m_editor) {
        m_editor->SendScintilla(B::SCI_SETMODEVENTMASK, static_cast<unsigned long>(m_eventMask));
        m_editor->SendScintilla(B::SCI_SETUNDOCOLLECTION, 1UL);
        m_editor->SendScintilla(B::SCI_EMPTYUNDOBUFFER);
        m_editor->SendScintilla(B::SCI_SETREADONLY, static_cast<unsigned long>(m_readOnly));
    }
    m_editor = nullptr;
    m_bytes = QByteArray();
    m_fed = 0;
}

void TEditorTextFeed::Step()
{
    if (!m_editor) { // the editor went
        m_done = nullptr;
        End();
        return;
    }
    QElapsedTimer slice;
    slice.start();
    m_editor->SendScintilla(B::SCI_SETREADONLY, 0UL);
    while (m_fed < m_bytes.size() && slice.elapsed() < kSliceMs) {
        qsizetype end = qMin(m_fed + kPieceBytes, m_bytes.size());
        // A piece ends between characters, and never between the CR and LF of a line end.
        while (end < m_bytes.size() && (uchar(m_bytes.at(end)) & 0xC0) == 0x80)
            ++end;
        if (end < m_bytes.size() && m_bytes.at(end - 1) == '\r' && m_bytes.at(end) == '\n')
            ++end;
        m_editor->SendScintilla(B::SCI_APPENDTEXT, static_cast<unsigned long>(end - m_fed),
                                static_cast<const char *>(m_bytes.constData() + m_fed));
        m_fed = end;
    }
    m_editor->SendScintilla(B::SCI_SETREADONLY, 1UL);
    if (m_fed < m_bytes.size()) {
        Schedule();
        return;
    }
    QsciScintilla *editor = m_editor;
    editor->SendScintilla(B::SCI_GOTOPOS, 0UL);
    End();
    // The editor's listeners hear of the new text once, now that it is all in.
    emit editor->textChanged();
    if (auto done = std::exchange(m_done, nullptr))
        done();
}
