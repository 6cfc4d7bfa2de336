// A document's file state: its modified flag, saving through the window's text, and the
// close question.
#include "fakehost.h"
#include "filebytes.h"
#include "modalscript.h"

#include "shell/document.h"

#include <QFileDialog>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QObject::connect(&doc, &TDocument::changed, [this] { ++changes; });
        QObject::connect(&doc, &TDocument::closing, [this] { ++closings; });
        window.setWindowTitle(QStringLiteral("caption"));
    }

    QTemporaryDir dir;
    FakeHost host;
    QWidget window;
    TDocument &doc = *new TDocument(host, &window);
    ModalScript modal;
    int changes = 0;
    int closings = 0;
};
} // namespace

TEST_F(DocumentTest, SavingWritesTheWindowsTextInTheFilesEncodingAndClearsModified)
{
    const QString path = writeAll(dir.filePath(QStringLiteral("a.xml")),
                                  "<?xml version='1.0' encoding='iso-8859-1'?>\n<a/>\n");
    doc.load(path);
    EXPECT_EQ(doc.displayName(), QStringLiteral("a.xml"));
    EXPECT_EQ(doc.lineEnd(), TTextDocument::LineEnd::Lf);
    changes = 0;
    doc.setModified(true);
    doc.setModified(true);
    EXPECT_EQ(changes, 1);

    doc.setTextSource([] { return QStringLiteral("<?xml version='1.0' encoding='iso-8859-1'?>\n"
                                                 "<a>\u00e9</a>\n"); });
    ASSERT_TRUE(doc.save());
    EXPECT_EQ(readAll(path), QByteArray("<?xml version='1.0' encoding='iso-8859-1'?>\n"
                                        "<a>\xE9</a>\n"));
    EXPECT_FALSE(doc.isModified());
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(host.errors.isEmpty());
    // The editor holds the text; the document keeps no copy of it.
    EXPECT_TRUE(doc.text().isEmpty());
}

TEST_F(DocumentTest, AFailedSaveShowsTheErrorAndKeepsTheDocumentAsItWas)
{
    const QString path = writeAll(dir.filePath(QStringLiteral("a.txt")), "caf\xE9");
    doc.load(path);
    doc.setModified(true);
    // Not in the file's encoding, then an unwritable place.
    doc.setTextSource([] { return QStringLiteral("\u20ac"); });
    EXPECT_FALSE(doc.save());
    doc.setTextSource([] { return QStringLiteral("x"); });
    EXPECT_FALSE(doc.saveTo(dir.filePath(QStringLiteral("missing/a.txt"))));
    EXPECT_EQ(host.errors.size(), 2);
    EXPECT_EQ(doc.path(), path);
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(doc.text(), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(readAll(path), QByteArray("caf\xE9"));
}

TEST_F(DocumentTest, AnUntitledDocumentAsksForANameAndTakesIt)
{
    doc.startUntitled(std::nullopt, QStringLiteral("Untitled.xml"));
    EXPECT_EQ(doc.displayName(), QStringLiteral("Untitled.xml"));
    EXPECT_EQ(doc.lineEnd(), TTextDocument::LineEnd::CrLf);
    doc.setTextSource([] { return QStringLiteral("new"); });
    EXPECT_FALSE(doc.save()); // the dialog is cancelled
    EXPECT_TRUE(doc.isUntitled());

    const QString path = dir.filePath(QStringLiteral("b.xml"));
    modal.push([&](QDialog &d) {
        static_cast<QFileDialog &>(d).selectFile(path);
        d.accept();
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(doc.save());
    EXPECT_EQ(modal.count(QStringLiteral("QFileDialog")), 2);
    EXPECT_EQ(doc.path(), path);
    EXPECT_EQ(doc.displayName(), QStringLiteral("b.xml"));
    EXPECT_EQ(readAll(path), QByteArray("new"));
}

// A window with its own Save As (its file types, its start folder) names an untitled
// document on every save, the close question's included.
TEST_F(DocumentTest, AnUntitledDocumentIsNamedThroughTheWindowsSaveAs)
{
    doc.startUntitled(QStringLiteral("text"), QStringLiteral("untitled"));
    const QString path = dir.filePath(QStringLiteral("n.xdb"));
    int asked = 0;
    doc.setSaveAsAction([&] {
        ++asked;
        return doc.saveTo(path);
    });
    modal.push(ModalScript::click(QStringLiteral("btnYes")));
    EXPECT_TRUE(doc.queryClose());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(modal.count(QStringLiteral("QFileDialog")), 0);
    EXPECT_EQ(doc.path(), path);
    EXPECT_EQ(readAll(path), QByteArray("text"));

    // A Save As the window cancels keeps the window open.
    doc.startUntitled(std::nullopt, QStringLiteral("untitled"));
    doc.setSaveAsAction([] { return false; });
    modal.push(ModalScript::click(QStringLiteral("btnYes")));
    EXPECT_FALSE(doc.queryClose());
    EXPECT_EQ(closings, 1);
}

TEST_F(DocumentTest, TheCloseQuestionNamesTheWindowAndLetsItGoOnlyWhenAnswered)
{
    doc.load(writeAll(dir.filePath(QStringLiteral("a.txt")), "a"));
    EXPECT_TRUE(doc.queryClose()); // nothing to save: no question
    EXPECT_TRUE(modal.records.empty());

    doc.setModified(true);
    EXPECT_FALSE(doc.queryClose()); // the box is closed without an answer
    modal.push(ModalScript::click(QStringLiteral("btnNo")));
    EXPECT_TRUE(doc.queryClose());
    ASSERT_EQ(modal.records.size(), 2u);
    EXPECT_EQ(modal.records[1].text, QStringLiteral("Save changes to caption"));
    EXPECT_EQ(closings, 2);
    EXPECT_EQ(readAll(doc.path()), QByteArray("a"));
}

// A window whose file state lives elsewhere answers through its document's subclass: the
// close question asks by that state, and its Yes saves the window's way.
TEST_F(DocumentTest, AWindowsOwnStateAndSaveDriveTheCloseQuestion)
{
    struct ElsewhereDocument : TDocument {
        using TDocument::TDocument;
        bool isModified() const override { return edited; }
        bool save() override
        {
            ++saves;
            edited = !written;
            return written;
        }
        bool edited = false;
        bool written = false;
        int saves = 0;
    };
    auto &own = *new ElsewhereDocument(host, &window);
    own.setPath(dir.filePath(QStringLiteral("a.txt")));
    own.setModified(true); // the base flag is not the window's state
    EXPECT_TRUE(own.queryClose());
    EXPECT_TRUE(modal.records.empty());

    own.edited = true;
    modal.push(ModalScript::click(QStringLiteral("btnYes")));
    EXPECT_FALSE(own.queryClose()) << "a save that did not write keeps the window";
    own.written = true;
    modal.push(ModalScript::click(QStringLiteral("btnYes")));
    EXPECT_TRUE(own.queryClose());
    EXPECT_EQ(own.saves, 2);
    EXPECT_EQ(modal.count(QStringLiteral("TformQuestion")), 2);
    EXPECT_FALSE(QFile::exists(own.path())) << "nothing written the base document's way";
}
