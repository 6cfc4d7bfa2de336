/*
 * Reads the text before the caret to find what is being typed, builds each proposal's shown markup
 * and inserted text, and parses that markup back into drawable runs. KeyPress records the key and
 * the character left of the caret, and Execute then picks the first matching rule to fill itemList
 * and insertList, so KeyPress must run before Execute for each key. LoadElementProposals rebuilds
 * viTaTemp, which the Ctrl+Space attribute rule searches for the element at the caret. Click and
 * the table loader fill viTaTemp only while it is empty.
 */
#include "xmleditor/editorcompletion.h"

namespace {

// Written into lastKey once a key-driven rule has fired, so a later Execute without a new KeyPress
// no longer matches the '.', '<' or quote rules.
constexpr QChar kLineFeed = QChar(10);

// The caret line up to the caret.
QString lineBeforeCaret(const ICaretText &text)
{
    return text.lineText(text.caretLine()).left(qMax(0, text.caretIndex()));
}

// Every shown entry starts this way: the image in column 0, then column 1 opening in bold; image 3
// gives \image{3} \column{} \style{+B}.
QString markupHead(int image)
{
    return QStringLiteral("\\image{") + QString::number(image)
           + QStringLiteral("} \\column{} \\style{+B}");
}

} // namespace

QString TagTextBeforeCaret(const ICaretText &text)
{
    QString result;
    for (int line = text.caretLine(); line >= 0; --line) {
        QString part = line == text.caretLine() ? lineBeforeCaret(text) : text.lineText(line);
        if (part.isEmpty())
            continue;
        // The blanks land where the line break before this line was: '<a' followed by the caret
        // line 'b' yields '<a  b'. On the line holding the '<', the scan stops before reaching
        // them.
        part.prepend(QStringLiteral("  "));
        for (qsizetype i = part.size() - 1; i >= 0; --i) {
            const QChar c = part.at(i);
            if (c == u'>')
                return {};
            result.prepend(c);
            if (c == u'<')
                return result.startsWith(QStringLiteral("</")) ? QString() : result;
        }
    }
    return result;
}

// Takes the text after the tag's '<' and cuts it at the first blank, so '<xsl:template mat' gives
// xsl:template. A name followed by a line break is cut at that break's blanks.
QString ElementNameAtCaret(const ICaretText &text)
{
    const QString tag = TagTextBeforeCaret(text);
    QString result;
    for (qsizetype i = tag.size() - 1; i >= 0; --i) {
        const QChar c = tag.at(i);
        if (c == u'<')
            break;
        if (c == u'>')
            return {};
        result.prepend(c);
    }
    const qsizetype blank = result.indexOf(u' ');
    return blank < 0 ? result : result.left(blank);
}

// Walks back to a blank or '<', dropping every '=' and quote, so 'a href="' gives href. A '>'
// reached first means the caret is past a tag's end, and the result is empty.
QString AttributeNameBeforeCaret(const ICaretText &text)
{
    const QString line = lineBeforeCaret(text);
    QString result;
    for (qsizetype i = line.size() - 1; i >= 0; --i) {
        const QChar c = line.at(i);
        if (c == u' ' || c == u'<')
            break;
        if (c == u'>')
            return {};
        if (c == u'=' || c == u'\'' || c == u'"')
            continue;
        result.prepend(c);
    }
    return result;
}

// Only a blank stops the scan, so 'from tbl.' gives tbl, the table LoadColumnProposals asks for.
QString WordBeforeCaret(const ICaretText &text)
{
    const QString line = lineBeforeCaret(text);
    QString result;
    for (qsizetype i = line.size() - 1; i >= 0; --i) {
        const QChar c = line.at(i);
        if (c == u' ')
            break;
        if (c != u'.')
            result.prepend(c);
    }
    return result;
}

namespace ProposalEntry {

// Only the prefix stays bold; the name after it is in normal weight.
QString elementShown(int image, const QString &prefix, const QString &name)
{
    if (prefix.isEmpty())
        return markupHead(image) + QStringLiteral("\\style{-B} ") + name;
    return markupHead(image) + prefix + QStringLiteral(":\\style{-B} ") + name;
}

QString elementInserted(const QString &prefix, const QString &name)
{
    return prefix.isEmpty() ? name : prefix + u':' + name;
}

QString attributeShown(int image, const QString &element, const QString &attribute)
{
    return markupHead(image) + element + QStringLiteral("\\style{-B} ") + attribute;
}

QString valueShown(int image, const QString &attribute, const QString &value)
{
    return markupHead(image) + attribute + QStringLiteral("\\style{-B} ") + value;
}

QString tableShown(int image, const QString &table)
{
    return markupHead(image) + QStringLiteral("Table: \\style{-B} ") + table;
}

QString columnShown(int image, const QString &column, const QString &type)
{
    return markupHead(image) + column + QStringLiteral("\\column{} \\style{-B} ") + type
           + QStringLiteral("\\column{}");
}

} // namespace ProposalEntry

// Collects plain characters and flushes them as a run whenever a command starts, so each run has
// one column and one weight. A backslash that starts no known command, or one without a closing
// '}', stays as text. Example: markupHead(3) + 'xsl:\style{-B} template' gives image 3 and a blank
// in column 0, then bold 'xsl:' and normal ' template' in column 1.
std::vector<TProposalRun> ParseProposalMarkup(const QString &markup)
{
    std::vector<TProposalRun> runs;
    int column = 0;
    bool bold = false;
    QString text;
    const auto flush = [&] {
        if (!text.isEmpty())
            runs.push_back({column, -1, text, bold});
        text.clear();
    };
    // Returns the index after the closing '}' and stores the text before it, or -1 when the name
    // is not at `at` or no '}' follows.
    const auto command = [&](qsizetype at, const QString &name, QString *argument) {
        if (!markup.mid(at).startsWith(name))
            return qsizetype(-1);
        const qsizetype close = markup.indexOf(u'}', at + name.size());
        if (close < 0)
            return qsizetype(-1);
        *argument = markup.mid(at + name.size(), close - at - name.size());
        return close + 1;
    };
    for (qsizetype i = 0; i < markup.size();) {
        QString argument;
        qsizetype next = -1;
        if (markup.at(i) == u'\\') {
            if ((next = command(i, QStringLiteral("\\image{"), &argument)) >= 0) {
                flush();
                // An image run has no text; an argument that is not a number gives image 0.
                runs.push_back({column, argument.toInt(), QString(), bold});
            } else if ((next = command(i, QStringLiteral("\\column{"), &argument)) >= 0) {
                flush();
                ++column;
            } else if ((next = command(i, QStringLiteral("\\style{"), &argument)) >= 0) {
                flush();
                if (argument == QStringLiteral("+B"))
                    bold = true;
                else if (argument == QStringLiteral("-B"))
                    bold = false;
            }
        }
        if (next < 0) {
            text += markup.at(i);
            ++i;
        } else {
            i = next;
        }
    }
    flush();
    return runs;
}

QStringList StatusBarTexts(int changes, int line, int column, bool insertMode, bool modified)
{
    using namespace StatusChange;
    QStringList texts;
    if (changes & (All | CaretX | CaretY))
        texts << QStringLiteral("  Ln ") + QString::number(line) + QStringLiteral(" Col ")
                     + QString::number(column);
    if (changes & (All | InsertMode | ReadOnly))
        texts << (insertMode ? QStringLiteral("Insert") : QStringLiteral("Overwrite"));
    if (changes & (All | Modified))
        texts << (modified ? QStringLiteral("Modified") : QStringLiteral("Not modified"));
    return texts;
}

TEditorCompletion::TEditorCompletion(const TdaMoDataSrc &vocabulary)
    : m_vocabulary(vocabulary)
{
}

void TEditorCompletion::KeyPress(const ICaretText &text, QChar key)
{
    // Also on the first line and on an empty line, so that no character typed elsewhere
    // is taken for the one before the caret.
    const QString line = text.lineText(text.caretLine());
    const int index = text.caretIndex();
    prevChar = index > 0 && index <= line.size() ? line.at(index - 1) : QChar(u' ');
    lastKey = key;
}

// The rules are tried in order and the first match wins, so in the SQL editor a '.' beats
// Ctrl+Space. Key rules reset lastKey and Ctrl+Space rules reset ctrlSpace, so each trigger is
// used once.
int TEditorCompletion::Execute(const ICaretText &text)
{
    // Both lists are cleared first, so when no rule applies they stay empty.
    itemList.clear();
    insertList.clear();
    if (typeEditor == 2 && lastKey == u'.') {
        LoadColumnProposals(text);
        lastKey = kLineFeed;
        return 1;
    }
    if (typeEditor == 2 && ctrlSpace) {
        LoadTableProposals();
        ctrlSpace = false;
        return 2;
    }
    if (lastKey == u'<' && typeEditor == 1) {
        lastKey = kLineFeed;
        LoadElementProposals();
        return 3;
    }
    if (ctrlSpace && prevChar == u'<' && typeEditor == 1) {
        lastKey = kLineFeed;
        ctrlSpace = false;
        LoadElementProposals();
        return 4;
    }
    // An apostrophe typed right after '=' opens value proposals in any editor, but a double quote
    // does so only in the XML editor.
    if (prevChar == u'=' && (lastKey == u'\'' || (lastKey == u'"' && typeEditor == 1))) {
        lastKey = kLineFeed;
        LoadValueProposals(AttributeNameBeforeCaret(text));
        return 5;
    }
    // Looks for the name at the caret among the inserted texts cached by LoadElementProposals. A
    // name the cache lacks gets no proposals, yet 6 is still returned.
    if (ctrlSpace && typeEditor == 1) {
        ctrlSpace = false;
        const QString name = ElementNameAtCaret(text);
        for (const TCompletionCacheRow &row : viTaTemp) {
            if (row.VALUE == name) {
                if (!row.TEMP_ID.isEmpty())
                    LoadAttributeProposals(row.TEMP_ID.toInt(), name);
                break;
            }
        }
        return 6;
    }
    return 0;
}

// Runs only while the cache is empty. Loading fills viTaTemp as a side effect, and the lists it
// fills are then cleared, so a click shows nothing. With no tables to read, the cache stays empty
// and the next click tries again.
void TEditorCompletion::Click(const ICaretText &)
{
    if (!viTaTemp.empty())
        return;
    if (typeEditor == 1)
        LoadElementProposals();
    else if (typeEditor == 2)
        LoadTableProposals();
    itemList.clear();
    insertList.clear();
}

int TEditorCompletion::imageOf(int typeId) const
{
    const auto type = m_vocabulary.FindType(typeId);
    return type ? type->IMAGE_ID : 0;
}

void TEditorCompletion::addEntry(const QString &shown, const QString &inserted)
{
    itemList << shown;
    insertList << inserted;
}

// Key texts that are not numbers, or that name no known type, are skipped. Each inserted text,
// such as xsl:template for prefix xsl and name template, is cached beside its element identifier
// for the attribute rule.
void TEditorCompletion::LoadElementProposals()
{
    viTaTemp.clear();
    for (const QString &key : keyTypes) {
        bool ok = false;
        const int typeId = key.toInt(&ok);
        const auto type = ok ? m_vocabulary.FindType(typeId) : std::nullopt;
        if (!type)
            continue;
        const QString prefix = QLatin1String(type->NAMESPACE);
        for (const TVocabularyElement &element : m_vocabulary.ElementsOfType(typeId)) {
            const QString name = QLatin1String(element.NAME);
            const QString inserted = ProposalEntry::elementInserted(prefix, name);
            addEntry(ProposalEntry::elementShown(type->IMAGE_ID, prefix, name), inserted);
            viTaTemp.push_back({QString::number(element.ELEMENT_ID), inserted});
        }
    }
}

void TEditorCompletion::LoadAttributeProposals(int elementId, const QString &element)
{
    const int image = imageOf(VocabularyType::Attribute);
    const auto attributes = m_vocabulary.AttributesOfElement(elementId);
    // With no attributes, one empty entry is added so the proposal still has a row.
    if (attributes.empty())
        addEntry(QString(), QString());
    for (const TVocabularyAttribute &attribute : attributes) {
        const QString name = QLatin1String(attribute.NAME);
        addEntry(ProposalEntry::attributeShown(image, element, name), name);
    }
}

void TEditorCompletion::LoadValueProposals(const QString &attribute)
{
    const int image = imageOf(VocabularyType::Value);
    // A name the vocabulary lacks resolves to identifier -1.
    const auto values = m_vocabulary.ValuesOfAttribute(m_vocabulary.AttributeIdByName(attribute));
    if (values.empty())
        addEntry(QString(), QString());
    for (const TVocabularyValue &value : values) {
        const QString name = QLatin1String(value.NAME);
        addEntry(ProposalEntry::valueShown(image, attribute, name), name);
    }
}

void TEditorCompletion::LoadTableProposals()
{
    const int image = imageOf(VocabularyType::Table);
    // Table names are fetched only while the cache is empty and numbered from 1; later calls reuse
    // them. With no provider or no connection, the method returns with the lists empty.
    if (viTaTemp.empty()) {
        const auto names = tables ? tables->OpenTableList() : std::nullopt;
        if (!names)
            return;
        int number = 0;
        for (const QString &name : *names)
            viTaTemp.push_back({QString::number(++number), name});
    }
    for (const TCompletionCacheRow &row : viTaTemp)
        addEntry(ProposalEntry::tableShown(image, row.VALUE), row.VALUE);
}

void TEditorCompletion::LoadColumnProposals(const ICaretText &text)
{
    const int image = imageOf(VocabularyType::TableAttribute);
    std::vector<TColumnInfo> columns;
    try {
        if (tables)
            columns = tables->OpenColumnList(WordBeforeCaret(text));
    } catch (...) {
        // A table that does not exist or a lost connection: no columns.
        columns.clear();
    }
    qsizetype longest = 0;
    for (const TColumnInfo &column : columns) {
        addEntry(ProposalEntry::columnShown(image, column.Field, column.Type), column.Field);
        longest = qMax(longest, column.Field.size());
    }
    // Column 1 is sized to the longest field name plus one: a longest name of 11 characters gives
    // 12 X's, and no columns give one.
    columnWidths[1] = QString(longest + 1, u'X');
}
