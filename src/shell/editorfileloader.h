#pragma once
// Fills a source editor with a file's text a chunk at a time from the event loop, so that a
// large file neither stops the window nor is held more than once in memory: the bytes go
// from the file to the editor's buffer, decoded a chunk at a time where the file is not
// UTF-8. The file keeps every byte: UTF-8 that turns out invalid is read again from the
// start as ISO-8859-1, as TTextDocument decides. While loading, the editor is read-only
// and keeps no undo history.
//
// A large file's buffer, text and styles for the whole file at once, is made on a worker
// thread as a document of its own: the editor takes it over, empty, before the first chunk
// (and again, sized for the converted text, when the file turns out to be ISO-8859-1). A
// large UTF-16 file is decoded there too.
// The editor's QsciDocument handle is not told of the exchange: a loaded editor's
// document() is not to be shared with another editor.
#include "editorbuffer.h"
#include "textdocument.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringDecoder>
#include <QTimer>

#include <future>
#include <memory>

class QsciScintilla;
class QsciScintillaBase;

class TEditorFileLoader : public QObject {
    Q_OBJECT
public:
    // Opens the file and empties the editor; a file up to kSyncBytes is read at once. Raises
    // std::runtime_error when the file cannot be opened.
    TEditorFileLoader(QsciScintilla &editor, const QString &path, QObject *parent = nullptr);
    ~TEditorFileLoader() override;

    bool isLoading() const { return m_loading; }
    // Reads the rest now.
    void finish();
    // Known for certain once loaded.
    TTextDocument::Encoding encoding() const { return m_encoding; }
    TTextDocument::LineEnd lineEnd() const { return m_lineEnd; }
    // Empty unless reading failed part-way; the editor then holds part of the file.
    QString error() const { return m_error; }

    static constexpr qint64 kChunkBytes = 1 << 20;
    static constexpr qint64 kSyncBytes = 4 << 20;
    // How long one turn of the event loop may read.
    static constexpr int kSliceMs = 15;

signals:
    // The editor holds the whole file, or reading failed (error() says why).
    void loaded();

private:
    // What the worker makes: the document, empty without memory for it; for a UTF-16 file
    // also its whole text and the encoding it turned out to have, or why it was not read.
    struct TMade {
        TEditorBuffer document;
        TTextDocument::Encoding encoding = TTextDocument::Encoding::Utf8;
        QString text;
        QString error;
    };
    static TMade make(QsciScintillaBase &maker, long options, const QString &path,
                      TTextDocument::Encoding encoding);
    // Starts making the large file's document on a worker, with room for its text read in
    // the encoding.
    void makeDocument(TTextDocument::Encoding encoding);
    // Puts what the worker made into the editor and the loader, waiting for it when wait is
    // true; false while it is still being made or when the file could not be read.
    bool takeDocument(bool wait);
    void start(TTextDocument::Encoding encoding);
    void step();
    // Reads, converts and appends one chunk; false at the end of the file.
    bool readChunk();
    void append(const QByteArray &utf8);
    void noteLineEnd(const QByteArray &utf8);
    void done();

    QsciScintilla &m_editor;
    // Scintilla makes documents only through an editor: a hidden one of the loader's own
    // makes the large file's document, so the worker never reaches the visible editor,
    // which may go before the loader does.
    std::unique_ptr<QsciScintillaBase> m_maker;
    std::future<TMade> m_document;
    QFile m_file;
    QTimer m_timer;
    TTextDocument::Encoding m_encoding = TTextDocument::Encoding::Utf8;
    TTextDocument::LineEnd m_lineEnd = TTextDocument::LineEnd::Lf;
    bool m_lineEndKnown = false;
    bool m_pendingCr = false;
    bool m_loading = false;
    long m_eventMask = 0;
    QString m_error;
    // The UTF-8 check: the continuation bytes still expected and the bounds of the next.
    int m_utf8Need = 0;
    unsigned char m_utf8Low = 0x80, m_utf8High = 0xBF;
    // UTF-16 files are decoded whole first: the text and how far it went to the editor.
    QString m_text;
    qsizetype m_textPos = 0;
};
