#include "standineditor.h"

#include "common/constants.h"
#include "editortext.h"
#include "mainwindowintf.h"
#include "modal.h"
#include "questionform.h"

#include <Qsci/qscilexerxml.h>
#include <Qsci/qsciscintilla.h>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QVBoxLayout>

namespace {
QsciScintilla::EolMode eolModeOf(const QString &text)
{
    const qsizetype lf = text.indexOf(QLatin1Char('\n'));
    const qsizetype cr = text.indexOf(QLatin1Char('\r'));
    if (cr >= 0 && (lf < 0 || cr < lf))
        return cr + 1 == lf ? QsciScintilla::EolWindows : QsciScintilla::EolMac;
    return QsciScintilla::EolUnix;
}
} // namespace

TformStandInEditor::TformStandInEditor(IMainWindow &host, TDocumentKind kind,
                                       const TWindowRequest &request)
    : m_host(host), m_kind(kind), m_path(request.path)
{
    setObjectName(QStringLiteral("formStandInEditor"));
    if (!m_path.isEmpty())
        m_document = TTextDocument::load(m_path);
    else
        m_document.text = request.text.value_or(QString());

    synEdit = new QsciScintilla(this);
    synEdit->setObjectName(QStringLiteral("synEdit"));
    synEdit->setUtf8(true);
    if (kind != TDocumentKind::ScriptEditor && kind != TDocumentKind::TextEditor)
        synEdit->setLexer(new QsciLexerXML(synEdit));
    synEdit->setMarginLineNumbers(0, true);
    synEdit->setMarginWidth(0, QStringLiteral("00000"));
    // New lines follow the document's own line ends; existing ones stay as they are.
    synEdit->setEolMode(m_path.isEmpty() && !request.text ? QsciScintilla::EolWindows
                                                         : eolModeOf(m_document.text));
    SetEditorText(*synEdit, m_document.text);
    synEdit->setModified(request.modified);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(synEdit);

    QString caption = request.caption;
    if (!m_path.isEmpty())
        caption = QFileInfo(m_path).fileName();
    else if (caption.isEmpty())
        caption = QString::fromLatin1(kMsgUntitled);
    setWindowTitle(caption);
}

bool TformStandInEditor::isModified() const
{
    return synEdit->isModified();
}

QString TformStandInEditor::text() const
{
    return EditorText(*synEdit);
}

bool TformStandInEditor::saveTo(const QString &path)
{
    try {
        m_document.text = EditorText(*synEdit);
        m_document.save(path);
    } catch (const std::exception &e) {
        m_host.ShowError(QString::fromUtf8(e.what()));
        return false;
    }
    m_path = path;
    setWindowTitle(QFileInfo(path).fileName());
    synEdit->setModified(false);
    return true;
}

bool TformStandInEditor::msgSaveAll()
{
    if (m_path.isEmpty())
        return msgSaveAs();
    return saveTo(m_path);
}

bool TformStandInEditor::msgSaveAs()
{
    QFileDialog dialog(this, QStringLiteral("Save as document"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("Files (*)"));
    if (!m_path.isEmpty()) {
        dialog.setDirectory(QFileInfo(m_path).absolutePath());
        dialog.selectFile(m_path);
    }
    if (execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    return saveTo(dialog.selectedFiles().constFirst());
}

void TformStandInEditor::closeEvent(QCloseEvent *event)
{
    const bool needsSaving = m_path.isEmpty() || isModified();
    if (!QueryCloseDocument(m_host, this, *this, windowTitle(), needsSaving)) {
        event->ignore();
        return;
    }
    m_host.ForgetOpenFile(m_path);
    event->accept();
}
