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

// Characters outside ASCII written as they are in attribute values, as they are in text.
// libxml2 writes them as character references in attribute values (and only there) when the
// document names no encoding; while a writer lives, such a document names one. The writer
// reads the name only for that: it encodes to the encoding it was given, and turns what that
// encoding lacks into character references itself.
class NamedEncoding {
public:
    explicit NamedEncoding(xmlDocPtr doc);
    ~NamedEncoding();
    NamedEncoding(const NamedEncoding &) = delete;
    NamedEncoding &operator=(const NamedEncoding &) = delete;

private:
    xmlDocPtr m_named = nullptr;
};

} // namespace xmlx::detail
