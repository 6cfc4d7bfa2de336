#include "editorbuffer.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>
#include <array>
#include <cstddef>
#include <new>
#include <utility>

// Scintilla's loader interface (ILoader): Release and ConvertToDocument are used, AddData
// only keeps its place in the table.
class TEditorBuffer::ILoader {
public:
    virtual int Release() = 0;
    virtual int AddData(const char *data, std::ptrdiff_t length) = 0;
    virtual void *ConvertToDocument() = 0;

protected:
    ~ILoader() = default;
};

namespace {
using B = QsciScintillaBase;

// What Scintilla keeps with a document rather than with the editor showing it: read from
// the editor's document and set on the one that takes its place.
struct TDocumentSettings {
    explicit TDocumentSettings(const QsciScintilla &editor)
    {
        for (std::size_t i = 0; i < kMessages.size(); ++i)
            values[i] = editor.SendScintilla(kMessages[i].get);
    }

    void apply(QsciScintilla &editor) const
    {
        for (std::size_t i = 0; i < kMessages.size(); ++i)
            editor.SendScintilla(kMessages[i].set, static_cast<unsigned long>(values[i]));
        // The lexer's state is the document's too; the editor's highlighter sets it again
        // as QsciScintilla::setLexer does.
        QsciLexer *lexer = editor.lexer();
        if (!lexer)
            return;
        if (lexer->lexer())
            editor.SendScintilla(B::SCI_SETLEXERLANGUAGE, 0UL, lexer->lexer());
        else
            editor.SendScintilla(B::SCI_SETLEXER, static_cast<unsigned long>(lexer->lexerId()));
        editor.SendScintilla(B::SCI_SETPROPERTY, "fold", "1");
        editor.SendScintilla(B::SCI_SETPROPERTY, "fold.html", "1");
        for (int set = 0; set < kKeywordSets; ++set) {
            const char *words = lexer->keywords(set + 1);
            editor.SendScintilla(B::SCI_SETKEYWORDS, static_cast<unsigned long>(set),
                                 words ? words : "");
        }
        lexer->refreshProperties();
    }

    static constexpr int kKeywordSets = 9;
    struct Message {
        unsigned get, set;
    };
    static constexpr std::array<Message, 8> kMessages{{
        {B::SCI_GETCODEPAGE, B::SCI_SETCODEPAGE},
        {B::SCI_GETEOLMODE, B::SCI_SETEOLMODE},
        {B::SCI_GETTABWIDTH, B::SCI_SETTABWIDTH},
        {B::SCI_GETINDENT, B::SCI_SETINDENT},
        {B::SCI_GETUSETABS, B::SCI_SETUSETABS},
        {B::SCI_GETTABINDENTS, B::SCI_SETTABINDENTS},
        {B::SCI_GETBACKSPACEUNINDENTS, B::SCI_SETBACKSPACEUNINDENTS},
        {B::SCI_GETREADONLY, B::SCI_SETREADONLY},
    }};
    std::array<long, kMessages.size()> values{};
};

// The loader object is Scintilla's; this side declares its interface only by layout, so
// the sanitizer's run-time type check cannot match the two and is left out of these calls.
template <typename Loader>
__attribute__((no_sanitize("undefined"))) void ReleaseLoader(Loader *loader)
{
    loader->Release();
}

template <typename Loader>
__attribute__((no_sanitize("undefined"))) void *ConvertLoader(Loader *loader)
{
    return loader->ConvertToDocument();
}
} // namespace

TEditorBuffer::TEditorBuffer(TEditorBuffer &&other) noexcept
    : m_loader(std::exchange(other.m_loader, nullptr))
{
}

TEditorBuffer &TEditorBuffer::operator=(TEditorBuffer &&other) noexcept
{
    if (this != &other) {
        release();
        m_loader = std::exchange(other.m_loader, nullptr);
    }
    return *this;
}

TEditorBuffer::~TEditorBuffer()
{
    release();
}

void TEditorBuffer::release()
{
    if (m_loader)
        ReleaseLoader(std::exchange(m_loader, nullptr));
}

TEditorBuffer TEditorBuffer::make(QsciScintillaBase &maker, qint64 bytes, long options)
{
    try {
        return TEditorBuffer(reinterpret_cast<ILoader *>(
            maker.SendScintilla(B::SCI_CREATELOADER, static_cast<unsigned long>(bytes), options)));
    } catch (const std::bad_alloc &) {
        return {};
    }
}

void TEditorBuffer::show(QsciScintilla &editor)
{
    if (!m_loader)
        return;
    void *document = ConvertLoader(std::exchange(m_loader, nullptr));
    setDocument(editor, document);
    editor.SendScintilla(B::SCI_SETUNDOCOLLECTION, 0UL);
    // The editor holds it now; the loader's reference goes.
    editor.SendScintilla(B::SCI_RELEASEDOCUMENT, 0UL, document);
}

void TEditorBuffer::setDocument(QsciScintilla &editor, void *document)
{
    const TDocumentSettings settings(editor);
    editor.SendScintilla(B::SCI_SETDOCPOINTER, 0UL, document);
    settings.apply(editor);
}
