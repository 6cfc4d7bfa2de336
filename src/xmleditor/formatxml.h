#pragma once
// The pretty-printer: a node and everything below it as indented XML text, one element per
// line, with CR LF line breaks. An element whose only child is a text node stays on one line;
// text mixed with other nodes gets lines of its own. With CleanText on, line breaks and
// indents inside text become blanks and the text is trimmed.
#include "xml/node.h"

#include <QString>

class TXMLFormatter {
public:
    TXMLFormatter() = default;

    const QString &indent() const { return m_indent; }
    bool cleanText() const { return m_cleanText; }
    void SetIndent(const QString &text) { m_indent = text; }
    void SetCleanText(bool on) { m_cleanText = on; }

    // The text of the node and its subtree, the node's lines indented for level. A document
    // gives its top-level nodes unindented.
    QString Format(const xmlx::Node &node, int level) const;

private:
    QString m_indent = QStringLiteral("\t");
    bool m_cleanText = true;
};
