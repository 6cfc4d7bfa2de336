#include "xmleditor/ui/frameeditor.h"

#include "shell/commands.h"
#include "shell/commandtable.h"
#include "shell/highlighters.h"
#include "shell/mainwindowintf.h"
#include "xmleditor/ui/completionpopup.h"
#include "xmleditor/ui/longlineview.h"

#include <Qsci/qscilexerxml.h>
#include <Qsci/qsciscintilla.h>

#include <QAccessibleWidget>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

using Sci = QsciScintillaBase;

// The characters that open the list after the trigger delay.
bool isTrigger(QChar c)
{
    return c == u'<' || c == u'"' || c == u'\'' || c == u'.';
}

// The characters that complete with the selected entry before they are typed.
bool isEndOfToken(QChar c)
{
    return c == u'(' || c == u')' || c == u'[' || c == u']' || isTrigger(c);
}

// Where the word the list completes begins: after a blank or a character that ends names.
bool endsWord(QChar c)
{
    return c.isSpace() || isEndOfToken(c) || c == u'=' || c == u'>' || c == u'/' || c == u','
           || c == u';';
}

int currentPosition(const QsciScintilla &editor)
{
    return int(editor.SendScintilla(Sci::SCI_GETCURRENTPOS));
}

int lineOfPosition(const QsciScintilla &editor, int position)
{
    return int(editor.SendScintilla(Sci::SCI_LINEFROMPOSITION, position));
}

// The text between two document positions, both held within the text: the editor's
// caret can still lie beyond the end while it reports a deletion.
QString textBetween(const QsciScintilla &editor, int start, int end)
{
    const int length = int(editor.SendScintilla(Sci::SCI_GETLENGTH));
    return editor.text(std::clamp(start, 0, length), std::clamp(end, 0, length));
}

// Marks the source pane for plainSourcePane.
constexpr char kPlainAccessible[] = "orlentaPlainAccessible";

// The editing component's own accessibility counts the characters up to the caret whenever
// the caret moves or the text paints, one pass over the text before it: after a jump to the
// end of a large text every paint held the window. While no assistive technology listens,
// the source pane answers as a plain editable widget.
QAccessibleInterface *plainSourcePane(const QString &, QObject *object)
{
    if (QAccessible::isActive() || !object || !object->isWidgetType()
        || !object->property(kPlainAccessible).toBool())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::EditableText);
}

// The length in UTF-16 units of the text between two document positions, as the text made
// a QString has it: counted from the bytes where they are valid UTF-8, which spares turning
// a long line's text before the caret into a string at each move.
int unitsBetween(const QsciScintilla &editor, int start, int end)
{
    const int length = int(editor.SendScintilla(Sci::SCI_GETLENGTH));
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    if (end <= start)
        return 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(editor.SendScintilla(
        Sci::SCI_GETRANGEPOINTER, static_cast<unsigned long>(start), long(end - start)));
    const QByteArrayView view(bytes, end - start);
    if (!editor.isUtf8() || !view.isValidUtf8())
        return int(textBetween(editor, start, end).size());
    // A byte that starts a character is a unit; one that starts four bytes, two.
    qsizetype units = 0;
    for (const unsigned char c : view)
        units += qsizetype((c & 0xC0) != 0x80) + qsizetype(c >= 0xF0);
    return int(units);
}

} // namespace

// The editor's lines and caret as the completion reads them, the caret index in characters.
class TfraEditor::Caret : public ICaretText {
public:
    explicit Caret(const QsciScintilla &editor) : m_editor(editor)
    {
        const int position = currentPosition(editor);
        m_line = lineOfPosition(editor, position);
        const int lineStart = int(editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, m_line));
        m_index = unitsBetween(editor, lineStart, position);
    }
    int caretLine() const override { return m_line; }
    int caretIndex() const override { return m_index; }
    QString lineText(int line) const override
    {
        QString text = m_editor.text(line);
        while (text.endsWith(u'\n') || text.endsWith(u'\r'))
            text.chop(1);
        return text;
    }

private:
    const QsciScintilla &m_editor;
    int m_line = 0;
    int m_index = 0;
};

TfraEditor::TfraEditor(const TWindowServices &services, QWidget *parent,
                       const TdaMoDataSrc &vocabulary)
    : QWidget(parent)
    , SynMemo(new QsciScintilla(this))
    , SynComProposal(new TCompletionPopup(this))
    , tPopOptions(new QMenu(this))
    , m_services(services)
    , m_completion(vocabulary)
    , m_lexer(new QsciLexerXML(this))
    , m_trigger(new QTimer(this))
{
    setObjectName(QStringLiteral("fraEditor"));
    m_completion.tables = &m_noDatabase;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *longLineNote = new QLabel(
        QStringLiteral("This text has a line too long for typing here: keys that would "
                       "change it are ignored. Format XML breaks it into lines."),
        this);
    longLineNote->setObjectName(QStringLiteral("longLineNote"));
    longLineNote->setWordWrap(true);
    longLineNote->setAutoFillBackground(true);
    longLineNote->setBackgroundRole(QPalette::ToolTipBase);
    longLineNote->setForegroundRole(QPalette::ToolTipText);
    longLineNote->setMargin(3);
    auto *longLineColumns = new QScrollBar(Qt::Horizontal, this);
    layout->addWidget(longLineNote);
    layout->addWidget(SynMemo);
    layout->addWidget(longLineColumns);
    m_longLines = new TLongLineView(*SynMemo, *longLineColumns, *longLineNote, this);
    connect(m_longLines, &TLongLineView::caretMoved, this,
            [this] { SynMemoStatusChange(StatusChange::CaretX | StatusChange::CaretY); });

    SynMemo->setObjectName(QStringLiteral("SynMemo"));
    // Asked before the component's own factory, which its first editor installed.
    static const bool plainInstalled = [] {
        QAccessible::installFactory(plainSourcePane);
        return true;
    }();
    Q_UNUSED(plainInstalled);
    SynMemo->setProperty(kPlainAccessible, true);
    SynMemo->setUtf8(true);
    SynMemo->setLexer(m_lexer);
    const QFont font = SourceEditorFont();
    m_lexer->setDefaultFont(font);
    m_lexer->setFont(font, -1);
    SynMemo->setFont(font);
    SynMemo->setMarginsFont(font);
    SynMemo->setMarginLineNumbers(0, true);
    // A jump into a large text colours what shows first and the text before it while the
    // window idles: colouring all of it before the first paint would hold the window.
    SynMemo->SendScintilla(Sci::SCI_SETIDLESTYLING, static_cast<unsigned long>(Sci::SC_IDLESTYLING_ALL));
    fitGutter();
    SynMemo->setCaretLineVisible(true);
    SynMemo->setCaretLineBackgroundColor(QToolTip::palette().color(QPalette::ToolTipBase));
    SynMemo->setTabWidth(2);
    SynMemo->setIndentationsUseTabs(true);
    SynMemo->setTabIndents(true);
    SynMemo->setBackspaceUnindents(true);
    SynMemo->setAutoIndent(true);
    SynMemo->setReadOnly(true);
    SynMemo->setMinimumSize(300, 12);
    SynMemo->setToolTip(QStringLiteral("Completion proposal (Ctrl+Space)"));
    SynMemo->installEventFilter(this);
    SynMemo->viewport()->installEventFilter(this);
    SynMemo->viewport()->setMouseTracking(true);

    m_trigger->setSingleShot(true);
    m_trigger->setInterval(500);
    connect(m_trigger, &QTimer::timeout, this, &TfraEditor::fHighlighterExecute);
    connect(SynComProposal, &TCompletionPopup::chosen, this, &TfraEditor::complete);
    SynComProposal->installEventFilter(this);
    // The caret moves after the text changes: filter once both are done.
    connect(SynMemo, &QsciScintilla::textChanged, this, &TfraEditor::refilter,
            Qt::QueuedConnection);
    connect(SynMemo, &QsciScintilla::cursorPositionChanged, this, [this] {
        refilter();
        SynMemoStatusChange(StatusChange::CaretX | StatusChange::CaretY);
    });
    connect(SynMemo, &QsciScintilla::linesChanged, this, &TfraEditor::fitGutter);
    // Sent in the middle of a change, before the caret follows it: reports the flag only.
    connect(SynMemo, &QsciScintilla::modificationChanged, this,
            [this] { SynMemoStatusChange(StatusChange::Modified); });

    buildPopupMenu();
    SynMemo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SynMemo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { tPopOptions->popup(SynMemo->mapToGlobal(at)); });
}

TfraEditor::~TfraEditor() = default;

void TfraEditor::setTableProvider(ITableListProvider *tables)
{
    m_completion.tables = tables ? tables : &m_noDatabase;
}

void TfraEditor::setTriggerDelay(int milliseconds)
{
    m_trigger->setInterval(milliseconds);
}

void TfraEditor::buildPopupMenu()
{
    tPopOptions->setObjectName(QStringLiteral("tPopOptions"));
    const char *const names[] = {Cmd::actUndo,         Cmd::actRedo,   nullptr,
                                 Cmd::actCut,          Cmd::actCopy,   Cmd::actPasteSpecial,
                                 Cmd::actDelete,       Cmd::actSelectAll, nullptr,
                                 Cmd::actFind,         Cmd::actFindNext, Cmd::actFindPrev,
                                 Cmd::actFindReplace,  Cmd::actGoto};
    for (const char *name : names) {
        if (name)
            tPopOptions->addAction(m_services.commands->action(name));
        else
            tPopOptions->addSeparator();
    }
}

void TfraEditor::fHighlighterExecute()
{
    m_trigger->stop();
    const Caret caret(*SynMemo);
    try {
        m_completion.Execute(caret);
    } catch (const std::exception &error) {
        closeProposal();
        m_services.boxes->ShowError(QString::fromUtf8(error.what()));
        return;
    }
    if (m_completion.itemList.isEmpty()) {
        closeProposal();
        return;
    }
    const QString before = caret.lineText(caret.caretLine()).left(caret.caretIndex());
    qsizetype start = before.size();
    while (start > 0 && !endsWord(before.at(start - 1)))
        --start;
    const int position = currentPosition(*SynMemo);
    m_wordStart = position - int(before.mid(start).toUtf8().size());
    SynComProposal->setEntries(
        m_completion.itemList, m_completion.insertList,
        {m_completion.columnWidths[0], m_completion.columnWidths[1],
         m_completion.columnWidths[2]});
    if (SynComProposal->setFilter(before.mid(start)) == 0) {
        closeProposal();
        return;
    }
    const int x = int(SynMemo->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, long(m_wordStart)));
    const int y = int(SynMemo->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, long(position)))
                  + int(SynMemo->SendScintilla(Sci::SCI_TEXTHEIGHT, caret.caretLine()));
    SynComProposal->popUp(SynMemo->viewport()->mapToGlobal(QPoint(x, y)));
}

void TfraEditor::SynMemoClick()
{
    try {
        m_completion.Click(Caret(*SynMemo));
    } catch (const std::exception &error) {
        m_services.boxes->ShowError(QString::fromUtf8(error.what()));
    }
}

void TfraEditor::SynMemoStatusChange(int changes)
{
    // The caret is read only when its text is asked for: the modified state is reported
    // from inside the editor's change.
    int line = 0, index = 0;
    if (changes & (StatusChange::All | StatusChange::CaretX | StatusChange::CaretY)) {
        const Caret caret(*SynMemo);
        line = caret.caretLine();
        index = caret.caretIndex();
    }
    for (const QString &text : StatusBarTexts(changes, line + 1, index + 1,
                                              !SynMemo->overwriteMode(),
                                              SynMemo->isModified()
                                                  || (m_ownerModified && m_ownerModified())))
        m_services.mainWindow->msgStatusBarText({1, text});
}

void TfraEditor::fitGutter()
{
    // One digit to spare: the numbers stand a few pixels in from the gutter's edge.
    const int digits = std::max(4, int(QString::number(SynMemo->lines()).size())) + 1;
    if (digits == m_gutterDigits)
        return;
    m_gutterDigits = digits;
    SynMemo->setMarginWidth(0, QString(digits, u'0'));
}

void TfraEditor::fitLongLines()
{
    m_longLines->fit();
}

void TfraEditor::followIndentation()
{
    // Enter gives the new line the indentation of the line above, made of tabs or blanks as
    // the editor is set: set as the text's indented lines are, the first ones deciding. A
    // text without any keeps the setting it has.
    constexpr int kSampleLines = 200;
    constexpr int kScannedLines = 20000;
    int tabs = 0, blanks = 0;
    const int lines = std::min(SynMemo->lines(), kScannedLines);
    for (int line = 0; line < lines && tabs + blanks < kSampleLines; ++line) {
        const long start = SynMemo->SendScintilla(Sci::SCI_POSITIONFROMLINE, line);
        const int c = int(SynMemo->SendScintilla(Sci::SCI_GETCHARAT, start));
        if (c == '\t')
            ++tabs;
        else if (c == ' ')
            ++blanks;
    }
    if (tabs + blanks > 0)
        SynMemo->setIndentationsUseTabs(tabs >= blanks);
}

void TfraEditor::SynMemoKeyPress(QChar key)
{
    m_completion.KeyPress(Caret(*SynMemo), key);
}

void TfraEditor::refilter()
{
    if (m_wordStart < 0 || !SynComProposal->isVisible())
        return;
    const int position = currentPosition(*SynMemo);
    if (position < m_wordStart
        || lineOfPosition(*SynMemo, position) != lineOfPosition(*SynMemo, m_wordStart)
        || SynComProposal->setFilter(textBetween(*SynMemo, m_wordStart, position)) == 0)
        closeProposal();
}

void TfraEditor::complete()
{
    const std::optional<QString> inserted = SynComProposal->currentInserted();
    const int start = m_wordStart;
    closeProposal();
    if (!inserted || start < 0)
        return;
    SynMemo->SendScintilla(Sci::SCI_SETSEL, start, long(currentPosition(*SynMemo)));
    SynMemo->replaceSelectedText(*inserted);
}

void TfraEditor::closeProposal()
{
    m_wordStart = -1;
    SynComProposal->hide();
}

bool TfraEditor::proposalKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        SynComProposal->moveSelection(-1);
        return true;
    case Qt::Key_Down:
        SynComProposal->moveSelection(1);
        return true;
    case Qt::Key_PageUp:
        SynComProposal->moveSelection(-TCompletionPopup::kLines);
        return true;
    case Qt::Key_PageDown:
        SynComProposal->moveSelection(TCompletionPopup::kLines);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        complete();
        return true;
    case Qt::Key_Escape:
        closeProposal();
        return true;
    default:
        // An end-of-token character completes and is then typed as usual.
        if (!event->text().isEmpty() && isEndOfToken(event->text().at(0)))
            complete();
        return false;
    }
}

bool TfraEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == SynMemo && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (SynComProposal->isVisible() && proposalKey(key))
            return true;
        if (key->key() == Qt::Key_Space && (key->modifiers() & Qt::ControlModifier)) {
            m_completion.ctrlSpace = true;
            fHighlighterExecute();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            followIndentation();
        if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) {
            // The editor switches the mode once the key reaches it.
            QTimer::singleShot(0, this, [this] { SynMemoStatusChange(StatusChange::InsertMode); });
        }
        if (!key->text().isEmpty()) {
            SynMemoKeyPress(key->text().at(0));
            if (isTrigger(key->text().at(0)))
                m_trigger->start();
        }
        return false;
    }
    // A window system that activates the list anyway sends the typing on to the editor.
    if (watched == SynComProposal && event->type() == QEvent::KeyPress) {
        QCoreApplication::sendEvent(SynMemo, event);
        return true;
    }
    if (watched == SynMemo && event->type() == QEvent::Hide)
        closeProposal();
    if (watched == SynMemo && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            closeProposal();
    }
    if (watched == SynMemo->viewport()) {
        if (event->type() == QEvent::MouseMove)
            SynMemo->setFocus();
        else if (event->type() == QEvent::MouseButtonPress)
            closeProposal();
        else if (event->type() == QEvent::MouseButtonRelease)
            SynMemoClick();
    }
    return QWidget::eventFilter(watched, event);
}
