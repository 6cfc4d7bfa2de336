#pragma once
// A document of the editing component made ahead of its text: empty, with room for the whole
// text at once, so that the text goes in without its buffer ever being copied as it grows.
// The system takes a while to hand out that much memory (it clears every page), so a large
// one is made on a worker thread, by a hidden editor no other thread uses meanwhile, and the
// window's thread only shows it.
#include <QtGlobal>

class QsciScintilla;
class QsciScintillaBase;

class TEditorBuffer {
public:
    TEditorBuffer() = default;
    TEditorBuffer(TEditorBuffer &&other) noexcept;
    TEditorBuffer &operator=(TEditorBuffer &&other) noexcept;
    TEditorBuffer(const TEditorBuffer &) = delete;
    TEditorBuffer &operator=(const TEditorBuffer &) = delete;
    // A buffer never shown goes with its memory.
    ~TEditorBuffer();

    // Made by maker with room for bytes of text and the document options options (an
    // editor's SCI_GETDOCUMENTOPTIONS); empty when there is no memory for it.
    static TEditorBuffer make(QsciScintillaBase &maker, qint64 bytes, long options);

    explicit operator bool() const { return m_loader != nullptr; }
    // Puts the document in the editor in place of its own, without undo collection; this
    // buffer is empty after. The editor's QsciDocument handle is not told of the exchange.
    void show(QsciScintilla &editor);
    // Puts document (a new, empty one for null) in the editor in place of its own, with the
    // settings Scintilla keeps with a document (code page, line ends, tabs, read-only, the
    // highlighter's state) as they were.
    static void setDocument(QsciScintilla &editor, void *document);

private:
    class ILoader;
    explicit TEditorBuffer(ILoader *loader) : m_loader(loader) {}
    void release();

    ILoader *m_loader = nullptr;
};
