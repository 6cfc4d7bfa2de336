#include "editorfileloader.h"

#include <Qsci/qsciscintilla.h>
#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>

namespace {
using B = QsciScintillaBase;

// The bytes from 0x80 up in a file.
qint64 HighBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qint64 count = 0;
    for (QByteArray bytes; !(bytes = file.read(TEditorFileLoader::kChunkBytes)).isEmpty();)
        count += std::count_if(bytes.cbegin(), bytes.cend(),
                               [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    return count;
}

// The length of text as UTF-8.
qint64 Utf8Bytes(const QString &text)
{
    qint64 bytes = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Each half of a surrogate pair counts two of the pair's four.
        bytes += u < 0x80 ? 1 : u < 0x800 || QChar::isSurrogate(u) ? 2 : 3;
    }
    return bytes;
}
} // namespace

TEditorFileLoader::TEditorFileLoader(QsciScintilla &editor, const QString &path, QObject *parent)
    : QObject(parent), m_editor(editor), m_file(path)
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot open file %1: %2").arg(path, m_file.errorString()).toStdString());
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &TEditorFileLoader::step);
    m_loading = true;
    // The editor hears of no change until the text is in: its listeners (the window's
    // modified flag, accessibility, which counts the characters up to each change) would
    // otherwise go over the whole text at every chunk.
    m_eventMask = m_editor.SendScintilla(B::SCI_GETMODEVENTMASK);
    m_editor.SendScintilla(B::SCI_SETMODEVENTMASK, 0UL);
    start(TTextDocument::markedEncoding(m_file.peek(TTextDocument::kMarkBytes)));
    if (m_file.size() <= kSyncBytes) {
        // Room for the whole text at once: no copy of the buffer as it grows.
        m_editor.SendScintilla(B::SCI_ALLOCATE, static_cast<unsigned long>(m_file.size() + 1));
        finish();
        return;
    }
    makeDocument(m_encoding);
    m_timer.start();
}

TEditorFileLoader::~TEditorFileLoader() = default;

TEditorFileLoader::TMade TEditorFileLoader::make(QsciScintillaBase &maker, long options,
                                                 const QString &path,
                                                 TTextDocument::Encoding encoding)
{
    TMade made;
    QFile file(path);
    qint64 bytes = file.size() + 1;
    switch (encoding) {
    case TTextDocument::Encoding::Latin1:
        // As UTF-8, every ISO-8859-1 byte from 0x80 up takes two.
        bytes += HighBytes(path);
        break;
    case TTextDocument::Encoding::Utf16LE:
    case TTextDocument::Encoding::Utf16BE: {
        // Whole, so the document decides (an odd length or a lone surrogate is ISO-8859-1).
        const qint64 size = file.size();
        QByteArray all;
        if (file.open(QIODevice::ReadOnly))
            all = file.readAll();
        if (all.size() != size) {
            made.error = QStringLiteral("Cannot read file %1: %2").arg(path, file.errorString());
            return made;
        }
        made.encoding = TTextDocument::detect(all);
        made.text = TTextDocument::decode(all, made.encoding);
        all = QByteArray();
        bytes = Utf8Bytes(made.text) + 1;
        break;
    }
    case TTextDocument::Encoding::Utf8:
    case TTextDocument::Encoding::Utf8Bom:
        break;
    }
    made.document = TEditorBuffer::make(maker, bytes, options);
    return made;
}

void TEditorFileLoader::makeDocument(TTextDocument::Encoding encoding)
{
    // Room for the whole text at once, so that the buffer is never copied as it grows. The
    // system takes a while to give that much memory (it clears every page), so the
    // document is made away from the event loop.
    m_maker = std::make_unique<QsciScintillaBase>();
    const long options = m_editor.SendScintilla(B::SCI_GETDOCUMENTOPTIONS);
    m_document = std::async(std::launch::async, make, std::ref(*m_maker), options,
                            m_file.fileName(), encoding);
}

bool TEditorFileLoader::takeDocument(bool wait)
{
    if (!m_document.valid())
        return true;
    if (!wait && m_document.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    TMade made = m_document.get();
    m_maker.reset();
    if (!made.error.isEmpty()) {
        m_error = made.error;
        done();
        return false;
    }
    if (!made.text.isNull()) {
        m_encoding = made.encoding;
        m_text = std::move(made.text);
        m_textPos = 0;
    }
    // Without one (no memory for it), the editor's own document grows as the text comes.
    made.document.show(m_editor);
    return true;
}

void TEditorFileLoader::start(TTextDocument::Encoding encoding)
{
    m_encoding = encoding;
    m_text = QString();
    m_lineEndKnown = m_pendingCr = false;
    m_lineEnd = TTextDocument::LineEnd::Lf;
    m_utf8Need = 0;
    m_utf8Low = 0x80;
    m_utf8High = 0xBF;
    m_file.seek(0);
    m_editor.setReadOnly(true);
    m_editor.SendScintilla(B::SCI_SETUNDOCOLLECTION, 0UL);
    m_editor.SendScintilla(B::SCI_SETREADONLY, 0UL);
    m_editor.SendScintilla(B::SCI_CLEARALL);
    m_editor.SendScintilla(B::SCI_SETREADONLY, 1UL);
    switch (encoding) {
    case TTextDocument::Encoding::Utf8Bom:
        m_file.seek(3);
        break;
    case TTextDocument::Encoding::Utf16LE:
    case TTextDocument::Encoding::Utf16BE: {
        // A large file is decoded on the worker.
        if (m_file.size() > kSyncBytes)
            break;
        // Whole, so the document decides (an odd length or a lone surrogate is ISO-8859-1).
        const QByteArray bytes = m_file.readAll();
        m_encoding = TTextDocument::detect(bytes);
        m_text = TTextDocument::decode(bytes, m_encoding);
        m_textPos = 0;
        break;
    }
    case TTextDocument::Encoding::Utf8:
        break;
    case TTextDocument::Encoding::Latin1:
        // A large file's buffer, made for its bytes, goes first (a new, empty document in
        // its place), then one as large as the converted text is made.
        if (m_file.size() > kSyncBytes) {
            TEditorBuffer::setDocument(m_editor, nullptr);
            makeDocument(TTextDocument::Encoding::Latin1);
        }
        break;
    }
}

void TEditorFileLoader::step()
{
    QElapsedTimer slice;
    slice.start();
    while (m_loading && slice.elapsed() < kSliceMs) {
        if (!takeDocument(false))
            return;
        if (!readChunk())
            done();
    }
}

void TEditorFileLoader::finish()
{
    while (m_loading)
        if (takeDocument(true) && !readChunk())
            done();
}

bool TEditorFileLoader::readChunk()
{
    if (!m_text.isNull()) {
        if (m_textPos >= m_text.size())
            return false;
        qsizetype n = std::min<qsizetype>(kChunkBytes / 2, m_text.size() - m_textPos);
        // A surrogate pair stays whole.
        if (m_text.at(m_textPos + n - 1).isHighSurrogate() && m_textPos + n < m_text.size())
            ++n;
        append(QStringView(m_text).mid(m_textPos, n).toUtf8());
        m_textPos += n;
        return true;
    }
    const QByteArray bytes = m_file.read(kChunkBytes);
    if (bytes.isEmpty()) {
        if (m_file.error() != QFileDevice::NoError)
            m_error = QStringLiteral("Cannot read file %1: %2")
                          .arg(m_file.fileName(), m_file.errorString());
        else if (m_utf8Need != 0 && m_encoding != TTextDocument::Encoding::Latin1)
            start(TTextDocument::Encoding::Latin1);   // cut off inside a character
        else
            return false;
        return m_error.isEmpty();
    }
    if (m_encoding == TTextDocument::Encoding::Latin1) {
        append(QString::fromLatin1(bytes).toUtf8());
        return true;
    }
    if (!TTextDocument::continueUtf8(bytes, m_utf8Need, m_utf8Low, m_utf8High)) {
        // Not UTF-8 after all: every byte is kept as ISO-8859-1.
        start(TTextDocument::Encoding::Latin1);
        return true;
    }
    append(bytes);
    return true;
}

void TEditorFileLoader::append(const QByteArray &utf8)
{
    noteLineEnd(utf8);
    m_editor.SendScintilla(B::SCI_SETREADONLY, 0UL);
    m_editor.SendScintilla(B::SCI_APPENDTEXT, static_cast<unsigned long>(utf8.size()),
                           utf8.constData());
    m_editor.SendScintilla(B::SCI_SETREADONLY, 1UL);
}

void TEditorFileLoader::noteLineEnd(const QByteArray &utf8)
{
    if (m_lineEndKnown || utf8.isEmpty())
        return;
    if (m_pendingCr) {
        m_lineEnd = utf8.front() == '\n' ? TTextDocument::LineEnd::CrLf
                                         : TTextDocument::LineEnd::Cr;
        m_lineEndKnown = true;
        return;
    }
    const qsizetype lf = utf8.indexOf('\n');
    const qsizetype cr = utf8.indexOf('\r');
    if (cr >= 0 && (lf < 0 || cr < lf)) {
        if (cr + 1 == utf8.size()) {
            m_pendingCr = true;
            m_lineEnd = TTextDocument::LineEnd::Cr;
            return;
        }
        m_lineEnd = cr + 1 == lf ? TTextDocument::LineEnd::CrLf : TTextDocument::LineEnd::Cr;
        m_lineEndKnown = true;
    } else if (lf >= 0) {
        m_lineEnd = TTextDocument::LineEnd::Lf;
        m_lineEndKnown = true;
    }
}

void TEditorFileLoader::done()
{
    m_timer.stop();
    m_loading = false;
    m_text = QString();
    m_file.close();
    m_editor.SendScintilla(B::SCI_SETMODEVENTMASK, static_cast<unsigned long>(m_eventMask));
    m_editor.SendScintilla(B::SCI_SETUNDOCOLLECTION, 1UL);
    m_editor.SendScintilla(B::SCI_EMPTYUNDOBUFFER);
    m_editor.SendScintilla(B::SCI_SETSAVEPOINT);
    emit loaded();
}
