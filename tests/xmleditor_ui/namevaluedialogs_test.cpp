/*
 * Runs TFormDlgInsAttribute and TFormDlgInsEntityRef modally and drives them from a zero-delay
 * timer. The tests check how the dialogs validate input, accept on Enter, reset on every other way
 * of closing, and keep one shared instance each. runModal schedules the steps inside exec()'s
 * event loop and ends with done(-1) any dialog the steps left open, so a failing test returns
 * instead of blocking. Recorder collects the texts passed to the dialog's message callback and
 * notes whether the dialog was visible at that moment. After exec() returns, the tests read the
 * dialogs' ResultName and ResultValue.
 */
#include "xmleditor/ui/namevaluedialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the dialog modally while `steps` act on it once it is shown; gives exec()'s result.
int runModal(QDialog &dialog, std::function<void()> steps)
{
    // The zero timer fires only once exec() has started its loop and shown the dialog, so the
    // steps see it visible.
    QTimer::singleShot(0, &dialog, [&dialog, steps] {
        steps();
        if (dialog.isVisible())  // a step left it open: the test fails below, not hangs
            dialog.done(-1);
    });
    return dialog.exec();
}

void typeInto(QComboBox *combo, const QString &text)
{
    // Selecting first makes the typed text replace whatever is in the edit, such as text kept from
    // a previous use.
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), text);
}

struct Recorder {
    QStringList messages;
    bool openWhenShown = false;
    // The returned callback holds this recorder and the dialog by reference, so both must outlive
    // the dialog's use of it.
    TDialogMessage sink(QDialog &dialog)
    {
        return [this, &dialog](QWidget *, const QString &text) {
            messages << text;
            // Overwritten on each call, so it reflects only the last message.
            openWhenShown = dialog.isVisible();
        };
    }
};

TEST(NameValueDialogs, AttributeDialogAsksForNameAndEnterPressesOK)
{
    TFormDlgInsAttribute dialog;
    Recorder recorder;
    dialog.setShowMessage(recorder.sink(dialog));

    // OK without a name: the message, and the dialog stays open for the name.
    const int result = runModal(dialog, [&] {
        // Focus starts on the name box.
        EXPECT_EQ(dialog.focusWidget(), dialog.ComboBoxAttributeName);
        typeInto(dialog.ComboBoxAttributeValue, QStringLiteral("v1"));
        // Return with an empty name does not accept; the dialog stays open and the message is
        // shown once.
        QTest::keyClick(dialog.ComboBoxAttributeValue->lineEdit(), Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        typeInto(dialog.ComboBoxAttributeName, QStringLiteral("a1"));
        QTest::keyClick(dialog.ComboBoxAttributeName->lineEdit(), Qt::Key_Enter);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // Exactly one text came back, the name prompt, and the dialog was still showing when it was
    // sent.
    EXPECT_EQ(recorder.messages, QStringList{QStringLiteral("名を入力してください。")});
    EXPECT_TRUE(recorder.openWhenShown);
    EXPECT_EQ(dialog.ResultName, QStringLiteral("a1"));
    EXPECT_EQ(dialog.ResultValue, QStringLiteral("v1"));
    // Enter did not add the texts as items.
    EXPECT_EQ(dialog.ComboBoxAttributeName->count(), 0);
    EXPECT_EQ(dialog.ComboBoxAttributeValue->count(), 0);

    // The next use proposes the last confirmed texts; a name with an empty value is fine.
    runModal(dialog, [&] {
        EXPECT_EQ(dialog.ComboBoxAttributeName->currentText(), QStringLiteral("a1"));
        EXPECT_EQ(dialog.ComboBoxAttributeValue->currentText(), QStringLiteral("v1"));
        // ResultName is cleared when the dialog is shown again, while the combo boxes keep the
        // last texts.
        EXPECT_TRUE(dialog.ResultName.isEmpty());
        dialog.ComboBoxAttributeValue->setEditText(QString());
        dialog.ButtonOK->click();
    });
    EXPECT_EQ(dialog.ResultName, QStringLiteral("a1"));
    EXPECT_EQ(dialog.ResultValue, QString());
}

TEST(NameValueDialogs, EveryCloseButOKCancelsAndEmptiesTheTexts)
{
    struct Case {
        const char *what;
        std::function<void(QDialog &, QPushButton *cancel)> close;
    };
    // Each case closes the dialog a different way, and every one of them must reject.
    const Case cases[] = {
        {"Cancel", [](QDialog &, QPushButton *cancel) { cancel->click(); }},
        {"Esc", [](QDialog &d, QPushButton *) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"window close", [](QDialog &d, QPushButton *) { d.close(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TFormDlgInsEntityRef entity;
        // Accepting a name first leaves a ResultName and an edit text for the reject to clear.
        runModal(entity, [&] {
            typeInto(entity.ComboBoxEntityRef, QStringLiteral("amp"));
            QTest::keyClick(entity.ComboBoxEntityRef->lineEdit(), Qt::Key_Return);
        });
        ASSERT_EQ(entity.ResultName, QStringLiteral("amp"));
        const int result = runModal(entity, [&] { c.close(entity, entity.ButtonCancel); });
        EXPECT_EQ(result, QDialog::Rejected);
        // A reject clears both the result and the edit text.
        EXPECT_EQ(entity.ResultName, QString());
        EXPECT_EQ(entity.ComboBoxEntityRef->currentText(), QString());

        TFormDlgInsAttribute attribute;
        // Texts set directly, without accepting, are cleared by the reject as well.
        attribute.ComboBoxAttributeName->setEditText(QStringLiteral("n"));
        attribute.ComboBoxAttributeValue->setEditText(QStringLiteral("v"));
        runModal(attribute, [&] { c.close(attribute, attribute.ButtonCancel); });
        EXPECT_EQ(attribute.ResultName, QString());
        EXPECT_EQ(attribute.ComboBoxAttributeName->currentText(), QString());
        EXPECT_EQ(attribute.ComboBoxAttributeValue->currentText(), QString());
    }
}

TEST(NameValueDialogs, EntityDialogAsksForValueAndForgetsEarlierNamesOnShow)
{
    TFormDlgInsEntityRef dialog;
    Recorder recorder;
    dialog.setShowMessage(recorder.sink(dialog));
    // A result left over from before must not survive the show.
    dialog.ResultName = QStringLiteral("stale");
    // Shown again without OK (the dialog hidden by its caller): no name comes back.
    runModal(dialog, [&] {
        EXPECT_EQ(dialog.ResultName, QString());
        EXPECT_EQ(dialog.focusWidget(), dialog.ComboBoxEntityRef);
        // OK with an empty entry shows the value prompt and keeps the dialog open.
        dialog.ButtonOK->click();
        EXPECT_TRUE(dialog.isVisible());
        // Hiding ends exec() with neither OK nor Cancel, so ResultName stays empty.
        dialog.hide();
    });
    EXPECT_EQ(recorder.messages, QStringList{QStringLiteral("値を入力してください。")});
    EXPECT_EQ(dialog.ResultName, QString());
}

TEST(NameValueDialogs, OneSharedInstanceOfEach)
{
    // Before CreateXMLEditorDialogs, the accessors give null.
    EXPECT_EQ(FormDlgInsAttribute(), nullptr);
    {
        QWidget main;
        CreateXMLEditorDialogs(&main);
        TFormDlgInsAttribute *attribute = FormDlgInsAttribute();
        ASSERT_NE(attribute, nullptr);
        ASSERT_NE(FormDlgInsEntityRef(), nullptr);
        // A second call keeps the existing instance.
        CreateXMLEditorDialogs(&main);
        EXPECT_EQ(FormDlgInsAttribute(), attribute);
        EXPECT_EQ(attribute->windowTitle(), QStringLiteral("PI & Attribute Edit Dialog"));
        EXPECT_EQ(FormDlgInsEntityRef()->windowTitle(), QStringLiteral("FormDlgInsEntityRef"));
    }
    // Once main is destroyed at the end of the block, the accessor gives null again.
    EXPECT_EQ(FormDlgInsAttribute(), nullptr);
}

} // namespace
