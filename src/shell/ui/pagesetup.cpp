/*
 * Builds the Page Setup dialog and copies print settings into it and back out again. It has one
 * tab of margin edits, a unit list and print options, and a second tab of rich-text edits for the
 * header and footer. In those edits each line is one header/footer item with its own font.
 * LoadFrom shares each part's items among the left, center and right edits by alignment, and
 * ApplyTo rebuilds them from those edits in that order. The toolbar commands act on m_current,
 * which follows application focus changes; they are enabled only while that edit or a child of it
 * has the focus. A unit change rescales the shown numbers from m_shownUnit, and OK checks every
 * margin edit before the dialog closes.
 */
#include "pagesetup.h"

#include "shell/modal.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// The toolbar's Bold, Italic and Underline actions pass these values to toggleStyle as an int.
enum Style { Bold, Italic, Underline };

// Opens a modal critical message box parented to the dialog. ReadMargins, CBUnitsChange and
// okClicked all use it before moving the focus to the offending edit.
void showInvalidNumber(QWidget *parent)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                    QStringLiteral("Invalid number!"), QMessageBox::Ok, parent);
    execModal(box);
}

// Builds a plain-text, non-wrapping edit, so each typed line is one text block and so one item.
// The alignment goes on the document's default text option, so every block gets it, including
// blocks added later.
QTextEdit *makeEdit(const QString &name, Qt::Alignment alignment, QWidget *parent)
{
    auto *edit = new QTextEdit(parent);
    edit->setObjectName(name);
    edit->setLineWrapMode(QTextEdit::NoWrap);
    edit->setAcceptRichText(false);
    // defaultTextOption returns a copy, so the option is changed and then set back on the
    // document.
    QTextOption option = edit->document()->defaultTextOption();
    option.setAlignment(alignment);
    edit->document()->setDefaultTextOption(option);
    // Fixed at 60 pixels, so the six header/footer edits keep one height in the grid.
    edit->setFixedHeight(60);
    return edit;
}

QCheckBox *makeCheck(const QString &name, const QString &text, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(name);
    return box;
}

// The font a line shows: its first character's, or the line's own when it is empty, over
// the edit's font.
QFont lineFont(const QTextEdit *edit, const QTextBlock &block)
{
    // begin().atEnd() is true when the block has no fragments, which is an empty line. Such a line
    // has no character to read, so the block's own char format is used instead; setLineFont and
    // loadPart both set that format.
    const QTextCharFormat format =
        block.begin().atEnd() ? block.charFormat() : block.begin().fragment().charFormat();
    // resolve fills every font property the format leaves unset from the document's default font,
    // which LoadFrom sets separately for the header and footer edits.
    return format.font().resolve(edit->document()->defaultFont());
}

// Selects the whole caret line of the edit.
QTextCursor caretLine(QTextEdit *edit)
{
    QTextCursor cursor = edit->textCursor();
    // Moving without KeepAnchor also moves the anchor, so any selection the user had collapses
    // before the line is selected.
    cursor.movePosition(QTextCursor::StartOfBlock);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    return cursor;
}

// Gives the whole line the font, an empty line too; the caret goes back to where the
// selection started, with nothing selected.
void setLineFont(QTextEdit *edit, const QFont &font)
{
    // Taken before caretLine; selectionStart is the lower of anchor and position, and is the caret
    // itself when nothing is selected.
    const int start = edit->textCursor().selectionStart();
    QTextCursor cursor = caretLine(edit);
    QTextCharFormat format;
    format.setFont(font);
    // Reformats the characters already on the line.
    cursor.setCharFormat(format);
    // Sets the block's own char format too. lineFont reads it for an empty line, so without it an
    // empty line would lose the chosen font.
    cursor.setBlockCharFormat(format);
    // A new cursor has no anchor apart from its position, so the edit ends up with a bare caret at
    // the old selection start.
    QTextCursor restore(edit->document());
    restore.setPosition(start);
    edit->setTextCursor(restore);
}
} // namespace

TColorSwatch::TColorSwatch(QWidget *parent) : QWidget(parent)
{
    // 24 by 16 pixels; the layout cannot stretch it.
    setFixedSize(24, 16);
}

void TColorSwatch::setColor(const QColor &color)
{
    m_color = color;
    // Schedules a repaint so paintEvent shows the new colour.
    update();
}

void TColorSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_color);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    // A 1-pixel pen draws on the right and bottom pixel edges, so shrinking the rect by one keeps
    // the whole dotted frame inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

TformPageSetupDlg::TformPageSetupDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formPageSetupDlg"));
    setWindowTitle(QStringLiteral("Page Setup"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl);

    // Margins and options.
    Margins = new QWidget;
    Margins->setObjectName(QStringLiteral("Margins"));
    PageControl->addTab(Margins, QStringLiteral("Margins && Options"));
    auto *marginsLayout = new QHBoxLayout(Margins);
    auto *form = new QFormLayout;
    marginsLayout->addLayout(form);
    // Both tables are indexed by the TPrintMargins index that value and setValue use. Entry i
    // names and labels marginEdits[i], so reordering either table moves a label onto another
    // margin.
    static const char *const names[TPrintMargins::Count] = {
        "EditLeft", "EditRight", "EditTop", "EditBottom", "EditGutter", "EditHeader",
        "EditFooter", "EditLeftHFTextIndent", "EditRightHFTextIndent", "EditHFInternalMargin"};
    static const char *const labels[TPrintMargins::Count] = {
        "Left:", "Right:", "Top:", "Bottom:", "Gutter", "Header:", "Footer:",
        "LeftHFTextIndent:", "RightHFTextIndent:", "HFInternalMargin:"};
    for (int i = 0; i < TPrintMargins::Count; ++i) {
        marginEdits[i] = new QLineEdit(Margins);
        marginEdits[i]->setObjectName(QLatin1String(names[i]));
        form->addRow(QLatin1String(labels[i]), marginEdits[i]);
    }
    auto *options = new QVBoxLayout;
    marginsLayout->addLayout(options);
    auto *unitsRow = new QHBoxLayout;
    unitsRow->addWidget(new QLabel(QStringLiteral("Units:"), Margins));
    CBUnits = new QComboBox(Margins);
    CBUnits->setObjectName(QStringLiteral("CBUnits"));
    // The row of each item is cast straight to TPrintUnit in ShowMargins, ReadMargins and
    // CBUnitsChange, so this order must match the enum's order.
    CBUnits->addItems({QStringLiteral("mm"), QStringLiteral("cm"), QStringLiteral("Inches"),
                       QStringLiteral("Thousandths Of Inches")});
    unitsRow->addWidget(CBUnits);
    options->addLayout(unitsRow);
    CBMirrorMargins = makeCheck(QStringLiteral("CBMirrorMargins"), QStringLiteral("Mirror margins"), Margins);
    CBLineNumbers = makeCheck(QStringLiteral("CBLineNumbers"), QStringLiteral("Line numbers"), Margins);
    CBLineNumbersInMargin = makeCheck(QStringLiteral("CBLineNumbersInMargin"),
                                      QStringLiteral("Print line numbers in margin"), Margins);
    CBHighlight = makeCheck(QStringLiteral("CBHighlight"), QStringLiteral("Syntax print"), Margins);
    CBColors = makeCheck(QStringLiteral("CBColors"), QStringLiteral("Use colors"), Margins);
    CBWrap = makeCheck(QStringLiteral("CBWrap"), QStringLiteral("Wrap lines"), Margins);
    for (QCheckBox *box : {CBMirrorMargins, CBLineNumbers, CBLineNumbersInMargin, CBHighlight,
                           CBColors, CBWrap})
        options->addWidget(box);
    options->addStretch();
    // Fires for every index change, including programmatic ones; ShowMargins blocks it while it
    // sets the unit it loads.
    connect(CBUnits, &QComboBox::currentIndexChanged, this, &TformPageSetupDlg::CBUnitsChange);

    // Header and footer.
    HeaderFooter = new QWidget;
    HeaderFooter->setObjectName(QStringLiteral("HeaderFooter"));
    PageControl->addTab(HeaderFooter, QStringLiteral("Header && Footer"));
    auto *hfLayout = new QVBoxLayout(HeaderFooter);
    toolBar = new QToolBar(HeaderFooter);
    hfLayout->addWidget(toolBar);
    // Adds a toolbar action whose text and tooltip are both the hint; the object name lets the
    // action be found by name.
    const auto command = [this](const char *name, const char *hint) {
        QAction *action = toolBar->addAction(QLatin1String(hint));
        action->setObjectName(QLatin1String(name));
        action->setToolTip(QLatin1String(hint));
        return action;
    };
    PageNumCmd = command("PageNumCmd", "Page number");
    PagesCmd = command("PagesCmd", "Num. pages");
    TimeCmd = command("TimeCmd", "Time");
    DateCmd = command("DateCmd", "Date");
    TitleCmd = command("TitleCmd", "Title");
    toolBar->addSeparator();
    FontCmd = command("FontCmd", "Font");
    BoldCmd = command("BoldCmd", "Bold");
    ItalicCmd = command("ItalicCmd", "Italic");
    UnderlineCmd = command("UnderlineCmd", "Underline");
    // Each macro is inserted as literal text at the caret of m_current, replacing any selection
    // there.
    connect(PageNumCmd, &QAction::triggered, this, [this] { insertMacro(QStringLiteral("$PAGENUM$")); });
    connect(PagesCmd, &QAction::triggered, this, [this] { insertMacro(QStringLiteral("$PAGECOUNT$")); });
    connect(TimeCmd, &QAction::triggered, this, [this] { insertMacro(QStringLiteral("$TIME$")); });
    connect(DateCmd, &QAction::triggered, this, [this] { insertMacro(QStringLiteral("$DATE$")); });
    connect(TitleCmd, &QAction::triggered, this, [this] { insertMacro(QStringLiteral("$TITLE$")); });
    connect(FontCmd, &QAction::triggered, this, &TformPageSetupDlg::chooseLineFont);
    connect(BoldCmd, &QAction::triggered, this, [this] { toggleStyle(Bold); });
    connect(ItalicCmd, &QAction::triggered, this, [this] { toggleStyle(Italic); });
    connect(UnderlineCmd, &QAction::triggered, this, [this] { toggleStyle(Underline); });

    // Builds one header or footer group. The created widgets are written back through the
    // reference parameters into the member pointers. The prefix forms object names such as
    // "REHeaderLeft" or "CBFooterBox".
    const auto group = [this, hfLayout](const QString &title, const QString &prefix,
                                        QTextEdit *&left, QTextEdit *&center, QTextEdit *&right,
                                        QCheckBox *&mirror, QCheckBox *&line,
                                        const QString &lineText, QCheckBox *&box,
                                        QCheckBox *&shadow, TColorSwatch *&lineColor,
                                        TColorSwatch *&shadowColor) {
        auto *groupBox = new QGroupBox(title, HeaderFooter);
        hfLayout->addWidget(groupBox);
        auto *grid = new QGridLayout(groupBox);
        // The left, center and right alignments set here match how loadPart and applyPart choose
        // an edit by item alignment.
        left = makeEdit(QStringLiteral("RE%1Left").arg(prefix), Qt::AlignLeft, groupBox);
        center = makeEdit(QStringLiteral("RE%1Center").arg(prefix), Qt::AlignHCenter, groupBox);
        right = makeEdit(QStringLiteral("RE%1Right").arg(prefix), Qt::AlignRight, groupBox);
        grid->addWidget(new QLabel(QStringLiteral("Left"), groupBox), 0, 0);
        grid->addWidget(new QLabel(QStringLiteral("Center"), groupBox), 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("Right"), groupBox), 0, 2);
        grid->addWidget(left, 1, 0);
        grid->addWidget(center, 1, 1);
        grid->addWidget(right, 1, 2);
        mirror = makeCheck(QStringLiteral("CB%1Mirror").arg(prefix),
                           QStringLiteral("Mirror position"), groupBox);
        grid->addWidget(mirror, 2, 0);
        auto *appearance = new QGroupBox(QStringLiteral("Appearance"), groupBox);
        // The Appearance box spans rows 1 and 2 of column 3, beside the three edits and the mirror
        // check.
        grid->addWidget(appearance, 1, 3, 2, 1);
        auto *a = new QGridLayout(appearance);
        line = makeCheck(QStringLiteral("CB%1Line").arg(prefix), lineText, appearance);
        box = makeCheck(QStringLiteral("CB%1Box").arg(prefix), QStringLiteral("Box"), appearance);
        shadow = makeCheck(QStringLiteral("CB%1Shadow").arg(prefix), QStringLiteral("Shadow"), appearance);
        lineColor = new TColorSwatch(appearance);
        lineColor->setObjectName(QStringLiteral("PB%1Line").arg(prefix));
        shadowColor = new TColorSwatch(appearance);
        shadowColor->setObjectName(QStringLiteral("PB%1Shadow").arg(prefix));
        auto *lineButton = new QPushButton(QStringLiteral("Line color"), appearance);
        lineButton->setObjectName(QStringLiteral("%1LineColorBtn").arg(prefix));
        auto *shadowButton = new QPushButton(QStringLiteral("Shadow color"), appearance);
        shadowButton->setObjectName(QStringLiteral("%1ShadowColorBtn").arg(prefix));
        a->addWidget(line, 0, 0);
        a->addWidget(box, 1, 0);
        a->addWidget(shadow, 2, 0);
        a->addWidget(lineColor, 0, 1);
        a->addWidget(lineButton, 0, 2);
        a->addWidget(shadowColor, 1, 1);
        a->addWidget(shadowButton, 1, 2);
        // The pointer values are captured, so each button later opens the colour dialog for its
        // own swatch.
        TColorSwatch *l = lineColor, *s = shadowColor;
        connect(lineButton, &QPushButton::clicked, this, [this, l] { chooseColor(l); });
        connect(shadowButton, &QPushButton::clicked, this, [this, s] { chooseColor(s); });
    };
    // The same builder runs twice; only the titles, the prefix, the line-check text and the target
    // members differ.
    group(QStringLiteral("Header"), QStringLiteral("Header"), REHeaderLeft, REHeaderCenter,
          REHeaderRight, CBHeaderMirror, CBHeaderLine, QStringLiteral("Line under"), CBHeaderBox,
          CBHeaderShadow, PBHeaderLine, PBHeaderShadow);
    group(QStringLiteral("Footer"), QStringLiteral("Footer"), REFooterLeft, REFooterCenter,
          REFooterRight, CBFooterMirror, CBFooterLine, QStringLiteral("Line above"), CBFooterBox,
          CBFooterShadow, PBFooterLine, PBFooterShadow);

    // The commands act on the header/footer edit that has the focus, and only then.
    m_current = REHeaderLeft;
    // The handle is kept so the destructor can cut this connection. Focus landing on one of the
    // six edits, or on a widget whose parent is one, makes that edit current. Focus elsewhere
    // keeps m_current, but updateCommands then disables the actions.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this,
                           [this](QWidget *, QWidget *now) {
        for (QTextEdit *edit : headerFooterEdits())
            if (now == edit || (now && now->parentWidget() == edit))
                m_current = edit;
        updateCommands();
    });
    // Switching tabs moves the focus, so the actions' state is worked out again.
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { updateCommands(); });

    auto *buttons = new QDialogButtonBox(this);
    OKBtn = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    // The default button, so Enter in the dialog presses OK.
    OKBtn->setDefault(true);
    CancelBtn = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    layout->addWidget(buttons);
    // OK goes through okClicked, which may refuse to close.
    connect(OKBtn, &QPushButton::clicked, this, &TformPageSetupDlg::okClicked);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // The dialog opens on the Margins tab. The actions start disabled unless a header/footer edit
    // already has the focus.
    PageControl->setCurrentWidget(Margins);
    updateCommands();
}

// Hiding the dialog in QDialog's destructor moves the focus, and the application's
// focus signal would reach this object after its own members are gone.
TformPageSetupDlg::~TformPageSetupDlg()
{
    disconnect(m_focusWatch);
}

QList<QTextEdit *> TformPageSetupDlg::headerFooterEdits() const
{
    // The fixed order LoadFrom uses to clear the edits and the focus handler uses to find the
    // current one.
    return {REHeaderLeft, REHeaderCenter, REHeaderRight, REFooterLeft, REFooterCenter,
            REFooterRight};
}

void TformPageSetupDlg::updateCommands()
{
    QWidget *focus = QApplication::focusWidget();
    // The same focus test as the focus handler: the current edit itself, or a widget whose parent
    // is the current edit.
    const bool enabled =
        m_current && (focus == m_current || (focus && focus->parentWidget() == m_current));
    for (QAction *action : toolBar->actions())
        action->setEnabled(enabled);
}

void TformPageSetupDlg::ShowMargins(const TPrintMargins &margins)
{
    // Recorded so the next unit change converts from the unit these numbers are shown in.
    m_shownUnit = margins.unit;
    {
        // The blocker keeps setCurrentIndex from calling CBUnitsChange, which would rescale the
        // edits' old texts.
        const QSignalBlocker block(CBUnits);
        CBUnits->setCurrentIndex(int(margins.unit));
    }
    for (int i = 0; i < TPrintMargins::Count; ++i)
        marginEdits[i]->setText(TPrintMargins::format(margins.value(i)));
    CBMirrorMargins->setChecked(margins.mirrorMargins);
}

bool TformPageSetupDlg::ReadMargins(TPrintMargins &margins)
{
    // Casts the combo row to the unit, so the rows must stay in TPrintUnit order.
    margins.unit = TPrintUnit(CBUnits->currentIndex());
    bool ok = true;
    for (int i = 0; i < TPrintMargins::Count; ++i) {
        const std::optional<double> value = TPrintMargins::parse(marginEdits[i]->text());
        if (!value) {
            showInvalidNumber(this);
            marginEdits[i]->setFocus();
            ok = false;
            break;
        }
        // Only values that parsed are stored, so after a break the later margins keep their
        // previous values.
        margins.setValue(i, *value);
    }
    margins.mirrorMargins = CBMirrorMargins->isChecked();
    return ok;
}

void TformPageSetupDlg::CBUnitsChange(int index)
{
    // Each edit holding a number is converted from the unit it was shown in; an edit that
    // holds none keeps its text, and "Invalid number!" is shown once.
    const TPrintUnit from = m_shownUnit;
    // The new row read as a unit; m_shownUnit still holds the old one.
    const TPrintUnit to = TPrintUnit(index);
    QLineEdit *invalid = nullptr;
    for (QLineEdit *edit : marginEdits) {
        const std::optional<double> value = TPrintMargins::parse(edit->text());
        if (!value) {
            if (!invalid)
                invalid = edit;
            continue;
        }
        // Multiplies by the old unit's size and divides by the new one's. For example, with sizes
        // of 10 and 1, "2.5" becomes format(25). A round trip can change the text if format
        // rounds.
        edit->setText(TPrintMargins::format(*value * TPrintMargins::unitSize(from)
                                            / TPrintMargins::unitSize(to)));
    }
    // Updated even when some edit held no number; that edit keeps its old text, which is now read
    // in the new unit.
    m_shownUnit = to;
    if (invalid) {
        showInvalidNumber(this);
        invalid->setFocus();
    }
}

void TformPageSetupDlg::okClicked()
{
    // The margins are checked before the dialog closes, so nothing is half applied.
    for (QLineEdit *edit : marginEdits) {
        // The first edit whose text does not parse blocks the close. The Margins tab is brought
        // forward so the focused edit can be seen.
        if (!TPrintMargins::parse(edit->text())) {
            showInvalidNumber(this);
            PageControl->setCurrentWidget(Margins);
            edit->setFocus();
            return;
        }
    }
    accept();
}

void TformPageSetupDlg::LoadFrom(const TPrintSettings &settings)
{
    // loadPart appends at the end of each edit, so the old lines must go first or loading twice
    // would double them.
    for (QTextEdit *edit : headerFooterEdits())
        edit->clear();
    ShowMargins(settings.margins);
    CBLineNumbers->setChecked(settings.lineNumbers);
    CBLineNumbersInMargin->setChecked(settings.lineNumbersInMargin);
    CBHighlight->setChecked(settings.syntaxPrint);
    CBColors->setChecked(settings.useColors);
    CBWrap->setChecked(settings.wrapLines);
    // The default fonts are set before loadPart, so lineFont later resolves each item's unset font
    // properties against its own part's default.
    for (QTextEdit *edit : {REHeaderLeft, REHeaderCenter, REHeaderRight})
        edit->document()->setDefaultFont(settings.header.defaultFont);
    for (QTextEdit *edit : {REFooterLeft, REFooterCenter, REFooterRight})
        edit->document()->setDefaultFont(settings.footer.defaultFont);
    loadPart(settings.header, REHeaderLeft, REHeaderCenter, REHeaderRight, CBHeaderLine,
             CBHeaderBox, CBHeaderShadow, CBHeaderMirror, PBHeaderLine, PBHeaderShadow);
    loadPart(settings.footer, REFooterLeft, REFooterCenter, REFooterRight, CBFooterLine,
             CBFooterBox, CBFooterShadow, CBFooterMirror, PBFooterLine, PBFooterShadow);
}

void TformPageSetupDlg::loadPart(const THeaderFooter &part, QTextEdit *left, QTextEdit *center,
                                 QTextEdit *right, QCheckBox *line, QCheckBox *box,
                                 QCheckBox *shadow, QCheckBox *mirror, TColorSwatch *lineColor,
                                 TColorSwatch *shadowColor)
{
    line->setChecked(part.frameLine);
    box->setChecked(part.frameBox);
    shadow->setChecked(part.frameShadow);
    lineColor->setColor(part.lineColor);
    shadowColor->setColor(part.shadowColor);
    mirror->setChecked(part.mirrorPosition);
    // Each item becomes the last line of the edit of its alignment, in the item's font.
    for (const THeaderFooterItem &item : part.items) {
        // Alignment 1 goes to the right edit, 2 to the center edit, and any other value to the
        // left edit.
        QTextEdit *edit = item.alignment == 1 ? right : item.alignment == 2 ? center : left;
        QTextCursor cursor(edit->document());
        cursor.movePosition(QTextCursor::End);
        // A block is added only once the edit holds text, so the first item fills the document's
        // initial empty block instead of leaving a blank first line.
        if (!edit->document()->isEmpty())
            cursor.insertBlock();
        QTextCharFormat format;
        format.setFont(item.font);
        // The block format is set as well, so an item with empty text still gives its line the
        // item's font when lineFont reads it back.
        cursor.setBlockCharFormat(format);
        cursor.insertText(item.text, format);
    }
}

QList<THeaderFooterItem> TformPageSetupDlg::ReadHeaderFooterLines(QTextEdit *edit, int alignment)
{
    QStringList lines;
    QList<QFont> fonts;
    // A document always has at least one block, so without this check an empty edit would yield
    // one empty line.
    if (!edit->document()->isEmpty()) {
        // Builds two parallel lists, one text and one resolved font per block, in document order,
        // and hands them to itemsFromLines.
        for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
            lines << block.text();
            fonts << lineFont(edit, block);
        }
    }
    return THeaderFooter::itemsFromLines(lines, fonts, alignment);
}

void TformPageSetupDlg::ApplyTo(TPrintSettings &settings)
{
    // The result of ReadMargins is not checked here. Reached through OK, okClicked has already
    // made sure every edit parses; otherwise ReadMargins keeps the margins read before the first
    // bad edit.
    ReadMargins(settings.margins);
    settings.lineNumbers = CBLineNumbers->isChecked();
    settings.lineNumbersInMargin = CBLineNumbersInMargin->isChecked();
    settings.syntaxPrint = CBHighlight->isChecked();
    settings.useColors = CBColors->isChecked();
    settings.wrapLines = CBWrap->isChecked();
    applyPart(settings.header, REHeaderLeft, REHeaderCenter, REHeaderRight, CBHeaderLine,
              CBHeaderBox, CBHeaderShadow, CBHeaderMirror, PBHeaderLine, PBHeaderShadow);
    applyPart(settings.footer, REFooterLeft, REFooterCenter, REFooterRight, CBFooterLine,
              CBFooterBox, CBFooterShadow, CBFooterMirror, PBFooterLine, PBFooterShadow);
}

void TformPageSetupDlg::applyPart(THeaderFooter &part, QTextEdit *left, QTextEdit *center,
                                  QTextEdit *right, QCheckBox *line, QCheckBox *box,
                                  QCheckBox *shadow, QCheckBox *mirror, TColorSwatch *lineColor,
                                  TColorSwatch *shadowColor)
{
    part.frameLine = line->isChecked();
    part.frameBox = box->isChecked();
    part.frameShadow = shadow->isChecked();
    part.lineColor = lineColor->color();
    part.shadowColor = shadowColor->color();
    part.mirrorPosition = mirror->isChecked();
    // Items come out in left, center, right order, tagged 0, 2 and 1, the same alignment numbers
    // loadPart reads.
    part.items = ReadHeaderFooterLines(left, 0) + ReadHeaderFooterLines(center, 2)
                 + ReadHeaderFooterLines(right, 1);
}

void TformPageSetupDlg::insertMacro(const QString &macro)
{
    // Inserts through a copy of the edit's cursor, which works on the same document.
    if (m_current)
        m_current->textCursor().insertText(macro);
}

void TformPageSetupDlg::toggleStyle(int style)
{
    if (!m_current)
        return;
    // Uses the line under the caret and that line's font, so the toggle acts on the whole line.
    // For example, with the caret in the middle of a bold line, the entire line turns non-bold.
    const QTextBlock block = m_current->textCursor().block();
    QFont font = lineFont(m_current, block);
    switch (style) {
    case Bold: font.setBold(!font.bold()); break;
    case Italic: font.setItalic(!font.italic()); break;
    case Underline: font.setUnderline(!font.underline()); break;
    }
    setLineFont(m_current, font);
}

void TformPageSetupDlg::chooseLineFont()
{
    if (!m_current)
        return;
    // The edit current when the dialog opens is kept locally and receives the chosen font.
    QTextEdit *edit = m_current;
    QFontDialog dialog(lineFont(edit, edit->textCursor().block()), this);
    dialog.setObjectName(QStringLiteral("FontDialog"));
    // On cancel the line's font is left as it was.
    if (execModal(dialog) == QDialog::Accepted)
        setLineFont(edit, dialog.selectedFont());
}

void TformPageSetupDlg::chooseColor(TColorSwatch *swatch)
{
    QColorDialog dialog(swatch->color(), this);
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    // On cancel the swatch keeps its colour.
    if (execModal(dialog) == QDialog::Accepted)
        swatch->setColor(dialog.selectedColor());
}
