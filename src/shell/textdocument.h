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

    // The encoding the text is written in: the one it was read in, except that a UTF-8
    // text without a byte-order mark whose XML declaration names ISO-8859-1 (a new document
    // started from such a text, or one given that declaration since) is written in
    // ISO-8859-1, the encoding a reader of the file decodes it in.
    Encoding saveEncoding() const;
    // The text as the file's bytes. In ISO-8859-1 a character outside it becomes a
    // character reference when the text is XML and the character stands in its text or an
    // attribute value; otherwise it raises std::runtime_error.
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
    // The encoding the file's first kMarkBytes bytes mark (a byte-order mark, an XML
    // declaration naming ISO-8859-1), else UTF-8 as far as they tell.
    static Encoding markedEncoding(const QByteArray &head);
    static constexpr int kMarkBytes = 200;
    // Checks the next bytes of a UTF-8 text, carrying the state of a character cut at the
    // end of one part into the next (need: its continuation bytes still due; low and high:
    // the bounds of the next one). False on bytes that are not strict UTF-8 (overlong forms,
    // surrogates, beyond U+10FFFF). Start with need 0, low 0x80, high 0xBF; a text ending
    // with need above 0 is cut off inside a character.
    static bool continueUtf8(const QByteArray &bytes, int &need, unsigned char &low,
                             unsigned char &high);
    static QString decode(const QByteArray &bytes, Encoding encoding);
    // The text's first line end; LF when it has none.
    static LineEnd detectLineEnd(const QString &text);
};
