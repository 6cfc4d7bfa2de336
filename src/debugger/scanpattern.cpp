/*
 * Searches text for fixed ASCII patterns with Horspool skip tables computed at compile time, and
 * splits an output into chunks at its markers. The TInternalScanner constructor removes every
 * marker and records its offset in the remaining text. The advance methods then move a [start,
 * end) window from mark to mark, and GetChunk returns the text inside it.
 */
#include "debugger/scanpattern.h"

#include <array>

namespace {

struct PatternEntry {
    int last;                       // pattern length - 1
    const char *pattern;
    std::array<unsigned char, 256> skip;
};

// A character's skip is its distance from the pattern's end at its last occurrence, and any other
// character skips the full length: for "<xsl:", 'x' skips 3 and '?' skips 5.
constexpr PatternEntry makeEntry(const char *pattern, int m)
{
    PatternEntry e{m - 1, pattern, {}};
    for (auto &s : e.skip)
        s = static_cast<unsigned char>(m);
    for (int i = 0; i < m; ++i)
        e.skip[static_cast<unsigned char>(pattern[i])] = static_cast<unsigned char>(m - 1 - i);
    return e;
}

constexpr std::array<PatternEntry, 2> PatternTable{
    makeEntry("<xsl:", 5),
    makeEntry(OutputMarker, OutputMarkerLength),
};

} // namespace

int ScanPattern(int start, int entry, const QString &text, int length)
{
    const PatternEntry &p = PatternTable[entry];
    // Shifted back one so that t[e] reads the 1-based position e; e is where the window's last
    // character sits.
    const QChar *t = text.constData() - 1; // 1-based
    const char lastChar = p.pattern[p.last];
    int e = start + p.last;
    if (length > text.size())
        length = int(text.size());
    // A window ending at position length is never tested: from 1, "a<xsl:" (6 characters) yields
    // 0, while with a blank appended e reaches 6 and 2 is returned.
    while (e < length) {
        const char16_t c = t[e].unicode();
        if (c != char16_t(static_cast<unsigned char>(lastChar))) {
            // A UTF-16 unit of 256 or more is in no pattern, so the window moves wholly past it.
            e += c < 256 ? p.skip[c] : p.last + 1;
            continue;
        }
        int j = p.last - 1;
        while (j >= 0 && t[e - p.last + j].unicode()
                             == char16_t(static_cast<unsigned char>(p.pattern[j])))
            --j;
        if (j >= 0) {
            ++e;
            continue;
        }
        return e - p.last;
    }
    return 0;
}

TInternalScanner::TInternalScanner(const QString &output)
{
    // The appended blank lets a marker that ends the output be found: the search
    // never ends a window on the text's last character.
    const QString text = output + QLatin1Char(' ');
    const int length = int(text.size());
    int from = 1;
    int at;
    while ((at = ScanPattern(from, PatternOutputMarker, text, length)) != 0) {
        m_text += QStringView(output).mid(from - 1, at - from);
        // Marks are offsets in the stripped text: "ab", marker, "cd" gives "abcd" and marks [2].
        m_marks.append(int(m_text.size()));
        from = at + OutputMarkerLength;
    }
    m_text += QStringView(output).mid(from - 1);
}

TInternalScanner::TInternalScanner(const QString &output, QList<int> markerOffsets)
    : m_text(output), m_marks(std::move(markerOffsets))
{
}

void TInternalScanner::Advance()
{
    if (m_finished) {
        m_chunkStart = m_chunkEnd = 0;
        return;
    }
    // With marks [2] over "abcd" and m_index at -1, successive calls give [0,2), then [2,4), then
    // empty chunks.
    m_chunkStart = m_index < 0 ? 0 : m_marks[m_index];
    ++m_index;
    if (m_index < m_marks.size()) {
        m_chunkEnd = m_marks[m_index];
    } else {
        m_chunkEnd = int(m_text.size());
        m_finished = true;
    }
}

void TInternalScanner::AdvanceBy(int n)
{
    if (n <= 0)
        return;
    // The steps before the last would have reached the end already.
    if (m_finished || qsizetype(m_index) + n - 1 >= m_marks.size()) {
        m_index = int(m_marks.size());
        m_finished = true;
        m_chunkStart = m_chunkEnd = 0;
        return;
    }
    // Skips n - 1 chunks unread; Advance then computes the n-th chunk from the mark it lands on.
    m_index += n - 1;
    Advance();
}

void TInternalScanner::AdvanceToEnd()
{
    if (m_finished) {
        m_chunkStart = m_chunkEnd = 0;
        return;
    }
    m_chunkStart = m_index < 0 ? 0 : m_marks[m_index];
    m_chunkEnd = int(m_text.size());
    m_index = int(m_marks.size());
    m_finished = true;
}

QString TInternalScanner::GetChunk() const
{
    return m_text.mid(m_chunkStart, m_chunkEnd - m_chunkStart);
}
