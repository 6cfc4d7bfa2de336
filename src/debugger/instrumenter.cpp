#include "debugger/instrumenter.h"

#include "debugger/scanpattern.h"

#include <QMap>

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <libxslt/xsltInternals.h>

namespace {

const QMap<QString, int> &categoryTable()
{
    static const QMap<QString, int> table = [] {
        QMap<QString, int> t;
        for (const char *n : {"attribute-set", "decimal-format", "with-param", "output", "key",
                              "namespace-alias", "preserve-space", "stylesheet", "strip-space",
                              "transform"})
            t.insert(QLatin1String(n), 0);
        for (const char *n : {"import", "include"})
            t.insert(QLatin1String(n), 1);
        for (const char *n : {"apply-templates", "copy", "copy-of", "number",
                              "processing-instruction", "text", "comment", "value-of",
                              "apply-imports", "element", "call-template", "choose", "if"})
            t.insert(QLatin1String(n), 2);
        for (const char *n : {"when", "for-each", "otherwise"})
            t.insert(QLatin1String(n), 3);
        for (const char *n : {"sort", "fallback"})
            t.insert(QLatin1String(n), 4);
        t.insert(QStringLiteral("template"), 5);
        t.insert(QStringLiteral("variable"), 6);
        t.insert(QStringLiteral("param"), 7);
        t.insert(QStringLiteral("message"), 8);
        t.insert(QStringLiteral("attribute"), 9);
        return t;
    }();
    return table;
}

QString str(const xmlChar *s)
{
    return s ? QString::fromUtf8(reinterpret_cast<const char *>(s)) : QString();
}

QByteArray utf8(const QString &s)
{
    return s.toUtf8();
}

// An XPath expression whose value is the string s. XPath literals cannot escape their
// quote: a string holding both kinds is joined by concat() from pieces without
// apostrophes and the apostrophes themselves.
QString literal(const QString &s)
{
    const QChar apostrophe = QLatin1Char('\'');
    if (!s.contains(apostrophe))
        return apostrophe + s + apostrophe;
    if (!s.contains(QLatin1Char('"')))
        return QLatin1Char('"') + s + QLatin1Char('"');
    QStringList pieces;
    for (const QString &piece : s.split(apostrophe))
        pieces << apostrophe + piece + apostrophe;
    return QStringLiteral("concat(") + pieces.join(QStringLiteral(",\"'\",")) + QLatin1Char(')');
}

// The node after n in document order, within top's subtree; the children of an
// element are entered unless skipChildren. A walk that needs no stack of its own,
// however deep the sheet.
xmlNodePtr following(xmlNodePtr n, xmlNodePtr top, bool skipChildren = false)
{
    if (!skipChildren && n->children
        && (n->type == XML_ELEMENT_NODE || n->type == XML_DOCUMENT_NODE))
        return n->children;
    for (; n && n != top; n = n->parent)
        if (n->next)
            return n->next;
    return nullptr;
}

// The element after n in document order, within top's subtree.
xmlNodePtr followingElement(xmlNodePtr n, xmlNodePtr top)
{
    n = following(n, top);
    while (n && n->type != XML_ELEMENT_NODE)
        n = following(n, top);
    return n;
}

bool isBlank(const xmlChar *s)
{
    if (!s)
        return true;
    for (; *s; ++s)
        if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r')
            return false;
    return true;
}

class TSheetInstrumenting {
public:
    TSheetInstrumenting(xmlDocPtr doc, const QString &key, bool markup, int &idCounter,
                        int &messageCounter, QHash<int, int> &positions,
                        QHash<int, QString> &keys, std::vector<TGlobalName> &globals, QHash<QString, int> &globalIndex,
                        std::vector<xmlNodePtr> &reportingProbes,
                        std::vector<xmlNodePtr> &issueProbes)
        : m_doc(doc), m_key(key), m_markup(markup), m_idCounter(idCounter),
          m_messageCounter(messageCounter), m_positions(positions), m_keys(keys), m_globals(globals), m_globalIndex(globalIndex),
          m_reportingProbes(reportingProbes), m_issueProbes(issueProbes)
    {
    }

    void run(const QString &sourceText, const TInstrumenter::QueueFunction &queue);

private:
    bool isXsl(xmlNodePtr n) const
    {
        return n && n->type == XML_ELEMENT_NODE && n->ns && m_nsHref
               && xmlStrEqual(n->ns->href, m_nsHref);
    }
    bool isXsl(xmlNodePtr n, const char *local) const
    {
        return isXsl(n) && xmlStrEqual(n->name, BAD_CAST local);
    }
    void pairPositions(const QString &sourceText);
    void stripWhitespace(xmlNodePtr root);
    void removeComments();
    void dropEmptyText(xmlNodePtr root);
    void convertMessages();
    void collect(xmlNodePtr root, std::vector<xmlNodePtr> &out) const;
    void joinProbes();

    xmlNodePtr newElement(const char *local);
    // reports: the probe only reports to the controller, and the first pass leaves it
    // out; nodeSets: its test converts values with msxsl:node-set.
    xmlNodePtr probe(const QString &test, bool reports, bool nodeSets = false);
    xmlNodePtr entryProbe(int id) { return probe(call("entry", id), true); }
    xmlNodePtr issueProbe(int id);
    xmlNodePtr blockProbe(int n)
    {
        return probe(m_p + QStringLiteral(":block(%1)").arg(n), false);
    }
    // A variable given by a select is reported by its string value: its value may be
    // a node-set as large as the input, which would be copied at every report. The
    // value goes as it is; one that is no node-set is reported as a text node.
    xmlNodePtr valueProbe(int op, const QString &name, const QString &ref, int id,
                          bool asString = false)
    {
        const QString value = asString ? QStringLiteral("string($") + ref + QLatin1Char(')')
                                       : QLatin1Char('$') + ref;
        return probe(m_p + QStringLiteral(":value(%1,").arg(op) + literal(name)
                         + QLatin1Char(',') + value + QStringLiteral(",%1)").arg(id),
                     true);
    }
    xmlNodePtr clearProbe(int id) { return probe(call("clear", id), true); }
    // Reports the first `known` top-level names that the processor has given a value.
    xmlNodePtr globalsProbe(int known)
    {
        xmlNodePtr p = probe(m_p + QStringLiteral(":globals(%1)").arg(known), false);
        m_reportingProbes.push_back(p);
        return p;
    }
    xmlNodePtr reportProbe(int id, const QString &name)
    {
        return probe(m_p + QStringLiteral(":report(%1,msxsl:node-set($").arg(id) + name
                         + QStringLiteral("))"),
                     true, true);
    }
    // A probe's call names its element by id alone: the engine knows each id's sheet,
    // and the functions take the context node from the evaluation, so the tests
    // build no strings and no node-sets.
    QString call(const char *fn, int id) const
    {
        return m_p + QLatin1Char(':') + QLatin1String(fn) + QStringLiteral("(%1)").arg(id);
    }

    xmlNodePtr findX(xmlNodePtr parent) const;
    static void insertBefore(xmlNodePtr parent, xmlNodePtr x, xmlNodePtr node)
    {
        if (x)
            xmlAddPrevSibling(x, node);
        else
            xmlAddChild(parent, node);
    }
    static void insertAfter(xmlNodePtr e, xmlNodePtr node) { xmlAddNextSibling(e, node); }
    void wrapInBlock(xmlNodePtr e);
    void record(int id, xmlNodePtr e) { m_positions.insert(id, m_position.value(e, 0)); }
    void addGlobal(const QString &name, xmlNodePtr e)
    {
        auto found = m_globalIndex.constFind(name);
        if (found == m_globalIndex.constEnd()) {
            found = m_globalIndex.insert(name, int(m_globals.size()));
            m_globals.push_back({name, name.toUtf8(), {}, {}});
        }
        TGlobalName *it = &m_globals[size_t(found.value())];
        // A prefixed name is found by its namespace: the templates that report the
        // variable may lie in sheets that do not declare the prefix.
        const qsizetype colon = name.indexOf(QLatin1Char(':'));
        it->localName = name.mid(colon + 1).toUtf8();
        it->namespaceUri.clear();
        if (colon > 0) {
            const QByteArray prefix = name.left(colon).toUtf8();
            if (xmlNsPtr ns = xmlSearchNs(m_doc, e, BAD_CAST prefix.constData()))
                it->namespaceUri = QByteArray(reinterpret_cast<const char *>(ns->href));
        }
    }
    static bool isTopLevel(xmlNodePtr e)
    {
        return !(e->parent && e->parent->parent && e->parent->parent->parent);
    }

    void treat(xmlNodePtr e, int category, int id, const TInstrumenter::QueueFunction &queue);
    void treatVariable(xmlNodePtr e, int id);
    void treatParam(xmlNodePtr e, int id);

    xmlDocPtr m_doc;
    QString m_key;
    bool m_markup;
    int &m_idCounter;
    int &m_messageCounter;
    QHash<int, int> &m_positions;
    QHash<int, QString> &m_keys;
    std::vector<TGlobalName> &m_globals;
    QHash<QString, int> &m_globalIndex;
    std::vector<xmlNodePtr> &m_reportingProbes;
    std::vector<xmlNodePtr> &m_issueProbes;
    const xmlChar *m_nsHref = nullptr;
    xmlNsPtr m_ns = nullptr;
    QString m_p;
    QHash<xmlNodePtr, int> m_position;
};

void TSheetInstrumenting::run(const QString &sourceText,
                              const TInstrumenter::QueueFunction &queue)
{
    xmlNodePtr root = xmlDocGetRootElement(m_doc);
    if (!root)
        return;
    // Probes are made in the XSLT namespace. A stylesheet root without a prefix gets
    // a reserved one, since the probes' tests must name their functions; a literal
    // result element as root (a simplified sheet) has the prefix of its xsl:version.
    const xmlChar *xslt = BAD_CAST "http://www.w3.org/1999/XSL/Transform";
    if (root->ns && xmlStrEqual(root->ns->href, xslt)) {
        m_nsHref = root->ns->href;
        if (root->ns->prefix) {
            m_ns = root->ns;
        } else {
            m_ns = xmlNewNs(root, root->ns->href, BAD_CAST "dbgxsl");
        }
    } else if (xmlNsPtr ns = xmlSearchNsByHref(m_doc, root, xslt); ns && ns->prefix) {
        m_nsHref = ns->href;
        m_ns = ns;
    }
    if (m_ns)
        m_p = str(m_ns->prefix);
    pairPositions(sourceText);
    if (!m_ns)
        return;
    stripWhitespace(root);
    removeComments();
    dropEmptyText(root);
    convertMessages();

    std::vector<xmlNodePtr> elements;
    collect(root, elements);
    for (xmlNodePtr e : elements) {
        const int category = CategoryOf(str(e->name));
        if (category < 0)
            continue;
        const int id = ++m_idCounter;
        m_keys.insert(id, m_key);
        treat(e, category, id, queue);
    }
    joinProbes();
}

void TSheetInstrumenting::joinProbes()
{
    // A reporting probe right after another probe joins that one's test with "or":
    // every call is false, so all of them run, in order, for one evaluation instead
    // of one each. A marking probe keeps its place at the front (the first pass
    // keeps only its own call); the block probes stay apart.
    std::unordered_set<xmlNodePtr> joinable(m_reportingProbes.begin(), m_reportingProbes.end());
    joinable.insert(m_issueProbes.begin(), m_issueProbes.end());
    std::vector<xmlNodePtr> kept;
    kept.reserve(m_reportingProbes.size());
    for (xmlNodePtr p : m_reportingProbes) {
        xmlNodePtr q = p->prev;
        if (!q || p->nsDef || q->nsDef || !joinable.count(q)) {
            kept.push_back(p);
            continue;
        }
        xmlChar *first = xmlGetProp(q, BAD_CAST "test");
        xmlChar *second = xmlGetProp(p, BAD_CAST "test");
        const QByteArray joined = QByteArray(reinterpret_cast<const char *>(first)) + " or "
                                  + reinterpret_cast<const char *>(second);
        xmlFree(first);
        xmlFree(second);
        xmlSetProp(q, BAD_CAST "test", BAD_CAST joined.constData());
        joinable.erase(p);
        xmlUnlinkNode(p);
        xmlFreeNode(p);
    }
    m_reportingProbes = std::move(kept);
}

void TSheetInstrumenting::pairPositions(const QString &sourceText)
{
    const QList<int> tags = StartTagPositions(sourceText);
    // Every element in document order, literal result elements included, pairs with
    // the next start tag of its name. An element that has no tag of its own (one
    // that an entity reference brought in) takes the place of the element before it.
    qsizetype next = 0;
    int last = 0;
    const auto tagIs = [&](int position, const QByteArray &name) {
        const qsizetype at = position; // just after the '<'
        if (at + name.size() > sourceText.size())
            return false;
        for (qsizetype i = 0; i < name.size(); ++i)
            if (sourceText.at(at + i).unicode() != uchar(name.at(i)))
                return false;
        if (at + name.size() == sourceText.size())
            return true;
        const QChar after = sourceText.at(at + name.size());
        return after.isSpace() || after == QLatin1Char('/') || after == QLatin1Char('>');
    };
    xmlNodePtr root = xmlDocGetRootElement(m_doc);
    for (xmlNodePtr n = root; n; n = followingElement(n, root)) {
        QByteArray name(reinterpret_cast<const char *>(n->name));
        if (n->ns && n->ns->prefix)
            name = QByteArray(reinterpret_cast<const char *>(n->ns->prefix)) + ':' + name;
        const bool ascii = std::all_of(name.cbegin(), name.cend(), [](char c) { return uchar(c) < 0x80; });
        if (next < tags.size() && (!ascii || tagIs(tags[next], name)))
            last = tags[next++];
        m_position.insert(n, last);
    }
}

void TSheetInstrumenting::stripWhitespace(xmlNodePtr root)
{
    // Whitespace-only text in a style sheet is not part of it (xsl:text and the
    // reach of xml:space="preserve" excepted); stripped here so that probes find the
    // same first child as the processor does. Each element on the stack carries
    // whether the nearest xml:space above it asks to preserve.
    std::vector<std::pair<xmlNodePtr, bool>> stack{{root, false}};
    while (!stack.empty()) {
        auto [n, preserve] = stack.back();
        stack.pop_back();
        if (xmlChar *space = xmlGetNsProp(n, BAD_CAST "space", XML_XML_NAMESPACE)) {
            if (xmlStrEqual(space, BAD_CAST "preserve"))
                preserve = true;
            else if (xmlStrEqual(space, BAD_CAST "default"))
                preserve = false;
            xmlFree(space);
        }
        const bool keep = preserve || isXsl(n, "text");
        xmlNodePtr c = n->children;
        while (c) {
            xmlNodePtr next = c->next;
            if (c->type == XML_TEXT_NODE && !keep && isBlank(c->content)) {
                xmlUnlinkNode(c);
                xmlFreeNode(c);
            } else if (c->type == XML_ELEMENT_NODE) {
                stack.emplace_back(c, preserve);
            }
            c = next;
        }
    }
}

void TSheetInstrumenting::removeComments()
{
    // The processor ignores the comments and processing instructions of a sheet; left
    // in, they would give the content of a variable a first child, or stand where
    // a probe looks for its place.
    xmlNodePtr top = reinterpret_cast<xmlNodePtr>(m_doc);
    xmlNodePtr n = top->children;
    while (n) {
        const bool remove = n->type == XML_COMMENT_NODE
                            || (n->type == XML_PI_NODE && n->parent != top);
        xmlNodePtr next = following(n, top, remove);
        if (remove) {
            xmlUnlinkNode(n);
            xmlFreeNode(n);
        }
        n = next;
    }
}

void TSheetInstrumenting::dropEmptyText(xmlNodePtr root)
{
    // A variable or parameter whose content is nothing but empty xsl:text elements
    // holds the empty string for the processor, not a result tree fragment: its
    // content goes, so that no probe goes into it and makes it one.
    for (xmlNodePtr n = root; n; n = followingElement(n, root)) {
        if (!n->children
            || !(isXsl(n, "variable") || isXsl(n, "param") || isXsl(n, "with-param")))
            continue;
        bool empty = true;
        for (xmlNodePtr c = n->children; c && empty; c = c->next)
            empty = isXsl(c, "text") && !c->children;
        if (!empty)
            continue;
        while (xmlNodePtr c = n->children) {
            m_position.remove(c);
            xmlUnlinkNode(c);
            xmlFreeNode(c);
        }
    }
}

void TSheetInstrumenting::collect(xmlNodePtr root, std::vector<xmlNodePtr> &out) const
{
    for (xmlNodePtr n = root; n; n = followingElement(n, root))
        if (isXsl(n))
            out.push_back(n);
}

void TSheetInstrumenting::convertMessages()
{
    std::vector<xmlNodePtr> all;
    collect(xmlDocGetRootElement(m_doc), all);
    std::vector<xmlNodePtr> messages;
    for (xmlNodePtr e : all)
        if (isXsl(e, "message"))
            messages.push_back(e);
    // Each message gets a number of its own, so that two messages of one template
    // do not declare the same variable twice.
    std::vector<int> numbers(messages.size());
    for (size_t i = 0; i < messages.size(); ++i)
        numbers[i] = ++m_messageCounter;
    for (size_t i = messages.size(); i-- > 0;) {
        xmlNodePtr m = messages[i];
        xmlNodePtr v = newElement("variable");
        const QByteArray name = QByteArray(MessageVariablePrefix) + QByteArray::number(numbers[i]);
        xmlSetProp(v, BAD_CAST "name", BAD_CAST name.constData());
        // The content moves over in document order; the nodes keep their identity,
        // and with it their source positions.
        while (xmlNodePtr c = m->children) {
            xmlUnlinkNode(c);
            xmlAddChild(v, c);
        }
        // The message's attributes stay behind: a terminating message is reported
        // like any other and the transformation goes on.
        m_position.insert(v, m_position.value(m, 0));
        xmlReplaceNode(m, v);
        xmlFreeNode(m);
    }
}

xmlNodePtr TSheetInstrumenting::newElement(const char *local)
{
    return xmlNewDocNode(m_doc, m_ns, BAD_CAST local, nullptr);
}

xmlNodePtr TSheetInstrumenting::probe(const QString &test, bool reports, bool nodeSets)
{
    xmlNodePtr p = newElement("if");
    if (nodeSets)
        xmlNewNs(p, BAD_CAST "urn:schemas-microsoft-com:xslt", BAD_CAST "msxsl");
    if (reports)
        m_reportingProbes.push_back(p);
    xmlSetProp(p, BAD_CAST "test", BAD_CAST utf8(test).constData());
    return p;
}

xmlNodePtr TSheetInstrumenting::issueProbe(int id)
{
    xmlNodePtr p = probe(call("issue", id), false);
    m_issueProbes.push_back(p);
    if (m_markup)
        xmlAddChild(p, newElement("comment"));
    else
        xmlAddChild(p, xmlNewDocText(m_doc, BAD_CAST OutputMarker));
    return p;
}

xmlNodePtr TSheetInstrumenting::findX(xmlNodePtr parent) const
{
    // The place after the children whose place the grammar fixes (params, sorts,
    // fallbacks), text kept among or before them included: the processor takes a
    // template's params from its first children, stepping over text, so nothing may
    // stand before the last of them.
    xmlNodePtr x = parent->children;
    for (xmlNodePtr c = parent->children; c; c = c->next) {
        if (c->type == XML_TEXT_NODE)
            continue;
        if (c->type != XML_ELEMENT_NODE)
            break;
        const int cat = CategoryOf(str(c->name));
        if (cat != 4 && cat != 7)
            break;
        x = c->next;
    }
    return x;
}

void TSheetInstrumenting::wrapInBlock(xmlNodePtr e)
{
    insertBefore(e, e->children, blockProbe(1));
    xmlAddChild(e, blockProbe(-1));
}

void TSheetInstrumenting::treat(xmlNodePtr e, int category, int id,
                                const TInstrumenter::QueueFunction &queue)
{
    switch (category) {
    case 0:
        // A parameter's content is a value, not output: no marker may land in it.
        if (isXsl(e, "with-param") && e->children)
            wrapInBlock(e);
        return;
    case 1: {
        xmlChar *href = xmlGetProp(e, BAD_CAST "href");
        const QString written = str(href);
        xmlFree(href);
        const QString path = queue(written, e);
        xmlSetProp(e, BAD_CAST "href", BAD_CAST utf8(path).constData());
        return;
    }
    case 2:
        record(id, e);
        // The text of a comment or a processing instruction is no output either.
        if ((isXsl(e, "comment") || isXsl(e, "processing-instruction")) && e->children)
            wrapInBlock(e);
        insertBefore(e->parent, e, entryProbe(id));
        insertAfter(e, issueProbe(id));
        return;
    case 3: {
        record(id, e);
        insertBefore(e, findX(e), entryProbe(id));
        xmlAddChild(e, issueProbe(id));
        return;
    }
    case 5: {
        record(id, e);
        xmlNodePtr x = findX(e);
        insertBefore(e, x, clearProbe(id));
        // One probe reports the top-level names instrumented so far, by descending
        // name, each once the processor has computed it: a template may run while
        // a global is computed (its content calls it), and reading that global or
        // one not computed yet would change what the processor does.
        if (!m_globals.empty())
            insertBefore(e, x, globalsProbe(int(m_globals.size())));
        return;
    }
    case 6:
        treatVariable(e, id);
        return;
    case 7:
        treatParam(e, id);
        return;
    case 8:
        record(id, e);
        return;
    case 9:
        wrapInBlock(e);
        return;
    default:
        return;
    }
}

void TSheetInstrumenting::treatParam(xmlNodePtr e, int id)
{
    if (e->children)
        wrapInBlock(e);
    xmlChar *nameValue = xmlGetProp(e, BAD_CAST "name");
    const QString name = str(nameValue);
    xmlFree(nameValue);
    if (isTopLevel(e)) {
        // No instruction may stand among the top-level elements: a global parameter
        // is reported by the templates, as the global variables are.
        addGlobal(name, e);
        return;
    }
    xmlNodePtr parent = e->parent;
    insertBefore(parent, findX(parent), valueProbe(0, name, name, id));
}

void TSheetInstrumenting::treatVariable(xmlNodePtr e, int id)
{
    xmlChar *nameValue = xmlGetProp(e, BAD_CAST "name");
    const QString name = str(nameValue);
    xmlFree(nameValue);
    const bool local = !isTopLevel(e);
    xmlAttrPtr select = xmlHasProp(e, BAD_CAST "select");

    if (e->children || !select) {
        // Content form; a variable with neither content nor select holds the empty
        // string and is treated the same way, without blocks.
        if (e->children)
            wrapInBlock(e);
        if (!local) {
            addGlobal(name, e);
            return;
        }
        record(id, e);
        if (name.startsWith(QLatin1String(MessageVariablePrefix))) {
            insertBefore(e->parent, e, entryProbe(id));
            insertAfter(e, reportProbe(id, name));
            insertAfter(e, issueProbe(id));
        } else {
            insertAfter(e, valueProbe(1, name, name, id));
        }
        return;
    }

    // Select form. The variable keeps its select, so that its value keeps its type:
    // a node-set stays a node-set for paths over it, and false() stays false.
    record(id, e);
    if (local) {
        insertAfter(e, valueProbe(1, name, name, id, true));
        return;
    }
    // No instruction may stand among the top-level elements: the stop is made by a
    // top-level variable of its own, which the processor evaluates with the others.
    addGlobal(name, e);
    xmlNodePtr stop = newElement("variable");
    xmlSetProp(stop, BAD_CAST "name",
               BAD_CAST (QByteArray(GlobalStopVariablePrefix) + QByteArray::number(id)).constData());
    xmlAddChild(stop, valueProbe(1, name, name, id, true));
    insertAfter(e, stop);
}

} // namespace

int CategoryOf(const QString &localName)
{
    const auto &t = categoryTable();
    auto it = t.constFind(localName.toLower());
    return it == t.constEnd() ? -1 : it.value();
}

QList<int> StartTagPositions(const QString &text)
{
    QList<int> out;
    const int n = int(text.size());
    const QChar *t = text.constData();
    auto skipTo = [&](int from, const char *end) {
        const int at = int(text.indexOf(QLatin1String(end), from));
        return at < 0 ? n : at + int(qstrlen(end));
    };
    // Past the '>' that ends a tag or a declaration; a '>' inside quotes or inside
    // brackets (a document type's internal subset) does not end it.
    auto skipTag = [&](int from) {
        int depth = 0;
        char16_t quote = 0;
        for (int k = from; k < n; ++k) {
            const char16_t c = t[k].unicode();
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++depth;
            } else if (c == ']') {
                --depth;
            } else if (c == '>' && depth <= 0) {
                return k + 1;
            }
        }
        return n;
    };
    int i = 0;
    while (i < n) {
        if (t[i] != QLatin1Char('<')) {
            ++i;
            continue;
        }
        const QStringView rest = QStringView(text).mid(i);
        if (rest.startsWith(QLatin1String("<!--"))) {
            i = skipTo(i + 4, "-->");
        } else if (rest.startsWith(QLatin1String("<![CDATA["))) {
            i = skipTo(i + 9, "]]>");
        } else if (rest.startsWith(QLatin1String("<?"))) {
            i = skipTo(i + 2, "?>");
        } else if (rest.startsWith(QLatin1String("<!"))) {
            // Document type declaration, with its internal subset.
            i = skipTag(i + 2);
        } else if (rest.startsWith(QLatin1String("</"))) {
            i = skipTo(i + 2, ">");
        } else {
            out.append(i + 1);
            i = skipTag(i + 1);
        }
    }
    return out;
}

void TInstrumenter::InstrumentStyleSheet(xmlDocPtr doc, const QString &key,
                                         const QString &sourceText, bool markup,
                                         const QueueFunction &queue)
{
    m_reportingProbes.clear();
    m_issueProbes.clear();
    TSheetInstrumenting s(doc, key, markup, m_idCounter, m_messageCounter, m_positions, m_keys,
                          m_globals, m_globalIndex, m_reportingProbes, m_issueProbes);
    s.run(sourceText, queue);
    m_globalsByName.resize(m_globals.size());
    std::iota(m_globalsByName.begin(), m_globalsByName.end(), 0);
    std::sort(m_globalsByName.begin(), m_globalsByName.end(),
              [this](int a, int b) { return m_globals[size_t(a)].name < m_globals[size_t(b)].name; });
}

QStringList TInstrumenter::GlobalNames() const
{
    QStringList out;
    for (int i : m_globalsByName)
        out.append(m_globals[size_t(i)].name);
    return out;
}

QList<int> TInstrumenter::PositionsAbove(int snapshot) const
{
    QList<int> out;
    for (int id = snapshot + 1; id <= m_idCounter; ++id) {
        auto it = m_positions.constFind(id);
        if (it != m_positions.constEnd())
            out.append(it.value());
    }
    return out;
}
