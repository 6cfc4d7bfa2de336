// Controls, standard controls and forms as scripts use them: a form built at run time
// and driven the way a user does, event handlers, the application's message box, the
// controls' properties, library errors caught by scripts, and forms that go when a run
// ends, fails or is stopped.
#include "shell/modalscript.h"
#include "support/scriptrun.h"

#include "scripting/ui/scriptlibraries.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each call installs the libraries, uses a fresh compiler host and returns what the script
// printed, its lines joined by "|" as the expected texts show.
QString runScript(const QString &source)
{
    InstallScriptUiLibraries();
    TpsCompiler host;
    return ScriptPrinted(host, source);
}

// Returns the first push button whose caption matches exactly, or null if none does.
QPushButton *buttonNamed(QWidget *window, const QString &caption)
{
    const auto buttons = window->findChildren<QPushButton *>();
    for (QPushButton *b : buttons)
        if (b->text() == caption)
            return b;
    return nullptr;
}

// Builds a dialog with a label, an edit whose OnChange prints its text, an OK button returning
// mrOk and a Cancel button returning mrCancel; Cancel := True is what lets Esc press it. Prints
// the result, then whether the form is still visible.
const char *const askName =
    "program t;\n"
    "var f: TForm; l: TLabel; e: TEdit; ok, cancel: TButton; r: Integer;\n"
    "procedure Typed(Sender: TObject);\n"
    "begin\n  Writeln('changed to ' + TEdit(Sender).Text);\nend;\n"
    "begin\n"
    "  f := TForm.Create(Application); f.Caption := 'Ask name'; f.ClientWidth := 240;\n"
    "  f.ClientHeight := 100; f.Position := poScreenCenter; f.BorderStyle := bsDialog;\n"
    "  l := TLabel.Create(f); l.Parent := f; l.Caption := 'Name:'; l.Left := 8; l.Top := 8;\n"
    "  e := TEdit.Create(f); e.Parent := f; e.Left := 8; e.Top := 28; e.OnChange := @Typed;\n"
    "  ok := TButton.Create(f); ok.Parent := f; ok.Caption := 'OK'; ok.ModalResult := mrOk;\n"
    "  ok.Default := True; ok.Top := 60;\n"
    "  cancel := TButton.Create(f); cancel.Parent := f; cancel.Caption := 'Cancel';\n"
    "  cancel.ModalResult := mrCancel; cancel.Cancel := True; cancel.Top := 60; cancel.Left := 90;\n"
    "  r := f.ShowModal;\n"
    "  if r = mrOk then Writeln('typed ' + e.Text) else Writeln('cancelled ' + IntToStr(r));\n"
    "  Writeln(BoolToStr(f.Visible, True));\n"
    "end.";

// The form is found, typed into and closed with OK; its edit's change handler ran for
// each key, when the script next served the form's events; the form is gone once the
// run ended.
TEST(ScriptForms, AFormBuiltAtRunTimeIsDrivenLikeAUser)
{
    InstallScriptUiLibraries();
    TpsCompiler host;
    WhenShown("Ask name", [](QWidget *w) {
        auto *edit = w->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, "Ann");
        QTest::mouseClick(buttonNamed(w, "OK"), Qt::LeftButton);
    });
    // Three keys give three change events, but each handler reads the edit only after all the
    // typing, so each prints the full "Ann".
    EXPECT_EQ(ScriptPrinted(host, askName).toStdString(),
              "changed to Ann|changed to Ann|changed to Ann|typed Ann|False");
    EXPECT_EQ(WindowsTitled("Ask name"), 0);

    // Esc clicks the cancel button; closing the window cancels too.
    WhenShown("Ask name", [](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
    // 2 is mrCancel, the same number the properties case prints for IntToStr(mrCancel).
    EXPECT_EQ(ScriptPrinted(host, askName).toStdString(), "cancelled 2|False");
    // Closing the window gives the same result as Cancel.
    WhenShown("Ask name", [](QWidget *w) { w->close(); });
    EXPECT_EQ(ScriptPrinted(host, askName).toStdString(), "cancelled 2|False");
    EXPECT_EQ(WindowsTitled("Ask name"), 0);
}

// Handlers of clicks, of showing and of closing run with their sender; OnClose may
// refuse a close.
TEST(ScriptForms, EventHandlersRunWhenTheirEventsFire)
{
    // The first click only counts; OnClose refuses closing until two clicks have been made; the
    // second click closes the form itself.
    const char *script =
        "program t;\n"
        "var f: TForm; b: TButton; c: TCheckBox; clicks: Integer;\n"
        "procedure Clicked(Sender: TObject);\n"
        "begin\n  clicks := clicks + 1;\n"
        "  Writeln(TButton(Sender).Caption + ' ' + IntToStr(clicks) + ' ' +\n"
        "    BoolToStr(c.Checked, True));\n"
        "  if clicks = 2 then f.Close;\nend;\n"
        "procedure Shown(Sender: TObject);\nbegin\n  Writeln('shown ' + TForm(Sender).Caption);\nend;\n"
        "procedure Closing(Sender: TObject; var Action: TCloseAction);\n"
        "begin\n  Writeln('closing'); if clicks < 2 then Action := caNone;\nend;\n"
        "begin\n"
        "  f := TForm.CreateNew(nil); f.Caption := 'Events'; f.OnShow := @Shown;\n"
        "  f.OnClose := @Closing;\n"
        "  b := TButton.Create(f); b.Parent := f; b.Caption := 'Press'; b.OnClick := @Clicked;\n"
        "  c := TCheckBox.Create(f); c.Parent := f; c.Top := 40; c.Caption := 'Tick';\n"
        "  Writeln(IntToStr(f.ShowModal)); f.Free;\n"
        "end.";
    // Sequence: press (clicks 1, box unchecked), a refused close that prints "closing", then tick
    // the box and press again (clicks 2, checked), which closes the form and prints "closing" once
    // more.
    WhenShown("Events", [](QWidget *w) {
        QTest::mouseClick(buttonNamed(w, "Press"), Qt::LeftButton);
        // The nested timers give the script time to handle each step's events before the next
        // step.
        QTimer::singleShot(50, w, [w] {
            w->close();  // refused by OnClose
            QTimer::singleShot(50, w, [w] {
                w->findChild<QAbstractButton *>(QString(), Qt::FindChildrenRecursively);
                const auto boxes = w->findChildren<QAbstractButton *>();
                for (QAbstractButton *b : boxes)
                    if (b->text() == "Tick")
                        b->click();
                QTest::mouseClick(buttonNamed(w, "Press"), Qt::LeftButton);
            });
        });
    });
    // ShowModal's result, printed last, is 2, the same number a window close gave in the askName
    // test.
    EXPECT_EQ(runScript(script).toStdString(),
              "shown Events|Press 1 False|closing|Press 2 True|closing|2");
    EXPECT_EQ(WindowsTitled("Events"), 0);
}

TEST(ScriptForms, PropertiesOfControlsAndForms)
{
    // Each case's body is spliced into one program that declares every control variable and
    // creates f; the expected printed lines are joined by "|".
    struct Case {
        const char *name;
        const char *body;
        const char *printed;
    };
    // Worked examples: MaxLength 4 cuts "secret" to "secr"; Sorted puts "apple" before "pear", so
    // index 1 is "pear"; item 2 of "x,y,z" is "z"; Position 20 beyond Max 10 reads back as 10;
    // mrYes prints 6.
    const Case cases[] = {
        {"edit_settings",
         "e := TEdit.Create(f); e.Parent := f; e.Text := 'secret'; e.MaxLength := 4;\n"
         "Writeln(e.Text + IntToStr(e.MaxLength)); e.PasswordChar := '*'; e.ReadOnly := True;\n"
         "Writeln(e.PasswordChar + BoolToStr(e.ReadOnly, True)); e.Clear; Writeln('[' + e.Text + ']');",
         "secr4|*True|[]"},
        {"memo_lines_and_wrap",
         "m := TMemo.Create(f); m.Lines.Add('one'); m.Lines.Add('two'); m.WordWrap := False;\n"
         "m.ScrollBars := ssVertical;\n"
         "Writeln(IntToStr(m.Lines.Count) + m.Lines[1] + BoolToStr(m.WordWrap, True) +\n"
         "  IntToStr(Ord(m.ScrollBars)));\n"
         "m.Text := 'a' + #13#10 + 'b'; Writeln(m.Lines[1] + IntToStr(m.Lines.Count));",
         "2twoFalse2|b2"},
        {"list_and_combo_items",
         "lb := TListBox.Create(f); lb.Items.Add('pear'); lb.Sorted := True; lb.Items.Add('apple');\n"
         "lb.ItemIndex := 1; Writeln(lb.Items[0] + ' ' + IntToStr(lb.ItemIndex) + ' ' + lb.Text);\n"
         "cb := TComboBox.Create(f); cb.Style := csDropDownList; cb.Items.CommaText := 'x,y,z';\n"
         "cb.ItemIndex := 2; Writeln(cb.Text + IntToStr(Ord(cb.Style)));\n"
         "try lb.ItemIndex := 5; except on E: EListError do Writeln(E.Message); end;",
         "apple 1 pear|z2|List index (5) out of bounds"},
        {"buttons_checks_and_scroll_bar",
         "b := TButton.Create(f); b.ModalResult := mrYes; b.Caption := '&Go';\n"
         "c := TCheckBox.Create(f); c.Checked := True; r := TRadioButton.Create(f);\n"
         "s := TScrollBar.Create(f); s.Max := 10; s.Position := 20; s.Kind := sbVertical;\n"
         "Writeln(b.Caption + IntToStr(b.ModalResult) + BoolToStr(c.Checked, True) +\n"
         "  BoolToStr(r.Checked, True) + IntToStr(s.Position) + IntToStr(Ord(s.Kind)));",
         "&Go6TrueFalse101"},
        {"parents_children_align_and_visibility",
         "g := TGroupBox.Create(f); g.Parent := f; g.Caption := 'Box'; g.Align := alTop;\n"
         "g.Height := 50; l := TLabel.Create(f); l.Parent := g; l.Caption := 'Hi';\n"
         "e := TEdit.Create(f); e.Parent := g; e.Left := 5; e.Top := 20; e.Width := 60;\n"
         "f.ClientWidth := 300; f.ClientHeight := 200;\n"
         "Writeln(IntToStr(f.ControlCount) + IntToStr(g.ControlCount) + g.Controls[1].ClassName +\n"
         "  ' ' + IntToStr(g.Width) + ' ' + IntToStr(e.Left) + ',' + IntToStr(e.Width) + ' ' +\n"
         "  IntToStr(f.ClientHeight) + ' ' + g.Caption + l.Caption);\n"
         "e.Visible := False; Writeln(BoolToStr(e.Visible, True) + BoolToStr(l.Visible, True) +\n"
         "  BoolToStr(f.Visible, True));\n"
         "try f.Parent := g; except on E: EInvalidOperation do Writeln(E.Message); end;\n"
         "try e.SetFocus; except on E: EInvalidOperation do Writeln(E.Message); end;\n"
         "try Writeln(g.Controls[2].Name); except on E: EListError do Writeln(E.Message); end;",
         "12TEdit 300 5,60 200 BoxHi|FalseTrueFalse|A control cannot be its own parent|"
         "Cannot focus a disabled or invisible window|List index (2) out of bounds"},
        {"application_screen_and_self",
         "Application.Title := 'Tool'; Writeln(Application.Title + ' ' + Self.Name + ' ' +\n"
         "  BoolToStr(Screen.Width > 0, True) + BoolToStr(Screen.Height > 0, True) +\n"
         "  IntToStr(mrOk) + IntToStr(mrCancel) + IntToStr(MB_YESNO));\n"
         "f.Name := 'Main'; Writeln(Application.FindComponent('Main').ClassName);",
         "Tool psCompiler TrueTrue124|TForm"},
    };
    // In the layout case, f holds one control (g) and g two (label, edit); alTop makes g as wide
    // as the 300-pixel client area.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runScript(QString("program t;\nvar f: TForm; e: TEdit; m: TMemo; lb: TListBox;\n"
                                    "cb: TComboBox; b: TButton; c: TCheckBox; r: TRadioButton;\n"
                                    "s: TScrollBar; g: TGroupBox; l: TLabel;\nbegin\n"
                                    "f := TForm.Create(Application);\n") +
                            c.body + "\nend.")
                      .toStdString(),
                  c.printed);
    }
}

// A message box's buttons follow its flags and its answer comes back as a number.
TEST(ScriptForms, TheApplicationsMessageBox)
{
    // The first message box is answered with No (printed 7); the second is rejected, which the
    // OK-only box reports as 1.
    ModalScript modal;
    modal.push([](QDialog &d) {
        static_cast<QMessageBox &>(d).button(QMessageBox::No)->click();
        return 0;
    });
    modal.push([](QDialog &d) {
        d.reject();
        return 0;
    });
    EXPECT_EQ(runScript("begin\n"
                        "  Writeln(IntToStr(Application.MessageBox('Save?', 'Question',\n"
                        "    MB_YESNOCANCEL or MB_ICONQUESTION)));\n"
                        "  Writeln(IntToStr(Application.MessageBox('Done', 'Note', MB_OK)));\n"
                        "end.")
                  .toStdString(),
              "7|1");
    ASSERT_EQ(modal.records.size(), 2u);
    EXPECT_EQ(modal.records[0].title, QStringLiteral("Question"));
    EXPECT_EQ(modal.records[0].className, QStringLiteral("QMessageBox"));
}

// Forms left open go with the run: when it ends, fails or is stopped.
TEST(ScriptForms, FormsGoWhenTheRunEndsFailsOrIsStopped)
{
    InstallScriptUiLibraries();
    TpsCompiler host;
    // The shown form is visible during the run and gone once the run ends.
    EXPECT_EQ(ScriptPrinted(host, "var f: TForm;\nbegin\n  f := TForm.Create(nil);\n"
                              "  f.Caption := 'Left open'; f.Show;\n"
                              "  Writeln(BoolToStr(f.Visible, True));\nend.")
                  .toStdString(),
              "True");
    EXPECT_EQ(WindowsTitled("Left open"), 0);

    QString failed = ScriptPrinted(host, "var f: TForm;\nbegin\n  f := TForm.Create(Application);\n"
                                     "  f.Caption := 'Left open'; f.Show;\n"
                                     "  raise Exception.Create('boom');\nend.");
    // The failing run's last printed line ends with the exception's message followed by the
    // position the host reports.
    EXPECT_TRUE(failed.endsWith("boom at 0.92")) << failed.toStdString();
    EXPECT_EQ(WindowsTitled("Left open"), 0);

    // Aborting from the handler ends the run while ShowModal waits, so only "Stopped" is printed.
    WhenShown("Stuck", [&host](QWidget *) { host.abort(); });
    QString stopped = ScriptPrinted(host, "var f: TForm;\nbegin\n  f := TForm.Create(nil);\n"
                                      "  f.Caption := 'Stuck'; f.ShowModal;\nend.");
    EXPECT_EQ(stopped.toStdString(), "Stopped");
    EXPECT_EQ(WindowsTitled("Stuck"), 0);
    // The abort is cleared before this same host runs the scripts below.
    host.clearAbort();

    // Self's window too, and the next run starts with a fresh one.
    EXPECT_EQ(ScriptPrinted(host, "begin\n  Self.Caption := 'Host'; Self.Show;\nend.").toStdString(),
              "");
    EXPECT_EQ(WindowsTitled("Host"), 0);
    // The second run sees an empty caption, so Self is not the window the previous run captioned.
    EXPECT_EQ(ScriptPrinted(host, "begin\n  Writeln('[' + Self.Caption + ']');\nend.").toStdString(),
              "[]");
}

} // namespace
