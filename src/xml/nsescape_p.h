#pragma once
// Namespace names written as the attribute values they are. libxml2's serialiser writes a
// declaration's URI between quotes as it stands, so a name holding "<" or "&" (read from
// "x&lt;y") would come out as markup no parser reads back; while a writer of the subtree
// lives, the declarations below its top hold their escaped form instead.
#include <libxml/tree.h>

#include <utility>
#include <vector>

namespace xmlx::detail {

class EscapedNamespaces {
public:
    explicit EscapedNamespaces(xmlNodePtr top);
    ~EscapedNamespaces();
    EscapedNamespaces(const EscapedNamespaces &) = delete;
    EscapedNamespaces &operator=(const EscapedNamespaces &) = delete;

private:
    void escape(xmlNsPtr ns);
    // Each changed declaration with the URI it held.
    std::vector<std::pair<xmlNsPtr, const xmlChar *>> m_changed;
};

} // namespace xmlx::detail
