/*
 * Drives a TfraEditor through simulated keys and clicks to check its completion list, status-bar
 * texts, error reporting, popup menu and gutter width. The Frame fixture builds the editor from a
 * Host whose msgStatusBarText records every status text as "panel:text". It sets a zero trigger
 * delay and makes the memo writable and focused before any key is sent. FailingTables throws from
 * OpenTableList so the editor's error path shows up in the host's errors list. Each test reads
 * results back through listShown, proposed and the memo's text.
 */
#include "xmleditor/ui/frameeditor.h"

#include "shell/commands.h"
#include "shell/commandtable.h"
#include "shell/editortext.h"
#include "shell/fakehost.h"
#include "xmleditor/ui/completionpopup.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Records the status texts it is sent.
class Host : public FakeHost {
public:
    void msgStatusBarText(const TMesgStatusBar &msg) override
    {
        // Prefixes the panel number so tests can tell the panels apart: panel 1 with "Insert" is
        // stored as "1:Insert".
        status << QString::number(msg.Panel) + u':' + msg.Text;
    }
    QStringList status;
};

class FailingTables : public ITableListProvider {
public:
    std::optional<QStringList> OpenTableList() override
    {
        // Throws instead of returning, so asking for the table list runs the editor's exception
        // handling. The message is the one the error-box test expects in host.errors.
        throw std::runtime_error("Error executing the statement SQL:  show table status");
    }
    std::vector<TColumnInfo> OpenColumnList(const QString &) override { return {}; }
};

// A frame as an owner sets it up: writable, shown, the list opening at once.
struct Frame {
    // frame is built from host.services(), which relies on host being declared before frame so
    // that host is constructed first. Swapping the two members would hand the editor the services
    // of an unconstructed host.
    explicit Frame(int type, const QStringList &keyTypes = {})
        : frame(host.services())
    {
        frame.setTypeEditor(type);
        frame.setKeyTypes(keyTypes);
        // A zero delay lets the list open within the event passes the tests run, rather than after
        // a longer timer.
        frame.setTriggerDelay(0);
        frame.SynMemo->setReadOnly(false);
        frame.resize(600, 300);
        frame.show();
        frame.SynMemo->setFocus();
    }
    // Types and lets the list follow.
    void type(const QString &text)
    {
        QTest::keyClicks(frame.SynMemo, text);
        // Lets queued events, such as the completion trigger and the list's filtering, run before
        // the test looks at the list.
        QCoreApplication::processEvents();
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(frame.SynMemo, key, modifiers);
    }
    void setText(const QString &text)
    {
        frame.SynMemo->setText(text);
        const int last = frame.SynMemo->lines() - 1;
        frame.SynMemo->setCursorPosition(last, frame.SynMemo->text(last).size());
    }
    bool listShown() const { return frame.SynComProposal->isVisible(); }
    bool waitForList()
    {
        // Polls for up to 10 seconds and gives false on timeout, so ASSERT_TRUE stops the test
        // instead of checking a closed list.
        return QTest::qWaitFor([this] { return listShown(); }, 10000);
    }
    QStringList proposed() const { return frame.SynComProposal->visibleInserted(); }

    Host host;
    TfraEditor frame;
};

// Key types passed to setKeyTypes by the XSL tests.
const QStringList kWorkspaceTypes = {"2", "4", "5", "6", "7", "3", "9", "1"};

TEST(FrameEditor, LessThanProposesTheXslElementsFirstAndNarrowsAsOneTypes)
{
    Frame f(1, kWorkspaceTypes);
    f.type(QStringLiteral("<"));
    ASSERT_TRUE(f.waitForList());
    ASSERT_EQ(f.proposed().size(), 40);
    EXPECT_EQ(f.proposed().first(), QStringLiteral("xsl:with-param"));
    EXPECT_EQ(f.proposed().mid(36), QStringList({"func:script", "func:eval",
                                                  "![CDATA[Text here...]]> ",
                                                  "!--Text here...-->"}));
    f.type(QStringLiteral("xsl:t"));
    // Narrowing filters by the typed text. After "xsl:tEM" only xsl:template is left, so the match
    // ignores case.
    EXPECT_EQ(f.proposed(), QStringList({"xsl:transform", "xsl:text", "xsl:template"}));
    f.type(QStringLiteral("EM"));
    EXPECT_EQ(f.proposed(), QStringList({"xsl:template"}));
    f.key(Qt::Key_Return);
    EXPECT_FALSE(f.listShown());
    // Return replaces the typed "xsl:tEM" with the entry, so the text takes the entry's case.
    EXPECT_EQ(f.frame.SynMemo->text(), QStringLiteral("<xsl:template"));

    // Nothing left that matches closes the list; Esc closes it too.
    f.type(QStringLiteral(" <"));
    ASSERT_TRUE(f.waitForList());
    f.type(QStringLiteral("zz"));
    EXPECT_FALSE(f.listShown());
    f.type(QStringLiteral("<"));
    ASSERT_TRUE(f.waitForList());
    f.key(Qt::Key_Escape);
    EXPECT_FALSE(f.listShown());
    // Neither way of closing inserts anything: " <zz<" stays exactly as typed.
    EXPECT_EQ(f.frame.SynMemo->text(), QStringLiteral("<xsl:template <zz<"));
}

TEST(FrameEditor, CtrlSpaceAfterSortListsItsAttributesOnceAClickFilledTheCache)
{
    Frame f(1, kWorkspaceTypes);
    f.setText(QStringLiteral("<xsl:template>\n<xsl:sort "));
    f.key(Qt::Key_Space, Qt::ControlModifier);
    // Before any click the cache viTaTemp is empty, so Ctrl+Space after <xsl:sort finds no
    // attributes to propose.
    EXPECT_FALSE(f.listShown());
    EXPECT_TRUE(f.frame.viTaTemp().empty());

    // A click in the text fills the cache, here with 40 entries.
    QTest::mouseClick(f.frame.SynMemo->viewport(), Qt::LeftButton, {}, QPoint(200, 5));
    EXPECT_EQ(f.frame.viTaTemp().size(), 40u);
    f.frame.SynMemo->setCursorPosition(1, 10);
    f.key(Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(f.listShown());
    EXPECT_EQ(f.proposed(), QStringList({"order", "data-type", "case-order", "lang", "select"}));
    // visibleShown gives the display form with its image, column and style markup, while
    // proposed() gives only the inserted text "order".
    EXPECT_EQ(f.frame.SynComProposal->visibleShown().first(),
              QStringLiteral("\\image{8} \\column{} \\style{+B}xsl:sort\\style{-B} order"));
    f.type(QStringLiteral("d"));
    EXPECT_EQ(f.proposed(), QStringList({"data-type"}));
    f.key(Qt::Key_Tab);
    // Tab completes like Return: the typed "d" becomes "data-type".
    EXPECT_EQ(f.frame.SynMemo->text(1), QStringLiteral("<xsl:sort data-type"));

    // A quote right after "=" proposes the attribute's values; an end-of-token character
    // completes and is typed after the entry.
    f.type(QStringLiteral("=\""));
    ASSERT_TRUE(f.waitForList());
    f.setText(QStringLiteral("<xsl:output indent="));
    f.type(QStringLiteral("\""));
    ASSERT_TRUE(f.waitForList());
    EXPECT_EQ(f.proposed(), QStringList({"no", "yes"}));
    f.key(Qt::Key_Down);
    f.type(QStringLiteral("\""));
    // Down moves from "no" to "yes"; the typed quote then completes the entry and is itself typed
    // after "yes".
    EXPECT_EQ(f.frame.SynMemo->text(), QStringLiteral("<xsl:output indent=\"yes\""));
}

TEST(FrameEditor, TheXmlEditorProposesOnlyValuesAfterAnApostrophe)
{
    Frame f(0);
    f.type(QStringLiteral("<"));
    f.key(Qt::Key_Space, Qt::ControlModifier);
    // A fixed wait, because here the list is expected to stay closed and there is nothing to poll
    // for.
    QTest::qWait(20);
    EXPECT_FALSE(f.listShown());
    f.type(QStringLiteral("a level=\""));
    QTest::qWait(20);
    EXPECT_FALSE(f.listShown());
    f.setText(QStringLiteral("<a level="));
    f.type(QStringLiteral("'"));
    ASSERT_TRUE(f.waitForList());
    EXPECT_EQ(f.proposed(), QStringList({"any", "multiple", "single"}));
}

TEST(FrameEditor, StatusTextsGoToPanelOne)
{
    Frame f(0);
    f.frame.SynMemo->setText(QStringLiteral("a\nb\nabcdefghij"));
    // Clearing the modified flag and the recorded texts first means the only text expected
    // afterwards is the caret's place.
    f.frame.SynMemo->setModified(false);
    f.host.status.clear();
    f.frame.SynMemo->setCursorPosition(2, 6);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.host.status.isEmpty(); }, 10000));
    // Panel 1 counts lines and columns from 1, so cursor (2, 6) is reported as Ln 3 Col 7.
    EXPECT_EQ(f.host.status, QStringList({"1:  Ln 3 Col 7"}));
    f.host.status.clear();
    // StatusChange::All sends the caret's place, the insert mode and the modified state, in that
    // order.
    f.frame.SynMemoStatusChange(StatusChange::All);
    EXPECT_EQ(f.host.status, QStringList({"1:  Ln 3 Col 7", "1:Insert", "1:Not modified"}));
    f.host.status.clear();
    // Insert switches to overwrite mode.
    f.key(Qt::Key_Insert);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.host.status.isEmpty(); }, 10000));
    EXPECT_EQ(f.host.status, QStringList({"1:Overwrite"}));
    f.host.status.clear();
    f.type(QStringLiteral("x"));
    EXPECT_TRUE(f.host.status.contains(QStringLiteral("1:Modified")));
}

TEST(FrameEditor, ATableListThatFailsToOpenShowsTheErrorBox)
{
    Frame f(2);
    FailingTables tables;
    f.frame.setTableProvider(&tables);
    f.key(Qt::Key_Space, Qt::ControlModifier);
    // The exception does not escape the key handler: its message reaches host.errors and no list
    // opens.
    EXPECT_FALSE(f.listShown());
    EXPECT_EQ(f.host.errors,
              QStringList({"Error executing the statement SQL:  show table status"}));
    // Without a database nothing is proposed and nothing is cached.
    f.frame.setTableProvider(nullptr);
    f.key(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_FALSE(f.listShown());
    EXPECT_TRUE(f.frame.viTaTemp().empty());
}

TEST(FrameEditor, PopupMenuHoldsTheEditCommands)
{
    Host host;
    TCommandTable commands(host);
    DeclareStandardCommands(commands);
    TWindowServices services = host.services();
    // The popup is filled from the commands in these services, which DeclareStandardCommands
    // fills.
    services.commands = &commands;
    TfraEditor frame(services);
    QStringList names;
    for (const QAction *action : frame.tPopOptions->actions())
        names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    EXPECT_EQ(names, QStringList({"actUndo", "actRedo", "-", "actCut", "actCopy",
                                  "actPasteSpecial", "actDelete", "actSelectAll", "-", "actFind",
                                  "actFindNext", "actFindPrev", "actFindReplace", "actGoto"}));
    // Without the fixture's setReadOnly(false), a new editor starts read-only.
    EXPECT_TRUE(frame.SynMemo->isReadOnly());
    EXPECT_EQ(frame.SynMemo->toolTip(), QStringLiteral("Completion proposal (Ctrl+Space)"));
}

// The gutter is as wide as the text's last line number needs, and narrows again for a short
// text; typed lines widen it too.
TEST(FrameEditor, TheGutterGrowsWithTheLineCount)
{
    Frame f(0);
    QsciScintilla *memo = f.frame.SynMemo;
    // Width in pixels of margin 0, the line-number gutter.
    const auto gutter = [&] { return int(memo->SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN, 0)); };
    const auto fits = [&](int line) {
        const QByteArray number = QByteArray::number(line);
        // The number is drawn right-aligned with a few pixels between it and the text.
        return int(memo->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH,
                                       QsciScintillaBase::STYLE_LINENUMBER, number.constData()))
               + 3 <= gutter();
    };
    const int small = gutter();
    // Even the starting gutter fits a four-digit number.
    EXPECT_TRUE(fits(9999));
    // 1051745 newlines give 1051746 lines, which is a seven-digit count.
    SetEditorText(*memo, QString(1051745, u'\n'));
    ASSERT_EQ(memo->lines(), 1051746);
    EXPECT_TRUE(fits(1051746));
    SetEditorText(*memo, QStringLiteral("<a/>"));
    // A one-line text brings the gutter back to its starting width.
    EXPECT_EQ(gutter(), small);
    SetEditorText(*memo, QString(999998, u'\n'));
    memo->setCursorPosition(999998, 0);
    // 999998 newlines give 999999 lines, and Return at the end adds the 1000000th. This checks
    // growth from typing, not only from SetEditorText.
    f.key(Qt::Key_Return);
    ASSERT_EQ(memo->lines(), 1000000);
    EXPECT_TRUE(fits(1000000));
}

} // namespace
