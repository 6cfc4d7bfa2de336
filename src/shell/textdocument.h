#pragma once
// A user's text document on disk: loads its bytes into text and writes the text back in
// the encoding it was read in, with the line ends it had (they stay in the text; lineEnd
// is the one new lines take). Saving goes through QSaveFile, so a failed save never
// leaves a half-written file.
#include <QString>

class TTextDocument {
public:
    enum class Encoding { Utf8, Utf8Bom, Utf16LE, Utf16BE, Latin1 };
    enum class LineEnd { CrLf, Lf, Cr };

    // Reads the file. Raises std::runtime_error when it cannot be read.
    static TTextDocument load(const QString &path);
    // A new document: UTF-8 without a byte-order mark, new lines ending in CR LF.
    TTextDocument() = default;
    // A new document starting from a text: its first line end is the one new lines take.
    explicit TTextDocument(const QString &text);

    QString text;
    Encoding encoding = Encoding::Utf8;
    LineEnd lineEnd = LineEnd::CrLf;

    // The text as the file's bytes.
    QByteArray encode() const;
    // Writes the text to the path. Raises std::runtime_error (and leaves any existing
    // file as it was) when it cannot be written or the text does not fit the encoding.
    void save(const QString &path) const;

    // The encoding of the bytes: a byte-order mark, else UTF-8 when the bytes are valid
    // UTF-8 and the XML declaration does not name ISO-8859-1, else ISO-8859-1. Bytes that
    // do not decode cleanly in the marked encoding are ISO-8859-1 too, so that a loaded
    // document holds every byte of its file (NULs and binary data included) and saves
    // them back unchanged.
    static Encoding detect(const QByteArray &bytes);
    static QString decode(const QByteArray &bytes, Encoding encoding);
    // The text's first line end; LF when it has none.
    static LineEnd detectLineEnd(const QString &text);
};
