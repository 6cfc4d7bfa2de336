#pragma once
// Pattern search over a constant table of two patterns, and the output scanner that
// hands out the first pass's output piece by piece during the second pass.
#include <QList>
#include <QString>

// Entries of the pattern table.
enum : int { PatternXslElement = 0, PatternOutputMarker = 1 };

// The text the output scanner treats as a marker ("<!---->").
inline constexpr char OutputMarker[] = "<!---->";
inline constexpr int OutputMarkerLength = 7;

// 1-based position of the first occurrence of the entry's pattern that starts at
// start or later and ends before the text's last character; 0 when there is none.
int ScanPattern(int start, int entry, const QString &text, int length);

// Walks the first pass's output from marker to marker. Each Advance moves to the
// next marker; GetChunk is the output between the previous marker and that one.
// The engine advances it directly on its own thread, so it needs no events.
class TInternalScanner {
public:
    // Markers written into the output text: they are found with ScanPattern.
    explicit TInternalScanner(const QString &output);
    // Markers kept beside the output: markerOffsets are 0-based offsets into output,
    // in ascending order, each the place where a marker stood.
    TInternalScanner(const QString &output, QList<int> markerOffsets);

    // Moves to the next marker. After the last one, the step that reaches the end
    // gives the rest of the output; every later step gives an empty chunk.
    void Advance();
    // As n steps of Advance.
    void AdvanceBy(int n);
    // Moves past every remaining marker at once: the chunk is all the rest.
    void AdvanceToEnd();
    QString GetChunk() const;
    // Appends the chunk to out without making a copy of it first.
    void AppendChunk(QString &out) const
    {
        out += QStringView(m_text).mid(m_chunkStart, m_chunkEnd - m_chunkStart);
    }
    // Where the current chunk lies in the output; the output itself never changes, so
    // a chunk taken now can be read later by another thread.
    int ChunkStart() const { return m_chunkStart; }
    int ChunkEnd() const { return m_chunkEnd; }
    QStringView Text(int start, int end) const
    {
        return QStringView(m_text).mid(start, end - start);
    }
    bool AtEnd() const { return m_finished; }
    int Length() const { return int(m_text.size()); }

private:
    QString m_text;      // without the markers
    QList<int> m_marks;  // 0-based offsets of the markers in m_text
    int m_index = -1;    // index of the marker reached by the last step
    int m_chunkStart = 0;
    int m_chunkEnd = 0;
    bool m_finished = false;
};
