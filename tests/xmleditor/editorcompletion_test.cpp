/*
 * Checks the editor completion logic: the caret text scanners, the dispatcher that picks a
 * completion rule from the last key, previous character, Ctrl+Space and editor type, and the
 * proposal lists it fills. CaretText supplies editor lines with a caret marked by "|", and
 * FakeTables stands in for the table and column provider while counting and recording its calls.
 * The tests show that element proposals are built from keyTypes into the viTaTemp cache, which
 * attribute proposals need, and that table proposals are fetched once and then reused.
 * StatusBarTexts and ParseProposalMarkup are checked on their own.
 */
#include "xmleditor/editorcompletion.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Editor text with the caret at "|".
class CaretText : public ICaretText {
public:
    explicit CaretText(const QString &text)
    {
        m_lines = text.split(u'\n');
        for (int i = 0; i < m_lines.size(); ++i) {
            const qsizetype at = m_lines[i].indexOf(u'|');
            if (at >= 0) {
                m_line = i;
                m_index = int(at);
                m_lines[i].remove(at, 1);
            }
        }
    }
    int caretLine() const override { return m_line; }
    int caretIndex() const override { return m_index; }
    // QStringList::value returns an empty string for a line out of range, so scanners can ask for
    // any line.
    QString lineText(int line) const override { return m_lines.value(line); }
    // Lets a test put the caret past the end of its line, which the constructor cannot do.
    void setIndex(int index) { m_index = index; }

private:
    QStringList m_lines;
    int m_line = 0;
    int m_index = 0;
};

// Returns whatever the test stores and records each call, so tests can check how often tables are
// fetched and which table's columns were asked for.
class FakeTables : public ITableListProvider {
public:
    std::optional<QStringList> OpenTableList() override
    {
        ++tableCalls;
        // Returns std::nullopt while tableNames is unset; the table test shows this yields no
        // proposals and no cache.
        return tableNames;
    }
    std::vector<TColumnInfo> OpenColumnList(const QString &table) override
    {
        askedTables << table;
        // Simulates a failing column lookup; the column test shows Execute still returns its rule
        // and shows no entries.
        if (failColumns)
            throw std::runtime_error("no such table");
        return columns;
    }
    std::optional<QStringList> tableNames;
    std::vector<TColumnInfo> columns;
    bool failColumns = false;
    int tableCalls = 0;
    QStringList askedTables;
};

// The key types given to every completion; with this list the element proposals come to 40
// entries.
const QStringList kWorkspaceTypes = {"2", "4", "5", "6", "7", "3", "9", "1"};

TEST(EditorCompletion, CaretScanners)
{
    // Each row gives the editor text with its caret and the expected results of the four scanners.
    struct Case {
        const char *text, *tag, *element, *attribute, *word;
    } cases[] = {
        {"|", "", "", "", ""},
        {"<xsl:sort |", "<xsl:sort ", "xsl:sort", "", ""},
        {"<xsl:sort|", "<xsl:sort", "xsl:sort", "xsl:sort", "<xsl:sort"},
        {"<xsl:sort\n  select=\"|", "<xsl:sort    select=\"", "xsl:sort", "select", "select=\""},
        {"<a\n\n b=|", "<a   b=", "a", "b", "b="},
        {"text <b c='1' d='|", "<b c='1' d='", "b", "d", "d='"},
        {"<a>|", "", "", "", "<a>"},
        {"<a>\ntext |", "", "", "", ""},
        {"</a|", "", "", "/a", "</a"},
        {"<a b='x>y' c=|", "", "", "c", "c="},
        {"hello|", "  hello", "", "hello", "hello"},
        {"<p:q&amp;|", "<p:q&amp;", "p:q&amp;", "p:q&amp;", "<p:q&amp;"},
        {"select a.b.|", "  select a.b.", "", "a.b.", "ab"},
        {"x f(a,[b]).|c", "  x f(a,[b]).", "", "f(a,[b]).", "f(a,[b])"},
    };
    // As these rows show, lines are joined with two spaces before each and empty lines add
    // nothing: "<a\n\n b=" gives "<a   b="; WordBeforeCaret drops dots, so "a.b." gives "ab".
    for (const Case &c : cases) {
        const CaretText text(QString::fromUtf8(c.text));
        EXPECT_EQ(TagTextBeforeCaret(text), QString::fromUtf8(c.tag)) << c.text;
        EXPECT_EQ(ElementNameAtCaret(text), QString::fromUtf8(c.element)) << c.text;
        EXPECT_EQ(AttributeNameBeforeCaret(text), QString::fromUtf8(c.attribute)) << c.text;
        EXPECT_EQ(WordBeforeCaret(text), QString::fromUtf8(c.word)) << c.text;
    }
    // A caret past the line's end reads the whole line.
    CaretText past(QStringLiteral("<a b|"));
    // Index 20 lies past the four characters of "<a b", and the scanner reads the whole line
    // instead of failing.
    past.setIndex(20);
    EXPECT_EQ(TagTextBeforeCaret(past), QStringLiteral("<a b"));
}

TEST(EditorCompletion, DispatcherRules)
{
    // One row per key situation: editor type, last key, character before it and Ctrl+Space, then
    // the rule Execute should return and the lastKey and ctrlSpace it should leave.
    struct Case {
        int typeEditor;
        char lastKey, prevChar;
        bool ctrlSpace;
        int rule;
        // In the rows below, rules 1, 3, 4 and 5 reset lastKey to '\n', rules 1, 3 and 5 keep
        // Ctrl+Space set while 2, 4 and 6 clear it, and rule 0 changes neither.
        char lastKeyAfter;
        bool ctrlSpaceAfter;
    } cases[] = {
        {2, '.', ' ', false, 1, '\n', false},  {2, '.', ' ', true, 1, '\n', true},
        {2, 'a', ' ', true, 2, 'a', false},    {1, '<', ' ', false, 3, '\n', false},
        {1, '<', '<', true, 3, '\n', true},    {1, 'a', '<', true, 4, '\n', false},
        {0, 'a', '<', true, 0, 'a', true},     {0, '<', ' ', false, 0, '<', false},
        {1, '\'', '=', false, 5, '\n', false}, {0, '\'', '=', false, 5, '\n', false},
        {2, '\'', '=', false, 5, '\n', false}, {0, '"', '=', false, 0, '"', false},
        {1, '"', '=', false, 5, '\n', false},  {1, '"', '=', true, 5, '\n', true},
        {1, '"', 'a', false, 0, '"', false},   {1, 'a', 'b', true, 6, 'a', false},
        {0, 'a', 'b', true, 0, 'a', true},     {2, '<', ' ', false, 0, '<', false},
        {1, 'a', ' ', false, 0, 'a', false},
    };
    FakeTables tables;
    // The same caret text serves all rows, so only the key state decides the rule.
    const CaretText text(QStringLiteral("<xsl:sort |"));
    for (const Case &c : cases) {
        // A fresh completion per row keeps the state one Execute leaves from reaching the next
        // row.
        TEditorCompletion completion;
        completion.typeEditor = c.typeEditor;
        completion.keyTypes = kWorkspaceTypes;
        completion.tables = &tables;
        completion.lastKey = QChar::fromLatin1(c.lastKey);
        completion.prevChar = QChar::fromLatin1(c.prevChar);
        completion.ctrlSpace = c.ctrlSpace;
        const std::string label = std::to_string(c.typeEditor) + " '" + c.lastKey + "' '"
                                  + c.prevChar + "' " + (c.ctrlSpace ? "ctrl" : "");
        EXPECT_EQ(completion.Execute(text), c.rule) << label;
        EXPECT_EQ(completion.lastKey, QChar::fromLatin1(c.lastKeyAfter)) << label;
        EXPECT_EQ(completion.ctrlSpace, c.ctrlSpaceAfter) << label;
    }
}

TEST(EditorCompletion, ElementProposalsFollowTheKeyTypesAndFillTheCache)
{
    TEditorCompletion completion;
    completion.typeEditor = 1;
    completion.keyTypes = kWorkspaceTypes;
    completion.lastKey = u'<';
    EXPECT_EQ(completion.Execute(CaretText(QStringLiteral("<|"))), 3);
    // itemList holds the shown markup and insertList the text inserted, index by index, so both
    // must have the same length.
    ASSERT_EQ(completion.itemList.size(), 40);
    ASSERT_EQ(completion.insertList.size(), 40);
    EXPECT_EQ(completion.itemList[0],
              QStringLiteral("\\image{1} \\column{} \\style{+B}xsl:\\style{-B} with-param"));
    EXPECT_EQ(completion.insertList[0], QStringLiteral("xsl:with-param"));
    EXPECT_EQ(completion.insertList[35], QStringLiteral("xsl:apply-imports"));
    EXPECT_EQ(completion.itemList[36],
              QStringLiteral("\\image{1} \\column{} \\style{+B}func:\\style{-B} script"));
    EXPECT_EQ(completion.insertList[37], QStringLiteral("func:eval"));
    EXPECT_EQ(completion.itemList[38], QStringLiteral("\\image{6} \\column{} \\style{+B}\\style{-B} "
                                                      "![CDATA[Text here...]]> "));
    EXPECT_EQ(completion.insertList[39], QStringLiteral("!--Text here...-->"));
    ASSERT_EQ(completion.viTaTemp.size(), 40u);
    // Cache entries pair an identifier with the inserted value; the first cache entry matches the
    // first proposal.
    EXPECT_EQ(completion.viTaTemp[0].TEMP_ID, QStringLiteral("36"));
    EXPECT_EQ(completion.viTaTemp[0].VALUE, QStringLiteral("xsl:with-param"));

    // Built again from the current types, not added to.
    completion.keyTypes = {"4", "x", "99"};
    // Rebuilding from three types leaves 2 entries, not 42, so the cache is replaced rather than
    // appended to.
    completion.LoadElementProposals();
    EXPECT_EQ(completion.viTaTemp.size(), 2u);
}

TEST(EditorCompletion, CtrlSpaceProposesTheAttributesOnceTheCacheIsFilled)
{
    const CaretText text(QStringLiteral("<xsl:template>\n  <xsl:sort |"));
    TEditorCompletion completion;
    completion.typeEditor = 1;
    completion.keyTypes = kWorkspaceTypes;
    completion.ctrlSpace = true;
    // Before the cache is filled, Ctrl+Space still picks rule 6 but has no attributes to propose.
    EXPECT_EQ(completion.Execute(text), 6);
    EXPECT_TRUE(completion.itemList.isEmpty());

    // Click fills the 40-entry cache but shows no proposals by itself.
    completion.Click(text);
    EXPECT_EQ(completion.viTaTemp.size(), 40u);
    EXPECT_TRUE(completion.itemList.isEmpty());
    // Rule 6 clears ctrlSpace, so it is set again before each Execute.
    completion.ctrlSpace = true;
    EXPECT_EQ(completion.Execute(text), 6);
    EXPECT_EQ(completion.insertList,
              QStringList({"order", "data-type", "case-order", "lang", "select"}));
    EXPECT_EQ(completion.itemList[0],
              QStringLiteral("\\image{8} \\column{} \\style{+B}xsl:sort\\style{-B} order"));

    // An element without attributes gives one empty entry; an unknown name or one with an
    // apostrophe gives none and raises nothing.
    const struct {
        const char *text;
        int entries;
    } cases[] = {{"<xsl:debug |", 1}, {"<foo |", 0}, {"<a'b |", 0}, {"<xsl:sort", 5}};
    for (const auto &c : cases) {
        completion.ctrlSpace = true;
        completion.Execute(CaretText(QString::fromUtf8(c.text) + u'|'));
        EXPECT_EQ(completion.insertList.size(), c.entries) << c.text;
    }
    // The lists hold what the last Execute produced, the five entries of the "<xsl:sort" row.
    EXPECT_EQ(completion.insertList.size(), 5);
    completion.ctrlSpace = true;
    completion.Execute(CaretText(QStringLiteral("<xsl:debug |")));
    EXPECT_EQ(completion.itemList, QStringList({QString()}));
    EXPECT_EQ(completion.insertList, QStringList({QString()}));
}

TEST(EditorCompletion, ValueProposalsAfterAQuoteTypedRightAfterTheEqualsSign)
{
    struct Case {
        // One row per attribute value situation: editor type, text before the quote, the quote
        // typed and the expected inserts and first shown entry.
        int typeEditor;
        const char *before;
        char key;
        QStringList inserts;
        const char *firstShown;
    } cases[] = {
        {1, "<xsl:output indent=", '"', {"no", "yes"},
         "\\image{9} \\column{} \\style{+B}indent\\style{-B} no"},
        {1, "<xsl:template match=", '"', {""}, ""},
        {0, "<x level=", '\'', {"any", "multiple", "single"},
         "\\image{9} \\column{} \\style{+B}level\\style{-B} any"},
        {2, "<row name=", '\'', {""}, ""},
        {0, "<x level=", '"', {}, nullptr},
        {1, "<x level =", '"', {""}, ""},
    };
    for (const Case &c : cases) {
        TEditorCompletion completion;
        completion.typeEditor = c.typeEditor;
        const QString before = QString::fromUtf8(c.before);
        // KeyPress sees the text before the quote is inserted and records '=' as the previous
        // character; Execute then sees the quote in the text, as in real typing.
        completion.KeyPress(CaretText(before + u'|'), QChar::fromLatin1(c.key));
        completion.Execute(CaretText(before + QChar::fromLatin1(c.key) + u'|'));
        EXPECT_EQ(completion.insertList, c.inserts) << c.before;
        // nullptr marks rows whose shown text is not checked.
        if (c.firstShown) {
            EXPECT_EQ(completion.itemList.value(0), QString::fromUtf8(c.firstShown)) << c.before;
        }
    }
}

TEST(EditorCompletion, KeyPressTakesTheCharacterLeftOfTheCaretOnEveryLine)
{
    TEditorCompletion completion;
    completion.KeyPress(CaretText(QStringLiteral("<a b=|")), u'"');
    EXPECT_EQ(completion.prevChar, u'=');
    EXPECT_EQ(completion.lastKey, u'"');
    // First line, empty line, line start, past the end: never the character typed before.
    const struct {
        const char *text;
        char prev;
    } cases[] = {{"ab|", 'b'}, {"|", ' '}, {"x\n|", ' '}, {"x\n|abc", ' '}, {"x\nab|c", 'b'}};
    for (const auto &c : cases) {
        // Setting prevChar to '=' first shows that each KeyPress overwrites it.
        completion.prevChar = u'=';
        completion.KeyPress(CaretText(QString::fromUtf8(c.text)), u'\'');
        EXPECT_EQ(completion.prevChar, QChar::fromLatin1(c.prev)) << c.text;
    }
    CaretText past(QStringLiteral("ab|"));
    // Index 9 lies past "ab", which also gives ' '.
    past.setIndex(9);
    completion.KeyPress(past, u'x');
    EXPECT_EQ(completion.prevChar, u' ');
}

TEST(EditorCompletion, TableProposalsAreCachedOncePerConnection)
{
    FakeTables tables;
    TEditorCompletion completion;
    completion.typeEditor = 2;
    completion.tables = &tables;
    completion.ctrlSpace = true;
    const CaretText text(QStringLiteral("select |"));
    // While tableNames is unset, rule 2 fires but nothing is shown and nothing is cached.
    EXPECT_EQ(completion.Execute(text), 2);
    EXPECT_TRUE(completion.itemList.isEmpty());
    EXPECT_TRUE(completion.viTaTemp.empty());

    // Names longer than forty characters are kept whole.
    const QString longName(64, u't');
    tables.tableNames = QStringList({"customers", longName});
    completion.ctrlSpace = true;
    completion.Execute(text);
    // The second Execute asks the provider again, since the first call cached nothing.
    EXPECT_EQ(tables.tableCalls, 2);
    EXPECT_EQ(completion.itemList[0],
              QStringLiteral("\\image{10} \\column{} \\style{+B}Table: \\style{-B} customers"));
    EXPECT_EQ(completion.insertList, QStringList({"customers", longName}));
    // The second cached table has the identifier "2" and keeps its full 64 characters.
    EXPECT_EQ(completion.viTaTemp[1].TEMP_ID, QStringLiteral("2"));
    EXPECT_EQ(completion.viTaTemp[1].VALUE, longName);

    completion.ctrlSpace = true;
    completion.Execute(text);
    completion.Click(text);
    // Neither a later Execute nor Click asks the provider again once tables are cached.
    EXPECT_EQ(tables.tableCalls, 2);
    EXPECT_EQ(completion.insertList.size(), 2);
}

TEST(EditorCompletion, ColumnProposalsForTheWordBeforeTheDot)
{
    FakeTables tables;
    tables.columns = {{"id", "int(11)"}, {"customer_name", "varchar(64)"}};
    TEditorCompletion completion;
    completion.typeEditor = 2;
    completion.tables = &tables;
    // KeyPress records the '.' so the next Execute takes the column rule.
    completion.KeyPress(CaretText(QStringLiteral("select a.b|")), u'.');
    EXPECT_EQ(completion.Execute(CaretText(QStringLiteral("select a.b.|"))), 1);
    // The table asked for is "ab", the word before the caret with its dots removed.
    EXPECT_EQ(tables.askedTables, QStringList({"ab"}));
    EXPECT_EQ(completion.itemList[0], QStringLiteral("\\image{11} \\column{} \\style{+B}id"
                                                     "\\column{} \\style{-B} int(11)\\column{}"));
    EXPECT_EQ(completion.insertList, QStringList({"id", "customer_name"}));
    // Width 1 is one X more than the 13 characters of the longest name, customer_name.
    EXPECT_EQ(completion.columnWidths[1], QString(14, u'X'));

    tables.failColumns = true;
    // lastKey is set directly, since no KeyPress precedes this Execute.
    completion.lastKey = u'.';
    // The provider's exception does not reach the caller: Execute still returns 1, shows nothing
    // and leaves width 1 at one X.
    EXPECT_EQ(completion.Execute(CaretText(QStringLiteral("nosuch.|"))), 1);
    EXPECT_TRUE(completion.itemList.isEmpty());
    EXPECT_EQ(completion.columnWidths[1], QStringLiteral("X"));
}

TEST(EditorCompletion, StatusBarTexts)
{
    using namespace StatusChange;
    // All gives the caret position, the insert mode and the modified state, in that order; insert
    // true reads "Insert" and the last flag false reads "Not modified".
    EXPECT_EQ(StatusBarTexts(All, 3, 7, true, false),
              QStringList({"  Ln 3 Col 7", "Insert", "Not modified"}));
    EXPECT_EQ(StatusBarTexts(CaretY, 12, 1, true, true), QStringList({"  Ln 12 Col 1"}));
    // ReadOnly alone yields only the mode text, "Overwrite" when insert is false.
    EXPECT_EQ(StatusBarTexts(ReadOnly, 1, 1, false, true), QStringList({"Overwrite"}));
    EXPECT_EQ(StatusBarTexts(Modified | CaretX, 1, 2, false, true),
              QStringList({"  Ln 1 Col 2", "Modified"}));
    // With no flags set there is nothing to show.
    EXPECT_TRUE(StatusBarTexts(0, 1, 1, true, true).isEmpty());
}

TEST(EditorCompletion, ProposalMarkupRuns)
{
    // The element markup splits into image, space, column, bold prefix and plain name runs.
    const auto runs = ParseProposalMarkup(ProposalEntry::elementShown(1, "xsl", "template"));
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0].image, 1);
    EXPECT_EQ(runs[1].text, QStringLiteral(" "));
    EXPECT_EQ(runs[2].column, 1);
    EXPECT_EQ(runs[3].text, QStringLiteral("xsl:"));
    EXPECT_TRUE(runs[3].bold);
    EXPECT_EQ(runs[4].text, QStringLiteral(" template"));
    EXPECT_FALSE(runs[4].bold);

    const auto column = ParseProposalMarkup(ProposalEntry::columnShown(11, "id", "int"));
    ASSERT_EQ(column.size(), 6u);
    // The type text after the second column command falls in column 2.
    EXPECT_EQ(column[5].column, 2);
    EXPECT_EQ(column[5].text, QStringLiteral(" int"));
    // A backslash that starts no command is text.
    const auto plain = ParseProposalMarkup(QStringLiteral("a\\b\\image{"));
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].text, QStringLiteral("a\\b\\image{"));
    EXPECT_TRUE(ParseProposalMarkup(QString()).empty());
}

} // namespace
