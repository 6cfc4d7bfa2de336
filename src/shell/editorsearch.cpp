#include "editorsearch.h"

#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <algorithm>
#include <cctype>
#include <functional>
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
                const auto fold = [](char c) { return char(std::tolower(uchar(c))); };
                const std::boyer_moore_horspool_searcher searcher(
                    m_pattern.cbegin(), m_pattern.cend(),
                    [fold](char c) { return std::hash<char>()(fold(c)); },
                    [fold](char a, char b) { return fold(a) == fold(b); });
                const char *end = text + (to - from);
                const char *found = std::search(text, end, searcher);
                // A match starting earlier would hold a character folding into ASCII, of at
                // most three bytes for each of the pattern's.
                const char *reach = found == end
                                        ? end
                                        : std::min(end, found + 3 * m_pattern.size());
                if (asciiFoldingCharacter(text, reach) != reach)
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
