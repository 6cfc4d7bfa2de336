// The script host's boxes as windows: what a script reads from the input dialog and what
// the message box shows.
#include "scripting/ui/scriptboxes.h"

#include "common/stringhash.h"
#include "common/stringlist.h"
#include "shell/modalscript.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace {

// Returns the trimmed text of the list under key, or (none) when the key is absent or holds
// something other than a string list.
QString valueOf(TpsCompiler &host, const char *key)
{
    auto *list = dynamic_cast<TStringList *>(host.stringHashTable()->getValue(key));
    return list ? list->text().trimmed() : QStringLiteral("(none)");
}

TEST(ScriptBoxes, ScriptReadsTheTypedTextOrEmptyWhenCancelled)
{
    TpsCompiler host;
    host.setBoxes(WindowScriptBoxes());
    host.setScript("program t;\nbegin\n  setValue('a', 'a' + inputBox('Caption', 'Prompt'));\n"
                   "  setValue('b', 'b' + inputBox('Second', 'Again'));\n"
                   "  showMessage('done ' + getValue('a'));\nend.");
    // The three handlers are pushed in the order the script opens its dialogs: two input boxes,
    // then the message.
    ModalScript modal;
    QString label;
    modal.push([&label](QDialog &d) {
        auto &input = dynamic_cast<QInputDialog &>(d);
        label = input.labelText();
        input.setTextValue("typed");
        input.accept();
        return int(QDialog::Accepted);
    });
    // Text set before rejecting is dropped. A cancelled box gives the script an empty string, so b
    // stays b.
    modal.push([](QDialog &d) {
        dynamic_cast<QInputDialog &>(d).setTextValue("dropped");
        d.reject();
        return int(QDialog::Rejected);
    });
    QString message;
    modal.push([&message](QDialog &d) {
        message = dynamic_cast<QMessageBox &>(d).text();
        d.accept();
        return int(QDialog::Accepted);
    });
    host.CompileAndRun();
    ASSERT_EQ(modal.records.size(), 3u);
    EXPECT_EQ(modal.records[0].title, "Caption");
    EXPECT_EQ(label, "Prompt");
    // The message box takes the application's name as its title.
    EXPECT_EQ(modal.records[2].title, QApplication::applicationName());
    EXPECT_EQ(message, "done atyped");
    EXPECT_EQ(valueOf(host, "a"), "atyped");
    EXPECT_EQ(valueOf(host, "b"), "b");
}

} // namespace
