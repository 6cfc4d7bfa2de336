#pragma once
// The structural edits the XML editor makes on its document: inserting nodes of each kind,
// deleting, duplicating, renaming an element, turning an element into an attribute, text,
// comment or CDATA section, replacing processing instructions and entity references, and
// setting or renaming attributes. Each operation takes the document first and tells whether
// it did its work. "Appends" means the new node becomes the parent's last child.
//
// Only the processing-instruction operations and the first step of Rename catch the
// document's refusal (they show its message and return false, nothing changed); every other
// xmlx::DomError reaches the caller, and the steps done before it stay done.
#include "xml/document.h"

#include <QString>

#include <functional>

// The overwrite question, asked when an attribute of the name exists already.
inline constexpr char16_t kOverwriteAttributeQuestion[] =
    u"同名の属性がすでに存在します。上書きしてよろしいですか？";

// The boxes the commands open; the window supplies them. Without `confirm` every question
// is declined; without `showMessage` nothing is shown.
struct TXMLCommandBoxes {
    // A Yes/No question: true only for Yes.
    std::function<bool(const QString &question)> confirm;
    // A plain message box with OK.
    std::function<void(const QString &text)> showMessage;
};

class TXMLCommands {
public:
    TXMLCommands() = default;
    explicit TXMLCommands(TXMLCommandBoxes boxes) : m_boxes(std::move(boxes)) {}
    void setBoxes(TXMLCommandBoxes boxes) { m_boxes = std::move(boxes); }

    // An element "NewElement" in the parent's namespace.
    bool InsertElement(xmlx::Document &doc, const xmlx::Node &parent);
    bool AppendNode(xmlx::Document &doc, const xmlx::Node &parent, const xmlx::Node &node);
    // False when the user declines to overwrite an attribute of that name, or, after the
    // message, when NameProblem refuses the name.
    bool InsertAttribute(xmlx::Document &doc, const xmlx::Node &element, const QString &value,
                         const QString &name);
    bool InsertEntityReference(xmlx::Document &doc, const xmlx::Node &parent,
                               const QString &name);
    bool InsertText(xmlx::Document &doc, const xmlx::Node &parent, const QString &text);
    bool InsertComment(xmlx::Document &doc, const xmlx::Node &parent, const QString &text);
    bool InsertCDATASection(xmlx::Document &doc, const xmlx::Node &parent, const QString &text);
    // False, after the message, when the document refuses the target or the data.
    bool InsertProcessingInstruction(xmlx::Document &doc, const xmlx::Node &parent,
                                     const QString &data, const QString &target);
    bool DeleteNode(xmlx::Document &doc, const xmlx::Node &node);
    // Removes the element's first child when it is text, a comment or a CDATA section.
    // False when the element has no child.
    bool DeleteChildText(xmlx::Document &doc, const xmlx::Node &element);
    // Replaces the element by one of the new name in its namespace, with its children and
    // attributes, at its place. False, after the message, when the name is refused (also
    // for a name NameProblem refuses).
    bool Rename(xmlx::Document &doc, const xmlx::Node &element, const QString &newName);
    // Appends a deep copy of the node after its parent's other children.
    bool Duplicate(xmlx::Document &doc, const xmlx::Node &node);
    // Turn an element holding character data into an attribute of its parent named like it,
    // or a CDATA section, comment or text node appended to its parent, and remove it. False
    // when the element has no child or has attributes (ToAttribute also when the overwrite
    // is declined); true without a change when its first child is not character data.
    bool ToAttribute(xmlx::Document &doc, const xmlx::Node &element);
    bool ToCDATASection(xmlx::Document &doc, const xmlx::Node &element);
    bool ToComment(xmlx::Document &doc, const xmlx::Node &element);
    bool ToText(xmlx::Document &doc, const xmlx::Node &element);
    // Put a new processing instruction / entity reference in place of the node.
    bool EditProcessingInstruction(xmlx::Document &doc, const xmlx::Node &instruction,
                                   const QString &data, const QString &target);
    bool EditEntityReference(xmlx::Document &doc, const xmlx::Node &reference,
                             const QString &name);
    // Same name: sets the value. A new name: the attribute of the new name goes last and the
    // old one is removed; false when the user declines to overwrite or, after the message,
    // when NameProblem refuses the new name.
    bool EditAttribute(xmlx::Document &doc, const xmlx::Node &element, const QString &oldName,
                       const QString &value, const QString &newName);

    // Why a node of the name could not stand in the element in a document the editor reads
    // back: a prefix no declaration binds there and no namespace comes with (namespaceURI
    // empty), the prefix xmlns on an element, the name xmlns on an element, or the prefix
    // xml bound elsewhere. Attributes named xmlns or xmlns:p are declarations and fine.
    // Empty when it can stand.
    static QString NameProblem(const xmlx::Node &element, const QString &name,
                               const QString &namespaceURI, bool isElement);

private:
    bool confirmOverwrite() const;
    void showMessage(const QString &text) const;
    // The shared steps of the To* operations: 0 false, 1 true without a change, 2 go on.
    static int conversionGuard(const xmlx::Node &element);
    // Appends `made` to the element's parent and removes the element.
    bool replaceByCharacterData(xmlx::Document &doc, const xmlx::Node &element,
                                const xmlx::Node &made);

    TXMLCommandBoxes m_boxes;
};
