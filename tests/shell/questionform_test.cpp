// The save question and the close protocol of a document window.
#include "fakehost.h"
#include "modalscript.h"

#include "shell/questionform.h"

#include <gtest/gtest.h>

TEST(QuestionForm, AsksWithCaptionAndOffersCancelAndYesToAllOnlyDuringShutDown)
{
    FakeHost host;
    FakeDocument doc;
    ModalScript modal;
    // Only one answer is scripted, so the second call finds none and its box is rejected; that
    // call's return value is not checked, only what its box showed.
    modal.push(ModalScript::click(QStringLiteral("btnNo")));
    // The last argument true means the document has changes, so a box is shown; answering No lets
    // the window close without saving.
    EXPECT_TRUE(QueryCloseDocument(host, nullptr, doc, QStringLiteral("a.txt"), true));
    // Setting showBottons is what adds Cancel and Yes to all, which the second box's record shows.
    host.flags.showBottons = true;
    QueryCloseDocument(host, nullptr, doc, QStringLiteral("b.txt"), true);
    // Each shown box leaves one record, so two calls give exactly two.
    ASSERT_EQ(modal.records.size(), 2u);
    EXPECT_EQ(modal.records[0].title, QStringLiteral("Question"));
    EXPECT_EQ(modal.records[0].text, QStringLiteral("Save changes to a.txt"));
    // Button texts are compared with their ampersand mnemonics, as shown in the box.
    EXPECT_EQ(modal.records[0].visibleButtons, (QStringList{"&Yes", "&No"}));
    EXPECT_EQ(modal.records[1].visibleButtons,
              (QStringList{"&Yes", "&No", "Cancel", "Yes to &all"}));
}

TEST(QuestionForm, NoQuestionWhenNothingNeedsSaving)
{
    FakeHost host;
    FakeDocument doc;
    ModalScript modal;
    // With false as the last argument the document reports nothing to save, so closing is allowed
    // and no box is shown at all.
    EXPECT_TRUE(QueryCloseDocument(host, nullptr, doc, QStringLiteral("a"), false));
    EXPECT_TRUE(modal.records.empty());
}

TEST(QuestionForm, EachAnswerSavesOrStopsAsItShould)
{
    // Each row gives the clicked button, the host and save conditions, and the expected outcome:
    // the return value, the save count and both host flags after the call.
    const struct {
        const char *button;
        bool shuttingDown;
        bool saveSucceeds;
        bool mayClose;
        int saves;
        bool abortClose;
        bool saveAll;
    } cases[] = {
        {"btnYes", false, true, true, 1, false, false},
        {"btnNo", false, true, true, 0, false, false},
        {"btnYes", true, true, true, 1, false, false},
        {"btnCancel", true, true, false, 0, true, false},
        {"btnYesToAll", true, true, true, 1, false, true},
        // A save that is cancelled or fails keeps the window, and stops a shut-down.
        {"btnYes", false, false, false, 1, false, false},
        {"btnYes", true, false, false, 1, true, false},
        {"btnYesToAll", true, false, false, 1, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.shuttingDown ? " shut-down" : "")
                     + (c.saveSucceeds ? "" : " failing save"));
        // A fresh host, document and script per row keep flags and save counts from leaking
        // between rows.
        FakeHost host;
        host.flags.shuttingDown = c.shuttingDown;
        // showBottons follows shuttingDown, so Cancel and Yes to all exist only in the shut-down
        // rows.
        host.flags.showBottons = c.shuttingDown;
        FakeDocument doc;
        doc.saveSucceeds = c.saveSucceeds;
        ModalScript modal;
        modal.push(ModalScript::click(QString::fromLatin1(c.button)));
        // For example, in the row "btnYes, shut-down, failing save" one save is tried, it fails,
        // the call returns false and abortClose is set because a shut-down is running.
        EXPECT_EQ(QueryCloseDocument(host, nullptr, doc, QStringLiteral("a"), true), c.mayClose);
        EXPECT_EQ(doc.saves, c.saves);
        EXPECT_EQ(host.flags.abortClose, c.abortClose);
        EXPECT_EQ(host.flags.saveAll, c.saveAll);
        // Yes to all sets saveAll and leaves showBottons false, even in the row where the save
        // then fails.
        if (c.saveAll) {
            EXPECT_FALSE(host.flags.showBottons);
        }
    }
}

TEST(QuestionForm, ABoxClosedWithoutAnAnswerKeepsTheWindowAndStopsAShutDown)
{
    for (bool shuttingDown : {false, true}) {
        FakeHost host;
        host.flags.shuttingDown = shuttingDown;
        host.flags.showBottons = shuttingDown;
        FakeDocument doc;
        ModalScript modal; // no scripted answer: the box is rejected
        // A rejected box never saves and never allows the close; abortClose is set only when a
        // shut-down is in progress.
        EXPECT_FALSE(QueryCloseDocument(host, nullptr, doc, QStringLiteral("a"), true));
        EXPECT_EQ(host.flags.abortClose, shuttingDown);
        EXPECT_EQ(doc.saves, 0);
    }
}
