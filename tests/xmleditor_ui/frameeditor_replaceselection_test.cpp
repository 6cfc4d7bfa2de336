// Replacing or deleting a selection in an unmodified frame editor: the editor leaves its
// save point in the middle of the deletion, while its caret still lies beyond the
// shortened text. The frame's status report must wait for the finished change.
#include "xmleditor/ui/frameeditor.h"

#include "shell/fakehost.h"

#include <Qsci/qsciscintilla.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

class StatusHost : public FakeHost {
public:
    // Keeps every status text in the order it was sent.
    void msgStatusBarText(const TMesgStatusBar &msg) override { status << msg.Text; }
    // The last text sent that starts with one of the prefixes.
    QString last(const QStringList &prefixes) const
    {
        // Walks from newest to oldest and returns the first text matching any prefix, or an empty
        // string if none matches.
        for (auto it = status.crbegin(); it != status.crend(); ++it)
            for (const QString &prefix : prefixes)
                if (it->startsWith(prefix))
                    return *it;
        return {};
    }
    QStringList status;
};

// Typed text, or a key when the text is empty.
struct Step {
    // When text is non-empty it is typed and key is ignored.
    QString text;
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

Step typed(const QString &text)
{
    return {text, Qt::Key_unknown, Qt::NoModifier};
}

Step key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return {QString(), key, modifiers};
}

struct Case {
    const char *name;
    std::vector<Step> steps;
    QString text;
    // The expected last "  Ln" caret report; columns start at 1.
    QString caret;
    QString modified;
};

TEST(FrameEditor, ReplacingASelectionInAnUnmodifiedEditorReportsTheFinishedChange)
{
    // "cdef" is selected in "abcdef"; typing x leaves "abx" with the caret after 3 characters, at
    // Col 4, and undoing returns to the six-character save point, at Col 7.
    const std::vector<Case> cases = {
        {"typing over it", {typed(QStringLiteral("x"))},
         QStringLiteral("abx"), QStringLiteral("  Ln 1 Col 4"), QStringLiteral("Modified")},
        {"pasting over it", {key(Qt::Key_V, Qt::ControlModifier)},
         QStringLiteral("abPQ"), QStringLiteral("  Ln 1 Col 5"), QStringLiteral("Modified")},
        {"deleting it at the end", {key(Qt::Key_Delete)},
         QStringLiteral("ab"), QStringLiteral("  Ln 1 Col 3"), QStringLiteral("Modified")},
        {"deleting it, then undo", {key(Qt::Key_Delete), key(Qt::Key_Z, Qt::ControlModifier)},
         QStringLiteral("abcdef"), QStringLiteral("  Ln 1 Col 7"),
         QStringLiteral("Not modified")},
        {"typing over it, then undo",
         {typed(QStringLiteral("x")), key(Qt::Key_Z, Qt::ControlModifier)},
         QStringLiteral("abcdef"), QStringLiteral("  Ln 1 Col 7"),
         QStringLiteral("Not modified")},
    };
    // The paste case reads "PQ" from this clipboard text, giving "abPQ" at Col 5.
    QGuiApplication::clipboard()->setText(QStringLiteral("PQ"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StatusHost host;
        TfraEditor frame(host.services());
        frame.SynMemo->setReadOnly(false);
        frame.resize(600, 300);
        frame.show();
        frame.SynMemo->setFocus();
        frame.SynMemo->setText(QStringLiteral("abcdef"));
        // Marks "abcdef" as the save point, so the undo cases report Not modified.
        frame.SynMemo->setModified(false);
        frame.SynMemo->setSelection(0, 2, 0, 6);
        QCoreApplication::processEvents();
        // Setup's own status reports are flushed by processEvents and dropped, so only the
        // keystrokes' reports are checked.
        host.status.clear();

        for (const Step &step : c.steps) {
            if (!step.text.isEmpty())
                QTest::keyClicks(frame.SynMemo, step.text);
            else
                QTest::keyClick(frame.SynMemo, step.key, step.modifiers);
            // Lets the frame send the reports caused by each step before the next one.
            QCoreApplication::processEvents();
        }

        EXPECT_EQ(frame.SynMemo->text(), c.text);
        EXPECT_EQ(frame.SynMemo->isModified(), c.modified == QStringLiteral("Modified"));
        EXPECT_EQ(host.last({QStringLiteral("  Ln ")}), c.caret);
        EXPECT_EQ(host.last({QStringLiteral("Modified"), QStringLiteral("Not modified")}),
                  c.modified);
    }
}

} // namespace
