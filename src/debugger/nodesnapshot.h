#pragma once
// Owned snapshots of libxml2 nodes, named and typed as the DOM names them.
#include "common/debugrecords.h"
#include "debugger/debuggerinterfaces.h"

#include <libxml/xpath.h>

TXmlNodeSnapshot SnapshotNode(xmlNodePtr node);
// The nodes of a set; firstNodePath is filled only when withPath.
TXmlNodeList SnapshotNodeSet(xmlNodeSetPtr set, bool withPath);
// The location path of a node: "/name[n]" for each ancestor-or-self, the document
// node ("#document") included; an attribute gives the single step "@name[n]".
QString NodeXPath(xmlNodePtr node);

// A node set lent to the controller for the length of one call.
class TLiveNodes : public IDbgNodes {
public:
    explicit TLiveNodes(xmlNodeSetPtr set) : m_set(set) {}
    int Count() const override { return m_set ? m_set->nodeNr : 0; }
    TXmlNodeList Snapshot() const override { return SnapshotNodeSet(m_set, false); }
    QString FirstNodePath() const override
    {
        return m_set && m_set->nodeNr > 0 ? NodeXPath(m_set->nodeTab[0]) : QString();
    }

private:
    xmlNodeSetPtr m_set;
};
