// Putting a long text into an editor a piece at a time.
#include "shell/editortextfeed.h"

#include <Qsci/qsciscintilla.h>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A text of several pieces, with characters of two and three bytes and CR LF line ends.
QString longText()
{
    const QString line = QStringLiteral("<r a=\"\u00e9\u20ac\">x</r>\r\n");
    return line.repeated(int(3 * TEditorTextFeed::kPieceBytes / line.toUtf8().size()) + 7);
}

bool feedDone(const TEditorTextFeed &feed)
{
    return QTest::qWaitFor([&] { return !feed.IsFeeding(); }, 20000);
}

} // namespace

TEST(EditorTextFeed, ALongTextGoesInOverSeveralTurnsExactlyAndWithoutUndo)
{
    QsciScintilla editor;
    editor.setUtf8(true);
    editor.setReadOnly(true);
    editor.setText(QStringLiteral("old"));
    QSignalSpy changed(&editor, &QsciScintilla::textChanged);
    TEditorTextFeed feed;
    int done = 0;
    const QString text = longText();
    feed.Start(&editor, text, [&] { ++done; });
    EXPECT_TRUE(feed.IsFeeding()); // the rest comes from the event loop
    EXPECT_EQ(done, 0);
    ASSERT_TRUE(feedDone(feed));
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(editor.text() == text);
    EXPECT_FALSE(editor.isUndoAvailable());
    EXPECT_TRUE(editor.isReadOnly());
    EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), 0);
    EXPECT_EQ(changed.count(), 1);
    // Edits after it are collected again.
    editor.setReadOnly(false);
    editor.insert(QStringLiteral("y"));
    EXPECT_TRUE(editor.isUndoAvailable());
}

TEST(EditorTextFeed, AShortTextGoesInAtOnce)
{
    QsciScintilla editor;
    TEditorTextFeed feed;
    int done = 0;
    feed.Start(&editor, QStringLiteral("short"), [&] { ++done; });
    EXPECT_FALSE(feed.IsFeeding());
    EXPECT_EQ(done, 1);
    EXPECT_EQ(editor.text(), QStringLiteral("short"));
}

TEST(EditorTextFeed, ANewFeedOrACancelDropsTheOneUnderWay)
{
    QsciScintilla editor;
    editor.setUtf8(true);
    TEditorTextFeed feed;
    int first = 0, second = 0;
    feed.Start(&editor, longText(), [&] { ++first; });
    ASSERT_TRUE(feed.IsFeeding());
    feed.Start(&editor, QStringLiteral("second"), [&] { ++second; });
    QTest::qWait(50);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(editor.text(), QStringLiteral("second"));
    EXPECT_FALSE(editor.isReadOnly());

    feed.Start(&editor, longText(), [&] { ++first; });
    feed.Cancel();
    QTest::qWait(50);
    EXPECT_EQ(first, 0);
    EXPECT_FALSE(feed.IsFeeding());
    EXPECT_FALSE(editor.isReadOnly());
    EXPECT_LT(editor.text().size(), longText().size());

    // An editor that goes while its text comes ends the feed without a call.
    auto *gone = new QsciScintilla;
    feed.Start(gone, longText(), [&] { ++first; });
    delete gone;
    QTest::qWait(50);
    EXPECT_FALSE(feed.IsFeeding());
    EXPECT_EQ(first, 0);
}
