#include "debugger/functionimpl.h"

#include "debugger/debugger.h"
#include "debugger/nodesnapshot.h"

#include <libxml/hash.h>
#include <libxml/xpathInternals.h>
#include <libxslt/extensions.h>

#include <type_traits>

namespace {

// The arguments of one call, popped from the XPath stack and given back with this.
// The probes pass at most six; further arguments are given back at once.
class TArgs {
public:
    TArgs(xmlXPathParserContextPtr ctxt, int nargs)
        : m_ctxt(ctxt), m_count(nargs > 0 ? size_t(nargs) : 0)
    {
        for (size_t i = m_count; i-- > 0;) {
            xmlXPathObjectPtr o = valuePop(ctxt);
            if (i < MaxArgs)
                m_args[i] = o;
            else
                release(o);
        }
        if (m_count > MaxArgs)
            m_count = MaxArgs;
    }
    ~TArgs()
    {
        for (size_t i = 0; i < m_count; ++i)
            release(m_args[i]);
    }
    TArgs(const TArgs &) = delete;
    TArgs &operator=(const TArgs &) = delete;
    size_t size() const { return m_count; }
    int number(size_t i) const
    {
        if (i >= m_count || !m_args[i])
            return 0;
        if (m_args[i]->type == XPATH_NUMBER)
            return int(m_args[i]->floatval);
        return int(xmlXPathCastToNumber(m_args[i]));
    }
    QString string(size_t i) const
    {
        if (i >= m_count || !m_args[i])
            return QString();
        if (m_args[i]->type == XPATH_STRING)
            return QString::fromUtf8(reinterpret_cast<const char *>(m_args[i]->stringval));
        xmlChar *s = xmlXPathCastToString(m_args[i]);
        const QString r = QString::fromUtf8(reinterpret_cast<const char *>(s));
        xmlFree(s);
        return r;
    }
    // A name argument, as the engine's interned text.
    const QString &name(size_t i, TFunctionImpl &impl) const
    {
        if (i < m_count && m_args[i] && m_args[i]->type == XPATH_STRING)
            return impl.Text(m_args[i]->stringval);
        return impl.Text(BAD_CAST string(i).toUtf8().constData());
    }
    // Whether the argument is a node-set or a result tree fragment.
    bool isNodes(size_t i) const
    {
        if (i >= m_count || !m_args[i])
            return false;
        return m_args[i]->type == XPATH_NODESET || m_args[i]->type == XPATH_XSLT_TREE;
    }
    // The argument's value as a report shows one that is no node-set.
    TXmlNodeList asText(size_t i) const { return TextValueSnapshot(string(i)); }
    // The argument itself.
    xmlXPathObjectPtr object(size_t i) const { return i < m_count ? m_args[i] : nullptr; }
    xmlNodeSetPtr nodes(size_t i) const
    {
        if (i >= m_count || !m_args[i])
            return nullptr;
        const auto t = m_args[i]->type;
        return t == XPATH_NODESET || t == XPATH_XSLT_TREE ? m_args[i]->nodesetval : nullptr;
    }

private:
    // Gives an argument back to the XPath context's object cache, as libxml2 does
    // with the arguments of its own functions, so the probes' next arguments reuse
    // the objects and node sets instead of allocating them again. Popping a boolean
    // is the public way into that cache; when the stack has no room left the object
    // is freed instead.
    void release(xmlXPathObjectPtr o) const
    {
        if (!o)
            return;
        if (m_ctxt->valueNr < m_ctxt->valueMax && valuePush(m_ctxt, o) >= 0)
            xmlXPathPopBoolean(m_ctxt);
        else
            xmlXPathFreeObject(o);
    }

    static constexpr size_t MaxArgs = 6;
    xmlXPathParserContextPtr m_ctxt;
    xmlXPathObjectPtr m_args[MaxArgs] = {};
    size_t m_count;
};

// The context node of the probe's test, as a set of that one node, for as long as
// the call lasts.
class TContextNode {
public:
    explicit TContextNode(xmlXPathParserContextPtr ctxt)
        : m_node(ctxt->context ? ctxt->context->node : nullptr)
    {
        m_set.nodeNr = m_node ? 1 : 0;
        m_set.nodeMax = 1;
        m_set.nodeTab = &m_node;
    }
    TContextNode(const TContextNode &) = delete;
    TContextNode &operator=(const TContextNode &) = delete;
    xmlNodeSetPtr set() { return &m_set; }

private:
    xmlNodePtr m_node;
    xmlNodeSet m_set{};
};

struct TCall {
    xsltTransformContextPtr tctxt;
    TFunctionImpl *impl;
};

TCall begin(xmlXPathParserContextPtr ctxt)
{
    xsltTransformContextPtr t = xsltXPathGetTransformContext(ctxt);
    return {t, t ? static_cast<TFunctionImpl *>(t->_private) : nullptr};
}

// The probes' tests are false: the boolean comes from the context's object cache.
void finish(xmlXPathParserContextPtr ctxt)
{
    xmlXPathFalseFunction(ctxt, 0);
}

// The engine was dropped: the transformation ends without result.
void abandon(const TCall &c)
{
    if (c.tctxt)
        c.tctxt->state = XSLT_STATE_STOPPED;
}

// A stop: Enter, the wait for Go, Leave. `before` runs in the hand-over of Enter,
// just before it, and `after` (when given) follows Leave. Returns false when the
// engine was dropped.
template <class Before>
bool stopAt(TFunctionImpl &impl, int position, const QString &key, xmlNodeSetPtr context,
            Before &&before, void (*after)(IDbgController *))
{
    TDebugger &e = impl.Engine();
    if (!e.EnsureScanner())
        return false;
    const int depth = impl.Depth;
    const TLiveNodes nodes(context);
    // Plain values and pointers, so the call travels inside the hand-over.
    const TLiveNodes *nodesPointer = &nodes;
    std::remove_reference_t<Before> *beforePointer = &before;
    TDebugger *engine = &e;
    return e.Hand([engine, beforePointer, position, depth, &key, nodesPointer](IDbgController *c) {
               (*beforePointer)(c);
               if (!engine->IsDropped()) {
                   c->Enter(position, depth, key, *nodesPointer);
                   engine->EnterAnswered();
               }
           })
           && e.WaitGoAfterEnter() && e.Leave(position, depth, key, after);
}

void nothing(IDbgController *) {}

void fnEntry(xmlXPathParserContextPtr ctxt, int nargs)
{
    TArgs a(ctxt, nargs);
    TCall c = begin(ctxt);
    if (c.impl && c.impl->Second) {
        TDebugger &e = c.impl->Engine();
        const int id = a.number(0);
        const int position = e.FindPosition(id);
        const QString &key = e.KeyOf(id);
        if (e.Passes(position, key)) {
            if (e.IsDropped())
                abandon(c);
            else
                ++c.impl->Depth;
            finish(ctxt);
            return;
        }
        TContextNode context(ctxt);
        const TLiveNodes nodes(context.set());
        const TLiveNodes *nodesPointer = &nodes;
        const int depth = c.impl->Depth;
        TDebugger *engine = &e;
        const auto enter = [engine, position, depth, &key, nodesPointer](IDbgController *ctl) {
            ctl->Enter(position, depth, key, *nodesPointer);
            engine->EnterAnswered();
        };
        if (e.EnsureScanner() && e.Hand(enter) && e.WaitGoAfterEnter())
            ++c.impl->Depth;
        else
            abandon(c);
    }
    finish(ctxt);
}

void fnIssue(xmlXPathParserContextPtr ctxt, int nargs)
{
    TArgs a(ctxt, nargs);
    TCall c = begin(ctxt);
    if (!c.impl) {
        finish(ctxt);
        return;
    }
    TDebugger &e = c.impl->Engine();
    if (!c.impl->Second) {
        // The marker is kept beside the result tree and put in after the pass, since
        // a node written now would keep a later xsl:attribute from adding attributes.
        if (c.impl->BlockNesting == 0) {
            xmlNodePtr parent = c.tctxt->insert;
            xmlNodePtr after = parent ? parent->last : nullptr;
            int length = -1;
            if (after && after->type == XML_TEXT_NODE && after->content) {
                // libxslt appends output text to the last text node in a buffer of its
                // own and knows its length; measuring it would cost the whole text.
                length = after->content == c.tctxt->lasttext ? c.tctxt->lasttuse
                                                             : xmlStrlen(after->content);
            }
            c.impl->Markers.push_back({parent, after, length});
        }
        finish(ctxt);
        return;
    }
    --c.impl->Depth;
    const bool available = c.impl->BlockNesting == 0;
    e.SetChunkAvailable(available);
    if (available)
        e.AdvanceOutput();
    const int id = a.number(0);
    if (!e.Leave(e.FindPosition(id), c.impl->Depth, e.KeyOf(id)))
        abandon(c);
    finish(ctxt);
}

void fnBlock(xmlXPathParserContextPtr ctxt, int nargs)
{
    TArgs a(ctxt, nargs);
    TCall c = begin(ctxt);
    if (c.impl)
        c.impl->BlockNesting += a.number(0);
    finish(ctxt);
}

void fnValue(xmlXPathParserContextPtr ctxt, int nargs)
{
    TArgs a(ctxt, nargs);
    TCall c = begin(ctxt);
    if (c.impl && c.impl->Second) {
        TDebugger &e = c.impl->Engine();
        const int op = a.number(0);
        const QString &name = a.name(1, *c.impl);
        bool ok;
        const int id = a.number(3);
        const int position = op == 1 ? e.FindPosition(id) : 0;
        const QString *key = op == 1 ? &e.KeyOf(id) : nullptr;
        if (op == 1 && !e.Passes(position, *key)) {
            const TLiveNodes live(a.nodes(2), &c.impl->ValueReuse(name));
            const TTakenNodes text(a.isNodes(2) ? TXmlNodeList() : a.asText(2));
            const IDbgNodes &value = a.isNodes(2) ? static_cast<const IDbgNodes &>(live) : text;
            const auto report = [&](IDbgController *ctl) { ctl->ReportValue(name, value); };
            e.SetChunkAvailable(false);
            TContextNode context(ctxt);
            ok = stopAt(*c.impl, position, *key, context.set(), report, nullptr);
        } else {
            // A report alone, kept in the engine with its nodes taken now; a number or
            // a Boolean is kept as it is, and only a report handed over is made text.
            const xmlXPathObjectPtr v = a.object(2);
            if (v && (v->type == XPATH_NUMBER || v->type == XPATH_BOOLEAN))
                ok = e.ReportScalar(name, v->type == XPATH_NUMBER ? v->floatval : double(v->boolval),
                                    v->type == XPATH_BOOLEAN);
            else
                ok = e.ReportValue(name, a.isNodes(2) ? c.impl->ValueReuse(name).Snapshot(a.nodes(2))
                                                      : a.asText(2));
            // A stopping point the run passes: the Enter and the wait are left out.
            if (ok && op == 1) {
                e.SetChunkAvailable(false);
                ok = e.Leave(position, c.impl->Depth, *key);
            }
        }
        if (!ok)
            abandon(c);
    }
    finish(ctxt);
}

void fnClear(xmlXPathParserContextPtr ctxt, int nargs)
{
    TArgs a(ctxt, nargs);
    TCall c = begin(ctxt);
    if (c.impl && c.impl->Second) {
        TDebugger &e = c.impl->Engine();
        e.SetChunkAvailable(false);
        const int id = a.number(0);
        const int position = e.FindPosition(id);
        const QString &key = e.KeyOf(id);
        bool ok;
        if (e.Passes(position, key)) {
            ok = e.Leave(position, c.impl->Depth, key);
        } else {
            TContextNode context(ctxt);
            ok = stopAt(*c.impl, position, key, context.set(), nothing, nullptr);
        }
        if (!ok || !e.TemplateEntered())
            abandon(c);
    }
    finish(ctxt);
}

// The value of a top-level variable or parameter as reported: a result tree
// fragment by its nodes, anything else by its string value (a node-set may be as
// large as the input, and would be copied at every report).
TXmlNodeList globalValue(TSnapshotReuse &reuse, xmlXPathObjectPtr value)
{
    if (value->type == XPATH_XSLT_TREE)
        return reuse.Snapshot(value->nodesetval);
    xmlChar *text = xmlXPathCastToString(value);
    xmlNodePtr node = xmlNewText(text);
    xmlFree(text);
    xmlNodeSetPtr set = xmlXPathNodeSetCreate(node);
    TXmlNodeList out = SnapshotNodeSet(set, false);
    xmlXPathFreeNodeSet(set);
    xmlFreeNode(node);
    return out;
}

// Whether a variable of the running template (a param at its start) has the name
// of the global: the template's own is reported instead, as $name would find it.
bool hidden(xsltTransformContextPtr t, const xsltStackElem *global)
{
    for (int i = t->varsNr; i-- > t->varsBase;)
        for (const xsltStackElem *v = t->varsTab[i]; v; v = v->next)
            if (xmlStrEqual(v->name, global->name) && xmlStrEqual(v->nameURI, global->nameURI))
                return true;
    return false;
}

// globals(known): reports the first `known` top-level names the instrumenter
// recorded, by descending name. Only values the processor has computed are read:
// a template may run while a global is being computed (its content calls the
// template), and computing another here would change the processor's order, or
// find the one under way and fail as a recursive definition.
void fnGlobals(xmlXPathParserContextPtr ctxt, int nargs)
{
    TArgs a(ctxt, nargs);
    TCall c = begin(ctxt);
    if (c.impl && c.tctxt->globalVars && c.impl->Second) {
        TDebugger &e = c.impl->Engine();
        const int known = a.number(0);
        const std::vector<TGlobalName> &globals = e.Instrumenter().Globals();
        const std::vector<int> &byName = e.Instrumenter().GlobalsByName();
        bool ok = true;
        for (auto i = byName.crbegin(); ok && i != byName.crend(); ++i) {
            if (*i >= known)
                continue;
            const TGlobalName &g = globals[size_t(*i)];
            const auto *elem = static_cast<const xsltStackElem *>(xmlHashLookup2(
                c.tctxt->globalVars, BAD_CAST g.localName.constData(),
                g.namespaceUri.isEmpty() ? nullptr : BAD_CAST g.namespaceUri.constData()));
            if (!elem || !elem->computed || !elem->value || hidden(c.tctxt, elem))
                continue;
            const QString &name = c.impl->Text(BAD_CAST g.utf8Name.constData());
            // Kept in the engine with its nodes taken now.
            ok = e.ReportValue(name, globalValue(c.impl->ValueReuse(name), elem->value));
        }
        if (!ok)
            abandon(c);
    }
    finish(ctxt);
}

void fnReport(xmlXPathParserContextPtr ctxt, int nargs)
{
    TArgs a(ctxt, nargs);
    TCall c = begin(ctxt);
    if (c.impl && c.impl->Second) {
        TDebugger &e = c.impl->Engine();
        const int id = a.number(0);
        const int position = e.FindPosition(id);
        const QString *key = &e.KeyOf(id);
        // A report alone: it travels with the next call, with its nodes taken now.
        if (!e.Defer([position, key, nodes = TTakenNodes(SnapshotNodeSet(a.nodes(1), false))](
                         IDbgController *ctl) { ctl->ReportMessage(position, *key, nodes); }))
            abandon(c);
    }
    finish(ctxt);
}

} // namespace

TFunctionImpl::TFunctionImpl(TDebugger &engine, bool second) : Second(second), m_engine(engine) {}

TFunctionImpl::~TFunctionImpl() = default;

TSnapshotReuse &TFunctionImpl::ValueReuse(const QString &name)
{
    std::unique_ptr<TSnapshotReuse> &reuse = m_valueReuse[&name];
    if (!reuse)
        reuse = std::make_unique<TSnapshotReuse>(m_engine.InputDocument());
    return *reuse;
}

const QString &TFunctionImpl::Text(const xmlChar *utf8)
{
    return m_engine.Intern(reinterpret_cast<const char *>(utf8 ? utf8 : BAD_CAST ""));
}

void TFunctionImpl::Register(xsltTransformContextPtr ctxt, const xmlChar *ns)
{
    ctxt->_private = this;
    xsltRegisterExtFunction(ctxt, BAD_CAST "entry", ns, fnEntry);
    xsltRegisterExtFunction(ctxt, BAD_CAST "issue", ns, fnIssue);
    xsltRegisterExtFunction(ctxt, BAD_CAST "block", ns, fnBlock);
    xsltRegisterExtFunction(ctxt, BAD_CAST "value", ns, fnValue);
    xsltRegisterExtFunction(ctxt, BAD_CAST "clear", ns, fnClear);
    xsltRegisterExtFunction(ctxt, BAD_CAST "report", ns, fnReport);
    xsltRegisterExtFunction(ctxt, BAD_CAST "globals", ns, fnGlobals);
}
