#include "debugger/debugger.h"

#include "common/tempfile.h"
#include "common/xmlparseexception.h"
#include "debugger/dbgxml.h"
#include "debugger/functionimpl.h"
#include "debugger/nodesnapshot.h"
#include "debugger/instrumenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringMatcher>
#include <QUrl>

#include <unordered_map>
#include <algorithm>
#include <functional>
#include <thread>

#include <malloc.h>

#include <libxml/xmlsave.h>
#include <libxml/uri.h>
#include <libxslt/imports.h>
#include <libxslt/transform.h>
#include <libxslt/xsltutils.h>

namespace {

// A failure the engine reports as it is: line, file and the whole message.
struct TSheetError {
    int line;
    QString file;
    QString message;
};

QString errorText(const QString &name, int line, const QString &message)
{
    return QStringLiteral("%1 [%2] - %3")
        .arg(name)
        .arg(line, 3, 10, QLatin1Char('0'))
        .arg(message.trimmed());
}

void collectElementLines(xmlNodePtr n, std::vector<int> &out)
{
    for (xmlNodePtr c = n->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) {
            out.push_back(int(xmlGetLineNo(c)));
            collectElementLines(c, out);
        }
}

// The instrumented sheet as UTF-8 text in which every element that came from the
// sheet's own text starts on its own line there: line breaks go into the start
// tags, after the name, where they change nothing. The processor's messages then
// name the sheet's own lines. Should the tags and elements not pair up, the text
// is left as it is.
QByteArray withSourceLines(xmlDocPtr doc)
{
    xmlChar *buf = nullptr;
    int len = 0;
    xmlDocDumpMemoryEnc(doc, &buf, &len, "UTF-8");
    const QByteArray bytes(reinterpret_cast<const char *>(buf), len);
    xmlFree(buf);
    std::vector<int> lines;
    collectElementLines(reinterpret_cast<xmlNodePtr>(doc), lines);
    const QString text = QString::fromUtf8(bytes);
    const QList<int> tags = StartTagPositions(text);
    if (size_t(tags.size()) != lines.size())
        return bytes;
    QString out;
    out.reserve(text.size() + text.size() / 8);
    int line = 1;
    qsizetype from = 0;
    for (qsizetype i = 0; i < tags.size(); ++i) {
        qsizetype nameEnd = qsizetype(tags[i]); // just past the '<'
        while (nameEnd < text.size()) {
            const QChar c = text.at(nameEnd);
            if (c.isSpace() || c == QLatin1Char('/') || c == QLatin1Char('>'))
                break;
            ++nameEnd;
        }
        const QStringView piece = QStringView(text).mid(from, nameEnd - from);
        line += int(piece.count(QLatin1Char('\n')));
        out += piece;
        from = nameEnd;
        const int wanted = lines[size_t(i)];
        if (wanted > line) {
            out += QString(wanted - line, QLatin1Char('\n'));
            line = wanted;
        }
    }
    out += QStringView(text).mid(from);
    return out.toUtf8();
}

// Writes an instrumented sheet to its temporary file.
void writeSheet(xmlDocPtr doc, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(withSourceLines(doc)) < 0 || !file.flush())
        throw TXSLSpecificException(QStringLiteral("Unable to write the temporary file ") + path);
}

bool hasTextOutput(xmlNodePtr n, const xmlChar *ns)
{
    for (xmlNodePtr c = n->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        if (c->ns && xmlStrEqual(c->ns->href, ns) && xmlStrEqual(c->name, BAD_CAST "output")) {
            xmlChar *m = xmlGetProp(c, BAD_CAST "method");
            const bool text = m && xmlStrEqual(m, BAD_CAST "text");
            xmlFree(m);
            if (text)
                return true;
        }
        if (hasTextOutput(c, ns))
            return true;
    }
    return false;
}

// Links node into parent after `after` (first when after is null), without the
// text merging that libxml2's own insertion functions do.
void linkAfter(xmlNodePtr parent, xmlNodePtr after, xmlNodePtr node)
{
    node->parent = parent;
    node->doc = parent->doc;
    node->prev = after;
    node->next = after ? after->next : parent->children;
    if (node->next)
        node->next->prev = node;
    else
        parent->last = node;
    if (after)
        after->next = node;
    else
        parent->children = node;
}

void collectTree(xmlNodePtr n, std::vector<xmlNodePtr> &out)
{
    for (xmlNodePtr c = n->children; c; c = c->next) {
        out.push_back(c);
        if (c->type == XML_ELEMENT_NODE)
            collectTree(c, out);
    }
}

// The nodes of a result tree, sorted by address: whether a node belongs to the tree
// is found without reading it (a place may name a node that has been freed since).
class TTreeNodes {
public:
    explicit TTreeNodes(xmlDocPtr doc)
    {
        m_nodes.push_back(reinterpret_cast<xmlNodePtr>(doc));
        collectTree(reinterpret_cast<xmlNodePtr>(doc), m_nodes);
        std::sort(m_nodes.begin(), m_nodes.end(), std::less<xmlNodePtr>());
    }
    bool contains(xmlNodePtr n) const
    {
        return std::binary_search(m_nodes.begin(), m_nodes.end(), n, std::less<xmlNodePtr>());
    }

private:
    std::vector<xmlNodePtr> m_nodes;
};

QString styleString(xsltStylesheetPtr style, xmlChar *xsltStylesheet::*field)
{
    for (xsltStylesheetPtr s = style; s; s = xsltNextImport(s))
        if (s->*field)
            return QString::fromUtf8(reinterpret_cast<const char *>(s->*field));
    return QString();
}

// The result tree written as the processor writes it, decoded from the output encoding.
QString serialize(xmlDocPtr res, xsltStylesheetPtr style, const QString &encoding)
{
    xmlChar *buf = nullptr;
    int len = 0;
    xsltSaveResultToString(&buf, &len, res, style);
    const QString text = dbgxml::DecodeOutput(
        QByteArray::fromRawData(reinterpret_cast<const char *>(buf), len), encoding);
    xmlFree(buf);
    return text;
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\t')
           || c == QLatin1Char('\r');
}

// The places in `plain` of the markers found at `offsets` (ascending) in `marked`.
// Both are serialisations of one result tree, the second with markers put in and
// taken out again; markers change where a serialiser breaks and indents lines, so
// the two differ in whitespace only, and the n-th character that is not whitespace
// is the same in both. Within a run of whitespace a marker keeps its distance from
// the run's end: what a serialiser adds for a marker (a line and an indent of its
// own) stands before it, and the run's end is the indent of what follows.
QList<int> alignMarkers(QStringView marked, const QList<int> &offsets, QStringView plain)
{
    QList<int> out;
    out.reserve(offsets.size());
    const qsizetype m = marked.size();
    const qsizetype p = plain.size();
    qsizetype i = 0;
    qsizetype j = 0;
    qsizetype k = 0;
    while (k < offsets.size()) {
        while (i < m && isBlank(marked[i]))
            ++i;
        const qsizetype runStart = j;
        while (j < p && isBlank(plain[j]))
            ++j;
        for (; k < offsets.size() && offsets[k] <= i; ++k)
            out.append(int(std::max(runStart, j - (i - offsets[k]))));
        if (i >= m || j >= p)
            break;
        ++i; // the next character that is not whitespace, in both
        ++j;
    }
    while (out.size() < offsets.size())
        out.append(int(p));
    return out;
}

} // namespace

TInterfaceHolder::TInterfaceHolder(xmlDocPtr doc, QString tempPath, QString key,
                                   QStringList chain)
    : doc(doc), tempPath(std::move(tempPath)), key(std::move(key)), chain(std::move(chain))
{
}

TInterfaceHolder::~TInterfaceHolder()
{
    if (doc)
        xmlFreeDoc(doc);
    if (!tempPath.isEmpty())
        QFile::remove(tempPath);
    if (!firstPassPath.isEmpty())
        QFile::remove(firstPassPath);
}

TDebugger::TDebugger(const QString &mainPath, IDbgController *controller,
                     const TPassFilter *passFilter)
    : m_mainPath(mainPath), m_controller(controller), m_passReader(passFilter)
{
    dbgxml::Initialize();
    // A token that no output holds by chance: it stands for the markers while the
    // first pass's output is written, and is taken out again.
    m_markerToken = "dbg" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    start();
}

TDebugger::~TDebugger()
{
    Drop();
    wait();
    Cleanup();
}

void TDebugger::Drop()
{
    m_dropped.store(true, std::memory_order_release);
    m_go.Cancel();
    m_handOver.Cancel();
}

QString TDebugger::GetSourceText(const QString &key)
{
    QMutexLocker lock(&m_sourceMutex);
    return m_sourceText.value(key);
}

QString TDebugger::GetOutputChunk()
{
    QString chunk;
    AppendOutputChunk(chunk);
    return chunk;
}

const QString &TDebugger::Intern(std::string_view utf8)
{
    auto it = m_interned.find(utf8);
    if (it == m_interned.end())
        it = m_interned
                 .emplace(std::string(utf8), std::make_unique<QString>(QString::fromUtf8(
                                                 utf8.data(), qsizetype(utf8.size()))))
                 .first;
    return *it->second;
}

bool TDebugger::Leave(int position, int depth, const QString &key,
                      void (*after)(IDbgController *))
{
    TChunkRange chunk;
    if (m_chunkAvailable && m_scanner)
        chunk = {m_scanner->ChunkStart(), m_scanner->ChunkEnd(), true};
    TPendingLeave &p = m_pendingLeave;
    // A Leave without output after an entry the run passed changes nothing.
    if (!after && !chunk.available && !p.kept && !m_handedSinceLeave)
        return !IsDropped();
    m_handedSinceLeave = false;
    // The scanner hands out the output in order: a chunk starts where the one before
    // it ended, and a Leave without a chunk adds nothing.
    const bool joins = p.kept && (!chunk.available || !p.chunk.available
                                  || p.chunk.end == chunk.start);
    if (p.kept && !joins && !FlushLeave())
        return false;
    if (!p.kept || !p.chunk.available)
        p.chunk = chunk;
    else if (chunk.available)
        p.chunk.end = chunk.end;
    p.kept = true;
    p.position = position;
    p.depth = depth;
    p.key = &key;
    if (!after)
        return !IsDropped();
    const TPendingLeave kept = std::exchange(p, TPendingLeave());
    return Defer([this, kept, after](IDbgController *c) {
        m_deliveredChunk = &kept.chunk;
        c->Leave(kept.position, kept.depth, *kept.key);
        m_deliveredChunk = nullptr;
        if (!IsDropped())
            after(c);
    });
}

TDebugger::TKeptValue &TDebugger::KeptValue(const QString &name)
{
    for (TKeptValue &v : m_valuesAfter)
        if (v.name == &name)
            return v;
    m_valuesAfter.push_back({&name, {}});
    return m_valuesAfter.back();
}

bool TDebugger::ReportValue(const QString &name, TXmlNodeList value)
{
    if (IsDropped())
        return false;
    TKeptValue &v = KeptValue(name);
    v.value = std::move(value);
    v.scalar = 0;
    return true;
}

bool TDebugger::ReportScalar(const QString &name, double value, bool boolean)
{
    if (IsDropped())
        return false;
    TKeptValue &v = KeptValue(name);
    v.value = {};
    v.scalar = boolean ? XPATH_BOOLEAN : XPATH_NUMBER;
    v.number = value;
    return true;
}

bool TDebugger::TemplateEntered()
{
    if (IsDropped())
        return false;
    for (TKeptValue &after : m_valuesAfter) {
        auto it = std::find_if(m_valuesBefore.begin(), m_valuesBefore.end(),
                               [&](const TKeptValue &v) { return v.name == after.name; });
        if (it != m_valuesBefore.end())
            *it = std::move(after);
        else
            m_valuesBefore.push_back(std::move(after));
    }
    m_valuesAfter.clear();
    m_templateEntered = true;
    return true;
}

bool TDebugger::FlushValues()
{
    if (m_valuesBefore.empty() && m_valuesAfter.empty() && !m_templateEntered)
        return true;
    std::vector<TKeptValue> before = std::move(m_valuesBefore);
    std::vector<TKeptValue> after = std::move(m_valuesAfter);
    const bool entered = std::exchange(m_templateEntered, false);
    m_valuesBefore.clear();
    m_valuesAfter.clear();
    const auto report = [this](TKeptValue &v) {
        if (v.scalar) {
            xmlChar *text = v.scalar == XPATH_BOOLEAN ? xmlXPathCastBooleanToString(v.number != 0)
                                                      : xmlXPathCastNumberToString(v.number);
            v.value = TextValueSnapshot(QString::fromUtf8(reinterpret_cast<const char *>(text)));
            xmlFree(text);
        }
        return Defer([name = v.name, value = TTakenNodes(std::move(v.value))](
                         IDbgController *c) { c->ReportValue(*name, value); });
    };
    for (TKeptValue &v : before) {
        const bool again = std::any_of(after.cbegin(), after.cend(),
                                       [&](const TKeptValue &a) { return a.name == v.name; });
        if (!again && !report(v))
            return false;
    }
    if (entered && !Defer([](IDbgController *c) { c->TemplateEntered(); }))
        return false;
    for (TKeptValue &v : after)
        if (!report(v))
            return false;
    return true;
}

bool TDebugger::FlushLeave()
{
    if (!m_pendingLeave.kept)
        return true;
    const TPendingLeave kept = std::exchange(m_pendingLeave, TPendingLeave());
    return Defer([this, kept](IDbgController *c) {
        m_deliveredChunk = &kept.chunk;
        c->Leave(kept.position, kept.depth, *kept.key);
        m_deliveredChunk = nullptr;
    });
}

void TDebugger::SetInputFile(const QString &path)
{
    m_inputPath = path;
    m_go.Set();
}

void TDebugger::Cleanup()
{
    if (m_cleanedUp)
        return;
    m_cleanedUp = true;
    m_scanner.reset();
    m_sheetQueue.clear();
    m_processedSheets.clear();
    m_current = nullptr;
    if (m_inputDoc) {
        xmlFreeDoc(m_inputDoc);
        m_inputDoc = nullptr;
    }
    {
        QMutexLocker lock(&m_sourceMutex);
        m_sourceText.clear();
    }
    malloc_trim(0);
}

QString TDebugger::MakeTempFileName(const QString &prefix)
{
    const QString path = CreateTempFile(prefix);
    if (path.isEmpty())
        throw TXSLSpecificException(QStringLiteral("Unable to create a temporary file"));
    return path;
}

xmlDocPtr TDebugger::LoadDocument(const QString &path, bool keepLines, bool input)
{
    dbgxml::DocPtr doc = input ? dbgxml::LoadInput(path) : dbgxml::LoadStyleSheet(path);
    if (keepLines) {
        QString text = dbgxml::ReadXmlText(path);
        // Each line is followed by a line end, in the style of the file's own.
        const int lf = int(text.indexOf(QLatin1Char('\n')));
        const QString eol = lf > 0 && text.at(lf - 1) == QLatin1Char('\r') ? QStringLiteral("\r\n")
                            : lf >= 0                                   ? QStringLiteral("\n")
                            : text.contains(QLatin1Char('\r'))          ? QStringLiteral("\r")
                                                                        : QStringLiteral("\r\n");
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')) && !text.endsWith(QLatin1Char('\r')))
            text += eol;
        QMutexLocker lock(&m_sourceMutex);
        if (!m_sourceText.contains(path))
            m_sourceText.insert(path, text);
    }
    return doc.release();
}

QString TDebugger::QueueStyleSheet(const QString &href, xmlNodePtr element)
{
    QString key = href;
    QStringList chain;
    if (m_current) {
        // A relative href names a file beside the sheet that holds it; a public URI the
        // XML catalogs map names their local file.
        QString local = xmlx::sheetHrefAsUri(href);
        const QUrl url(local);
        if (url.isLocalFile())
            local = url.toLocalFile();
        else if (const QString mapped = xmlx::catalogLocalFile(href); !mapped.isEmpty())
            local = mapped;
        key = QDir::cleanPath(QFileInfo(m_current->key).absoluteDir().absoluteFilePath(local));
        chain = m_current->chain;
        if (chain.contains(key)) {
            const int line = element ? int(xmlGetLineNo(element)) : 1;
            throw TSheetError{line, m_current->key,
                              errorText(m_current->key, line,
                                        QStringLiteral("Circular import or include of ") + key)};
        }
    }
    chain.append(QDir::cleanPath(QFileInfo(key).absoluteFilePath()));
    xmlDocPtr doc = nullptr;
    try {
        doc = LoadDocument(key, true, false);
    } catch (const TXMLParseException &e) {
        // A sheet that cannot be read at all (no line of it was parsed) is reported
        // where it is named: the including sheet, its line and the href as written.
        if (!m_current || e.Line > 0)
            throw;
        const int line = element ? int(xmlGetLineNo(element)) : 1;
        throw TSheetError{line, m_current->key,
                          errorText(m_current->key, line,
                                    QStringLiteral("Unable to load \"%1\": %2").arg(href, e.message()))};
    }
    auto holder = std::make_unique<TInterfaceHolder>(doc, QString(), key, chain);
    holder->tempPath = MakeTempFileName(QStringLiteral("ext"));
    holder->firstPassPath = MakeTempFileName(QStringLiteral("ext"));
    m_firstPassPaths.insert(holder->tempPath, holder->firstPassPath);
    const QString temp = holder->tempPath;
    m_sheetQueue.push_back(std::move(holder));
    return temp;
}

QString TDebugger::NextQueuedSheet()
{
    m_processedSheets.push_back(std::move(m_sheetQueue.front()));
    m_sheetQueue.pop_front();
    m_current = m_processedSheets.back().get();
    m_currentKey = m_current->key;
    return m_current->tempPath;
}

QString TDebugger::WithSheetPaths(QString text) const
{
    for (const auto &holder : m_processedSheets) {
        if (!holder->tempPath.isEmpty())
            text.replace(holder->tempPath, holder->key);
        if (!holder->firstPassPath.isEmpty())
            text.replace(holder->firstPassPath, holder->key);
    }
    return text;
}

QString TDebugger::SheetPathOf(const QString &name) const
{
    for (auto it = m_processedSheets.rbegin(); it != m_processedSheets.rend(); ++it)
        if ((*it)->tempPath == name || (*it)->firstPassPath == name)
            return (*it)->key;
    return name;
}

void TDebugger::run()
{
    try {
        Execute();
    } catch (const TDropped &) {
    } catch (const TXMLParseException &e) {
        const QString name = SheetPathOf(e.SrcName);
        ReportFailure(e.Line, name, errorText(name, e.Line, WithSheetPaths(e.message())));
    } catch (const TXSLSpecificException &e) {
        ReportFailure(1, SheetPathOf(m_currentKey), WithSheetPaths(e.message()));
    } catch (const TSheetError &e) {
        ReportFailure(e.line, e.file, e.message);
    } catch (const std::exception &e) {
        // Any other failure ends the run with an error entry as well.
        ReportFailure(1, SheetPathOf(m_currentKey),
                      WithSheetPaths(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        ReportFailure(1, SheetPathOf(m_currentKey), QStringLiteral("Unexpected failure"));
    }
}

void TDebugger::ReportFailure(int line, const QString &file, const QString &message)
{
    const TDebuggerException error(line, file, message);
    Hand([&](IDbgController *c) { c->ReportError(error); });
}

void TDebugger::Analyse()
{
    m_markup = true;
    const auto queue = [this](const QString &href, xmlNodePtr element) {
        return QueueStyleSheet(href, element);
    };
    QueueStyleSheet(m_mainPath, nullptr);
    while (!m_sheetQueue.empty()) {
        if (IsDropped())
            throw TDropped();
        const QString temp = NextQueuedSheet();
        xmlNodePtr root = xmlDocGetRootElement(m_current->doc);
        if (m_markup && root)
            m_markup = !hasTextOutput(root, BAD_CAST xmlx::kXslNamespace);
        const int snapshot = m_instrumenter.IdCounter();
        m_instrumenter.InstrumentStyleSheet(m_current->doc, m_currentKey,
                                            GetSourceText(m_currentKey), m_markup, queue);
        const QString key = m_currentKey;
        QList<int> positions = m_instrumenter.PositionsAbove(snapshot);
        if (!Hand([&](IDbgController *c) { c->BreakablePositions(key, std::move(positions)); }))
            throw TDropped();
        writeSheet(m_current->doc, temp);
        WriteFirstPassCopy();
    }
}

void TDebugger::WriteFirstPassCopy()
{
    // The first pass only finds where each step's output ends; the probes that report
    // would only evaluate their arguments to do nothing. Taking them out changes no
    // output: they are empty and their tests are false.
    for (xmlNodePtr probe : m_instrumenter.ReportingProbes()) {
        xmlUnlinkNode(probe);
        xmlFreeNode(probe);
    }
    // The marking probes need no arguments there: the marker's place is all.
    for (xmlNodePtr probe : m_instrumenter.IssueProbes()) {
        xmlChar *test = xmlGetProp(probe, BAD_CAST "test");
        QByteArray call(reinterpret_cast<const char *>(test));
        xmlFree(test);
        const qsizetype open = call.indexOf('(');
        if (open > 0)
            xmlSetProp(probe, BAD_CAST "test", BAD_CAST(call.left(open) + "()").constData());
    }
    xmlNodePtr root = xmlDocGetRootElement(m_current->doc);
    for (xmlNodePtr c = root ? root->children : nullptr; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE || !c->ns
            || !xmlStrEqual(c->ns->href, BAD_CAST xmlx::kXslNamespace)
            || !(xmlStrEqual(c->name, BAD_CAST "import") || xmlStrEqual(c->name, BAD_CAST "include")))
            continue;
        xmlChar *href = xmlGetProp(c, BAD_CAST "href");
        const auto it = m_firstPassPaths.constFind(
            QString::fromUtf8(reinterpret_cast<const char *>(href)));
        xmlFree(href);
        if (it != m_firstPassPaths.constEnd())
            xmlSetProp(c, BAD_CAST "href", BAD_CAST it.value().toUtf8().constData());
    }
    writeSheet(m_current->doc, m_current->firstPassPath);
}

void TDebugger::TabulateIds()
{
    const size_t count = size_t(m_instrumenter.IdCounter()) + 1;
    m_positionOfId.assign(count, 0);
    m_keyOfId.assign(count, nullptr);
    QString lastKey;
    const QString *interned = &Intern({});
    for (size_t id = 1; id < count; ++id) {
        const QString key = m_instrumenter.KeyOf(int(id));
        if (key != lastKey) {
            lastKey = key;
            interned = &Intern(key.toStdString());
        }
        m_positionOfId[id] = m_instrumenter.FindPosition(int(id));
        m_keyOfId[id] = interned;
    }
}

void TDebugger::Execute()
{
    Analyse();
    TabulateIds();
    const QString mainTemp = m_processedSheets.front()->tempPath;
    const QString mainFirstPass = m_processedSheets.front()->firstPassPath;
    if (!WaitGo())
        throw TDropped();
    m_currentKey = m_inputPath;
    m_inputDoc = LoadDocument(m_inputPath, true, true);
    if (!Hand([](IDbgController *c) { c->InputReady(); }))
        throw TDropped();
    if (!WaitGo())
        throw TDropped();
    m_currentKey = m_mainPath;
    // Each pass runs its own compiled copy of the instrumented sheets with a transform
    // context of its own. The full copy is compiled first: its errors are the ones
    // the user is shown.
    const std::shared_ptr<xmlx::CompiledStyleSheet> compiled = dbgxml::Compile(mainTemp);
    m_firstPassSheet = dbgxml::Compile(mainFirstPass);
    AtSheetLocations(compiled->raw());
    AtSheetLocations(m_firstPassSheet->raw());
    const bool markup = m_markup;
    if (!Hand([&](IDbgController *c) { c->SetOutputIsMarkup(markup); }))
        throw TDropped();
    SecondPass(compiled->raw());
    // Whatever output the second pass has not handed out yet goes with Finished.
    SetChunkAvailable(true);
    m_scanner->AdvanceToEnd();
    if (!Hand([](IDbgController *c) { c->Finished(); }))
        throw TDropped();
}

void TDebugger::AtSheetLocations(xsltStylesheetPtr style)
{
    const auto relocate = [this](xmlDocPtr doc) {
        if (!doc || !doc->URL)
            return;
        const QString url = QString::fromUtf8(reinterpret_cast<const char *>(doc->URL));
        for (const auto &holder : m_processedSheets) {
            if (url != holder->tempPath && url != holder->firstPassPath)
                continue;
            xmlFree(const_cast<xmlChar *>(doc->URL));
            // As the parser gives a file's location: escaped where the path is no URI as
            // written, so that relative hrefs resolve against it.
            doc->URL = xmlPathToURI(
                BAD_CAST QFileInfo(holder->key).absoluteFilePath().toUtf8().constData());
            return;
        }
    };
    for (xsltStylesheetPtr s = style; s; s = s->next) {
        relocate(s->doc);
        for (xsltDocumentPtr d = s->docList; d; d = d->next)
            relocate(d->doc);
        AtSheetLocations(s->imports);
    }
}

xmlDocPtr TDebugger::RunPass(xsltStylesheetPtr style, xmlDocPtr input, TFunctionImpl &impl)
{
    xsltTransformContextPtr ctxt = xsltNewTransformContext(style, input);
    if (!ctxt)
        throw TXSLSpecificException(QStringLiteral("The transformation cannot start"));
    xmlx::prepareContext(ctxt);
    xmlx::TransformErrors errors;
    errors.attach(ctxt);
    // The probes call their functions in the XSLT namespace.
    impl.Register(ctxt, BAD_CAST xmlx::kXslNamespace);
    xmlDocPtr res = nullptr;
    bool failed = false;
    {
        xmlx::TransformErrors::ThreadScope scope(&errors);
        res = xsltApplyStylesheetUser(style, input, nullptr, nullptr, nullptr, ctxt);
        failed = !res || ctxt->state != XSLT_STATE_OK;
    }
    xsltFreeTransformContext(ctxt);
    if (IsDropped() || failed) {
        if (res)
            xmlFreeDoc(res);
        if (IsDropped())
            throw TDropped();
        if (m_firstPassFailure)
            std::rethrow_exception(m_firstPassFailure);
        throw TXSLSpecificException(errors.isEmpty() ? QStringLiteral("The transformation failed.")
                                                     : errors.text());
    }
    return res;
}

bool TDebugger::EnsureScanner()
{
    if (m_scanner)
        return true;
    if (m_firstPassFailure || !m_firstPassSheet)
        return false;
    // The second pass is held inside a probe meanwhile. The first runs on a thread of
    // its own, with a stack of its own, over a copy of the input: a transformation
    // changes its source document (stripped spaces, key marks) and cleans it up at
    // its end, which must not reach the transformation that is held.
    xmlDocPtr copy = xmlCopyDoc(m_inputDoc, 1);
    if (!copy) {
        m_firstPassFailure = std::make_exception_ptr(
            TXSLSpecificException(QStringLiteral("Out of memory")));
        return false;
    }
    std::thread pass([&] {
        try {
            FirstPass(m_firstPassSheet->raw(), copy);
        } catch (...) {
            m_firstPassFailure = std::current_exception();
        }
    });
    pass.join();
    xmlFreeDoc(copy);
    m_firstPassSheet.reset();
    if (!m_scanner) {
        if (!m_firstPassFailure)
            m_firstPassFailure = std::make_exception_ptr(
                TXSLSpecificException(QStringLiteral("The transformation failed.")));
        return false;
    }
    // The steps the second pass has made so far; the output up to there goes with
    // the next Leave.
    m_scanner->AdvanceBy(std::exchange(m_pendingAdvances, 0));
    const int end = m_scanner->AtEnd() && m_scanner->ChunkEnd() == 0 ? m_scanner->Length()
                                                                      : m_scanner->ChunkEnd();
    if (end > 0) {
        TPendingLeave &p = m_pendingLeave;
        if (!p.kept)
            p = TPendingLeave{true, {}, 0, 0, &m_mainPath};
        p.chunk = {0, end, true};
    }
    return true;
}

void TDebugger::FirstPass(xsltStylesheetPtr style, xmlDocPtr input)
{
    TFunctionImpl impl(*this, false);
    xmlDocPtr res = RunPass(style, input, impl);

    // A place outside the result tree (content that never became output) takes the
    // place of the marker before it.
    const TTreeNodes inTree(res);
    std::vector<TMarkerPlace> places = impl.Markers;
    for (size_t i = 0; i < places.size(); ++i) {
        TMarkerPlace &p = places[i];
        const bool valid = p.parent && inTree.contains(p.parent)
                           && (!p.after || (inTree.contains(p.after) && p.after->parent == p.parent));
        if (!valid)
            p = i > 0 ? places[i - 1] : TMarkerPlace{reinterpret_cast<xmlNodePtr>(res), nullptr, -1};
        // A marker in an element that has no content of its own would keep it from
        // being written as an empty element: it goes right after the element.
        if (p.parent && p.parent->type == XML_ELEMENT_NODE && !p.parent->children
            && p.parent->parent)
            p = TMarkerPlace{p.parent->parent, p.parent, -1};
    }
    const QString method = styleString(style, &xsltStylesheet::method);
    const QString encoding = styleString(style, &xsltStylesheet::encoding);
    // What the user is handed is the plain serialisation of the result tree, taken
    // before any marker goes in; the markers only tell where each step's part ends.
    const QString plain = serialize(res, style, encoding);
    QString marked;
    QList<int> offsets;
    if (method == QLatin1String("text"))
        TextOutputWithMarkers(res, places, marked, offsets);
    else
        MarkedOutput(res, style, places, method, encoding, marked, offsets);
    xmlFreeDoc(res);
    m_scanner = std::make_unique<TInternalScanner>(plain, alignMarkers(marked, offsets, plain));
}

void TDebugger::MarkedOutput(xmlDocPtr res, xsltStylesheetPtr style,
                             const std::vector<TMarkerPlace> &places, const QString &method,
                             const QString &encoding, QString &output, QList<int> &offsets)
{
    const bool html = method == QLatin1String("html")
                      || (method.isEmpty() && res->type == XML_HTML_DOCUMENT_NODE);
    const xmlNodePtr docNode = reinterpret_cast<xmlNodePtr>(res);
    const auto newMarker = [&](xmlNodePtr parent) {
        // The HTML serialiser formats around comments but not around text, so there
        // the marker is a text node of its own; so it is beside the document's own
        // children, where the serialiser puts a line break after every comment.
        return html || parent == docNode
                   ? xmlNewDocText(res, BAD_CAST m_markerToken.constData())
                   : xmlNewDocComment(res, BAD_CAST m_markerToken.constData());
    };
    // A marker inside a text node that later text was appended to splits the node;
    // each such node is split once, at all of its markers.
    const auto splitsText = [](const TMarkerPlace &p) {
        return p.after && p.after->type == XML_TEXT_NODE && p.textLength >= 0
               && p.after->content && p.textLength < xmlStrlen(p.after->content);
    };
    std::vector<xmlNodePtr> textNodes;
    std::unordered_map<xmlNodePtr, std::vector<int>> splits;
    for (const TMarkerPlace &p : places)
        if (splitsText(p) && !splits.count(p.after)) {
            splits[p.after];
            textNodes.push_back(p.after);
        }
    if (!splits.empty())
        for (const TMarkerPlace &p : places)
            if (p.after && p.textLength >= 0) {
                auto it = splits.find(p.after);
                if (it != splits.end())
                    it->second.push_back(p.textLength);
            }
    for (xmlNodePtr text : textNodes) {
        const std::vector<int> &lengths = splits[text];
        const QByteArray content(reinterpret_cast<const char *>(text->content));
        xmlNodePtr last = text;
        int from = 0;
        for (int length : lengths) {
            length = qBound(from, length, int(content.size()));
            if (length > from && last != text) {
                xmlNodePtr piece = xmlNewDocTextLen(
                    res, reinterpret_cast<const xmlChar *>(content.constData()) + from,
                    length - from);
                piece->name = text->name; // keeps disable-output-escaping
                linkAfter(text->parent, last, piece);
                last = piece;
            }
            if (last == text)
                xmlNodeSetContentLen(text, reinterpret_cast<const xmlChar *>(content.constData()),
                                     length);
            from = length;
            xmlNodePtr marker = newMarker(text->parent);
            linkAfter(text->parent, last, marker);
            last = marker;
        }
        if (from < content.size()) {
            xmlNodePtr tail = xmlNewDocTextLen(
                res, reinterpret_cast<const xmlChar *>(content.constData()) + from,
                int(content.size()) - from);
            tail->name = text->name;
            linkAfter(text->parent, last, tail);
        }
    }
    // The other markers, from the last to the first, so that markers at one place
    // keep their order.
    for (size_t i = places.size(); i-- > 0;) {
        const TMarkerPlace &p = places[i];
        if (!p.after || p.textLength < 0 || splits.empty() || !splits.count(p.after))
            linkAfter(p.parent, p.after, newMarker(p.parent));
    }

    const QString text = serialize(res, style, encoding);
    // Markers are text beside the document's children and in HTML, comments
    // elsewhere: the token is found bare and a comment's delimiters go with it.
    const QString token = QString::fromLatin1(m_markerToken);
    const QStringView all(text);
    // One matcher for all the markers: its skip table is built once.
    const QStringMatcher matcher(token);
    output.reserve(text.size());
    offsets.reserve(qsizetype(places.size()));
    qsizetype from = 0;
    for (;;) {
        qsizetype at = matcher.indexIn(text, from);
        if (at < 0)
            break;
        qsizetype end = at + token.size();
        if (!html && at >= 4 && all.mid(at - 4, 4) == QLatin1String("<!--")
            && all.mid(end, 3) == QLatin1String("-->")) {
            at -= 4;
            end += 3;
        }
        output += all.mid(from, at - from);
        offsets.append(int(output.size()));
        from = end;
    }
    output += all.mid(from);
}

void TDebugger::TextOutputWithMarkers(xmlDocPtr res, const std::vector<TMarkerPlace> &places,
                                      QString &output, QList<int> &list)
{
    // The text output method writes the text nodes in document order, so the
    // markers' offsets follow from one walk over the tree; nothing is inserted.
    struct TAt {
        std::vector<int> atStart;  // markers before the node's first child
        std::vector<int> after;    // markers after the node
        std::vector<int> inside;   // markers inside a text node, at byte lengths
    };
    std::unordered_map<xmlNodePtr, TAt> at;
    output.clear();
    for (int i = 0; i < int(places.size()); ++i) {
        const TMarkerPlace &p = places[size_t(i)];
        if (!p.after)
            at[p.parent].atStart.push_back(i);
        else if (p.after->type == XML_TEXT_NODE && p.textLength >= 0)
            at[p.after].inside.push_back(i);
        else
            at[p.after].after.push_back(i);
    }
    std::vector<int> offsets(places.size(), -1);
    const auto mark = [&](const std::vector<int> &list) {
        for (int i : list)
            offsets[size_t(i)] = int(output.size());
    };
    const auto found = [&](xmlNodePtr n) -> const TAt * {
        if (at.empty())
            return nullptr;
        auto it = at.find(n);
        return it == at.end() ? nullptr : &it->second;
    };
    xmlNodePtr root = reinterpret_cast<xmlNodePtr>(res);
    if (const TAt *a = found(root))
        mark(a->atStart);
    xmlNodePtr cur = res->children;
    while (cur) {
        const TAt *a = found(cur);
        if (cur->type == XML_TEXT_NODE && cur->content) {
            const char *text = reinterpret_cast<const char *>(cur->content);
            int from = 0;
            if (a) {
                for (int i : a->inside) {
                    const int length = std::max(from, places[size_t(i)].textLength);
                    output += QString::fromUtf8(text + from, length - from);
                    offsets[size_t(i)] = int(output.size());
                    from = length;
                }
            }
            output += QString::fromUtf8(text + from);
        }
        if (cur->children && cur->children->type != XML_ENTITY_DECL
            && cur->children->type != XML_ENTITY_REF_NODE
            && cur->children->type != XML_ENTITY_NODE) {
            if (a)
                mark(a->atStart);
            cur = cur->children;
            continue;
        }
        if (a)
            mark(a->after);
        if (cur->next) {
            cur = cur->next;
            continue;
        }
        do {
            cur = cur->parent;
            if (!cur || cur == root) {
                cur = nullptr;
                break;
            }
            if (const TAt *up = found(cur))
                mark(up->after);
            if (cur->next) {
                cur = cur->next;
                break;
            }
        } while (cur);
    }
    // A marker whose place was not met joins the one before it.
    list.clear();
    list.reserve(qsizetype(offsets.size()));
    int last = 0;
    for (int o : offsets) {
        last = std::max(last, o);
        list.append(last);
    }
}

void TDebugger::SecondPass(xsltStylesheetPtr style)
{
    m_isRunning.store(true, std::memory_order_release);
    TFunctionImpl impl(*this, true);
    xmlDocPtr res = RunPass(style, m_inputDoc, impl);
    // Nothing stopped, so the first pass never ran: the output is this pass's, in
    // one piece.
    if (!m_scanner) {
        m_scanner = std::make_unique<TInternalScanner>(
            serialize(res, style, styleString(style, &xsltStylesheet::encoding)), QList<int>());
    }
    xmlFreeDoc(res);
}
