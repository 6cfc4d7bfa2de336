/*
 * Keeps an XML editor window's document and carries out the window's commands on it. A file or
 * text is parsed by ParseAttempt, either on the spot or on a worker through the view, and
 * FinishAttempt takes the result into the model. After that, every edit either reloads the tree
 * through m_treeLoader or refreshes the panes, then calls touch(). Shared state: m_selected is an
 * absolute index, where -1 means nothing is selected, 0 the document node and 1 onward the
 * elements in document order. m_loadGeneration lets a later load or format drop the completion of
 * an earlier one. Commands first apply pending text-pane and source-pane edits through
 * CommitPendingEdits or SelectionChanging.
 */
#include "xmleditor/xmleditormodel.h"

#include "xmleditor/formatxml.h"
#include "xml/transform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QThreadPool>

#include <malloc.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <utility>

using xmlx::Document;
using xmlx::Node;

namespace {

// The editor's parses keep the document's layout: its blanks and line ends come back in its
// XML text and its saved file.
void setUp(Document &doc, bool validate, bool resolveExternals)
{
    // The current settings are copied, changed and set back, so that settings not named here stay
    // as the document had them.
    xmlx::ParseSettings settings = doc.parseSettings();
    settings.validateOnParse = validate;
    settings.resolveExternals = resolveExternals;
    settings.keepLayout = true;
    doc.setParseSettings(settings);
}

// The digest of a file's bytes from where it stands; empty when they cannot be read.
QByteArray digestOf(QFile &file)
{
    // addData reads from the file's current position to its end, so a caller that has read part of
    // the file must seek back first. A read failure gives an empty digest, and FinishAttempt never
    // records an empty one.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    return hash.addData(&file) ? hash.result() : QByteArray();
}

// Node 0's source: the document's XML text, its declaration rebuilt when it has several
// pseudo-attributes.
QByteArray ElementSourceOfDocument(const Document &document, qsizetype sizeHint,
                                   const Document::ChildRuns *alongside = nullptr)
{
    // The capacity guess is the hint plus an eighth, so a 800-byte file asks for 900 bytes. The
    // outline runs, when given, are passed along to the writer.
    QByteArray text = document.xmlUtf8(sizeHint + sizeHint / 8, alongside);
    // A null line means the first child is no xml declaration, or it has at most one
    // pseudo-attribute; the text then keeps the declaration exactly as it was written.
    const QString declaration = DeclarationLine(document);
    if (!declaration.isNull()) {
        // Only the first line is replaced, and a '\r' before its '\n' is kept. For "<?xml
        // version='1.0' encoding='UTF-8'?>\r\n<a/>" the cut stops before the "\r", so the rebuilt
        // declaration is followed by the same CRLF. Text with no '\n' is replaced whole.
        const qsizetype end = text.indexOf('\n');
        qsizetype cut = end;
        if (end > 0 && text.at(end - 1) == '\r')
            --cut;
        text.replace(0, end < 0 ? text.size() : cut, declaration.toUtf8());
    }
    return text;
}

QString fileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Text, CDATA and comments count as character data: they are the node kinds that can be converted
// and emptied, and the kinds the text pane edits.
bool isCharacterData(const Node &node)
{
    const int type = node.nodeType();
    return type == xmlx::NODE_TEXT || type == xmlx::NODE_CDATA_SECTION
           || type == xmlx::NODE_COMMENT;
}

// The row of a child node as the child list shows it.
TNodeRow childRow(const Node &child)
{
    // The caption starts as the node name and the kind as the type string; the switch below then
    // overrides the caption and fills in the value and image for each kind.
    TNodeRow row;
    row.kind = child.nodeTypeString();
    row.caption = child.nodeName();
    switch (child.nodeType()) {
    case xmlx::NODE_ELEMENT:
        row.image = imgElement;
        row.elementMark = true;
        break;
    case xmlx::NODE_TEXT:
        row.caption = QStringLiteral("TEXT");
        row.value = child.nodeValue();
        row.image = imgCharacterData;
        break;
    case xmlx::NODE_COMMENT:
        row.caption = QStringLiteral("Comment");
        row.value = child.nodeValue();
        row.image = imgCharacterData;
        break;
    case xmlx::NODE_CDATA_SECTION:
        row.caption = QStringLiteral("CDATASection");
        row.value = child.nodeValue();
        row.image = imgCharacterData;
        break;
    case xmlx::NODE_PROCESSING_INSTRUCTION:
        row.caption = QStringLiteral("processinginstruction");
        row.value = child.nodeValue();
        row.image = imgInstruction;
        break;
    default:
        break;  // entity references keep only their name
    }
    return row;
}

// The row of a top-level node of the document.
TNodeRow documentRow(const Node &child)
{
    // Top-level rows differ from child rows. The DOCTYPE row shows its name as its value, the root
    // element row gets no image, and the kinds not listed show their value.
    TNodeRow row;
    row.kind = child.nodeTypeString();
    row.caption = child.nodeName();
    switch (child.nodeType()) {
    case xmlx::NODE_DOCUMENT_TYPE:
        row.caption = QStringLiteral("DOCTYPE");
        row.value = child.nodeName();
        row.image = imgInstruction;
        break;
    case xmlx::NODE_ELEMENT:
        row.elementMark = true;
        break;
    case xmlx::NODE_COMMENT:
        row.caption = QStringLiteral("Comment");
        row.value = child.nodeValue();
        row.image = imgCharacterData;
        break;
    case xmlx::NODE_PROCESSING_INSTRUCTION:
        row.value = child.nodeValue();
        row.image = imgInstruction;
        break;
    default:
        row.value = child.nodeValue();
        break;
    }
    return row;
}

QString parseErrorLine(const xmlx::ParseError &error)
{
    // Gives, for example, "Error: <reason>Line: (3)". The reason and the "Line" text are joined
    // with no separator added.
    return QStringLiteral("Error: ") + error.reason + QStringLiteral("Line: (")
           + QString::number(error.line) + QLatin1Char(')');
}

// The message of the three top-level errors an element's source can have.
QString elementErrorText(const xmlx::ParseError &error)
{
    // These three codes are those a parse of a single element's text can hit at top level, each
    // mapped to a fixed text. Any other code shows the parser's own reason.
    switch (error.errorCode) {
    case xmlx::kErrInvalidAtTopLevel:
        return QStringLiteral("Error invalid character");
    case xmlx::kErrMultipleRoots:
        return QStringLiteral("Error invalid element");
    case xmlx::kErrNoRoot:
        return QStringLiteral("Error element empty");
    default:
        return error.reason;
    }
}

}  // namespace

// --- pure rules --------------------------------------------------------------------------

TTreeMenuState TreeMenuState(int selected, const Node &element, bool hasDocumentElement,
                             bool clipboardSet)
{
    // With nothing selected a default-constructed state is returned. The document node (0) only
    // takes DTD, comment, PI and paste, plus an element while the document has no root. Every
    // element gets the editing commands. delText needs exactly one text child. The type
    // conversions also need selected > 1 (not the root), no attributes and exactly one
    // character-data child.
    TTreeMenuState s;
    if (selected < 0)
        return s;
    s.insert = true;
    if (selected == 0) {
        s.insDTD = true;
        s.insComment = true;
        s.insPI = true;
        s.insElement = !hasDocumentElement;
        s.paste = clipboardSet;
        return s;
    }
    s.del = s.duplicate = s.rename = s.changeType = s.commentOut = s.cut = s.copy =
        s.copyStructure = true;
    s.paste = clipboardSet;
    s.insAttribute = s.insCDATA = s.insComment = s.insElement = s.insEntityRef = s.insPI =
        s.insText = true;
    s.delElement = true;
    const xmlx::NodeList children = element.childNodes();
    s.delText = children.length() == 1 && children.item(0).nodeType() == xmlx::NODE_TEXT;
    const bool convertible = selected > 1 && element.attributes().length() == 0
                             && children.length() == 1 && isCharacterData(children.item(0));
    s.chAttribute = s.chCDATA = s.chComment = s.chText = convertible;
    return s;
}

TElementMenuState ElementMenuState(const QString &kind, bool atDocumentNode)
{
    // kind is a row's node type string, and an empty kind means no row. The root element row at
    // the document node and the DOCTYPE row cannot be deleted. Element and DOCTYPE rows cannot be
    // edited, and only comment, text and CDATA rows change type.
    TElementMenuState s;
    if (kind.isEmpty())
        return s;
    s.edit = kind != QLatin1String("element") && kind != QLatin1String("documenttype");
    s.del = !(kind == QLatin1String("documenttype")
              || (kind == QLatin1String("element") && atDocumentNode));
    s.changeType = kind == QLatin1String("comment") || kind == QLatin1String("text")
                   || kind == QLatin1String("cdatasection");
    s.move = true;
    return s;
}

TDragPlan PlanDrag(int s, int d, int n, int parent)
{
    // s is the dragged element, d the drop target, n the dragged element's element-descendant
    // count and parent its parent's index, all absolute. Dropping on itself or on its current
    // parent does nothing. A target inside (s, s+n] lies in the dragged subtree and is refused as
    // ErrorCE.
    TDragPlan plan;
    if (d <= 0 || s < 1 || d == s || d == parent)
        return plan;
    if (d > s && d <= s + n) {
        plan.action = TDragPlan::ErrorCE;
    } else if (d > s + n) {
        plan.action = TDragPlan::AppendToLater;
        plan.appendTo = d - n - 2;
        plan.select = d - n - 1;
    } else {
        plan.action = TDragPlan::AppendToEarlier;
        plan.appendTo = d - 1;
        plan.select = d;
    }
    return plan;
}

std::optional<QString> ParseStyleSheetHref(const QString &data)
{
    // The PI data is a list of pseudo-attributes, so it is parsed as the attributes of a dummy
    // element. For data `type="text/xsl" href="s.xsl"` this yields "s.xsl". Data that does not
    // parse as attributes, or has no href, gives nullopt.
    Document dummy;
    dummy.setValidateOnParse(false);
    dummy.setResolveExternals(false);
    const QString text =
        QStringLiteral("<?xml version=\"1.0\"?>\r<dummy ") + data + QStringLiteral("/>");
    if (!dummy.loadXML(text))
        return std::nullopt;
    const xmlx::NamedNodeMap attributes = dummy.documentElement().attributes();
    for (int i = 0; i < attributes.length(); ++i)
        if (attributes.item(i).nodeName() == QLatin1String("href"))
            return attributes.item(i).nodeValue();
    return std::nullopt;
}

QString ResolveStyleSheetHref(const QString &written, const QString &documentFile)
{
    // Documents written on Windows may name their sheet with backslashes.
    const QString href = xmlx::sheetHrefAsUri(written);
    // Empty and absolute hrefs are returned as they are, and so is any href when there is no
    // document file. A relative one is taken from the document's directory: "s.xsl" next to
    // "/d/doc.xml" gives "/d/s.xsl".
    if (href.isEmpty() || QDir::isAbsolutePath(href) || documentFile.isEmpty())
        return href;
    return QFileInfo(documentFile).absoluteDir().filePath(href);
}

void ClearAttributeValues(const Node &element)
{
    // The attribute nodes are gathered before any value changes, so the loop never walks the live
    // map while it is being changed. Namespace declarations keep their values because the names in
    // the subtree depend on them.
    const xmlx::NamedNodeMap attributes = element.attributes();
    std::vector<Node> items;
    for (int i = 0; i < attributes.length(); ++i)
        items.push_back(attributes.item(i));
    for (const Node &attribute : items) {
        const QString name = attribute.nodeName();
        if (name == QLatin1String("xmlns") || name.startsWith(QLatin1String("xmlns:")))
            continue;
        attribute.setNodeValue(QString());
    }
}

void ClearStructureContents(const Node &node)
{
    // This is a depth-first walk with an explicit stack, so deep trees do not recurse. Elements
    // lose their attribute values and have their children queued, character data is emptied, and
    // processing instructions and entity references stay as they are.
    std::vector<Node> pending{node};
    while (!pending.empty()) {
        const Node current = pending.back();
        pending.pop_back();
        if (current.nodeType() == xmlx::NODE_ELEMENT) {
            if (current.attributes().length() > 0)
                ClearAttributeValues(current);
            for (const Node &child : current.childNodes())
                pending.push_back(child);
        } else if (isCharacterData(current)) {
            current.setNodeValue(QString());
        }
    }
}

int CountElementDescendants(const Node &element)
{
    // Walks the raw libxml2 nodes and counts element descendants at every depth, not counting the
    // element itself. <a><b><c/></b><d/></a> gives 3. Because the tree numbers elements in
    // document order, the callers use this count to find absolute indices after a subtree.
    int count = 0;
    std::vector<xmlNodePtr> pending{element.raw()};
    while (!pending.empty()) {
        xmlNodePtr n = pending.back();
        pending.pop_back();
        for (xmlNodePtr c = n->children; c; c = c->next) {
            if (c->type == XML_ELEMENT_NODE) {
                ++count;
                pending.push_back(c);
            }
        }
    }
    return count;
}

QString DeclarationLine(const Document &document)
{
    // The declaration is rebuilt only when it is the first child and has more than one
    // pseudo-attribute. The pseudo-attributes keep their order and are quoted with double quotes.
    const Node first = document.firstChild();
    if (first.isNull() || first.nodeType() != xmlx::NODE_PROCESSING_INSTRUCTION
        || first.baseName() != QLatin1String("xml"))
        return {};
    const xmlx::NamedNodeMap pseudo = first.attributes();
    if (pseudo.length() <= 1)
        return {};
    QString line = QStringLiteral("<?xml");
    for (int i = 0; i < pseudo.length(); ++i)
        line += QLatin1Char(' ') + pseudo.item(i).nodeName() + QStringLiteral("=\"")
                + pseudo.item(i).nodeValue() + QLatin1Char('"');
    return line + QStringLiteral("?>");
}

// --- the model ---------------------------------------------------------------------------

TXMLEditorModel::TXMLEditorModel(IXMLEditorView &view)
    : m_view(view)
    , m_commands(TXMLCommandBoxes{
          [&view](const QString &q) { return view.askYesNo(q); },
          [&view](const QString &t) { view.showError(t); }})
    , m_treeLoader([&view](const QString &t) { view.showError(t); })
{
    // A placeholder tree view, so that the loader always has a view to write into even when no
    // window is attached.
    m_treeLoader.setTreeView(&m_noTreeView);
}

void TXMLEditorModel::setTreeView(TXMLTreeView *view)
{
    m_treeLoader.setTreeView(view ? view : &m_noTreeView);
}

Node TXMLEditorModel::selectedElement() const
{
    return m_selected >= 1 ? element(m_selected) : Node();
}

Node TXMLEditorModel::element(int absolute) const
{
    // The tree model counts from zero, so absolute 1, the root, is its element 0.
    return m_hasDocument ? m_treeLoader.model()->element(absolute - 1) : Node();
}

int TXMLEditorModel::elementCount() const
{
    return m_hasDocument ? m_treeLoader.model()->elementCount() : 0;
}

int TXMLEditorModel::parentIndex(int absolute) const
{
    // Gives -1 for an index the tree does not hold and for a top-level item, so the root has no
    // parent index here.
    const TXMLTreeModel *tree = m_treeLoader.model();
    const QModelIndex index = tree->indexOfAbsolute(absolute);
    if (!index.isValid() || !index.parent().isValid())
        return -1;
    return tree->absoluteIndex(index.parent());
}

void TXMLEditorModel::report(const QString &line)
{
    // When the output pane is collapsed, the line also pops up as an error, because otherwise
    // nobody would see it. It is appended to the output in both cases.
    if (m_view.outputCollapsed())
        m_view.showError(line);
    m_view.appendMessage(line);
}

void TXMLEditorModel::reportParseError(const xmlx::ParseError &error, const QString &textPrefix)
{
    report(parseErrorLine(error));
    report(textPrefix + error.srcText);
}

void TXMLEditorModel::rebuild(int select, bool expand)
{
    // Reloads the whole tree from the document; element nodes added or removed change every
    // absolute index that follows them.
    m_treeLoader.Load(m_document);
    m_selected = select;
    m_view.selectNode(select, expand);
}

void TXMLEditorModel::releaseInBackground(Document document)
{
    // A large document takes a while to free; its last handle goes on a worker.
    QThreadPool::globalInstance()->start([document = std::move(document)]() mutable {
        document = Document();
    });
}

void TXMLEditorModel::touch()
{
    // Any edit makes the prepared node-0 text stale and means the file on disk no longer holds the
    // document, so saves must serialise again.
    m_modified = true;
    m_preparedSource = QByteArray();
    m_readFile = ReadFile();
}

void TXMLEditorModel::FormShow()
{
    ClearDocument();
    m_shown = true;
}

void TXMLEditorModel::OpenDocument()
{
    // PathFileName and xmlText are the inputs; when both are empty there is nothing to open.
    if (PathFileName.isEmpty() && xmlText.isEmpty())
        return;
    if (!CommitPendingEdits() || !QuerySave(QString::fromLatin1(kAskSaveDocument)))
        return;
    // A path naming no existing file is reported only when no text was given. Text with an empty
    // path loads without navigating the preview.
    if (QFileInfo(PathFileName).isFile() || !xmlText.isEmpty()) {
        LoadInBackground(PathFileName, !PathFileName.isEmpty());
    } else {
        m_view.showError(PathFileName + QStringLiteral("\r\n") + QString::fromLatin1(kFileDoesntExist));
    }
}

TLoadAttempt TXMLEditorModel::ParseAttempt(const QString &path, const QString &xmlText, int mode)
{
    // Uses only its arguments, so it can run on a worker. mode 0 validates while parsing and mode
    // 1 does not.
    TLoadAttempt attempt;
    // The file's bytes are fingerprinted alongside the parse, so that an unedited save can
    // tell whether the file still holds them.
    std::future<void> fingerprint;
    if (!path.isEmpty())
        fingerprint = std::async(std::launch::async, [&attempt, path] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return;
            // A file that cannot be opened leaves the digest empty, and FinishAttempt then records
            // no read file.
            attempt.fileSize = file.size();
            attempt.fileDigest = digestOf(file);
        });
    try {
        setUp(attempt.document, mode == 0, true);
        attempt.parsed = path.isEmpty() ? attempt.document.loadXML(xmlText)
                                        : attempt.document.load(path);
        if (attempt.parsed) {
            // The tree's outline is made by the threads that write the text, as they go.
            TXMLTreeModel::OutlineInRuns outline(attempt.document);
            // The hint is the file's byte size, or the text's character count when the source is
            // text.
            const qint64 size = path.isEmpty() ? xmlText.size() : QFileInfo(path).size();
            attempt.source = ElementSourceOfDocument(attempt.document, size, outline.runs());
            attempt.outline = outline.join();
        }
    } catch (const std::exception &e) {
        attempt.parsed = false;
        // The message is kept so FinishAttempt can rethrow it on the window thread and clear the
        // model there.
        attempt.exception = QString::fromLocal8Bit(e.what());
        if (attempt.exception.isEmpty())
            attempt.exception = QStringLiteral("Unknown error");
    }
    if (fingerprint.valid())
        fingerprint.get();
    return attempt;
}

void TXMLEditorModel::LoadDocument(const QString &path, int mode)
{
    ClearDocument();
    // FinishAttempt returns false only when a validating parse (mode 0) failed. The retry uses
    // mode 1, which always returns true, so the recursion goes at most one level deep.
    TLoadAttempt attempt = ParseAttempt(path, xmlText, mode);
    if (!FinishAttempt(path, mode, attempt))
        LoadDocument(path, 1);
}

void TXMLEditorModel::LoadInBackground(const QString &path, bool navigateAfter)
{
    // A small document is in before the window could show that it waits.
    const qint64 size = path.isEmpty() ? xmlText.size() * 2 : QFileInfo(path).size();
    if (size < kBackgroundLoadSize) {
        // Bumping the generation makes any background load or format still running drop its
        // completion.
        ++m_loadGeneration;
        m_loading = false;
        LoadDocument(path, 0);
        if (navigateAfter)
            m_view.navigate(path);
        return;
    }
    ClearDocument();
    struct Work {
        TLoadAttempt first, second;
    };
    if (!path.isEmpty())
        m_view.previewSource(path);
    auto work = std::make_shared<Work>();
    // A load started later (the window's own document after the command-line file) wins.
    const int generation = ++m_loadGeneration;
    m_loading = true;
    // The worker runs the non-validating parse straight away when the validating one fails without
    // an exception. A thrown error is only reported and is not retried.
    m_view.runInBackground(
        [work, path, text = xmlText] {
            work->first = ParseAttempt(path, text, 0);
            if (!work->first.parsed && work->first.exception.isEmpty())
                work->second = ParseAttempt(path, text, 1);
        },
        [this, work, path, navigateAfter, generation] {
            // A later load or format has bumped the generation, so this result is stale and is
            // left to be freed with work.
            if (generation != m_loadGeneration)
                return;
            m_loading = false;
            if (!FinishAttempt(path, 0, work->first)) {
                // The model is cleared between the attempts, just as LoadDocument clears it before
                // each parse.
                ClearDocument();
                FinishAttempt(path, 1, work->second);
            }
            // The parsed documents are the model's now, or go here.
            *work = Work();
            if (navigateAfter)
                m_view.navigate(path);
        });
}

// An empty window left by a file that did not load still names that file, so that two
// of them can be told apart in the Window menu and the Editors bar.
void TXMLEditorModel::setFailedLoadCaption(const QString &path)
{
    m_view.setCaption(QString::fromLatin1(kXmlEditorCaption) + QStringLiteral(" - ")
                      + fileNameOf(path));
}

bool TXMLEditorModel::FinishAttempt(const QString &path, int mode, TLoadAttempt &attempt)
{
    // A stored exception is rethrown so the catch below clears the model the same way for every
    // error.
    try {
        if (!attempt.exception.isEmpty())
            throw std::runtime_error(attempt.exception.toLocal8Bit().toStdString());
        if (!attempt.parsed) {
            const xmlx::ParseError &error = attempt.document.parseError();
            m_view.clearMessages();
            reportParseError(error, QStringLiteral("\rText: "));
            // A failed mode-1 parse also names the file, then leaves an empty window with an error
            // status. A failed mode-0 parse returns false so that the caller retries without
            // validation.
            if (mode == 1)
                m_view.appendMessage(QStringLiteral("File: ") + error.url);
            if (mode == 0)
                return false;
            m_currentFile.clear();
            m_view.setStatus(QString::fromLatin1(kLoadError));
            setFailedLoadCaption(path);
            return true;
        }
        m_document = attempt.document;
        m_hasDocument = true;
        m_currentFile = path;
        m_preparedSource = std::move(attempt.source);
        // The file is recorded as holding the document's bytes only when a digest was taken; a
        // later unedited save can then copy the file instead of serialising the document.
        m_readFile = path.isEmpty() || attempt.fileDigest.isEmpty()
                         ? ReadFile()
                         : ReadFile{path, attempt.fileSize, attempt.fileDigest};
        m_view.setCaption(fileNameOf(path));
        m_view.setStatus(QString::fromLatin1(mode == 0 ? kLoadSucceed : kLoadSucceedNotValidated));
        // The outline built alongside the parse is handed over, so the loader does not walk the
        // document again.
        m_treeLoader.Load(m_document, std::move(attempt.outline));
        m_selected = 0;
        m_view.selectNode(0, true);
        m_modified = false;
        // Runs only once the document and m_currentFile are set, because a relative stylesheet
        // href is resolved against that file.
        FindStyleSheetPI();
    } catch (const std::exception &e) {
        m_view.showError(QString::fromLocal8Bit(e.what()));
        m_document = Document();
        m_hasDocument = false;
        m_preparedSource = QByteArray();
        m_readFile = ReadFile();
        m_treeLoader.model()->clear();
        m_currentFile.clear();
        setFailedLoadCaption(path);
    }
    return true;
}

void TXMLEditorModel::ClearDocument()
{
    // Resets the model to no document: selection -1, no file, no style sheet, no pending edits,
    // not modified and a blank preview.
    m_view.setCaption(QString::fromLatin1(kXmlEditorCaption));
    m_view.setStatus(QString());
    m_currentFile.clear();
    m_styleSheetHref.clear();
    m_treeLoader.model()->clear();
    m_document = Document();
    m_hasDocument = false;
    m_preparedSource = QByteArray();
    m_readFile = ReadFile();
    m_styleSheetDocument = Document();
    m_hasStyleSheet = false;
    m_selected = -1;
    m_view.setStyleSheetTabs(false);
    m_view.showSelectedNode();
    m_modified = sourceChanged = textEditPending = textPaneActive = m_styleSheetChanged = false;
    m_view.navigate(QStringLiteral("about:blank"));
}

void TXMLEditorModel::FileNewExecute()
{
    if (!CommitPendingEdits() || !QuerySave(QString::fromLatin1(kAskSaveDocument)))
        return;
    ClearDocument();
    m_view.setCaption(QString::fromLatin1(kXmlEditorCaption) + QStringLiteral(" - ")
                      + QString::fromLatin1(kUntitled));
    // A new document holds only an xml declaration with version 1.0. It stays unmodified until the
    // first edit, so closing it straight away asks nothing.
    Document doc;
    doc.setValidateOnParse(true);
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\"")));
    m_document = doc;
    m_hasDocument = true;
    rebuild(0, false);
}

bool TXMLEditorModel::QuerySave(const QString &question)
{
    // An unmodified document closes without asking. After Yes the result is that of SaveDocument,
    // so a failed or cancelled save stops the caller.
    if (!m_modified)
        return true;
    switch (m_view.askSave(question)) {
    case IXMLEditorView::Cancel:
        return false;
    case IXMLEditorView::No:
        return true;
    case IXMLEditorView::Yes:
        // Going on after a save that did not happen would lose the edits.
        return SaveDocument();
    }
    return false;
}

bool TXMLEditorModel::writeReadBytes(const QString &path, const std::atomic<bool> &cancelled)
{
    // Returns false when there is no record or when the source file no longer has the recorded
    // size and digest; the caller then serialises the document.
    if (m_readFile.path.isEmpty())
        return false;
    QFile source(m_readFile.path);
    if (!source.open(QIODevice::ReadOnly) || source.size() != m_readFile.size
        || digestOf(source) != m_readFile.digest)
        return false;
    // canonicalFilePath is empty for a file that does not exist yet, so a new target never matches
    // the source file.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (!target.isEmpty() && target == QFileInfo(m_readFile.path).canonicalFilePath())
        return true;  // the file holds them already
    QSaveFile file(path);
    // The digest read left the file at its end, so it is rewound. The bytes go through a QSaveFile
    // in 1 MiB pieces; a cancel discards the temporary file and returns true, so nothing is
    // serialised.
    bool written = source.seek(0) && file.open(QIODevice::WriteOnly);
    while (written && !source.atEnd()) {
        if (cancelled.load()) {
            file.cancelWriting();
            return true;
        }
        const QByteArray piece = source.read(1 << 20);
        // An empty read before the end counts as a failure and ends in the throw below.
        written = !piece.isEmpty() && file.write(piece) == piece.size();
    }
    if (!written || !file.commit())
        throw xmlx::DomError(
            ("Cannot save file " + path + ": " + file.errorString()).toStdString());
    // The bytes are unchanged, so only the path moves; the next unedited save compares against the
    // new file.
    m_readFile.path = path;
    return true;
}

bool TXMLEditorModel::saveTo(const QString &path)
{
    // Writing a large document takes a while: it is written away from the window, which
    // waits for it. A cancel leaves the file as it was: it is replaced only once the whole
    // text is written.
    QString error;
    // The flag is shared with the progress dialog's cancel button and with the worker, so it is
    // atomic and outlives this call.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_saveCancelled = false;
    m_view.beginProgress(QStringLiteral("Saving ") + fileNameOf(path) + QStringLiteral("..."),
                         [cancelled] { cancelled->store(true); });
    m_view.runAndWait([this, &path, &error, cancelled] {
        try {
            if (workerCheckpoint)
                workerCheckpoint();
            // The document is serialised when the file's bytes cannot be copied; it watches the
            // same cancel flag.
            if (!writeReadBytes(path, *cancelled))
                m_document.save(path, cancelled.get());
        } catch (const std::exception &e) {
            error = QString::fromLocal8Bit(e.what());
            if (error.isEmpty())
                error = QStringLiteral("Unknown error");
        }
        // The text written is freed on the threads that made it: it goes back to the
        // system, or each save would keep its size.
        malloc_trim(0);
    });
    m_view.endProgress();
    // A cancel with no error sets m_saveCancelled, which FileSaveAsExecute reads to restore the
    // old name.
    if (error.isEmpty() && cancelled->load()) {
        m_saveCancelled = true;
        m_view.setStatus(QStringLiteral("Save cancelled."));
        return false;
    }
    if (!error.isEmpty()) {
        m_view.showError(error);
        return false;
    }
    // Only a completed save clears the modified flag and points the preview at the file written.
    m_modified = false;
    m_view.navigate(path);
    return true;
}

bool TXMLEditorModel::SaveDocument()
{
    // With no file yet, the user is asked for one through Save As.
    if (!m_currentFile.isEmpty())
        return saveTo(m_currentFile);
    return FileSaveAsExecute();
}

bool TXMLEditorModel::FileSaveExecute()
{
    if (!m_hasDocument || !CommitPendingEdits())
        return false;
    return SaveDocument();
}

bool TXMLEditorModel::FileSaveAsExecute()
{
    if (!m_hasDocument || !CommitPendingEdits())
        return false;
    // The name in use is kept so that a dismissed dialog or a cancelled save can put it back.
    const QString remembered = m_currentFile;
    const QString proposal = m_currentFile.isEmpty() ? QString::fromLatin1(kUntitled) : m_currentFile;
    const std::optional<QString> chosen = m_view.askSaveFileName(proposal);
    if (!chosen || chosen->isEmpty()) {
        m_currentFile = remembered;
        return false;
    }
    m_currentFile = *chosen;
    const bool saved = saveTo(m_currentFile);
    // A cancelled save wrote nothing: the document keeps the name it had.
    if (m_saveCancelled)
        m_currentFile = remembered;
    // The caption follows whichever name the document ends up with.
    m_view.setCaption(fileNameOf(m_currentFile));
    return saved;
}

bool TXMLEditorModel::CloseQuery()
{
    return CommitPendingEdits() && QuerySave(QString::fromLatin1(kAskSaveAndExit));
}

// --- panes -------------------------------------------------------------------------------

QString TXMLEditorModel::ShowElementSource() const
{
    // An element shows its own XML. The document node goes through the UTF-8 path so that it can
    // use the prepared text.
    if (!m_hasDocument || m_selected < 0)
        return {};
    if (m_selected > 0) {
        const Node e = element(m_selected);
        return e.isNull() ? QString() : e.xml();
    }
    return QString::fromUtf8(ShowElementSourceUtf8());
}

QByteArray TXMLEditorModel::ShowElementSourceUtf8() const
{
    if (!m_hasDocument || m_selected < 0)
        return {};
    // The two methods call each other only in different branches (element here, document node
    // there), so neither call loops.
    if (m_selected > 0)
        return ShowElementSource().toUtf8();
    // The text prepared at load, at a document-level source edit or at a format is valid until
    // touch() drops it; otherwise the document is written again with no size hint.
    if (!m_preparedSource.isNull())
        return m_preparedSource;
    return ElementSourceOfDocument(m_document, 0);
}

TNodeDisplay TXMLEditorModel::ShowSelectedNode()
{
    TNodeDisplay display;
    // Refilling the panes drops any unapplied text-pane edit flag.
    textEditPending = false;
    if (!m_hasDocument || m_selected < 0)
        return display;
    if (m_selected == 0) {
        for (const Node &child : m_document.childNodes())
            display.children.push_back(documentRow(child));
        return display;
    }
    const Node e = element(m_selected);
    if (e.isNull())
        return display;
    const xmlx::NamedNodeMap attributes = e.attributes();
    for (int i = 0; i < attributes.length(); ++i) {
        const Node a = attributes.item(i);
        display.attributes.push_back(
            {a.nodeName(), a.nodeValue(), imgAttributeName, false, a.nodeTypeString()});
    }
    const xmlx::NodeList children = e.childNodes();
    // An element whose only child is text is edited in the text pane. Child index -1 tells
    // textPaneNode to take the first child.
    if (children.length() == 1 && children.item(0).nodeType() == xmlx::NODE_TEXT) {
        display.textPane = true;
        display.text = children.item(0).nodeValue();
        textPaneChildIndex = -1;
        textPaneNodeIndex = m_selected;
        return display;
    }
    for (const Node &child : children)
        display.children.push_back(childRow(child));
    return display;
}

Node TXMLEditorModel::textPaneNode() const
{
    // A node index below 1 means the pane holds a top-level child of the document, picked by its
    // child index.
    if (textPaneNodeIndex < 1)
        return m_document.childNodes().item(textPaneChildIndex);
    const Node e = element(textPaneNodeIndex);
    if (e.isNull())
        return {};
    return textPaneChildIndex == -1 ? e.firstChild() : e.childNodes().item(textPaneChildIndex);
}

void TXMLEditorModel::ApplyTextEdit()
{
    if (!m_hasDocument)
        return;
    // The flag is cleared first, so rejected text is not applied again by the next command.
    textEditPending = false;
    const Node node = textPaneNode();
    if (node.isNull())
        return;
    // A DomError leaves the node and the modified flag unchanged.
    try {
        node.setNodeValue(m_view.textPaneText());
    } catch (const xmlx::DomError &e) {
        // Text that would not serialise well-formed ("--" in a comment, "]]>" in CDATA).
        m_view.showError(QString::fromStdString(e.what()));
        return;
    }
    touch();
}

bool TXMLEditorModel::ApplySourceEdit()
{
    // Returns true when there is nothing to apply. It returns false, with the parse error
    // reported, when the pane's text does not parse, and callers then stop their command.
    if (!m_hasDocument || m_selected < 0)
        return true;
    Document parsed;
    setUp(parsed, true, true);
    // The whole document's text is parsed away from the window, which waits for it; so are
    // the tree's outline and node 0's text of the document it gives. The text is read where
    // the pane holds it, unchanged while the window waits.
    const QByteArray source = m_view.sourceUtf8();
    bool ok = false;
    TXMLTreeModel::Outline outline;
    QByteArray prepared;
    const bool atDocument = m_selected == 0;
    m_view.runAndWait([&] {
        // Bytes that are no UTF-8 read as the replacement character, as they show.
        ok = QByteArrayView(source).isValidUtf8()
                 ? parsed.loadXMLUtf8(source, m_currentFile)
                 : parsed.loadXML(QString::fromUtf8(source), m_currentFile);
        if (ok && atDocument) {
            TXMLTreeModel::OutlineInRuns runs(parsed);
            prepared = ElementSourceOfDocument(parsed, source.size(), runs.runs());
            outline = runs.join();
        }
    });
    if (atDocument) {
        if (!ok) {
            m_view.clearMessages();
            reportParseError(parsed.parseError(), QStringLiteral("Text: "));
            return false;
        }
        // The old document stays alive until the tree has been reloaded onto the new one, and is
        // then freed on a worker.
        Document old = std::exchange(m_document, parsed);
        sourceChanged = false;
        touch();
        // Set after touch(), which would otherwise clear it.
        m_preparedSource = std::move(prepared);
        m_treeLoader.Load(m_document, std::move(outline));
        releaseInBackground(std::move(old));
        m_selected = 0;
        m_view.selectNode(0, true);
        m_view.clearMessages();
        FindStyleSheetPI();
        return true;
    }
    const Node e = element(m_selected);
    if (!ok) {
        const xmlx::ParseError &error = parsed.parseError();
        m_view.clearMessages();
        report(QStringLiteral("Error: ") + elementErrorText(error));
        report(QStringLiteral("Element: ") + e.nodeName());
        report(QStringLiteral("Text: ") + error.srcText);
        m_view.setStatus(QStringLiteral("Error: ") + error.reason);
        return false;
    }
    if (e.isNull())
        return true;
    // The parsed root is deep-copied into the document in place of the selected element. The
    // element's absolute index is the number of elements before it in document order, which this
    // does not change, so the same index still selects it.
    e.parentNode().replaceChild(m_document.importNode(parsed.documentElement(), true), e);
    sourceChanged = false;
    rebuild(m_selected, false);
    m_view.clearMessages();
    touch();
    m_view.setStatus(QStringLiteral("Valid."));
    return true;
}

bool TXMLEditorModel::CommitPendingEdits()
{
    if (!m_hasDocument)
        return true;
    // The text pane goes first and then the source pane. Invalid source returns false whether or
    // not the user discards it; a discard only reloads the panes from the document.
    if (textEditPending)
        ApplyTextEdit();
    if (!sourceChanged || ApplySourceEdit())
        return true;
    if (m_view.confirm(QString::fromLatin1(kDiscardInvalidChanges))) {
        m_view.clearMessages();
        m_view.showSelectedNode();
    }
    return false;
}

bool TXMLEditorModel::SelectionChanging()
{
    if (!m_hasDocument)
        return true;
    if (textEditPending)
        ApplyTextEdit();
    // An invalid source keeps the selection where it is and puts focus back in the source pane.
    if (sourceChanged && !ApplySourceEdit()) {
        m_view.focusSource();
        return false;
    }
    return true;
}

void TXMLEditorModel::FormatXMLExecute()
{
    if (!m_hasDocument || m_document.documentElement().isNull())
        return;
    if (textEditPending)
        ApplyTextEdit();
    if (sourceChanged && !ApplySourceEdit()) {
        m_view.focusSource();
        return;
    }
    if (m_selected < 0)
        return;
    // The whole document is formatted, starting from the document node. The selection is saved so
    // the same absolute index can be selected once the tree is reloaded.
    const int selected = m_selected;
    m_view.setSourceEnabled(false);
    // The text is formatted, parsed and moved into the document away from the window (no
    // command acts meanwhile); the window only puts the new element in place, and the tree's
    // outline and node 0's text are made away from it too. The replaced element goes once
    // the tree no longer shows it: nothing else reaches it.
    struct Format {
        Document formatted;
        bool parsed = false;
        QString exception;
        Node element;   // the formatted element, moved into the document
        Node replaced;  // the element it replaced
        TXMLTreeModel::Outline outline;
        QByteArray source;
    };
    auto work = std::make_shared<Format>();
    const int generation = ++m_loadGeneration;
    m_loading = true;
    // A cancel is taken until the new element is put in place; the document is left as it
    // was.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_view.beginProgress(QStringLiteral("Formatting XML..."),
                         [cancelled] { cancelled->store(true); });
    // Ends the busy state, turns the source pane back on and throws the error text.
    const auto failed = [this](const QString &error) {
        m_loading = false;
        m_view.endProgress();
        m_view.setSourceEnabled(true);
        throw xmlx::DomError(error.toStdString());
    };
    // Frees a node of the document that nothing reaches any more on a worker, while no
    // command runs, then ends the command with then.
    const auto discardThen = [this, generation](Node node, std::function<void()> then) {
        m_view.runInBackground(
            [node = std::move(node), document = m_document]() mutable {
                if (!node.isNull())
                    document.discard(std::exchange(node, Node()));
                // What the element held goes back to the system, not only to the heap.
                malloc_trim(0);
            },
            [this, generation, then] {
                if (generation == m_loadGeneration)
                    then();
            });
    };
    m_view.runInBackground(
        [work, cancelled, document = m_document, file = m_currentFile, shown = m_shown]() mutable {
            try {
                setUp(work->formatted, false, shown);
                const TXMLFormatter formatter;
                // Only the text in UTF-8 stays while it is parsed.
                const QByteArray text = formatter.Format(document.node(), 0).toUtf8();
                if (workerCheckpoint)
                    workerCheckpoint();
                // Up to parsing, a cancel leaves nothing to undo. After parsing, the parsed copy
                // is dropped.
                if (cancelled->load())
                    return;
                work->parsed = work->formatted.loadXMLUtf8(text, file);
                if (cancelled->load()) {
                    work->formatted = Document();
                    return;
                }
                if (work->parsed) {
                    // The formatted root now belongs to the live document but is not yet in its
                    // tree; the parsed copy is emptied.
                    work->element = document.adoptDocumentElement(work->formatted);
                    work->formatted = Document();
                }
            } catch (const std::exception &e) {
                work->exception = QString::fromLocal8Bit(e.what());
                if (work->exception.isEmpty())
                    work->exception = QStringLiteral("Unknown error");
            }
        },
        [this, work, generation, selected, failed, cancelled, discardThen] {
            if (generation != m_loadGeneration)
                return;
            // A cancel that arrives before the swap discards the adopted element on a worker, so
            // the document is left as it was.
            if (cancelled->load()) {
                // From this point on no cancel is offered: the document is about to change.
                m_view.setCancellable(false);
                discardThen(std::exchange(work->element, Node()), [this] {
                    m_loading = false;
                    m_view.endProgress();
                    m_view.setSourceEnabled(true);
                    m_view.setStatus(QStringLiteral("Format XML cancelled."));
                });
                return;
            }
            m_view.setCancellable(false);
            // failed throws, so the code after it runs only when there is no exception.
            if (!work->exception.isEmpty())
                failed(work->exception);
            if (!work->parsed) {
                m_loading = false;
                m_view.endProgress();
                m_view.clearMessages();
                reportParseError(work->formatted.parseError(), QStringLiteral("Text: "));
                m_view.setStatus(QStringLiteral("Error."));
                m_view.setSourceEnabled(true);
                return;
            }
            // The old root is returned, and touch() marks the document modified. The model's own
            // handle on the new element is dropped because the document now holds it.
            work->replaced = m_document.putDocumentElement(work->element);
            touch();
            work->element = Node();
            m_view.runInBackground(
                [work, document = m_document, selected] {
                    TXMLTreeModel::OutlineInRuns outline(document);
                    // Node 0's text only when it is the node shown.
                    if (selected == 0)
                        work->source = ElementSourceOfDocument(document, 0, outline.runs());
                    work->outline = outline.join();
                },
                [this, work, generation, selected, discardThen] {
                    if (generation != m_loadGeneration)
                        return;
                    // Assigned after the touch() above, so it stays valid.
                    m_preparedSource = std::move(work->source);
                    m_treeLoader.Load(m_document, std::move(work->outline));
                    m_selected = selected;
                    m_view.selectNode(selected, true);
                    m_view.setSourceEnabled(true);
                    // The old root is freed only once the tree shows the new one. m_loading ends
                    // after that, when the whole format is done.
                    discardThen(std::exchange(work->replaced, Node()), [this] {
                        m_loading = false;
                        m_view.endProgress();
                    });
                });
        });
}

void TXMLEditorModel::VlidateXMLExecute()
{
    if (!m_hasDocument)
        return;
    if (textEditPending)
        ApplyTextEdit();
    // The output pane is shown even when the source fails, so its parse errors are visible.
    if (sourceChanged && !ApplySourceEdit())
        m_view.focusSource();
    m_view.showOutputText();
}

bool TXMLEditorModel::TreeViewXMLEdited(int absolute, const QString &label)
{
    const Node e = element(absolute);
    // Renaming the root (1) is allowed; a false return rejects the label the tree typed.
    if (absolute < 1 || e.isNull())
        return false;
    if (!m_commands.Rename(m_document, e, label))
        return false;
    rebuild(absolute, true);
    touch();
    return true;
}

// --- tree commands -----------------------------------------------------------------------

void TXMLEditorModel::actInsAttributeExecute(bool attributeListFocused)
{
    const Node e = element(m_selected);
    // Nothing is inserted while the attribute list has focus. The first part of the answer must
    // not be empty.
    if (m_selected < 1 || e.isNull() || attributeListFocused)
        return;
    const auto answer =
        m_view.askNameValue(QString::fromLatin1(kInsertAttributeCaption), nullptr, nullptr);
    if (!answer || answer->first.isEmpty())
        return;
    if (m_commands.InsertAttribute(m_document, e, answer->second, answer->first)) {
        m_view.showSelectedNode();
        touch();
    }
}

void TXMLEditorModel::actInsCDATASectionExecute()
{
    const Node e = selectedElement();
    if (e.isNull())
        return;
    // A CDATA child adds no tree element, so a pane refresh is enough and the tree is not rebuilt.
    m_commands.InsertCDATASection(m_document, e, QString());
    m_view.showSelectedNode();
    touch();
}

void TXMLEditorModel::actInsCommentExecute()
{
    if (!m_hasDocument || m_selected < 0)
        return;
    if (m_selected == 0) {
        m_commands.InsertComment(m_document, m_document.node(), QString());
    } else {
        const Node e = element(m_selected);
        if (e.isNull())
            return;
        m_commands.InsertComment(m_document, e, QString());
    }
    m_view.showSelectedNode();
    touch();
}

void TXMLEditorModel::actInsNewElementExecute()
{
    if (!m_hasDocument || m_selected < 0)
        return;
    if (m_selected == 0) {
        // The document can hold only one root. A new root gets absolute index 1 and its label
        // opens for renaming.
        if (!m_document.documentElement().isNull()) {
            m_view.showError(QString::fromLatin1(kDocumentElementExists));
            return;
        }
        m_commands.InsertElement(m_document, m_document.node());
        rebuild(1, false);
        m_view.editLabel(1);
        touch();
        return;
    }
    const Node e = element(m_selected);
    if (e.isNull() || !m_commands.InsertElement(m_document, e))
        return;
    // The new element is the last element child of E: its index follows E's subtree.
    const int added = m_selected + CountElementDescendants(e);
    rebuild(added, false);
    m_view.editLabel(added);
    touch();
}

void TXMLEditorModel::actInsEntityRefExecute()
{
    const Node e = selectedElement();
    if (e.isNull())
        return;
    const auto name = m_view.askName(QString::fromLatin1(kInsertEntityCaption), nullptr);
    if (!name || name->isEmpty())
        return;
    m_commands.InsertEntityReference(m_document, e, *name);
    m_view.showSelectedNode();
    touch();
}

void TXMLEditorModel::actinsPIExecute()
{
    if (!m_hasDocument || m_selected < 0)
        return;
    const Node parent = m_selected == 0 ? m_document.node() : element(m_selected);
    if (parent.isNull())
        return;
    // The dialog title comes from a UTF-16 constant.
    const auto answer =
        m_view.askNameValue(QString::fromUtf16(kInsertPICaption), nullptr, nullptr);
    if (answer && !answer->first.isEmpty()
        && m_commands.InsertProcessingInstruction(m_document, parent, answer->second,
                                                  answer->first)) {
        m_view.showSelectedNode();
        touch();
    }
    // Runs whatever the answer, because an inserted xml-stylesheet PI may change the style sheet.
    FindStyleSheetPI();
}

void TXMLEditorModel::actInsTextExecute()
{
    const Node e = selectedElement();
    if (e.isNull())
        return;
    m_commands.InsertText(m_document, e, QString());
    m_view.showSelectedNode();
    const xmlx::NodeList children = e.childNodes();
    // The pane opens only when the new text is the element's only child. The edit flag is cleared
    // after focus moves, so the empty text is not written back as an edit.
    if (children.length() == 1 && children.item(0).nodeType() == xmlx::NODE_TEXT)
        m_view.focusTextPane();
    touch();
    textEditPending = false;
}

void TXMLEditorModel::DelElementExecute()
{
    const Node e = selectedElement();
    if (e.isNull())
        return;
    // The root cannot be deleted. The parent's index is taken before deletion, because the node
    // then leaves the tree.
    if (m_selected == 1) {
        m_view.showError(QString::fromLatin1(kCantDeleteDocumentElement));
        return;
    }
    const int parent = parentIndex(m_selected);
    if (m_commands.DeleteNode(m_document, e)) {
        rebuild(parent, true);
        touch();
    }
}

void TXMLEditorModel::DelTextExecute()
{
    const Node e = selectedElement();
    if (e.isNull())
        return;
    if (m_commands.DeleteChildText(m_document, e)) {
        m_view.showSelectedNode();
        touch();
    }
}

void TXMLEditorModel::actTreeXMLDuplicateExecute()
{
    const Node e = element(m_selected);
    // The document node and the root (<= 1) have no element parent to hold a copy.
    if (m_selected <= 1 || e.isNull())
        return;
    const int parent = parentIndex(m_selected);
    if (!m_commands.Duplicate(m_document, e))
        return;
    // The copy is the parent's last element child: its index follows the parent's subtree
    // less the copy's own.
    const Node p = element(parent);
    // Example: parent 2 holds 3 (with child 4) and, after the copy, 5; the copy is 6 with child 7.
    // 2 + 5 - 1 = 6.
    const int copy = parent + CountElementDescendants(p) - CountElementDescendants(e);
    rebuild(copy, e.hasChildNodes());
    touch();
}

void TXMLEditorModel::ChangeTypeExecute(
    bool (TXMLCommands::*operation)(xmlx::Document &, const xmlx::Node &))
{
    const Node e = element(m_selected);
    if (m_selected <= 1 || e.isNull())
        return;
    // The command may turn the element into another kind of node, so the parent is selected
    // instead of the old index.
    const int parent = parentIndex(m_selected);
    if ((m_commands.*operation)(m_document, e)) {
        rebuild(parent, false);
        touch();
    }
}

void TXMLEditorModel::TreeXMLCommentOutExecute()
{
    const Node e = element(m_selected);
    if (m_selected <= 1 || e.isNull())
        return;
    const QString xml = e.xml();
    // A comment cannot hold "--": the saved document would not parse again.
    if (xml.contains(QStringLiteral("--"))) {
        // A comment cannot hold "--", so commenting out is refused before the document changes.
        m_view.showError(QStringLiteral("The element's XML holds \"--\", which a comment cannot hold"));
        return;
    }
    const int parent = parentIndex(m_selected);
    const Node comment = m_document.createComment(QString());
    // The XML is put between CRLFs inside the comment, which replaces the element at its place.
    comment.setNodeValue(QStringLiteral("\r\n") + xml + QStringLiteral("\r\n"));
    e.parentNode().replaceChild(comment, e);
    rebuild(parent, true);
    touch();
}

void TXMLEditorModel::copyToClipboard(const Node &node)
{
    // A fresh holder document owns the deep copy, so later edits to the document do not reach the
    // clipboard.
    m_clipboardHolder = Document();
    m_clipboardNode = m_clipboardHolder.importNode(node, true);
}

void TXMLEditorModel::TreeXMLCutExecute()
{
    const Node e = selectedElement();
    if (e.isNull())
        return;
    if (m_selected == 1) {
        m_view.showWarning(QString::fromLatin1(kCantDeleteDocumentElement));
        return;
    }
    const int parent = parentIndex(m_selected);
    Document holder;
    // The copy is made before deletion, and the clipboard is replaced only when the deletion
    // succeeds.
    const Node copy = holder.importNode(e, true);
    if (m_commands.DeleteNode(m_document, e)) {
        rebuild(parent, true);
        m_clipboardHolder = holder;
        m_clipboardNode = copy;
        touch();
    }
}

void TXMLEditorModel::TreeXMLCopyExecute()
{
    const Node e = selectedElement();
    if (e.isNull())
        return;
    copyToClipboard(e);
}

void TXMLEditorModel::TreeXMLCopyStructureExecute()
{
    const Node e = selectedElement();
    if (e.isNull())
        return;
    copyToClipboard(e);
    // Only the clipboard copy is emptied; the document keeps its contents.
    ClearStructureContents(m_clipboardNode);
}

void TXMLEditorModel::TreeXMLPasteExecute()
{
    // Each paste imports the clipboard node again, so it can be pasted any number of times.
    if (!m_hasDocument || m_selected < 0 || m_clipboardNode.isNull())
        return;
    if (m_selected == 0) {
        // At the document node a paste makes the root, which is allowed only while there is none.
        if (!m_document.documentElement().isNull()) {
            m_view.showWarning(QString::fromLatin1(kDocumentElementExists));
            return;
        }
        m_commands.AppendNode(m_document, m_document.node(),
                              m_document.importNode(m_clipboardNode, true));
        rebuild(1, true);
        touch();
        return;
    }
    const Node e = element(m_selected);
    if (e.isNull())
        return;
    if (m_commands.AppendNode(m_document, e, m_document.importNode(m_clipboardNode, true))) {
        rebuild(m_selected, true);
        touch();
    }
}

void TXMLEditorModel::DragDrop(int s, int d)
{
    if (!m_hasDocument)
        return;
    const Node dragged = element(s);
    // A drop beyond the last element is ignored.
    if (dragged.isNull() || d > elementCount())
        return;
    // The plan is made from indices taken before anything moves.
    const TDragPlan plan = PlanDrag(s, d, CountElementDescendants(dragged), parentIndex(s));
    switch (plan.action) {
    case TDragPlan::Nothing:
        return;
    case TDragPlan::ErrorCE:
        m_view.showWarning(QString::fromLatin1(kErrorCE));
        return;
    case TDragPlan::AppendToLater:
    case TDragPlan::AppendToEarlier: {
        // The target is element d - 1 before S leaves the list.
        const Node target = element(d);
        dragged.parentNode().removeChild(dragged);
        target.appendChild(dragged);
        rebuild(plan.select, true);
        touch();
        return;
    }
    }
}

// --- list commands -----------------------------------------------------------------------

Node TXMLEditorModel::childOfSelected(int row) const
{
    // Rows follow childNodes order one for one, so a row number is a child index.
    if (!m_hasDocument || m_selected < 0 || row < 0)
        return {};
    if (m_selected == 0)
        return m_document.childNodes().item(row);
    const Node e = element(m_selected);
    return e.isNull() ? Node() : e.childNodes().item(row);
}

QString TXMLEditorModel::childKind(int row) const
{
    const Node child = childOfSelected(row);
    return child.isNull() ? QString() : child.nodeTypeString();
}

void TXMLEditorModel::EleEditExecute(int row)
{
    const Node child = childOfSelected(row);
    if (child.isNull())
        return;
    const int type = child.nodeType();
    // At the document node only comments open in the text pane; under an element text, CDATA and
    // comments do.
    const bool textual = m_selected == 0 ? type == xmlx::NODE_COMMENT : isCharacterData(child);
    if (textual) {
        // The indices are recorded for ApplyTextEdit, which writes the pane back into this child.
        textPaneChildIndex = row;
        textPaneNodeIndex = m_selected;
        m_view.openTextPane(child.nodeValue());
        textEditPending = false;
        return;
    }
    if (type == xmlx::NODE_PROCESSING_INSTRUCTION) {
        const QString target = child.nodeName();
        const QString data = child.nodeValue();
        // The dialog opens with the current target and data.
        const auto answer =
            m_view.askNameValue(QString::fromUtf16(kEditPICaption), &target, &data);
        if (!answer || answer->first.isEmpty())
            return;
        if (m_commands.EditProcessingInstruction(m_document, child, answer->second,
                                                 answer->first)) {
            m_view.showSelectedNode();
            touch();
            // A top-level PI may be the style sheet instruction.
            if (m_selected == 0)
                FindStyleSheetPI();
        }
        return;
    }
    // Entity references are edited only under an element.
    if (type == xmlx::NODE_ENTITY_REFERENCE && m_selected > 0) {
        const QString name = child.nodeName();
        const auto answer = m_view.askName(QString::fromLatin1(kEditEntityCaption), &name);
        if (!answer || answer->isEmpty())
            return;
        if (m_commands.EditEntityReference(m_document, child, *answer)) {
            m_view.showSelectedNode();
            touch();
        }
    }
}

void TXMLEditorModel::EleDeleteExecute(int row)
{
    const Node child = childOfSelected(row);
    if (child.isNull())
        return;
    // At the document node only comments and PIs are removed; the root and the DOCTYPE stay.
    if (m_selected == 0) {
        const int type = child.nodeType();
        if (type != xmlx::NODE_COMMENT && type != xmlx::NODE_PROCESSING_INSTRUCTION)
            return;
        m_document.removeChild(child);
        m_view.showSelectedNode();
        touch();
        FindStyleSheetPI();
        return;
    }
    const bool wasElement = child.nodeType() == xmlx::NODE_ELEMENT;
    child.parentNode().removeChild(child);
    // Removing an element changes the tree's indices; other children only need the list refreshed.
    if (wasElement)
        rebuild(m_selected, false);
    else
        m_view.showSelectedNode();
    touch();
}

void TXMLEditorModel::AttrEditExecute(int row)
{
    const Node e = selectedElement();
    const Node a = e.attributes().item(row);
    if (e.isNull() || a.isNull())
        return;
    const QString name = a.nodeName();
    const QString value = a.nodeValue();
    const auto answer =
        m_view.askNameValue(QString::fromLatin1(kEditAttributeCaption), &name, &value);
    if (!answer || answer->first.isEmpty())
        return;
    // The old name is passed along with the answer.
    if (m_commands.EditAttribute(m_document, e, name, answer->second, answer->first)) {
        m_view.showSelectedNode();
        touch();
        FindStyleSheetPI();
    }
}

void TXMLEditorModel::AttrDeleteExecute(int row)
{
    const Node e = selectedElement();
    const Node a = e.attributes().item(row);
    if (e.isNull() || a.isNull())
        return;
    // The attribute is removed by its name.
    e.removeAttribute(a.nodeName());
    m_view.showSelectedNode();
    touch();
}

void TXMLEditorModel::AttrChangeToEleExecute(int row)
{
    const Node e = selectedElement();
    const Node a = e.attributes().item(row);
    if (e.isNull() || a.isNull())
        return;
    const QString name = a.nodeName();
    // Refused before anything changes: a declaration makes no element.
    if (const QString problem = TXMLCommands::NameProblem(e, name, a.namespaceURI(), true);
        !problem.isEmpty()) {
        m_view.showError(problem);
        return;
    }
    // The new element takes the attribute's name and namespace and holds its value as text. It is
    // appended as the last child before the attribute is removed.
    const Node made = m_document.createNode(xmlx::NODE_ELEMENT, name, a.namespaceURI());
    made.setText(a.nodeValue());
    m_commands.AppendNode(m_document, e, made);
    e.removeAttribute(name);
    rebuild(m_selected, true);
    touch();
}

// --- style sheet -------------------------------------------------------------------------

void TXMLEditorModel::FindStyleSheetPI()
{
    if (!m_hasDocument)
        return;
    // Only the first top-level xml-stylesheet PI counts. If its data is empty or names no href,
    // the earlier style sheet state is left as it was.
    for (const Node &child : m_document.childNodes()) {
        if (child.nodeType() != xmlx::NODE_PROCESSING_INSTRUCTION
            || child.baseName() != QLatin1String("xml-stylesheet"))
            continue;
        const QString data = child.nodeValue();
        if (!data.isEmpty()) {
            if (const auto href = ParseStyleSheetHref(data)) {
                m_styleSheetHref = *href;
                LoadStyleSheet();
            }
        }
        return;
    }
    // No instruction was found, so the style sheet tabs are hidden.
    m_hasStyleSheet = false;
    m_view.setStyleSheetTabs(false);
}

void TXMLEditorModel::LoadStyleSheet()
{
    if (!m_hasDocument)
        return;
    // Before a file is current, the path the window was opened with is the base for a relative
    // href.
    const QString documentFile = m_currentFile.isEmpty() ? PathFileName : m_currentFile;
    const QString path = ResolveStyleSheetHref(m_styleSheetHref, documentFile);
    // A sheet that is missing or does not parse leaves the tabs hidden.
    m_hasStyleSheet = false;
    if (QFileInfo(path).isFile()) {
        Document sheet;
        sheet.setValidateOnParse(false);
        sheet.setResolveExternals(m_shown);
        if (sheet.load(path)) {
            m_styleSheetDocument = sheet;
            m_hasStyleSheet = true;
        }
    }
    m_view.setStyleSheetTabs(m_hasStyleSheet);
    // The changed flag is cleared only when a sheet has been loaded.
    if (m_hasStyleSheet)
        m_styleSheetChanged = false;
}
