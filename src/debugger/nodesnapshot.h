#pragma once
// Owned snapshots of libxml2 nodes, named and typed as the DOM names them.
#include "common/debugrecords.h"
#include "debugger/debuggerinterfaces.h"

#include <QHash>

#include <libxml/xpath.h>

TXmlNodeSnapshot SnapshotNode(xmlNodePtr node);
// The nodes of a set; firstNodePath is filled only when withPath.
TXmlNodeList SnapshotNodeSet(xmlNodeSetPtr set, bool withPath);
// A value that is no node-set, as a report shows it: a text node holding its text.
TXmlNodeList TextValueSnapshot(const QString &text);
// The location path of a node: "/name[n]" for each ancestor-or-self, the document
// node ("#document") included; an attribute gives the single step "@name[n]".
QString NodeXPath(xmlNodePtr node);

// The snapshots of one value report's nodes, kept until the next report under the
// same name: a node-set handed down a recursion (the rest of a list) holds mostly
// the same nodes at every call, and each of them is then copied once instead of
// once per call. The kept snapshots are shared, never changed. Only nodes of the
// given document are kept, and that document must not change while this lives
// (the input document during a run).
class TSnapshotReuse {
public:
    explicit TSnapshotReuse(xmlDocPtr doc) : m_doc(doc) {}
    TXmlNodeList Snapshot(xmlNodeSetPtr set);

private:
    xmlDocPtr m_doc;
    QHash<xmlNodePtr, TXmlNodeSnapshot> m_last;
};

// A node set lent to the controller for the length of one call.
class TLiveNodes : public IDbgNodes {
public:
    explicit TLiveNodes(xmlNodeSetPtr set, TSnapshotReuse *reuse = nullptr)
        : m_set(set), m_reuse(reuse) {}
    int Count() const override { return m_set ? m_set->nodeNr : 0; }
    TXmlNodeList Snapshot() const override
    {
        return m_reuse ? m_reuse->Snapshot(m_set) : SnapshotNodeSet(m_set, false);
    }
    QString FirstNodePath() const override
    {
        return m_set && m_set->nodeNr > 0 ? NodeXPath(m_set->nodeTab[0]) : QString();
    }

private:
    xmlNodeSetPtr m_set;
    TSnapshotReuse *m_reuse;
};

// Nodes taken into an owned list when the call was made, for a call that runs later.
// Their location is not kept: walking to it would cost as much as the preceding
// siblings, at every report.
class TTakenNodes : public IDbgNodes {
public:
    explicit TTakenNodes(TXmlNodeList nodes) : m_nodes(std::move(nodes)) {}
    int Count() const override { return int(m_nodes.nodes.size()); }
    TXmlNodeList Snapshot() const override { return m_nodes; }
    QString FirstNodePath() const override { return QString(); }

private:
    TXmlNodeList m_nodes;
};
