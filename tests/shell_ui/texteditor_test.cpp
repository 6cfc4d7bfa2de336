// The text editor window: new and opened documents, the highlighter choice, the status
// bar, saving byte for byte and the close question.
#include "shell/fakehost.h"
#include "shell/filebytes.h"
#include "shell/modalscript.h"

#include "shell/document.h"
#include "shell/windowfactory.h"
#include "shell/ui/texteditor.h"

#include <Qsci/qscilexerjava.h>
#include <Qsci/qscilexerpython.h>
#include <Qsci/qscilexerxml.h>
#include <Qsci/qsciscintilla.h>
#include <QFileDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {
class StatusHost : public FakeHost {
public:
    void msgStatusBarText(const TMesgStatusBar &msg) override
    {
        status << QString::number(msg.Panel) + QLatin1Char(':') + msg.Text;
    }
    QStringList status;
};

class TextEditorTest : public ::testing::Test {
protected:
    std::unique_ptr<TformEditor> make(const QString &path)
    {
        TWindowRequest request;
        request.path = path;
        if (path.isEmpty())
            request.modified = true;
        return std::make_unique<TformEditor>(services, request);
    }
    static ModalScript::Answer saveAs(const QString &path)
    {
        return [path](QDialog &d) {
            static_cast<QFileDialog &>(d).selectFile(path);
            d.accept();
            return int(QDialog::Accepted);
        };
    }

    QTemporaryDir dir;
    StatusHost host;
    TWindowServices services = host.services();
    ModalScript modal;
};
} // namespace

TEST_F(TextEditorTest, ANewWindowIsUntitledXmlAndModifiedAndAsksOnClose)
{
    auto editor = make(QString());
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("untitled"));
    EXPECT_EQ(editor->pageEditor->tabText(0), QStringLiteral("Editor"));
    EXPECT_NE(qobject_cast<QsciLexerXML *>(editor->synEdit->lexer()), nullptr);
    EXPECT_TRUE(editor->document().isModified());

    // Yes, then a cancelled Save As: the window stays.
    modal.push(ModalScript::click(QStringLiteral("btnYes")));
    EXPECT_FALSE(editor->close());
    ASSERT_EQ(modal.records.size(), 2u);
    EXPECT_EQ(modal.records[0].text, QStringLiteral("Save changes to untitled"));
    EXPECT_EQ(modal.records[1].className, QStringLiteral("QFileDialog"));
    EXPECT_EQ(modal.records[1].title, QStringLiteral("Save as document"));

    // Save As keeps the name as typed, with no extension added.
    editor->synEdit->setText(QStringLiteral("text"));
    const QString noext = dir.filePath(QStringLiteral("noext"));
    modal.push(saveAs(noext));
    ASSERT_TRUE(editor->msgSaveAs());
    EXPECT_EQ(readAll(noext), QByteArray("text"));
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("noext"));
    EXPECT_EQ(host.status.constLast(), QStringLiteral("1:Not modified"));
    EXPECT_TRUE(editor->close());
    EXPECT_EQ(modal.records.size(), 3u);
}

TEST_F(TextEditorTest, AnOpenedFileShowsAsJavaAndSavesBackByteForByte)
{
    // Latin-1, LF, tabs, trailing blanks and no closing line end.
    const QByteArray bytes("caf\xe9\tx  \n\tsecond line   \nlast");
    const QString path = writeAll(dir.filePath(QStringLiteral("a.cfg")), bytes);
    auto editor = make(path);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("a.cfg"));
    EXPECT_NE(qobject_cast<QsciLexerJava *>(editor->synEdit->lexer()), nullptr);
    EXPECT_FALSE(editor->document().isModified());
    writeAll(path, "changed on disk");
    ASSERT_TRUE(editor->msgSaveAll());
    EXPECT_EQ(readAll(path), bytes);

    // An edit marks it; the saved file takes the edit and nothing else.
    editor->synEdit->setCursorPosition(2, 4);
    editor->synEdit->insert(QStringLiteral("\xe9"));
    EXPECT_TRUE(editor->document().isModified());
    ASSERT_TRUE(editor->msgSaveAll());
    EXPECT_EQ(readAll(path), QByteArray("caf\xe9\tx  \n\tsecond line   \nlast\xe9"));
    EXPECT_FALSE(editor->document().isModified());
    EXPECT_TRUE(editor->close());
    EXPECT_TRUE(modal.records.empty());
}

TEST_F(TextEditorTest, TheHighlighterDialogAppliesItsChoiceOnOkOnly)
{
    auto editor = make(QString());
    const auto choose = [](int row, const char *button) {
        return [=](QDialog &d) {
            auto *list = d.findChild<QListWidget *>(QStringLiteral("ListBoxHighlighter"));
            if (row >= 0)
                list->setCurrentRow(row);
            d.findChild<QPushButton *>(QString::fromLatin1(button))->click();
            return d.result();
        };
    };
    modal.push([&](QDialog &d) {
        auto *list = d.findChild<QListWidget *>(QStringLiteral("ListBoxHighlighter"));
        EXPECT_EQ(list->count(), 13);
        EXPECT_EQ(list->item(4)->text(), QStringLiteral("Java Script"));
        EXPECT_EQ(list->item(6)->text(), QStringLiteral("Vbs"));
        return choose(10, "btnOK")(d);
    });
    editor->TBHighlighterClick();
    EXPECT_NE(qobject_cast<QsciLexerPython *>(editor->synEdit->lexer()), nullptr);
    modal.push(choose(0, "btnCancel"));
    editor->TBHighlighterClick();
    EXPECT_NE(qobject_cast<QsciLexerPython *>(editor->synEdit->lexer()), nullptr);
    // OK with nothing selected gives XML.
    modal.push(choose(-1, "btnOK"));
    editor->TBHighlighterClick();
    EXPECT_NE(qobject_cast<QsciLexerXML *>(editor->synEdit->lexer()), nullptr);
    EXPECT_EQ(modal.records.back().title, QStringLiteral("Highlighter"));

    for (int index : {6, 8, 12}) { // Vbs, AWK, ML: plain
        editor->ApplyHighlighter(index);
        EXPECT_EQ(editor->synEdit->lexer(), nullptr) << index;
    }
    for (int index : {-1, 13, 99}) {
        editor->ApplyHighlighter(index);
        EXPECT_NE(qobject_cast<QsciLexerXML *>(editor->synEdit->lexer()), nullptr) << index;
    }
}

TEST_F(TextEditorTest, TheStatusBarShowsTheCaretInsertModeAndModifiedState)
{
    const QString path = writeAll(dir.filePath(QStringLiteral("s.txt")), "ab\ncd");
    auto editor = make(path);
    editor->show();
    editor->synEdit->setFocus();
    // The editor reports a caret move once it has updated its view.
    const auto reported = [&](const char *text) {
        QCoreApplication::processEvents();
        const bool seen = host.status.contains(QString::fromLatin1(text));
        host.status.clear();
        return seen;
    };
    editor->synEdit->setCursorPosition(1, 1);
    EXPECT_TRUE(reported("1:  Ln 2 Col 2"));
    QTest::keyClick(editor->synEdit, Qt::Key_X);
    EXPECT_TRUE(reported("1:Modified"));
    QTest::keyClick(editor->synEdit, Qt::Key_Insert);
    EXPECT_TRUE(reported("1:Overwrite"));
    QTest::keyClick(editor->synEdit, Qt::Key_Insert);
    EXPECT_TRUE(reported("1:Insert"));
    ASSERT_TRUE(editor->msgSaveAll());
    EXPECT_EQ(host.status.constLast(), QStringLiteral("1:Not modified"));
    EXPECT_EQ(readAll(path), QByteArray("ab\ncxd"));
}
