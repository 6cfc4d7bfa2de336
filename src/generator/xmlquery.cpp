#include "generator/xmlquery.h"
#include "generator/xsltransform.h"
#include "xml/escape.h"

#include "common/apppath.h"
#include "common/constants.h"
#include "common/regeneratedfile.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace {

const QString kNamePlaceholder = QStringLiteral("[QS:NAME]");
constexpr qsizetype kFlushSize = 1 << 16;
constexpr char kLatin1Declaration[] = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>";
constexpr char kUtf8Declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

bool fitsLatin1(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

QString fromXml(const xmlChar *text)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(text));
}

// The name as written in the resource, its namespace prefix included.
QString qualifiedName(const xmlNs *ns, const xmlChar *name)
{
    if (ns && ns->prefix)
        return fromXml(ns->prefix) + u':' + fromXml(name);
    return fromXml(name);
}

// Trimming as everywhere in the system: characters up to the blank, control characters
// included, leave both ends; a no-break space or other letter stays.
QStringView trimmedText(QStringView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text[from].unicode() <= 0x20)
        ++from;
    while (to > from && text[to - 1].unicode() <= 0x20)
        --to;
    return text.mid(from, to - from);
}

// The text with each character XML can't hold (control characters other than tab, line
// feed and carriage return, as in binary column data, a zero byte included, and broken
// surrogates) replaced by the replacement character, as the generator writes them.
QString xmlCharacters(const QString &text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if ((c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c.isSurrogate()
            || c.unicode() >= 0xFFFE)
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

} // namespace

QString TXMLQuery::workingFile() const
{
    return m_workingFile.isEmpty() ? AppPath() + u'/' + QLatin1String(kLogFolder) + QStringLiteral("/bxmldb.xml") : m_workingFile;
}

int TXMLQuery::Execute(const QString &name)
{
    m_objectName = name;
    Generate();
    return 1;
}

void TXMLQuery::Generate()
{
    const QString path = workingFile();
    m_inMemory = false;
    m_xml = QByteArray();
    try {
        m_buffer.resize(0);
        m_buffer.reserve(kFlushSize * 2);
        QDir().mkpath(QFileInfo(path).absolutePath());
        m_file.setFileName(path);
        // The file is written over and cut at the end rather than made anew: a new file
        // each time makes the file system look for a fresh inode every time.
        if (!m_file.open(QIODevice::ReadWrite)) {
            QFile::remove(path); // no stale XML of an earlier run, even when creating fails
            if (!m_file.open(QIODevice::ReadWrite | QIODevice::Truncate))
                throw EGeneratorError(QStringLiteral("Cannot create file \"%1\". %2")
                                          .arg(path, m_file.errorString()));
        }
        m_utf8 = false;
        put(kLatin1Declaration);
        xmlDocPtr doc = templateDocument.raw();
        xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
        if (!root)
            throw EGeneratorError(QStringLiteral("The database resource has no document element"));
        WriteNode(root, QString());
        flush();
        if (!m_file.resize(m_file.pos()))
            throw EGeneratorError(QStringLiteral("Cannot write file \"%1\". %2")
                                      .arg(path, m_file.errorString()));
        m_file.close();
    } catch (const std::exception &e) {
        // The pieces written so far stay in the working file, and nothing after them.
        try {
            flush();
        } catch (const std::exception &) {
            // the original failure is the one to report
        }
        if (m_file.isOpen())
            m_file.resize(m_file.pos());
        m_file.close();
        throw EGeneratorError(QStringLiteral("Error loading the database resource\n\r")
                              + QString::fromUtf8(e.what()));
    }
}

bool TXMLQuery::IsQueryText(const QString &text) const
{
    if (!m_queryEnabled || text.isEmpty())
        return false;
    const QString start = trimmedText(text).left(6).toString().toLower();
    return start.startsWith(QLatin1String("select")) || start.startsWith(QLatin1String("show"));
}

QString TXMLQuery::Escape(const QString &text)
{
    return xmlx::escaped(text, u"\"&'<>");
}

int TXMLQuery::WriteNode(xmlNodePtr node, const QString &parentName)
{
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
        return WriteText(fromXml(node->content), parentName);
    if (node->type != XML_ELEMENT_NODE)
        return 1;

    const QString name = qualifiedName(node->ns, node->name);
    const bool documentElement = parentName.isEmpty();
    useName(name);
    m_queryEnabled = true;
    QString open = u'<' + name;
    // Namespace declarations are attributes of the element as written.
    for (const xmlNs *ns = node->nsDef; ns; ns = ns->next) {
        if (ns->prefix)
            useName(fromXml(ns->prefix));
        open += ns->prefix ? QStringLiteral(" xmlns:") + fromXml(ns->prefix) : QStringLiteral(" xmlns");
        open += QStringLiteral("='") + Escape(fromXml(ns->href)) + u'\'';
    }
    for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
        xmlChar *value = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attr));
        const QString attrName = qualifiedName(attr->ns, attr->name);
        useName(attrName);
        const QString attrValue = fromXml(value);
        xmlFree(value);
        open += u' ' + attrName + QStringLiteral("='") + Escape(attrValue) + u'\'';
        if (attrName == QLatin1String("generate") && attrValue == QLatin1String("not"))
            m_queryEnabled = false;
    }
    if (!node->children) {
        put(open + QStringLiteral("/>"));
        return 1;
    }
    put(open + u'>');

    xmlNodePtr text = nullptr;
    QString cdata;
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE)
            text = child;
        else if (child->type == XML_ELEMENT_NODE)
            WriteNode(child, name);
        else if (child->type == XML_CDATA_SECTION_NODE)
            cdata = fromXml(child->content);
    }

    int closeNeeded = 1;
    if (text)
        closeNeeded = WriteText(fromXml(text->content), name, documentElement);
    if (!cdata.isEmpty()) {
        // Rows close the element; open it again so the CDATA has a home and the tags balance.
        if (closeNeeded == 0) {
            if (documentElement)
                throw EGeneratorError(secondDocumentElement(name));
            put(u'<' + name + u'>');
            closeNeeded = 1;
        }
        if (IsQueryText(cdata)) {
            closeNeeded = WriteText(cdata, name, documentElement);
        } else {
            putCData(trimmedText(cdata));
        }
    }
    if (closeNeeded == 1)
        put(QStringLiteral("</") + name + u'>');
    return closeNeeded;
}

int TXMLQuery::WriteText(const QString &text, const QString &parentName, bool documentElement)
{
    QString value = text;
    value.replace(kNamePlaceholder, m_objectName, Qt::CaseInsensitive);
    int result = 1;
    if (IsQueryText(value)) {
        // The object name goes into the statement quoted as the query factory quotes
        // placeholder values, so a name can't change the statement's shape.
        QString statement = value;
        if (dataSetProvider && !m_objectName.isEmpty()) {
            statement = TDataseProvider::BuildStatement(dataSetProvider->dialect(), text,
                                                        kNamePlaceholder, m_objectName, true);
        }
        std::unique_ptr<TDataSet> rows;
        if (dataSetProvider)
            rows = dataSetProvider->OpenQuery(statement);
        result = WriteRows(std::move(rows), parentName, documentElement);
    } else {
        putText(value);
    }
    m_queryEnabled = true;
    return result;
}

int TXMLQuery::WriteRows(std::unique_ptr<TDataSet> dataSet, const QString &parentName,
                         bool documentElement)
{
    if (!dataSet)
        return 1;
    const int result = dataSet->HasRecords() ? 0 : 1;
    for (int i = 0; i < dataSet->FieldCount(); ++i)
        useName(dataSet->FieldName(i));
    // Tags are encoded once per result, not once per value.
    auto tag = [this](const QString &text) {
        QByteArray bytes;
        appendMarkup(bytes, text);
        return bytes;
    };
    QList<QByteArray> opens, closes;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        opens << tag(u'<' + dataSet->FieldName(i) + u'>');
        closes << tag(QStringLiteral("</") + dataSet->FieldName(i) + u'>');
    }
    const QByteArray rowOpen = tag(u'<' + parentName + u'>');
    const QByteArray rowClose = tag(QStringLiteral("</") + parentName + u'>');
    bool first = true;
    for (; !dataSet->Eof(); dataSet->Next()) {
        // Each row repeats the element; the document element can't be repeated.
        if (!first && documentElement)
            throw EGeneratorError(secondDocumentElement(parentName));
        if (!first)
            m_buffer += rowOpen;
        first = false;
        for (int i = 0; i < opens.size(); ++i) {
            m_buffer += opens[i];
            const QString value = dataSet->FieldText(i);
            putCData(trimmedText(value));
            m_buffer += closes[i];
        }
        m_buffer += rowClose;
        if (m_buffer.size() >= kFlushSize)
            flush();
    }
    dataSet->Close();
    return result;
}

void TXMLQuery::put(const char *markup)
{
    m_buffer += markup;
}

void TXMLQuery::put(const QString &markup)
{
    appendMarkup(m_buffer, markup);
    if (m_buffer.size() >= kFlushSize)
        flush();
}

void TXMLQuery::appendMarkup(QByteArray &out, QStringView text) const
{
    if (m_utf8)
        out += text.toUtf8();
    else
        AppendLatin1(out, text);
}

void TXMLQuery::useName(QStringView name)
{
    if (m_utf8 || fitsLatin1(name))
        return;
    // A character reference is no name character: the document written so far is turned
    // into UTF-8, which holds every name; its texts and values read back unchanged.
    flush();
    // Only what this run wrote: the file is written over, so an older tail may follow.
    const qint64 end = m_file.pos();
    m_file.seek(0);
    QString written = QString::fromLatin1(m_file.read(end));
    if (written.startsWith(QLatin1String(kLatin1Declaration)))
        written.replace(0, qsizetype(std::strlen(kLatin1Declaration)),
                        QLatin1String(kUtf8Declaration));
    const QByteArray bytes = written.toUtf8();
    if (!m_file.resize(0) || !m_file.seek(0) || m_file.write(bytes) != bytes.size())
        throw EGeneratorError(QStringLiteral("Cannot write file \"%1\". %2")
                                  .arg(m_file.fileName(), m_file.errorString()));
    m_utf8 = true;
}

QString TXMLQuery::secondDocumentElement(const QString &name)
{
    return QStringLiteral("The rows of the statement in the document element %1 would repeat "
                          "it, and the generated XML can have only one document element. "
                          "Place the statement in an element inside %1.")
        .arg(name);
}

void TXMLQuery::putText(const QString &text)
{
    put(xmlx::escaped(text, u"&<>"));
}

void TXMLQuery::putCData(QStringView text)
{
    // The usual value: one byte per character in the document's encoding, no control
    // characters and no "]]>", one section written straight through.
    const char16_t plainLimit = m_utf8 ? 0x80 : 0x100;
    qsizetype i = 0;
    const char16_t *data = text.utf16();
    for (; i < text.size(); ++i) {
        if (data[i] >= plainLimit || (data[i] < 0x20 && data[i] != u'\t' && data[i] != u'\n'
                                 && data[i] != u'\r')
            || (data[i] == u'>' && i >= 2 && data[i - 1] == u']' && data[i - 2] == u']'))
            break;
    }
    if (i == text.size()) {
        const qsizetype start = m_buffer.size();
        m_buffer.resize(start + text.size() + 12);
        char *out = m_buffer.data() + start;
        std::memcpy(out, "<![CDATA[", 9);
        out += 9;
        for (qsizetype k = 0; k < text.size(); ++k)
            *out++ = char(data[k]);
        std::memcpy(out, "]]>", 3);
        return;
    }
    // "]]>" and characters outside ISO-8859-1 can't stand inside a CDATA section: they are
    // written between sections, so the value comes back unchanged when the XML is read.
    // Characters XML can't hold at all (control characters, as in binary column data, and
    // broken surrogates) become the replacement character, so the document still parses.
    bool open = false;
    auto openSection = [&] {
        if (!open)
            m_buffer += "<![CDATA[";
        open = true;
    };
    auto closeSection = [&] {
        if (open)
            m_buffer += "]]>";
        open = false;
    };
    for (i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if ((c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            || (c.isSurrogate() && !pair) || c.unicode() >= 0xFFFE) {
            closeSection();
            m_buffer += "&#65533;";
        } else if (c.unicode() >= 0x80 && m_utf8) {
            openSection();
            const qsizetype width = pair ? 2 : 1;
            m_buffer += text.mid(i, width).toUtf8();
            i += width - 1;
        } else if (c.unicode() >= 0x100) {
            closeSection();
            const qsizetype width = pair ? 2 : 1;
            AppendLatin1(m_buffer, text.mid(i, width));
            i += width - 1;
        } else if (c == u'>' && i >= 2 && text.at(i - 1) == u']' && text.at(i - 2) == u']' && open) {
            closeSection();
            openSection();
            m_buffer += '>';
        } else {
            openSection();
            m_buffer += char(c.unicode());
        }
    }
    closeSection();
}

void TXMLQuery::flush()
{
    if (m_file.isOpen() && !m_buffer.isEmpty()) {
        if (m_file.write(m_buffer) != m_buffer.size()) {
            m_buffer.resize(0);
            throw EGeneratorError(QStringLiteral("Cannot write file \"%1\". %2")
                                      .arg(m_file.fileName(), m_file.errorString()));
        }
    }
    m_buffer.resize(0); // keeps the capacity for the next pieces
}

QByteArray TXMLQuery::XMLBytes() const
{
    if (m_inMemory)
        return m_xml;
    QFile file(workingFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TXMLQuery::UseXML(const QByteArray &bytes)
{
    m_xml = bytes;
    m_inMemory = true;
}

QString TXMLQuery::GetXML() const
{
    const QByteArray bytes = XMLBytes();
    if (bytes.startsWith(kUtf8Declaration))
        return QString::fromUtf8(bytes);
    return QString::fromLatin1(bytes);
}

void TXMLQuery::SaveXML(const QString &path) const
{
    QFile source(workingFile());
    TRegeneratedFile target(path);
    if (!target.open())
        throw EGeneratorError(QStringLiteral("Cannot create file \"%1\". %2")
                                  .arg(path, target.errorString()));
    if (m_inMemory) {
        target.write(m_xml);
    } else if (source.open(QIODevice::ReadOnly)) {
        while (!source.atEnd())
            target.write(source.read(1 << 20));
    }
    target.write("\r\n");
    if (!target.commit())
        throw EGeneratorError(QStringLiteral("Cannot write file \"%1\". %2")
                                  .arg(path, target.errorString()));
}

bool TXMLQuery::CheckPrimaryKey(const QString &xml) const
{
    xmlx::Document doc;
    if (!doc.loadXML(xml))
        throw EGeneratorError(QStringLiteral("File of the metadata cant be loaded"));
    if (doc.selectNodes(QStringLiteral("//KEYS/Column_name")).isEmpty())
        throw EGeneratorError(QStringLiteral("Table doesn't have a primary key"));
    return true;
}

void TXMLQuery::DataSetToXML(TDataSet *dataSet, xmlx::Node parent, const QString &elementName,
                             xmlx::Document &document)
{
    if (!dataSet)
        return;
    try {
        for (; !dataSet->Eof(); dataSet->Next()) {
            xmlx::Node record = parent.appendChild(document.createElement(elementName));
            for (int i = 0; i < dataSet->FieldCount(); ++i) {
                xmlx::Node field = document.createElement(dataSet->FieldName(i));
                field.setText(xmlCharacters(dataSet->FieldText(i)));
                record.appendChild(field);
            }
        }
    } catch (const std::exception &e) {
        throw EGeneratorError(QString::fromUtf8(e.what()));
    }
    if (freeDataSet)
        dataSet->Close();
}
