/*
 * Holds the completion vocabulary as constant in-memory tables: types, elements, attributes,
 * values, and two link tables, one pairing elements with attributes and one pairing attributes
 * with values. The queries scan these tables linearly. AttributesOfElement and ValuesOfAttribute
 * join through a link table with linkedRows, and ElementsOfType matches the decimal text each
 * element stores for its type. daMoDataSrc hands out one shared instance, which TEditorCompletion
 * uses by default.
 */
#include "xmleditor/editorvocabulary.h"

#include <QByteArray>

#include <algorithm>

namespace {

// Stored in descending identifier order; FindType returns a copy of the first row with the asked
// identifier.
const TVocabularyType kTypes[] = {
    {13, "TABLE", "", 10},
    {12, "TABLE_ATTRIBUTE", "", 11},
    {11, "VALUE", "", 9},
    {10, "ATTRIBUTE", "", 8},
    {9, "HTML", "", 0},
    {8, "SCHEMA", "xsd", 7},
    {7, "XSL-XALAN", "xalan", 4},
    {6, "XSL-SAXON", "saxon", 3},
    {5, "XSL-M", "xsl", 2},
    {4, "XSL-FUNCTION", "func", 1},
    {3, "XSL-FO", "fo", 5},
    {2, "XSL", "xsl", 1},
    {1, "XML", "", 6},
};

// Each row stores its type as decimal text, which ElementsOfType compares as text. The first two
// names are markup fragments rather than element names: inserted after a typed '<' with an empty
// prefix, they complete a CDATA section and a comment.
const TVocabularyElement kElements[] = {
    {40, "![CDATA[Text here...]]> ", "", "1"},
    {39, "!--Text here...-->", "", "1"},
    {38, "script", "", "4"},
    {37, "eval", "", "4"},
    {36, "with-param", "", "2"},
    {35, "when", "", "2"},
    {34, "variable", "", "2"},
    {33, "value-of", "", "2"},
    {32, "transform", "", "2"},
    {31, "text", "", "2"},
    {30, "template", "", "2"},
    {29, "stylesheet", "", "2"},
    {28, "strip-space", "", "2"},
    {27, "sort", "", "2"},
    {26, "processing-instruction", "", "2"},
    {25, "preserve-space", "", "2"},
    {24, "param", "", "2"},
    {23, "output", "", "2"},
    {22, "otherwise", "", "2"},
    {21, "number", "", "2"},
    {20, "namespace-alias", "", "2"},
    {19, "message", "", "2"},
    {18, "key", "", "2"},
    {17, "include", "", "2"},
    {16, "import", "", "2"},
    {15, "if", "", "2"},
    {14, "for-each", "", "2"},
    {13, "fallback", "", "2"},
    {12, "element", "", "2"},
    {11, "decimal-format", "", "2"},
    {10, "debug", "", "2"},
    {9, "copy-of", "", "2"},
    {8, "copy", "", "2"},
    {7, "comment", "", "2"},
    {6, "choose", "", "2"},
    {5, "call-template", "", "2"},
    {4, "attribute-set", "", "2"},
    {3, "attribute", "", "2"},
    {2, "apply-templates", "", "2"},
    {1, "apply-imports", "", "2"},
};

// The names language and mode each occur twice, and AttributeIdByName returns the upper row of
// each pair, the one stored first.
const TVocabularyAttribute kAttributes[] = {
    {66, "language", "10"},
    {65, "test", "10"},
    {64, "implements-prefix", "10"},
    {63, "saxon:assignable", "10"},
    {62, "disable-output-escaping", "10"},
    {61, "priority", "10"},
    {60, "mode", "10"},
    {59, "match", "10"},
    {58, "xmlns:xsl", "10"},
    {57, "saxon:trace", "10"},
    {56, "id", "10"},
    {55, "extension-element-prefixes", "10"},
    {54, "exclude-result-prefixes", "10"},
    {53, "order", "10"},
    {52, "data-type", "10"},
    {51, "case-order", "10"},
    {50, "elements", "10"},
    {49, "expr", "10"},
    {48, "version", "10"},
    {47, "standalone", "10"},
    {46, "saxon:require-well-formed", "10"},
    {45, "saxon:omit-meta-tag", "10"},
    {44, "saxon:next-in-chain", "10"},
    {43, "saxon:indent-spaces", "10"},
    {42, "saxon:character-representation", "10"},
    {41, "language", "10"},
    {40, "saxon:byte-order-mark", "10"},
    {39, "omit-xml-declaration", "10"},
    {38, "method", "10"},
    {37, "media-type", "10"},
    {36, "indent", "10"},
    {35, "encoding", "10"},
    {34, "doctype-system", "10"},
    {33, "doctype-public", "10"},
    {32, "cdata-section-elements", "10"},
    {31, "value", "10"},
    {30, "level", "10"},
    {29, "letter-value", "10"},
    {28, "lang", "10"},
    {27, "grouping-size", "10"},
    {26, "from", "10"},
    {25, "format", "10"},
    {24, "count", "10"},
    {23, "stylesheet-prefix", "10"},
    {22, "result-prefix", "10"},
    {21, "terminate", "10"},
    {20, "use", "10"},
    {19, "href", "10"},
    {18, "zero-digit", "10"},
    {17, "percent", "10"},
    {16, "per-mille", "10"},
    {15, "pattern-separator", "10"},
    {14, "minus-sign", "10"},
    {13, "infinity", "10"},
    {12, "grouping-separator", "10"},
    {11, "digit", "10"},
    {10, "decimal-separator", "10"},
    {9, "NaN", "10"},
    {8, "saxon:allow-avt", "10"},
    {7, "use-attribute-sets", "10"},
    {6, "xml:space", "10"},
    {5, "saxon:disable-output-escaping", "10"},
    {4, "namespace", "10"},
    {3, "name", "10"},
    {2, "select", "10"},
    {1, "mode", "10"},
};

// ValuesOfAttribute returns its rows in this stored order, highest identifier first.
const TVocabularyValue kValues[] = {
    {9, "hex"},
    {8, "decimal"},
    {7, "any"},
    {6, "multiple"},
    {5, "single"},
    {4, "default"},
    {3, "preserve"},
    {2, "no"},
    {1, "yes"},
};

// Each pair links an element to an attribute. AttributesOfElement returns the linked attributes in
// kAttributes order, not in the order of the pairs.
const TVocabularyElemAttribute kElemAttributes[] = {
    {38, 66}, {38, 64},
    {37, 66},
    {36, 3}, {36, 2},
    {35, 65}, {35, 6},
    {34, 63}, {34, 49}, {34, 3}, {34, 2},
    {33, 62}, {33, 2},
    {32, 58}, {32, 57}, {32, 56}, {32, 55}, {32, 54}, {32, 48}, {32, 6},
    {31, 5},
    {30, 61}, {30, 60}, {30, 59}, {30, 6}, {30, 3},
    {29, 58}, {29, 57}, {29, 56}, {29, 55}, {29, 54}, {29, 48}, {29, 6},
    {28, 50},
    {27, 53}, {27, 52}, {27, 51}, {27, 28}, {27, 2},
    {26, 6}, {26, 3},
    {25, 50},
    {24, 49}, {24, 3}, {24, 2},
    {23, 48}, {23, 47}, {23, 46}, {23, 45}, {23, 44}, {23, 43}, {23, 42}, {23, 40},
    {23, 39}, {23, 38}, {23, 37}, {23, 36}, {23, 35}, {23, 34}, {23, 33}, {23, 32},
    {22, 6},
    {21, 31}, {21, 30}, {21, 29}, {21, 28}, {21, 27}, {21, 26}, {21, 25}, {21, 24}, {21, 12},
    {20, 23}, {20, 22},
    {19, 21}, {19, 6},
    {18, 59}, {18, 20}, {18, 3},
    {17, 19},
    {16, 19},
    {15, 65}, {15, 6},
    {14, 6}, {14, 2},
    {13, 6},
    {12, 7}, {12, 6}, {12, 4}, {12, 3},
    {11, 18}, {11, 17}, {11, 16}, {11, 15}, {11, 14}, {11, 13}, {11, 12}, {11, 11},
    {11, 10}, {11, 9}, {11, 3},
    {9, 2},
    {8, 7}, {8, 6},
    {7, 6},
    {6, 6},
    {5, 8}, {5, 3},
    {4, 7}, {4, 3},
    {3, 6}, {3, 5}, {3, 4}, {3, 3},
    {2, 2}, {2, 1},
    {1, 2}, {1, 1},
};

// An attribute with no pairs here has no values, which the completion shows as a single empty
// entry.
const TVocabularyAttributeValue kAttributeValues[] = {
    {63, 2}, {63, 1},
    {62, 2}, {62, 1},
    {57, 2}, {57, 1},
    {47, 2}, {47, 1},
    {46, 2}, {46, 1},
    {45, 2}, {45, 1},
    {43, 2}, {43, 1},
    {42, 9}, {42, 8},
    {40, 2}, {40, 1},
    {39, 2}, {39, 1},
    {36, 2}, {36, 1},
    {30, 7}, {30, 6}, {30, 5},
    {21, 2}, {21, 1},
    {8, 2}, {8, 1},
    {6, 4}, {6, 3},
    {5, 2}, {5, 1},
};


// The rows of `rows` whose identifier is among the linked ones, in stored order.
template <typename Row, typename Link, typename LinkKey, typename LinkTarget, typename RowKey>
std::vector<Row> linkedRows(std::span<const Row> rows, std::span<const Link> links, int key,
                            LinkKey linkKey, LinkTarget linkTarget, RowKey rowKey)
{
    // The first pass collects every target linked to the key. The second keeps each row whose
    // identifier is among them, so a row comes back once however many links name it, and in the
    // order of rows: targets 1 then 2 over rows stored as 2, 1 give row 2, then row 1. The cost
    // grows with rows times targets.
    std::vector<int> targets;
    for (const Link &link : links) {
        if (link.*linkKey == key)
            targets.push_back(link.*linkTarget);
    }
    std::vector<Row> result;
    for (const Row &row : rows) {
        if (std::find(targets.begin(), targets.end(), row.*rowKey) != targets.end())
            result.push_back(row);
    }
    return result;
}

} // namespace

// Each accessor views a whole static table, which lives for the whole program, so the spans stay
// valid.
std::span<const TVocabularyType> TdaMoDataSrc::vitaType() { return kTypes; }
std::span<const TVocabularyElement> TdaMoDataSrc::viTaElement() { return kElements; }
std::span<const TVocabularyAttribute> TdaMoDataSrc::viTaAttribute() { return kAttributes; }
std::span<const TVocabularyValue> TdaMoDataSrc::viTaValue() { return kValues; }
std::span<const TVocabularyElemAttribute> TdaMoDataSrc::vitaElemAttribute()
{
    return kElemAttributes;
}
std::span<const TVocabularyAttributeValue> TdaMoDataSrc::viTaAttributeValue()
{
    return kAttributeValues;
}

// Returns nullopt for an identifier no row has; LoadElementProposals relies on this to skip a key
// type, and imageOf to fall back to image 0.
std::optional<TVocabularyType> TdaMoDataSrc::FindType(int typeId) const
{
    for (const TVocabularyType &type : kTypes) {
        if (type.TYPE_ID == typeId)
            return type;
    }
    return std::nullopt;
}

std::vector<TVocabularyElement> TdaMoDataSrc::ElementsOfType(int typeId) const
{
    // The exact decimal text is compared, so type 2 matches elements stored with "2", returned in
    // stored order.
    const QByteArray key = QByteArray::number(typeId);
    std::vector<TVocabularyElement> result;
    for (const TVocabularyElement &element : kElements) {
        if (key == element.TYPE_ID)
            result.push_back(element);
    }
    return result;
}

// The comparison is exact and case-sensitive; -1 is returned when no row has the name.
int TdaMoDataSrc::AttributeIdByName(const QString &name) const
{
    for (const TVocabularyAttribute &attribute : kAttributes) {
        if (name == QLatin1String(attribute.NAME))
            return attribute.ATTRIBUTE_ID;
    }
    return -1;
}

std::vector<TVocabularyAttribute> TdaMoDataSrc::AttributesOfElement(int elementId) const
{
    return linkedRows(viTaAttribute(), vitaElemAttribute(), elementId,
                      &TVocabularyElemAttribute::ELEMENT_ID,
                      &TVocabularyElemAttribute::ATTRIBUTE_ID,
                      &TVocabularyAttribute::ATTRIBUTE_ID);
}

std::vector<TVocabularyValue> TdaMoDataSrc::ValuesOfAttribute(int attributeId) const
{
    return linkedRows(viTaValue(), viTaAttributeValue(), attributeId,
                      &TVocabularyAttributeValue::ATTRIBUTE_ID,
                      &TVocabularyAttributeValue::VALUE_ID, &TVocabularyValue::VALUE_ID);
}

const TdaMoDataSrc &daMoDataSrc()
{
    // Built on the first call. A function-local static is initialized once even when calls race,
    // and it lives until the program ends, so the reference TEditorCompletion keeps stays valid.
    static const TdaMoDataSrc instance;
    return instance;
}
