#include "windowfactory.h"

#include "common/constants.h"
#include "document.h"
#include "standineditor.h"

#include <QFileInfo>

TDocumentKind DocumentKindForPath(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // Only the file name is searched, so a dot in a folder name is ignored. For example,
    // "a.b/Notes.XML" gives ".xml", and a name without a dot gives an empty extension, which ends
    // at TextEditor.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot).toLower();
    if (ext == QLatin1String(".xsl") || ext == QLatin1String(".psxsl")
        || ext == QLatin1String(".jsxsl") || ext == QLatin1String(".vbxsl"))
        return TDocumentKind::DebuggerWorkspace;
    if (ext == QLatin1String(".xml") || ext == QLatin1String(".xctl"))
        return TDocumentKind::XmlEditor;
    if (ext == QLatin1String(kExtXdb))
        return TDocumentKind::SqlToXmlEditor;
    if (ext == QLatin1String(".psc"))
        return TDocumentKind::ScriptEditor;
    return TDocumentKind::TextEditor;
}

QString DocumentKindName(TDocumentKind kind)
{
    switch (kind) {
    case TDocumentKind::XmlEditor:
        return QStringLiteral("XML editor");
    case TDocumentKind::DebuggerWorkspace:
        return QStringLiteral("debugger workspace");
    case TDocumentKind::SqlToXmlEditor:
        return QStringLiteral("SQL-to-XML editor");
    case TDocumentKind::ScriptEditor:
        return QStringLiteral("script editor");
    case TDocumentKind::TextEditor:
        return QStringLiteral("text editor");
    }
    // Reached only for a value outside the five enumerators the switch covers.
    return QString();
}

void TWindowFactoryRegistry::registerFactory(TDocumentKind kind, TWindowFactory factory)
{
    // Registering a kind again replaces its earlier factory.
    m_factories[kind] = std::move(factory);
}

bool TWindowFactoryRegistry::hasFactory(TDocumentKind kind) const
{
    return m_factories.count(kind) != 0;
}

QWidget *TWindowFactoryRegistry::create(TDocumentKind kind, const TWindowServices &services,
                                        const TWindowRequest &request) const
{
    const auto it = m_factories.find(kind);
    if (it != m_factories.end())
        return it->second(services, request);
    // A kind with no registered factory still gets a window.
    return new TformStandInEditor(services, kind, request);
}

void StartDocument(TDocument &document, const TWindowRequest &request)
{
    // A path wins: the request's text, caption and modified flag are not used for a loaded file.
    if (!request.path.isEmpty()) {
        document.load(request.path);
        return;
    }
    document.startUntitled(request.text, request.caption.isEmpty()
                                             ? QString::fromLatin1(kMsgUntitled)
                                             : request.caption);
    // The modified flag is applied after the untitled start.
    document.setModified(request.modified);
}
