#pragma once
// The source editor's completion without its window: the caret scanners, the proposal
// entries (shown markup and inserted text), the completion cache and the dispatcher that
// picks what to propose from the last key typed, the character before it and Ctrl+Space.
#include "xmleditor/editorvocabulary.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What the completion reads of the editor: its lines (without line ends) and the caret,
// both counted from 0; the caret index counts characters and may stand past the line's end.
class ICaretText {
public:
    virtual ~ICaretText() = default;
    virtual int caretLine() const = 0;
    virtual int caretIndex() const = 0;
    virtual QString lineText(int line) const = 0;
};

// The text of the tag the caret is in, from its "<" up to the caret; a tag over several
// lines comes with two blanks where each line break was. Empty after a ">" and for an end
// tag.
QString TagTextBeforeCaret(const ICaretText &text);
// The qualified name of the element whose start tag holds the caret, such as xsl:template.
QString ElementNameAtCaret(const ICaretText &text);
// The attribute name before the caret, its "=" and quote left out.
QString AttributeNameBeforeCaret(const ICaretText &text);
// The word before the caret up to a blank, its dots left out (a.b. gives ab).
QString WordBeforeCaret(const ICaretText &text);

// The shown markup and inserted text of each kind of proposal entry. The markup draws
// "\image{n}", moves to the next column at "\column{}" and switches bold with
// "\style{+B}" and "\style{-B}".
namespace ProposalEntry {
QString elementShown(int image, const QString &prefix, const QString &name);
QString elementInserted(const QString &prefix, const QString &name);
QString attributeShown(int image, const QString &element, const QString &attribute);
QString valueShown(int image, const QString &attribute, const QString &value);
QString tableShown(int image, const QString &table);
QString columnShown(int image, const QString &column, const QString &type);
} // namespace ProposalEntry

// One run of a shown entry: an image, or text in one style, in its column.
struct TProposalRun {
    int column = 0;
    int image = -1;
    QString text;
    bool bold = false;
};
std::vector<TProposalRun> ParseProposalMarkup(const QString &markup);

// The database's table and column lists as the SQL completion reads them.
struct TColumnInfo {
    QString Field;
    QString Type;
};

class ITableListProvider {
public:
    virtual ~ITableListProvider() = default;
    // The table names of the connected database; none without a connection. Errors raise.
    virtual std::optional<QStringList> OpenTableList() = 0;
    // The table's columns and their types; any error raises.
    virtual std::vector<TColumnInfo> OpenColumnList(const QString &table) = 0;
};

// Stands in for the database's lists until the database windows provide them: never
// connected, no columns.
class TTableListProviderPlaceholder : public ITableListProvider {
public:
    std::optional<QStringList> OpenTableList() override { return std::nullopt; }
    std::vector<TColumnInfo> OpenColumnList(const QString &) override { return {}; }
};

// A cached proposal: the element's identifier and inserted text, or a table's running
// number and name.
struct TCompletionCacheRow {
    QString TEMP_ID;
    QString VALUE;
};

// What changed in the editor, as its status change reports it.
namespace StatusChange {
inline constexpr int All = 1;
inline constexpr int CaretX = 2;
inline constexpr int CaretY = 4;
inline constexpr int InsertMode = 8;
inline constexpr int ReadOnly = 16;
inline constexpr int Modified = 32;
} // namespace StatusChange

// The status-bar texts for the changes, in the order they are sent; line and column
// 1-based.
QStringList StatusBarTexts(int changes, int line, int column, bool insertMode, bool modified);

class TEditorCompletion {
public:
    explicit TEditorCompletion(const TdaMoDataSrc &vocabulary = daMoDataSrc());

    // 1 the XML and XSL vocabulary, 2 the database's tables and columns, anything else
    // only attribute values after an apostrophe.
    int typeEditor = 0;
    // The vocabulary types whose elements are proposed, as decimal texts, in order.
    QStringList keyTypes;
    QChar lastKey;
    QChar prevChar;
    bool ctrlSpace = false;
    ITableListProvider *tables = nullptr;

    // The proposal's two lists: the shown markup and the inserted texts.
    QStringList itemList;
    QStringList insertList;
    // The widest text of the proposal's columns.
    QString columnWidths[3] = {QStringLiteral("IM"), QStringLiteral("CONSTRUCTOR"),
                               QStringLiteral("CONSTRUCTOR")};
    std::vector<TCompletionCacheRow> viTaTemp;

    // A character typed: the character left of the caret (a blank at the line's start or
    // past its end) before it, and the character itself.
    void KeyPress(const ICaretText &text, QChar key);
    // Fills the two lists for the proposal about to open; returns the rule that applied
    // (1 to 6) or 0 when none did. A table list that fails to open raises.
    int Execute(const ICaretText &text);
    // A click: fills the cache on first use and leaves the lists empty.
    void Click(const ICaretText &text);

    void LoadElementProposals();
    void LoadAttributeProposals(int elementId, const QString &element);
    void LoadValueProposals(const QString &attribute);
    void LoadTableProposals();
    void LoadColumnProposals(const ICaretText &text);

private:
    int imageOf(int typeId) const;
    void addEntry(const QString &shown, const QString &inserted);

    const TdaMoDataSrc &m_vocabulary;
};
