/*
 * Checks the XML editor's fixed vocabulary tables and the lookups over them. The test reads the
 * tables straight through the static accessors to check row counts and order. It asks the object
 * returned by daMoDataSrc() for types, the elements of a type, attribute ids by name, the
 * attributes of an element and the values of an attribute. Whole result lists are compared at once
 * as comma-joined names built by names(). Element ids are found by name through elementId() rather
 * than written as numbers.
 */
#include "xmleditor/editorvocabulary.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// True when each row's key is strictly below the one before it, so two equal neighbours fail. An
// empty or one-row span passes because the loop never runs. Key is a pointer to a data member,
// applied to each row with .*.
template <typename Row, typename Key>
bool descending(std::span<const Row> rows, Key key)
{
    for (size_t i = 1; i < rows.size(); ++i) {
        if (rows[i - 1].*key <= rows[i].*key)
            return false;
    }
    return true;
}

// Joins each row's NAME with ", " and adds the separator only once out is non-empty: rows a and b
// give "a, b", and no rows give "". If the first NAME is empty, out stays empty, so the next name
// gets no separator.
template <typename Rows>
std::string names(const Rows &rows)
{
    std::string out;
    for (const auto &row : rows)
        out += (out.empty() ? "" : ", ") + std::string(row.NAME);
    return out;
}

int elementId(const char *name)
{
    for (const TVocabularyElement &element : TdaMoDataSrc::viTaElement()) {
        if (std::string(element.NAME) == name)
            return element.ELEMENT_ID;
    }
    return 0;
}

// Only the four entity tables are checked for strictly descending ids. The two link tables,
// element-attribute and attribute-value, are only counted.
TEST(EditorVocabulary, TablesHoldTheirRowsInDescendingOrder)
{
    EXPECT_EQ(TdaMoDataSrc::vitaType().size(), 13u);
    EXPECT_EQ(TdaMoDataSrc::viTaElement().size(), 40u);
    EXPECT_EQ(TdaMoDataSrc::viTaAttribute().size(), 66u);
    EXPECT_EQ(TdaMoDataSrc::viTaValue().size(), 9u);
    EXPECT_EQ(TdaMoDataSrc::vitaElemAttribute().size(), 117u);
    EXPECT_EQ(TdaMoDataSrc::viTaAttributeValue().size(), 33u);
    EXPECT_TRUE(descending(TdaMoDataSrc::vitaType(), &TVocabularyType::TYPE_ID));
    EXPECT_TRUE(descending(TdaMoDataSrc::viTaElement(), &TVocabularyElement::ELEMENT_ID));
    EXPECT_TRUE(descending(TdaMoDataSrc::viTaAttribute(), &TVocabularyAttribute::ATTRIBUTE_ID));
    EXPECT_TRUE(descending(TdaMoDataSrc::viTaValue(), &TVocabularyValue::VALUE_ID));
    for (const TVocabularyElement &element : TdaMoDataSrc::viTaElement())
        EXPECT_STREQ(element.DECLARATION, "");
}

TEST(EditorVocabulary, TypesGiveTheirPrefixAndImage)
{
    // Ids 1 to 13 all resolve. Several types share a prefix (xsl for 2 and 5) or have none, so a
    // prefix alone does not identify a type.
    struct Case { int id; const char *ns; int image; } cases[] = {
        {1, "", 6}, {2, "xsl", 1}, {3, "fo", 5}, {4, "func", 1}, {5, "xsl", 2},
        {6, "saxon", 3}, {7, "xalan", 4}, {8, "xsd", 7}, {9, "", 0}, {10, "", 8},
        {11, "", 9}, {12, "", 11}, {13, "", 10},
    };
    const TdaMoDataSrc &vocabulary = daMoDataSrc();
    for (const Case &c : cases) {
        const auto type = vocabulary.FindType(c.id);
        ASSERT_TRUE(type) << c.id;
        EXPECT_STREQ(type->NAMESPACE, c.ns) << c.id;
        EXPECT_EQ(type->IMAGE_ID, c.image) << c.id;
    }
    // 0 and 14 lie just outside the range 1 to 13 and give an empty result.
    EXPECT_FALSE(vocabulary.FindType(0));
    EXPECT_FALSE(vocabulary.FindType(14));
}

TEST(EditorVocabulary, ElementsOfTypeInStoredOrder)
{
    const TdaMoDataSrc &vocabulary = daMoDataSrc();
    const auto xsl = vocabulary.ElementsOfType(2);
    ASSERT_EQ(xsl.size(), 36u);
    EXPECT_STREQ(xsl.front().NAME, "with-param");
    EXPECT_STREQ(xsl.back().NAME, "apply-imports");
    EXPECT_EQ(names(vocabulary.ElementsOfType(4)), "script, eval");
    // The CDATA pseudo-element's name ends in a blank.
    EXPECT_EQ(names(vocabulary.ElementsOfType(1)), "![CDATA[Text here...]]> , !--Text here...-->");
    // Types 2, 4 and 1 hold 36 + 2 + 2 = 40 elements, the whole table, so each remaining type, and
    // 0, must give an empty list.
    for (int type : {3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0})
        EXPECT_TRUE(vocabulary.ElementsOfType(type).empty()) << type;
}

TEST(EditorVocabulary, AttributeIdByNameTakesTheFirstInStoredOrder)
{
    // Matching is exact and case-sensitive, so "Mode" and "mode " miss and give -1, and a quote in
    // the name just finds nothing. A name held by several rows gives the first row in descending
    // order, so mode, with rows 60 and 1, gives 60.
    struct Case { const char *name; int id; } cases[] = {
        {"mode", 60}, {"language", 66}, {"select", 2}, {"xmlns:xsl", 58}, {"NaN", 9},
        {"Mode", -1}, {"", -1}, {"a'b", -1}, {"mode ", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(daMoDataSrc().AttributeIdByName(QString::fromLatin1(c.name)), c.id) << c.name;
}

TEST(EditorVocabulary, AttributesOfEachElement)
{
    // Attribute lists are written in the order AttributesOfElement returns them. An element with
    // no attributes maps to "".
    const std::map<std::string, std::string> expected = {
        {"script", "language, implements-prefix"},
        {"eval", "language"},
        {"with-param", "name, select"},
        {"when", "test, xml:space"},
        {"variable", "saxon:assignable, expr, name, select"},
        {"value-of", "disable-output-escaping, select"},
        {"transform", "xmlns:xsl, saxon:trace, id, extension-element-prefixes, "
                      "exclude-result-prefixes, version, xml:space"},
        {"stylesheet", "xmlns:xsl, saxon:trace, id, extension-element-prefixes, "
                       "exclude-result-prefixes, version, xml:space"},
        {"text", "saxon:disable-output-escaping"},
        {"template", "priority, mode, match, xml:space, name"},
        {"strip-space", "elements"},
        {"preserve-space", "elements"},
        {"sort", "order, data-type, case-order, lang, select"},
        {"processing-instruction", "xml:space, name"},
        {"param", "expr, name, select"},
        {"output", "version, standalone, saxon:require-well-formed, saxon:omit-meta-tag, "
                   "saxon:next-in-chain, saxon:indent-spaces, saxon:character-representation, "
                   "saxon:byte-order-mark, omit-xml-declaration, method, media-type, indent, "
                   "encoding, doctype-system, doctype-public, cdata-section-elements"},
        {"otherwise", "xml:space"},
        {"fallback", "xml:space"},
        {"comment", "xml:space"},
        {"choose", "xml:space"},
        {"number", "value, level, letter-value, lang, grouping-size, from, format, count, "
                   "grouping-separator"},
        {"namespace-alias", "stylesheet-prefix, result-prefix"},
        {"message", "terminate, xml:space"},
        {"key", "match, use, name"},
        {"include", "href"},
        {"import", "href"},
        {"if", "test, xml:space"},
        {"for-each", "xml:space, select"},
        {"element", "use-attribute-sets, xml:space, namespace, name"},
        {"decimal-format", "zero-digit, percent, per-mille, pattern-separator, minus-sign, "
                           "infinity, grouping-separator, digit, decimal-separator, NaN, name"},
        {"copy-of", "select"},
        {"copy", "use-attribute-sets, xml:space"},
        {"call-template", "saxon:allow-avt, name"},
        {"attribute-set", "use-attribute-sets, name"},
        {"attribute", "xml:space, saxon:disable-output-escaping, namespace, name"},
        {"apply-templates", "select, mode"},
        {"apply-imports", "select, mode"},
        {"debug", ""},
        {"!--Text here...-->", ""},
        {"![CDATA[Text here...]]> ", ""},
    };
    // Every one of the 40 elements must have an entry, so a new element row fails here until it is
    // added to the map.
    for (const TVocabularyElement &element : TdaMoDataSrc::viTaElement()) {
        ASSERT_TRUE(expected.count(element.NAME)) << element.NAME;
        EXPECT_EQ(names(daMoDataSrc().AttributesOfElement(element.ELEMENT_ID)),
                  expected.at(element.NAME))
            << element.NAME;
    }
    EXPECT_TRUE(daMoDataSrc().AttributesOfElement(0).empty());
    EXPECT_TRUE(daMoDataSrc().AttributesOfElement(41).empty());
    // The two attributes named mode and language are linked by their own identifiers.
    const auto templateAttributes = daMoDataSrc().AttributesOfElement(elementId("template"));
    // template's list is priority, mode, ..., so index 1 is mode, and it must be row 60.
    // apply-templates' mode at index 1 must be row 1, which shows the links go by ATTRIBUTE_ID,
    // not by name.
    EXPECT_EQ(templateAttributes[1].ATTRIBUTE_ID, 60);
    EXPECT_EQ(daMoDataSrc().AttributesOfElement(elementId("apply-templates"))[1].ATTRIBUTE_ID, 1);
    // key's first attribute, match, is row 59, and eval's only attribute, language, is row 66.
    EXPECT_EQ(daMoDataSrc().AttributesOfElement(elementId("key"))[0].ATTRIBUTE_ID, 59);
    EXPECT_EQ(daMoDataSrc().AttributesOfElement(elementId("eval"))[0].ATTRIBUTE_ID, 66);
}

TEST(EditorVocabulary, ValuesOfEachAttribute)
{
    // Any attribute not named here must have no values at all.
    std::map<std::string, std::string> expected;
    for (const char *name :
         {"saxon:assignable", "disable-output-escaping", "saxon:trace", "standalone",
          "saxon:require-well-formed", "saxon:omit-meta-tag", "saxon:indent-spaces",
          "saxon:byte-order-mark", "omit-xml-declaration", "indent", "terminate",
          "saxon:allow-avt", "saxon:disable-output-escaping"})
        expected[name] = "no, yes";
    expected["saxon:character-representation"] = "hex, decimal";
    expected["level"] = "any, multiple, single";
    expected["xml:space"] = "default, preserve";
    // Counts attribute rows whose name is in the map. The expected 16 is the map's size: 13 yes/no
    // names plus saxon:character-representation, level and xml:space.
    int linked = 0;
    for (const TVocabularyAttribute &attribute : TdaMoDataSrc::viTaAttribute()) {
        const std::string values = names(daMoDataSrc().ValuesOfAttribute(attribute.ATTRIBUTE_ID));
        const auto it = expected.find(attribute.NAME);
        EXPECT_EQ(values, it == expected.end() ? "" : it->second) << attribute.NAME;
        linked += it != expected.end();
    }
    EXPECT_EQ(linked, 16);
    // -1 is what AttributeIdByName gives for a miss, and passing it on yields no values.
    EXPECT_TRUE(daMoDataSrc().ValuesOfAttribute(-1).empty());
}

} // namespace
