#pragma once
// Records that travel in the debugger's posted messages (error list entries,
// message entries, variable values). The main window makes error entries of the
// same kind while it serves a debugger workspace, so they live here.
//
// Node lists are held as owned snapshots: the nodes they were taken from belong to
// a transformation that goes on (or ends) after the snapshot, so a record never
// points into the processor's memory.
#include <QList>
#include <QString>
#include <memory>

// One node of a snapshot, named and typed as the DOM names them.
struct TXmlNodeSnapshot {
    // DOM node types (1 element, 2 attribute, 3 text, 4 CDATA section, 5 entity
    // reference, 6 entity, 7 processing instruction, 8 comment, 9 document,
    // 10 document type, 11 document fragment, 12 notation).
    enum NodeType {
        Element = 1, Attribute = 2, Text = 3, CDataSection = 4, EntityReference = 5,
        Entity = 6, ProcessingInstruction = 7, Comment = 8, Document = 9,
        DocumentType = 10, DocumentFragment = 11, Notation = 12
    };
    int nodeType = 0;
    QString nodeName;  // qualified name, or "#text", "#comment", "#document", ...
    QString nodeValue; // text of attributes, text, CDATA, comments and PIs
    QList<TXmlNodeSnapshot> attributes; // elements only, namespace declarations included
    QList<TXmlNodeSnapshot> childNodes;

    // The node's XML serialisation (what the DOM calls its "xml").
    QString xml() const;
    // Its start, at least length characters of it where it is longer: a value shown cut
    // needs no more, however large the node.
    QString xmlPrefix(qsizetype length) const;
};

// A node list taken over from the processor.
struct TXmlNodeList {
    QList<TXmlNodeSnapshot> nodes;
    // Location path of the first node: one step "/name[n]" per ancestor, the
    // document node ("#document") included; an attribute is the single step "@name[1]".
    QString firstNodePath;

    bool isEmpty() const { return nodes.isEmpty(); }
    int length() const { return int(nodes.size()); }
};

// A variable's name and value; the name is empty for a message's content.
class TVariableHolder {
public:
    TVariableHolder(QString name, TXmlNodeList value)
        : name(std::move(name)), value(std::move(value)) {}
    QString name;
    TXmlNodeList value;
};

// One entry of a debugger workspace's error list or message list.
class TLogRecordHolder {
public:
    enum Kind : quint8 { TextEntry = 0, MessageEntry = 1 };
    static constexpr int MaxTextLength = 1024;

    // Kind 0 keeps at most 1024 characters of text; other kinds keep no text.
    TLogRecordHolder(int number, QString fileName, quint8 kind, const QString &text);
    // Kind 1 owns the holder; other kinds drop it.
    TLogRecordHolder(int number, QString fileName, quint8 kind,
                     std::unique_ptr<TVariableHolder> object);

    // A 1-based line; for a message entry the 1-based character position of the
    // message's start tag in its file's source text.
    int number;
    QString fileName;
    quint8 kind;
    QString text;                           // kind 0
    std::unique_ptr<TVariableHolder> object; // kind 1
};
