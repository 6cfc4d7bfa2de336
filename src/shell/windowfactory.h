#pragma once
// The kinds of document window and the registry of the factories that make them. The
// program registers each window kind's factory with the document manager
// (TDocumentManager::windowFactories()); a kind without one is served by the stand-in
// source editor.
#include <QString>
#include <functional>
#include <map>
#include <optional>

class QWidget;
class TDocument;
struct TWindowServices;

enum class TDocumentKind {
    XmlEditor,          // .xml, .xctl
    DebuggerWorkspace,  // .xsl, .psxsl, .jsxsl, .vbxsl
    SqlToXmlEditor,     // .xdb
    ScriptEditor,       // .psc
    TextEditor,         // any other extension, or none
};

// The window kind for a file, by its extension in lower case.
TDocumentKind DocumentKindForPath(const QString &path);
QString DocumentKindName(TDocumentKind kind);

// What the window is made for: a file (path set), or a new document (path empty) that
// may start from a text, with a caption and its modified flag.
struct TWindowRequest {
    QString path;
    std::optional<QString> text;
    QString caption;
    bool modified = false;
};

// Starts a window's document as requested: the file read (raises when it cannot be), or a
// new document captioned as asked ("untitled" by default) with the requested modified flag.
void StartDocument(TDocument &document, const TWindowRequest &request);

// Makes a document window for the request (not yet shown); raises when the window
// cannot be made, for example when its file cannot be read. The widget must implement
// IDocumentWindowMessages, and keeps its file state in a TDocument child (whose path
// then leaves the open-file list when the window closes).
using TWindowFactory =
    std::function<QWidget *(const TWindowServices &services, const TWindowRequest &)>;

class TWindowFactoryRegistry {
public:
    void registerFactory(TDocumentKind kind, TWindowFactory factory);
    bool hasFactory(TDocumentKind kind) const;
    // The registered factory, or the stand-in source editor for a kind without one.
    QWidget *create(TDocumentKind kind, const TWindowServices &services,
                    const TWindowRequest &request) const;

private:
    std::map<TDocumentKind, TWindowFactory> m_factories;
};
