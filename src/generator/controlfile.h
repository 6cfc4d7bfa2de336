#pragma once
// A template's control file (".xctl") as an element tree: written pretty-printed with CR LF
// line ends in ISO-8859-1 (UTF-8 when an element name needs it), read back from files of
// either platform.
#include <QByteArray>
#include <QList>
#include <QString>

#include <deque>

class TControlNode {
public:
    TControlNode() = default;
    explicit TControlNode(QString name, QString text = QString())
        : name(std::move(name)), text(std::move(text)) {}

    QString name;
    QString text; // the element's own text; elements with children hold none
    std::deque<TControlNode> children;

    // Appends a child element and returns it (references stay valid as siblings are added).
    TControlNode &addChild(const QString &childName, const QString &childText = QString());
    const TControlNode *child(const QString &childName) const;
    // The first element of that name in document order, this one included ("//name").
    const TControlNode *findFirst(const QString &elementName) const;
    // The children named childName of the first element named elementName ("//a/ROW").
    QList<const TControlNode *> findRows(const QString &elementName,
                                         const QString &childName = QStringLiteral("ROW")) const;
};

// The document as stored: "<?xml version='1.0' encoding='iso-8859-1'?>" on its own line, then
// the indented elements, each line ending in CR LF. When an element name holds a character
// outside ISO-8859-1 the declaration names UTF-8 instead, since a name can't hold a
// character reference.
QString ControlFileText(const TControlNode &root);
// The text as bytes of the encoding its declaration names: UTF-8, UTF-16 (little-endian,
// with a byte-order mark), or ISO-8859-1 with the characters outside it in texts as
// character references.
QByteArray ControlFileBytes(const QString &text);
// Parses a stored control file (any line ends, the encoding its declaration names).
// Whitespace-only text is dropped. Raises EGeneratorError with the parser's reason.
TControlNode ParseControlFile(const QByteArray &bytes);
// Reads the template's control file into the map (see LoadControlFile). A missing file
// gives false; a file that exists but can't be read or parsed raises EGeneratorError
// "The control file " + path + " cant be loaded" + "\n\r" + the reason, so a template is
// never generated without the settings it was given.
bool LoadControlFileChecked(const QString &templatePath, class tStringHash &map);
// Writes the document through a temporary file, so a failed save leaves the old file.
// Raises EGeneratorError when the file can't be written.
void SaveControlFile(const QString &path, const TControlNode &root);
