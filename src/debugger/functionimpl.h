#pragma once
// The debugger's extension functions, called from the probes' tests. In the first
// pass they only mark where each step's output ends; in the second they report to
// the controller and hold the transformation at stops.
#include <QByteArray>
#include <QString>

#include <memory>
#include <unordered_map>
#include <vector>

#include <libxslt/xsltInternals.h>

class TDebugger;
class TSnapshotReuse;

// Where a first-pass marker belongs: after the node `after` of `parent` (at the
// start when after is null), and inside `after` at textLength bytes when it is a
// text node that later text may still be appended to. A null parent means the
// place could not be taken; the marker then joins the one before it.
struct TMarkerPlace {
    xmlNodePtr parent;
    xmlNodePtr after;
    int textLength;
};

class TFunctionImpl {
public:
    // second: the functions of the second pass, which report to the controller.
    TFunctionImpl(TDebugger &engine, bool second);
    ~TFunctionImpl();

    // Registers the probes' functions on a context, under the namespace of the probes.
    void Register(xsltTransformContextPtr ctxt, const xmlChar *namespaceUri);

    const bool Second;
    int Depth = 0;
    int BlockNesting = 0;
    std::vector<TMarkerPlace> Markers; // first pass

    TDebugger &Engine() { return m_engine; }
    // A name argument as the engine's interned text.
    const QString &Text(const xmlChar *utf8);
    // The snapshots last reported under a value's name (an interned text), for the
    // next report of it.
    TSnapshotReuse &ValueReuse(const QString &name);

private:
    TDebugger &m_engine;
    std::unordered_map<const QString *, std::unique_ptr<TSnapshotReuse>> m_valueReuse;
};
