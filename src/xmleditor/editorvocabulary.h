#pragma once
// The source editor's completion vocabulary: the element, attribute and value names it
// proposes, grouped by type, as six tables shipped with the program. Rows are kept in their
// stored order, by descending identifier, and every look-up returns rows in that order.
// The look-ups compare values directly: no filter text is ever built from a name.
#include <QString>

#include <optional>
#include <span>
#include <vector>

struct TVocabularyType {
    int TYPE_ID;
    const char *NAME;
    // The prefix put before an element name; empty for none.
    const char *NAMESPACE;
    // The image shown with a proposal.
    int IMAGE_ID;
};

struct TVocabularyElement {
    int ELEMENT_ID;
    const char *NAME;
    const char *DECLARATION;
    // The decimal text of the element's type identifier.
    const char *TYPE_ID;
};

struct TVocabularyAttribute {
    int ATTRIBUTE_ID;
    const char *NAME;
    const char *TYPE_ID;
};

struct TVocabularyValue {
    int VALUE_ID;
    const char *NAME;
};

struct TVocabularyElemAttribute {
    int ELEMENT_ID;
    int ATTRIBUTE_ID;
};

struct TVocabularyAttributeValue {
    int ATTRIBUTE_ID;
    int VALUE_ID;
};

// The type identifiers whose images mark the non-element proposals.
namespace VocabularyType {
inline constexpr int Xml = 1;
inline constexpr int Attribute = 10;
inline constexpr int Value = 11;
inline constexpr int TableAttribute = 12;
inline constexpr int Table = 13;
} // namespace VocabularyType

class TdaMoDataSrc {
public:
    // The tables in stored order.
    static std::span<const TVocabularyType> vitaType();
    static std::span<const TVocabularyElement> viTaElement();
    static std::span<const TVocabularyAttribute> viTaAttribute();
    static std::span<const TVocabularyValue> viTaValue();
    static std::span<const TVocabularyElemAttribute> vitaElemAttribute();
    static std::span<const TVocabularyAttributeValue> viTaAttributeValue();

    // The type of that identifier; none when there is no such type.
    std::optional<TVocabularyType> FindType(int typeId) const;
    std::vector<TVocabularyElement> ElementsOfType(int typeId) const;
    // The first attribute of that name in stored order (so the higher identifier of a name
    // that occurs twice); -1 when there is none.
    int AttributeIdByName(const QString &name) const;
    // The element's attributes; empty when it has none.
    std::vector<TVocabularyAttribute> AttributesOfElement(int elementId) const;
    // The attribute's values; empty when it has none.
    std::vector<TVocabularyValue> ValuesOfAttribute(int attributeId) const;
};

// The program's one vocabulary. Its tables are constant, so it needs no creation step.
const TdaMoDataSrc &daMoDataSrc();
