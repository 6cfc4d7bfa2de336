#include "editorsearch.h"

#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <algorithm>
#include <array>
#include <functional>
#include <future>
#include <utility>
#include <vector>

namespace {
using Sci = QsciScintillaBase;

QByteArray editorBytes(const QsciScintilla &editor, const QString &text)
{
    return editor.isUtf8() ? text.toUtf8() : text.toLatin1();
}

QString editorRange(const QsciScintilla &editor, long start, long end)
{
    QByteArray bytes(end - start + 1, '\0');
    editor.SendScintilla(Sci::SCI_GETTEXTRANGE, start, end, bytes.data());
    bytes.resize(end - start);
    return editor.isUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

// The first character between from and end whose case forms or foldings hold ASCII letters
// although it is not ASCII itself (the dotted and dotless i, the long s, the Kelvin sign, the
// f and s ligatures, ...), told by its UTF-8 lead byte and the next one; end when there is
// none. A search that ignores case leaves text holding one to the editor.
const char *asciiFoldingCharacter(const char *from, const char *end)
{
    for (const char *p = from; p + 1 < end; ++p) {
        // A block at a time while none of its bytes can start such a character (a loop
        // the compiler turns into vector compares).
        while (end - p > 64) {
            uchar highest = 0;
            for (int i = 0; i < 64; ++i)
                highest = std::max(highest, uchar(p[i]));
            if (highest >= 0xC4)
                break;
            p += 64;
        }
        const auto c = uchar(p[0]), n = uchar(p[1]);
        if (c < 0xC4)
            continue;
        if ((c == 0xC4 && (n == 0xB0 || n == 0xB1)) || (c == 0xC5 && (n == 0x89 || n == 0xBF))
            || (c == 0xC7 && n == 0xB0)
            || (p + 2 < end
                && ((c == 0xE1 && n == 0xBA && (uchar(p[2]) & 0xF0) == 0x90)
                    || (c == 0xE2 && n == 0x84 && uchar(p[2]) == 0xAA)
                    || (c == 0xEF && n == 0xAC && uchar(p[2]) <= 0x86))))
            return p;
    }
    return end;
}

// ASCII's lower case of each byte; other bytes stand for themselves.
constexpr std::array<uchar, 256> kAsciiLower = [] {
    std::array<uchar, 256> lower{};
    for (int c = 0; c < 256; ++c)
        lower[size_t(c)] = uchar(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    return lower;
}();

// The first place between text and end where the pattern stands with ASCII's case rules,
// end when there is none: Horspool's search over the bytes folded to lower case.
const char *searchAsciiFoldedIn(const char *text, const char *end, const QByteArray &pattern)
{
    const size_t m = size_t(pattern.size());
    if (m == 0 || size_t(end - text) < m)
        return end;
    std::vector<uchar> folded(m);
    for (size_t i = 0; i < m; ++i)
        folded[i] = kAsciiLower[uchar(pattern[qsizetype(i)])];
    std::array<size_t, 256> skip;
    skip.fill(m);
    for (size_t i = 0; i + 1 < m; ++i)
        skip[folded[i]] = m - 1 - i;
    const uchar lastOfPattern = folded[m - 1];
    const auto *p = reinterpret_cast<const uchar *>(text);
    const auto *stop = reinterpret_cast<const uchar *>(end) - m;
    while (p <= stop) {
        const uchar last = kAsciiLower[p[m - 1]];
        if (last == lastOfPattern) {
            size_t i = 0;
            while (i + 1 < m && kAsciiLower[p[i]] == folded[i])
                ++i;
            if (i + 1 == m)
                return reinterpret_cast<const char *>(p);
        }
        p += skip[last];
    }
    return end;
}

// Where a search with ASCII's case rules may stand for the editor's: the first match
// between text and end (end for none), unless a character folding into ASCII letters lies
// before the match's end (or anywhere, without one), where only the editor's own search
// knows the answer. A match starting earlier would hold that character, of at most three
// bytes for each of the pattern's.
struct TFoldedMatch {
    const char *match;
    bool editorNeeded;
};

TFoldedMatch searchAsciiFolded(const char *text, const char *end, const QByteArray &pattern)
{
    const qsizetype reachAfter = 3 * pattern.size();
    const auto check = [&](const char *found) {
        const char *reach = found == end ? end : std::min(end, found + reachAfter);
        return TFoldedMatch{found, asciiFoldingCharacter(text, reach) != reach};
    };
    // A large text goes in slices searched side by side, each reaching a pattern's length
    // less one into the next; the earliest match wins.
    constexpr qsizetype kSlice = qsizetype(8) << 20;
    const qsizetype size = end - text;
    const int slices = int(std::min<qsizetype>(4, size / kSlice));
    if (slices < 2)
        return check(searchAsciiFoldedIn(text, end, pattern));
    const qsizetype step = size / slices;
    struct Slice {
        const char *match;    // null for none
        const char *folding;  // the first folding character from the slice's start; null for none
    };
    const auto searchSlice = [&pattern, step, end, reachAfter](const char *from, bool last) {
        const char *to = last ? end : std::min(end, from + step + pattern.size() - 1);
        const char *at = searchAsciiFoldedIn(from, to, pattern);
        // Through the reach of a match near the slice's end.
        const char *scanEnd = last ? end : std::min(end, from + step + reachAfter);
        const char *folding = asciiFoldingCharacter(from, scanEnd);
        return Slice{at == to ? nullptr : at, folding == scanEnd ? nullptr : folding};
    };
    std::vector<std::future<Slice>> rest;
    for (int i = 1; i < slices; ++i)
        rest.push_back(std::async(std::launch::async, searchSlice, text + i * step,
                                  i + 1 == slices));
    std::vector<Slice> found{searchSlice(text, false)};
    for (auto &slice : rest)
        found.push_back(slice.get());
    const char *match = end;
    for (const Slice &slice : found) {
        if (slice.match) {
            match = slice.match;
            break;
        }
    }
    const char *reach = match == end ? end : std::min(end, match + reachAfter);
    for (const Slice &slice : found) {
        if (slice.folding && slice.folding < reach)
            return {match, true};
    }
    return {match, false};
}

// Finds the pattern in the editor's target ranges with the editor's search flags.
class Finder {
public:
    // bytewise: the search matches case and not whole words only, so a forward search may
    // compare the text's bytes (a UTF-8 pattern matches only at a character's start).
    // asciiFold: the search ignores case only, in UTF-8, for an ASCII pattern: a forward
    // search may compare bytes with ASCII's case rules where no other character could fold
    // into the match.
    Finder(QsciScintilla &editor, QByteArray pattern, bool bytewise, bool asciiFold)
        : m_editor(editor), m_pattern(std::move(pattern)), m_bytewise(bytewise)
        , m_asciiFold(asciiFold
                      && std::all_of(m_pattern.cbegin(), m_pattern.cend(),
                                     [](char c) { return uchar(c) < 0x80 && c != 0; }))
    {
    }
    // The first match between from and to, or the last one when to lies before from;
    // {-1, -1} when there is none.
    std::pair<long, long> find(long from, long to) const
    {
        if ((m_bytewise || m_asciiFold) && from <= to) {
            const char *text = reinterpret_cast<const char *>(m_editor.SendScintilla(
                Sci::SCI_GETRANGEPOINTER, static_cast<unsigned long>(from), to - from));
            qsizetype at = -1;
            if (m_bytewise) {
                at = QByteArrayView(text, to - from).indexOf(m_pattern);
            } else {
                const char *end = text + (to - from);
                const auto [found, editorNeeded] = searchAsciiFolded(text, end, m_pattern);
                if (editorNeeded)
                    return editorFind(from, to);
                at = found == end ? -1 : found - text;
            }
            if (at < 0)
                return {-1, -1};
            return {from + long(at), from + long(at) + long(m_pattern.size())};
        }
        return editorFind(from, to);
    }

private:
    std::pair<long, long> editorFind(long from, long to) const
    {
        m_editor.SendScintilla(Sci::SCI_SETTARGETRANGE, static_cast<unsigned long>(from), to);
        const long start = m_editor.SendScintilla(
            Sci::SCI_SEARCHINTARGET, static_cast<uintptr_t>(m_pattern.size()),
            m_pattern.constData());
        if (start < 0)
            return {-1, -1};
        return {start, m_editor.SendScintilla(Sci::SCI_GETTARGETEND)};
    }

    QsciScintilla &m_editor;
    QByteArray m_pattern;
    bool m_bytewise;
    bool m_asciiFold;
};

void replaceRange(QsciScintilla &editor, long start, long end, const QByteArray &with)
{
    editor.SendScintilla(Sci::SCI_SETTARGETRANGE, static_cast<unsigned long>(start), end);
    editor.SendScintilla(Sci::SCI_REPLACETARGET, static_cast<uintptr_t>(with.size()),
                         with.constData());
}

void selectMatch(QsciScintilla &editor, long start, long end, bool backwards)
{
    const int line = int(editor.SendScintilla(Sci::SCI_LINEFROMPOSITION, start));
    editor.SendScintilla(Sci::SCI_ENSUREVISIBLE, line);
    const long anchor = backwards ? end : start;
    const long caret = backwards ? start : end;
    if (editor.property(kViewFollowsSelection).toBool()) {
        editor.SendScintilla(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(anchor));
        editor.SendScintilla(Sci::SCI_SETCURRENTPOS, static_cast<unsigned long>(caret));
    } else {
        editor.SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(anchor), caret);
    }
}

// Replaces every match between from and to in one edit of the text that spans them.
// Returns the number replaced and the position just after the last replacement made
// (in the direction of the search) through endOfLast.
int replaceAllBetween(QsciScintilla &editor, const Finder &finder, long from, long to,
                      const QByteArray &with, bool backwards, long &endOfLast)
{
    std::vector<std::pair<long, long>> matches;
    for (long pos = from;;) {
        const auto match = finder.find(pos, to);
        if (match.first < 0)
            break;
        matches.push_back(match);
        pos = match.second;
    }
    if (matches.empty())
        return 0;
    const long first = matches.front().first, last = matches.back().second;
    const char *text = reinterpret_cast<const char *>(editor.SendScintilla(
        Sci::SCI_GETRANGEPOINTER, static_cast<unsigned long>(first), last - first));
    QByteArray result;
    result.reserve(qsizetype(last - first)
                   + qsizetype(matches.size()) * std::max<qsizetype>(0, with.size()));
    long copied = first;
    for (const auto &[start, end] : matches) {
        result.append(text + (copied - first), qsizetype(start - copied));
        result.append(with);
        copied = end;
    }
    // One change notice for the whole edit: the editor's listeners (accessibility converts
    // the removed and inserted text and counts the characters before it) would otherwise
    // each go over the whole span.
    const long mask = editor.SendScintilla(Sci::SCI_GETMODEVENTMASK);
    editor.SendScintilla(Sci::SCI_SETMODEVENTMASK, 0UL);
    replaceRange(editor, first, last, result);
    editor.SendScintilla(Sci::SCI_SETMODEVENTMASK, static_cast<unsigned long>(mask));
    emit editor.textChanged();
    endOfLast = backwards ? first + with.size() : first + result.size();
    return int(matches.size());
}

// Groups the edits between its making and its end into one undo step.
class UndoStep {
public:
    explicit UndoStep(QsciScintilla &editor) : m_editor(editor)
    {
        m_editor.SendScintilla(Sci::SCI_BEGINUNDOACTION);
    }
    ~UndoStep() { m_editor.SendScintilla(Sci::SCI_ENDUNDOACTION); }
    UndoStep(const UndoStep &) = delete;
    UndoStep &operator=(const UndoStep &) = delete;

private:
    QsciScintilla &m_editor;
};
} // namespace

QsciScintilla *ActiveSynEdit()
{
    return qobject_cast<QsciScintilla *>(QApplication::focusWidget());
}

QString SeedSearchText(QsciScintilla &editor)
{
    const long start = editor.SendScintilla(Sci::SCI_GETSELECTIONSTART);
    const long end = editor.SendScintilla(Sci::SCI_GETSELECTIONEND);
    if (start != end
        && editor.SendScintilla(Sci::SCI_LINEFROMPOSITION, start)
               == editor.SendScintilla(Sci::SCI_LINEFROMPOSITION, end))
        return editorRange(editor, start, end);
    const long caret = editor.SendScintilla(Sci::SCI_GETCURRENTPOS);
    const long wordStart =
        editor.SendScintilla(Sci::SCI_WORDSTARTPOSITION, static_cast<unsigned long>(caret), 1L);
    const long wordEnd =
        editor.SendScintilla(Sci::SCI_WORDENDPOSITION, static_cast<unsigned long>(caret), 1L);
    return editorRange(editor, wordStart, wordEnd);
}

int SearchReplace(QsciScintilla &editor, const QString &text, const QString &replacement,
                  TSearchOptions options, const TReplacePrompt &prompt)
{
    if (text.isEmpty())
        return 0;
    const bool plain = !options.testFlag(TSearchOption::WholeWord);
    const Finder finder(editor, editorBytes(editor, text),
                        options.testFlag(TSearchOption::MatchCase) && plain,
                        !options.testFlag(TSearchOption::MatchCase) && plain && editor.isUtf8());
    int flags = 0;
    if (options & TSearchOption::MatchCase)
        flags |= Sci::SCFIND_MATCHCASE;
    if (options & TSearchOption::WholeWord)
        flags |= Sci::SCFIND_WHOLEWORD;
    editor.SendScintilla(Sci::SCI_SETSEARCHFLAGS, flags);

    const bool backwards = options.testFlag(TSearchOption::Backwards);
    const long selStart = editor.SendScintilla(Sci::SCI_GETSELECTIONSTART);
    const long selEnd = editor.SendScintilla(Sci::SCI_GETSELECTIONEND);
    long scopeStart = 0, scopeEnd = editor.SendScintilla(Sci::SCI_GETLENGTH);
    if (options.testFlag(TSearchOption::SelectedOnly) && selStart != selEnd) {
        scopeStart = selStart;
        scopeEnd = selEnd;
    } else if (!options.testFlag(TSearchOption::EntireScope)) {
        // From the caret, leaving the selected text (a match found before) behind.
        if (backwards)
            scopeEnd = selStart;
        else
            scopeStart = selEnd;
    }

    if (!options.testFlag(TSearchOption::Replace)) {
        const auto [start, end] =
            backwards ? finder.find(scopeEnd, scopeStart) : finder.find(scopeStart, scopeEnd);
        if (start < 0)
            return 0;
        selectMatch(editor, start, end, backwards);
        return 1;
    }

    const QByteArray with = editorBytes(editor, replacement);
    const UndoStep step(editor);
    bool ask = options.testFlag(TSearchOption::Prompt) && prompt;
    int count = 0;
    long pos = backwards ? scopeEnd : scopeStart;
    long endOfLast = -1;
    while (true) {
        if (!ask) {
            // The rest of the scope, with no more questions, in one edit.
            count += backwards ? replaceAllBetween(editor, finder, scopeStart, pos, with, true,
                                                   endOfLast)
                               : replaceAllBetween(editor, finder, pos, scopeEnd, with, false,
                                                   endOfLast);
            break;
        }
        const auto [start, end] =
            backwards ? finder.find(pos, scopeStart) : finder.find(pos, scopeEnd);
        if (start < 0)
            break;
        ++count;
        selectMatch(editor, start, end, backwards);
        TReplaceMatch match;
        match.found = editorRange(editor, start, end);
        match.start = start;
        match.end = end;
        match.line = int(editor.SendScintilla(Sci::SCI_LINEFROMPOSITION, start));
        match.column = int(start - editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, match.line));
        const TReplaceAction action = prompt(match);
        if (action == TReplaceAction::Cancel)
            break;
        if (action == TReplaceAction::Skip) {
            --count;
            pos = backwards ? start : end;
            continue;
        }
        replaceRange(editor, start, end, with);
        scopeEnd += with.size() - (end - start);
        endOfLast = start + with.size();
        pos = backwards ? start : endOfLast;
        if (action == TReplaceAction::ReplaceAll)
            ask = false;
    }
    if (endOfLast >= 0)
        editor.SendScintilla(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(endOfLast));
    return count;
}

void CollapseSelection(QsciScintilla &editor, bool backwards)
{
    const long pos = editor.SendScintilla(backwards ? Sci::SCI_GETSELECTIONSTART
                                                    : Sci::SCI_GETSELECTIONEND);
    editor.SendScintilla(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(pos));
}

void GotoLine(QsciScintilla &editor, int line)
{
    const long lines = editor.SendScintilla(Sci::SCI_GETLINECOUNT);
    const long target = std::clamp<long>(line, 1, lines) - 1;
    if (editor.property(kViewFollowsSelection).toBool())
        editor.SendScintilla(Sci::SCI_SETEMPTYSELECTION,
                             static_cast<unsigned long>(
                                 editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, target)));
    else
        editor.SendScintilla(Sci::SCI_GOTOLINE, static_cast<unsigned long>(target));
    const long visible =
        editor.SendScintilla(Sci::SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(target));
    const long onScreen = editor.SendScintilla(Sci::SCI_LINESONSCREEN);
    editor.SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE,
                         static_cast<unsigned long>(std::max(0L, visible - onScreen / 2)));
}
