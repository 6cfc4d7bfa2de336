/*
 * Implements TDocument's file state: loading a file, adopting one the window read itself, starting
 * untitled, saving, and the close question. Path and modified-flag setters emit changed() only
 * when the value really differs. Every save ends in saveTo, which takes the current text from the
 * text source when one is set and changes the document's state only after the write succeeded.
 * queryClose runs askClose() and emits closing() only on consent.
 */
#include "document.h"

#include "mainwindowintf.h"
#include "modal.h"
#include "questionform.h"

#include <QFileDialog>
#include <QFileInfo>
#include <exception>

TDocument::TDocument(IMainWindow &host, QObject *parent) : QObject(parent), m_host(host) {}

TDocument *DocumentOf(const QWidget *window)
{
    return window ? window->findChild<TDocument *>(QString(), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void TDocument::load(const QString &path)
{
    // If TTextDocument::load raises, nothing is assigned, so the previous file, path and flag
    // stay.
    m_file = TTextDocument::load(path);
    m_path = path;
    m_modified = false;
    emit changed();
}

void TDocument::adoptFile(const QString &path, TTextDocument::Encoding encoding,
                          TTextDocument::LineEnd lineEnd)
{
    m_file = TTextDocument();
    m_file.encoding = encoding;
    m_file.lineEnd = lineEnd;
    m_path = path;
    m_modified = false;
    emit changed();
}

void TDocument::startUntitled(const std::optional<QString> &text, const QString &caption)
{
    m_file = text ? TTextDocument(*text) : TTextDocument();
    m_path.clear();
    m_caption = caption;
    emit changed();
}

QString TDocument::displayName() const
{
    return m_path.isEmpty() ? m_caption : QFileInfo(m_path).fileName();
}

void TDocument::setPath(const QString &path)
{
    if (m_path == path)
        return;
    m_path = path;
    emit changed();
}

void TDocument::setModified(bool modified)
{
    if (m_modified == modified)
        return;
    m_modified = modified;
    emit changed();
}

QWidget *TDocument::window() const
{
    // A document whose parent is no widget parents its dialogs on the host's main widget.
    if (auto *widget = qobject_cast<QWidget *>(parent()))
        return widget;
    return m_host.mainWidget();
}

bool TDocument::saveTo(const QString &path)
{
    try {
        // Works on a copy: a failed save leaves m_file as it was, and only the saved copy replaces
        // it.
        TTextDocument file = m_file;
        if (m_textSource)
            file.text = m_textSource();
        file.save(path);
        // The window's editor holds the text: a copy kept here would only double the memory
        // of a large document after every save.
        if (m_textSource)
            file.text = QString();
        m_file = std::move(file);
    } catch (const std::exception &e) {
        m_host.ShowError(QString::fromUtf8(e.what()));
        return false;
    }
    // Reached only after a successful write; a failure returned false above with path and modified
    // flag unchanged.
    m_path = path;
    m_modified = false;
    emit changed();
    return true;
}

bool TDocument::save()
{
    if (!m_path.isEmpty())
        return saveTo(m_path);
    // An untitled document uses the window's Save As action when one is set, else saveAs() with
    // its default filter "Files (*)".
    return m_saveAs ? m_saveAs() : saveAs();
}

bool TDocument::saveAs(const QString &filter, const QString &suffix)
{
    QFileDialog dialog(window(), QStringLiteral("Save as document"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(filter);
    if (!m_path.isEmpty()) {
        dialog.setDirectory(QFileInfo(m_path).absolutePath());
        dialog.selectFile(m_path);
    } else if (!m_startFolder.isEmpty()) {
        dialog.setDirectory(m_startFolder);
    }
    // Cancelling the dialog returns false and changes nothing.
    if (execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    QString name = dialog.selectedFiles().constFirst();
    // "report" with suffix "xml" becomes "report.xml"; "report.txt" keeps its own extension.
    if (!suffix.isEmpty() && QFileInfo(name).suffix().isEmpty())
        name += u'.' + suffix;
    return saveTo(name);
}

bool TDocument::askClose()
{
    // The question names the window's caption; a document without a window, its name.
    auto *owner = qobject_cast<QWidget *>(parent());
    const QString caption = owner ? owner->windowTitle() : displayName();
    // Untitled counts as changed, so a new document is always asked about.
    return QueryCloseDocument(m_host.closeFlags(), owner, [this] { return save(); }, caption,
                              isUntitled() || isModified());
}

bool TDocument::queryClose()
{
    if (!askClose())
        return false;
    emit closing();
    return true;
}
