/*
 * Implements the editing commands of TXMLCommands on an xmlx::Document: inserting, deleting,
 * renaming and duplicating nodes, turning simple elements into attributes or character data, and
 * editing processing instructions, entity references and attributes. Each command returns a bool;
 * false means the edit was refused or failed. Before an element or attribute name changes,
 * NameProblem checks it. Any problem goes to the m_boxes.showMessage callback, and replacing an
 * existing attribute needs a yes from the m_boxes.confirm callback. The helpers in the anonymous
 * namespace hold the shared rules: which namespace an attribute gets, how an attribute replaces
 * one of the same name, and what text a converted element yields.
 */
#include "xmleditor/domcommands.h"

#include <libxml/tree.h>

using xmlx::Document;
using xmlx::DomError;
using xmlx::Node;

namespace {

// Only text, comment and CDATA nodes count as character data. A processing instruction or an
// element makes this false.
bool isCharacterData(const Node &node)
{
    const QString type = node.nodeTypeString();
    return type == QLatin1String("text") || type == QLatin1String("comment")
           || type == QLatin1String("cdatasection");
}

// Matches the default declaration "xmlns" and any "xmlns:" prefix, but not a name such as
// "xmlnsfoo".
bool isNamespaceDeclaration(const QString &name)
{
    return name == QLatin1String("xmlns") || name.startsWith(QLatin1String("xmlns:"));
}

// The namespace an attribute of that name gets on the element: a prefix already bound where
// the element stands keeps its binding (xml:lang, xsi:type), since declaring it again on the
// element would change the meaning of the prefix for the element and everything below it;
// any other name gets the element's own namespace.
QString attributeNamespace(const Node &element, const QString &name)
{
    // A name with no colon, or with a leading colon, skips the prefix lookup. So does a prefix
    // that is not bound at the element. These cases get the element's own namespace.
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    if (colon > 0 && element.nodeType() == xmlx::NODE_ELEMENT) {
        const QByteArray prefix = name.left(colon).toUtf8();
        if (xmlNsPtr ns = xmlSearchNs(element.raw()->doc, element.raw(),
                                      BAD_CAST prefix.constData()))
            return QString::fromUtf8(reinterpret_cast<const char *>(ns->href));
    }
    return element.namespaceURI();
}

// Puts an attribute of that name and value into the element's attribute list, replacing one
// of the same name. A namespace declaration is set as a declaration.
void putAttribute(Document &doc, const Node &element, const QString &name, const QString &value)
{
    if (isNamespaceDeclaration(name)) {
        element.setAttribute(name, value);
        return;
    }
    const Node attribute =
        doc.createNode(xmlx::NODE_ATTRIBUTE, name, attributeNamespace(element, name));
    attribute.setNodeValue(value);
    element.attributes().setNamedItem(attribute);
}

// Compares qualified names as written, so "a:x" and "b:x" count as different even when both
// prefixes bind the same namespace.
bool hasAttributeNamed(const Node &element, const QString &name)
{
    const xmlx::NamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.length(); ++i) {
        if (attributes.item(i).nodeName() == name)
            return true;
    }
    return false;
}

// What a converted element's new node holds: the data of its only child (a comment's words
// too, which the element's text leaves out), else the element's text.
QString convertedData(const Node &element)
{
    // For example, <e><!--note--></e> yields "note", while <e>a<b/>c</e> yields the element's
    // text.
    const xmlx::NodeList children = element.childNodes();
    return children.length() == 1 ? children.item(0).nodeValue() : element.text();
}

}  // namespace

// Returns an empty string when the name is acceptable, else a message for the user. The checks run
// in order and the first match decides: namespace declarations pass for attributes, "xmlns" is
// refused for elements, unprefixed names pass, and an "xmlns" prefix is refused. An "xml" prefix
// passes only with no namespace or the XML namespace. Any other prefix passes when a namespace is
// given or the prefix is bound at the element; for example, "foo:bar" with no namespace and no
// binding for foo is refused.
QString TXMLCommands::NameProblem(const Node &element, const QString &name,
                                  const QString &namespaceURI, bool isElement)
{
    if (!isElement && isNamespaceDeclaration(name))
        return QString();
    if (isElement && name == QLatin1String("xmlns"))
        return QStringLiteral("\"xmlns\" cannot name an element: the name is reserved for "
                              "namespace declarations");
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return QString();
    const QString prefix = name.left(colon);
    if (prefix == QLatin1String("xmlns"))
        return QStringLiteral("\"%1\" cannot name an element: the prefix \"xmlns\" is "
                              "reserved for namespace declarations")
            .arg(name);
    if (prefix == QLatin1String("xml")) {
        if (namespaceURI.isEmpty()
            || namespaceURI == QString::fromUtf8(reinterpret_cast<const char *>(XML_XML_NAMESPACE)))
            return QString();
        return QStringLiteral("\"%1\" cannot be used: the prefix \"xml\" belongs to the XML "
                              "namespace only")
            .arg(name);
    }
    if (!namespaceURI.isEmpty())
        return QString();
    const QByteArray bytes = prefix.toUtf8();
    // A null element cannot bind the prefix, so an unbound prefix with no namespace is refused.
    if (!element.isNull() && element.nodeType() == xmlx::NODE_ELEMENT
        && xmlSearchNs(element.raw()->doc, element.raw(), BAD_CAST bytes.constData()))
        return QString();
    return QStringLiteral("\"%1\" cannot be used here: no namespace declaration binds the "
                          "prefix \"%2\"")
        .arg(name, prefix);
}

bool TXMLCommands::confirmOverwrite() const
{
    // Without a confirm callback the answer is no, so an existing attribute is never overwritten.
    return m_boxes.confirm && m_boxes.confirm(QString::fromUtf16(kOverwriteAttributeQuestion));
}

void TXMLCommands::showMessage(const QString &text) const
{
    // Without a callback the message is dropped and the command still returns its result.
    if (m_boxes.showMessage)
        m_boxes.showMessage(text);
}

bool TXMLCommands::InsertElement(Document &doc, const Node &parent)
{
    // The new element takes the parent's namespace, so under a default namespace it stays in that
    // namespace.
    parent.appendChild(
        doc.createNode(xmlx::NODE_ELEMENT, QStringLiteral("NewElement"), parent.namespaceURI()));
    return true;
}

bool TXMLCommands::AppendNode(Document &, const Node &parent, const Node &node)
{
    parent.appendChild(node);
    return true;
}

bool TXMLCommands::InsertAttribute(Document &doc, const Node &element, const QString &value,
                                   const QString &name)
{
    // The order is name check, then overwrite confirmation, then the write; a refusal at either
    // step leaves the element untouched.
    if (const QString problem = NameProblem(element, name, attributeNamespace(element, name),
                                            false);
        !problem.isEmpty()) {
        showMessage(problem);
        return false;
    }
    if (hasAttributeNamed(element, name) && !confirmOverwrite())
        return false;
    putAttribute(doc, element, name, value);
    return true;
}

bool TXMLCommands::InsertEntityReference(Document &doc, const Node &parent, const QString &name)
{
    parent.appendChild(doc.createEntityReference(name));
    return true;
}

bool TXMLCommands::InsertText(Document &doc, const Node &parent, const QString &text)
{
    const Node node = doc.createTextNode(QStringLiteral("\r"));
    node.setText(text);
    parent.appendChild(node);
    return true;
}

bool TXMLCommands::InsertComment(Document &doc, const Node &parent, const QString &text)
{
    const Node node = doc.createComment(QString());
    node.setText(text);
    parent.appendChild(node);
    return true;
}

bool TXMLCommands::InsertCDATASection(Document &doc, const Node &parent, const QString &text)
{
    parent.appendChild(doc.createCDATASection(text));
    return true;
}

bool TXMLCommands::InsertProcessingInstruction(Document &doc, const Node &parent,
                                               const QString &data, const QString &target)
{
    try {
        // A DomError from creating or appending the instruction is shown to the user rather than
        // propagated.
        parent.appendChild(doc.createProcessingInstruction(target, data));
    } catch (const DomError &e) {
        showMessage(QString::fromStdString(e.what()));
        return false;
    }
    return true;
}

bool TXMLCommands::DeleteNode(Document &, const Node &node)
{
    // Expects the node to have a parent.
    node.parentNode().removeChild(node);
    return true;
}

// Removes only the first child. For example, <e>a<!--c--></e> loses "a" and keeps the comment. It
// returns false for an empty element or a failed removal, and true with nothing removed when the
// first child is not character data.
bool TXMLCommands::DeleteChildText(Document &, const Node &element)
{
    const Node first = element.firstChild();
    if (first.isNull())
        return false;
    if (!isCharacterData(first))
        return true;
    try {
        element.removeChild(first);
    } catch (const DomError &) {
        return false;
    }
    return true;
}

bool TXMLCommands::Rename(Document &doc, const Node &element, const QString &newName)
{
    Node renamed;
    try {
        // A prefix of an element in no namespace takes the namespace it is bound to where
        // the element stands, as the document reads back.
        const QString uri = element.namespaceURI().isEmpty()
                                ? attributeNamespace(element, newName)
                                : element.namespaceURI();
        // The name problem is thrown as a DomError so the same handler reports it along with
        // createNode's own errors.
        if (const QString problem = NameProblem(element, newName, uri, true); !problem.isEmpty())
            throw DomError(problem.toStdString());
        renamed = doc.createNode(xmlx::NODE_ELEMENT, newName, uri);
    } catch (const DomError &e) {
        showMessage(QString::fromStdString(e.what()));
        return false;
    }
    // The declarations come first and the new element takes the old one's place before the
    // children move, so the children find their prefixes declared where they were and need
    // no declarations of their own. A declaration of the prefix the new name binds stays as
    // the new name needs it.
    std::vector<Node> attributes;
    // The attributes are copied into a vector before the element leaves the tree; both later loops
    // read this copy.
    const xmlx::NamedNodeMap map = element.attributes();
    for (int i = 0; i < map.length(); ++i)
        attributes.push_back(map.item(i));
    for (const Node &attribute : attributes) {
        const QString name = attribute.nodeName();
        if (isNamespaceDeclaration(name) && !renamed.hasAttribute(name))
            renamed.setAttribute(name, attribute.nodeValue());
    }
    // The element is replaced first so the moved children already sit below the new element's
    // declarations.
    element.parentNode().replaceChild(renamed, element);
    const xmlx::NodeList children = element.childNodes();
    // Each child is appended at the end, so the children keep their order.
    for (const Node &child : children)
        renamed.appendChild(child);
    for (const Node &attribute : attributes) {
        if (!isNamespaceDeclaration(attribute.nodeName()))
            renamed.attributes().setNamedItem(attribute.cloneNode(true));
    }
    return true;
}

bool TXMLCommands::Duplicate(Document &, const Node &node)
{
    // The copy goes to the end of the parent, not beside the original. For children a, b, c,
    // duplicating a gives a, b, c, a'.
    node.parentNode().appendChild(node.cloneNode(true));
    return true;
}

// Returns 0 when the element is empty or has attributes, 1 when its first child is not character
// data, and 2 when it is. Callers return false for 0, true with no change for 1, and convert for
// 2. Only the first child is checked: <e>t<b/></e> gives 2, and convertedData then uses the
// element's text.
int TXMLCommands::conversionGuard(const Node &element)
{
    const Node first = element.firstChild();
    if (first.isNull() || element.attributes().length() > 0)
        return 0;
    return isCharacterData(first) ? 2 : 1;
}

bool TXMLCommands::replaceByCharacterData(Document &doc, const Node &element, const Node &made)
{
    // The new node is appended at the end of the parent, not at the element's place. For parent
    // children x, e, y the result is x, y, then the new node.
    element.parentNode().appendChild(made);
    return DeleteNode(doc, element);
}

bool TXMLCommands::ToAttribute(Document &doc, const Node &element)
{
    if (const int guard = conversionGuard(element); guard < 2)
        return guard == 1;
    // The attribute goes on the parent and is named after the element. InsertAttribute applies the
    // name check and overwrite confirmation, and the element is deleted only once the attribute is
    // set.
    if (!InsertAttribute(doc, element.parentNode(), convertedData(element), element.nodeName()))
        return false;
    return DeleteNode(doc, element);
}

bool TXMLCommands::ToCDATASection(Document &doc, const Node &element)
{
    if (const int guard = conversionGuard(element); guard < 2)
        return guard == 1;
    return replaceByCharacterData(doc, element, doc.createCDATASection(convertedData(element)));
}

bool TXMLCommands::ToComment(Document &doc, const Node &element)
{
    if (const int guard = conversionGuard(element); guard < 2)
        return guard == 1;
    return replaceByCharacterData(doc, element, doc.createComment(convertedData(element)));
}

bool TXMLCommands::ToText(Document &doc, const Node &element)
{
    if (const int guard = conversionGuard(element); guard < 2)
        return guard == 1;
    return replaceByCharacterData(doc, element, doc.createTextNode(convertedData(element)));
}

bool TXMLCommands::EditProcessingInstruction(Document &doc, const Node &instruction,
                                             const QString &data, const QString &target)
{
    try {
        // The new instruction takes the old one's position; on a DomError the old one stays.
        instruction.parentNode().replaceChild(doc.createProcessingInstruction(target, data),
                                              instruction);
    } catch (const DomError &e) {
        showMessage(QString::fromStdString(e.what()));
        return false;
    }
    return true;
}

bool TXMLCommands::EditEntityReference(Document &doc, const Node &reference, const QString &name)
{
    reference.parentNode().replaceChild(doc.createEntityReference(name), reference);
    return true;
}

bool TXMLCommands::EditAttribute(Document &doc, const Node &element, const QString &oldName,
                                 const QString &value, const QString &newName)
{
    // When the name is unchanged only the value is set, with no name check or confirmation.
    if (newName == oldName) {
        element.setAttribute(oldName, value);
        return true;
    }
    if (const QString problem =
            NameProblem(element, newName, attributeNamespace(element, newName), false);
        !problem.isEmpty()) {
        showMessage(problem);
        return false;
    }
    if (hasAttributeNamed(element, newName) && !confirmOverwrite())
        return false;
    // The attribute under the new name is written before the old one is removed. A confirmed
    // overwrite replaces an existing attribute of the new name through setNamedItem.
    putAttribute(doc, element, newName, value);
    element.removeAttribute(oldName);
    return true;
}
