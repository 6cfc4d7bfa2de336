#pragma once
// The file state behind a document window: path, name, modified flag, encoding and line
// ends, saving and the save question on close. The window only shows the text; it hands
// the document a source to read the text from when saving. A document is a child of its
// window, so it goes with it, and the document manager knows every window's file through
// it. A window whose document lives elsewhere (its own model, a controller) gives it a
// subclass that answers the modified flag, saves and asks its close question from there.
#include "textdocument.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class IMainWindow;
class QWidget;

class TDocument : public QObject {
    Q_OBJECT
public:
    // host: the error box, the close protocol's flags and the dialogs' fallback parent.
    explicit TDocument(IMainWindow &host, QObject *parent = nullptr);

    // Reads the file and takes its path; raises std::runtime_error when it cannot be read.
    void load(const QString &path);
    // The window reads the file itself: takes its path, encoding and line end, unmodified,
    // and holds no text.
    void adoptFile(const QString &path, TTextDocument::Encoding encoding,
                   TTextDocument::LineEnd lineEnd);
    // An untitled document starting from the text (new lines then take its first line
    // end) or, without one, empty with new lines in CR LF; shown as caption.
    void startUntitled(const std::optional<QString> &text, const QString &caption);

    // The file the window stands for, the key of the open-file list; empty while untitled.
    QString path() const { return m_path; }
    // Takes another path without reading or writing anything.
    void setPath(const QString &path);
    bool isUntitled() const { return m_path.isEmpty(); }
    // The file's name, or the caption while untitled.
    QString displayName() const;
    // Whether closing the window loses changes unless the document is saved.
    virtual bool isModified() const { return m_modified; }
    void setModified(bool modified);
    // The text as loaded or given, for the window to show; a save from the window's editor
    // (the text source) lets it go.
    const QString &text() const { return m_file.text; }
    TTextDocument::Encoding encoding() const { return m_file.encoding; }
    TTextDocument::LineEnd lineEnd() const { return m_file.lineEnd; }

    // Where saving reads the current text from (the window's editor).
    void setTextSource(std::function<QString()> source) { m_textSource = std::move(source); }

    // Each returns whether the file was written; a failure shows the error box and keeps
    // the document as it was (its path, its modified flag).
    // To its path; while untitled through the Save As action, or saveAs() without one.
    virtual bool save();
    // How an untitled document gets its name when it is saved: the window's own Save As,
    // with its file types and start folder.
    void setSaveAsAction(std::function<bool()> saveAs) { m_saveAs = std::move(saveAs); }
    // Asks for a name ("Save as document") among the filter's files; a name without an
    // extension gets suffix when one is given.
    bool saveAs(const QString &filter = QStringLiteral("Files (*)"),
                const QString &suffix = QString());
    // Where saveAs opens while the document is untitled (otherwise in its file's folder).
    void setStartFolder(const QString &folder) { m_startFolder = folder; }
    bool saveTo(const QString &path);

    // Whether the window may close, after the close question (askClose()); then emits
    // closing().
    bool queryClose();

signals:
    // The modified flag, the path or the name changed.
    void changed();
    // The window accepted to close.
    void closing();

protected:
    // The close question: when untitled or modified, asks "Save changes to " + the
    // window's caption and acts on the answer under the host's close protocol flags, its
    // Yes through save(). Returns whether the window may close.
    virtual bool askClose();
    IMainWindow &host() const { return m_host; }

private:
    QWidget *window() const;

    IMainWindow &m_host;
    QString m_path;
    QString m_startFolder;
    QString m_caption;
    bool m_modified = false;
    TTextDocument m_file;
    std::function<QString()> m_textSource;
    std::function<bool()> m_saveAs;
};

// The document of a document window: the TDocument among its direct children; nullptr for
// a window that has none.
TDocument *DocumentOf(const QWidget *window);
