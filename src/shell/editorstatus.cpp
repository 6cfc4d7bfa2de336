#include "editorstatus.h"

#include "mainwindowintf.h"

#include <Qsci/qsciscintilla.h>
#include <QKeyEvent>
#include <QTimer>

TEditorStatus::TEditorStatus(QsciScintilla &editor, IMainWindow &host)
    : QObject(&editor), m_editor(editor), m_viewport(editor.viewport()), m_host(host)
{
    connect(&editor, &QsciScintilla::cursorPositionChanged, this, &TEditorStatus::reportCaret);
    connect(&editor, &QsciScintilla::modificationChanged, this, &TEditorStatus::reportModified);
    editor.installEventFilter(this);
    editor.viewport()->installEventFilter(this);
}

bool TEditorStatus::eventFilter(QObject *watched, QEvent *event)
{
    // Compared by the pointers kept: the filter also sees the editor's own destruction.
    if (watched == m_viewport && event->type() == QEvent::MouseButtonPress) {
        // The Edit and Print commands follow the focus, which the click gives the editor.
        QTimer::singleShot(0, this, [this] {
            m_host.ActEditorsExecute();
            emit clicked();
        });
    } else if (watched == &m_editor && event->type() == QEvent::KeyPress
               && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Insert
               && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
        // The editor switches its mode on this key after the filter.
        QTimer::singleShot(0, this, &TEditorStatus::reportInsertMode);
    }
    return QObject::eventFilter(watched, event);
}

void TEditorStatus::status(const QString &text)
{
    TMesgStatusBar msg;
    msg.Panel = 1;
    msg.Text = text;
    m_host.msgStatusBarText(msg);
}

void TEditorStatus::reportCaret()
{
    int line = 0, index = 0;
    m_editor.getCursorPosition(&line, &index);
    status(QStringLiteral("  Ln %1 Col %2").arg(line + 1).arg(index + 1));
}

void TEditorStatus::reportInsertMode()
{
    status(m_editor.overwriteMode() ? QStringLiteral("Overwrite") : QStringLiteral("Insert"));
}

void TEditorStatus::reportModified()
{
    status(m_editor.isModified() ? QStringLiteral("Modified") : QStringLiteral("Not modified"));
}
