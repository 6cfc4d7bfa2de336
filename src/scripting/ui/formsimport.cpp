// Forms, the application and the screen; and the library of controls, standard
// controls and forms that brings them together.
#include "scripting/ui/controlsimport.h"
#include "scripting/ui/scriptwidgets.h"

#include "shell/modal.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

using pascal::Call;
using pascal::Value;
using scripting::qstr;
using scripting::self;
using scripting::sstr;

namespace {

const char *const declarations = R"(
type
  TPosition = (poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
    poDesktopCenter, poMainFormCenter, poOwnerFormCenter);
  TFormBorderStyle = (bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin);
  TCloseAction = (caNone, caHide, caFree, caMinimize);
  TCloseEvent = procedure(Sender: TObject; var Action: TCloseAction);
  TModalResult = Integer;
const
  mrNone = 0; mrOk = 1; mrCancel = 2; mrAbort = 3; mrRetry = 4; mrIgnore = 5; mrYes = 6;
  mrNo = 7; mrAll = 8; mrNoToAll = 9; mrYesToAll = 10;
  MB_OK = 0; MB_OKCANCEL = 1; MB_ABORTRETRYIGNORE = 2; MB_YESNOCANCEL = 3; MB_YESNO = 4;
  MB_RETRYCANCEL = 5; MB_ICONHAND = $10; MB_ICONERROR = $10; MB_ICONSTOP = $10;
  MB_ICONQUESTION = $20; MB_ICONEXCLAMATION = $30; MB_ICONWARNING = $30;
  MB_ICONASTERISK = $40; MB_ICONINFORMATION = $40;
  MB_DEFBUTTON1 = 0; MB_DEFBUTTON2 = $100; MB_DEFBUTTON3 = $200;
  IDOK = 1; IDCANCEL = 2; IDABORT = 3; IDRETRY = 4; IDIGNORE = 5; IDYES = 6; IDNO = 7;
)";

// Numbered as TCloseAction and the first three mr constants in the declarations, so the integers a
// script passes compare directly with these.
enum { caNone, caHide, caFree, caMinimize };
enum { mrNone, mrOk, mrCancel };

// The object behind the script's Screen variable; it keeps no state of its own, since its Width
// and Height properties read the primary screen on each call.
class TScriptScreen : public TObject {
public:
    std::string className() const override { return "TScreen"; }
};

// Self as a form, for every TForm member; a control that is not a form raises EInvalidCast, as a
// bad typecast would.
TScriptControl *formOf(Call &c)
{
    TScriptControl *f = self<TScriptControl>(c);
    if (!f->isForm())
        pascal::raiseError("EInvalidCast", "Invalid class typecast");
    return f;
}

// The window's flags and place as its BorderStyle and Position say, before it shows.
void prepareWindow(TScriptControl &f, QWidget *w)
{
    // The cases follow TFormBorderStyle: bsNone is frameless, bsSingle has a fixed size,
    // bsSizeable keeps a plain window, bsDialog is a fixed-size dialog and both tool styles make a
    // tool window.
    Qt::WindowFlags flags = Qt::Window;
    switch (f.borderStyle) {
    case 0: flags |= Qt::FramelessWindowHint; break;
    case 1: flags |= Qt::MSWindowsFixedSizeDialogHint; break;
    case 3: flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint; break;
    case 4: case 5: flags = Qt::Tool; break;
    default: break;
    }
    // Qt hides a widget whose window flags are changed, so the flags are set only when they
    // differ.
    if (w->windowFlags() != flags)
        w->setWindowFlags(flags);
    // poScreenCenter and the positions after it center the window; poMainFormCenter and
    // poOwnerFormCenter use the active window when it is another one, the others use the screen's
    // free area, or 800 by 600 with no screen. For example a 400 by 300 frame on an area at 0,0 of
    // 1920 by 1080 has center 959,539 and moves to 759,389.
    if (f.position >= 4) {
        QWidget *active = QApplication::activeWindow();
        QRect area = f.position >= 6 && active && active != w ? active->frameGeometry()
                     : w->screen() ? w->screen()->availableGeometry()
                                   : QRect(0, 0, 800, 600);
        QRect frame = w->frameGeometry();
        w->move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
}

void showForm(Call &c, TScriptControl *f, bool modal)
{
    // Widget work goes through run.call; OnShow runs after it, once the window is shown, raised
    // and active.
    f->run.call([&] {
        QWidget *w = f->widget();
        // A modal show of a window already on screen raises EInvalidOperation before anything
        // changes.
        if (modal && !w->isHidden())
            pascal::raiseError("EInvalidOperation", "Cannot make a visible window modal");
        prepareWindow(*f, w);
        w->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
        // scriptHidden is cleared here and set by hideForm, so the widget carries whether the
        // script last hid it.
        w->setProperty("scriptHidden", false);
        w->show();
        w->raise();
        w->activateWindow();
    });
    f->run.callHandler(c.ctx, f, "onshow", {Value::ofObj(f)});
}

void hideForm(TScriptControl *f, bool minimize = false)
{
    f->run.call([&] {
        QWidget *w = f->widget();
        // Minimizing leaves the scriptHidden mark and the modality as they were.
        if (minimize) {
            w->showMinimized();
            return;
        }
        w->setProperty("scriptHidden", true);
        w->hide();
        w->setWindowModality(Qt::NonModal);
    });
}

// OnClose decides what closing does (hide by default); false when it refuses.
bool closeForm(pascal::Ctx &c, TScriptControls &run, TScriptControl *f)
{
    // Action starts as caHide and goes to OnClose by reference, so the handler's choice is read
    // back here.
    Value action = Value::ofInt(caHide);
    run.callHandler(c, f, "onclose", {Value::ofObj(f), Value::ofRef(&action)});
    if (!run.live.count(f))
        return true;  // the handler freed it
    if (action.i == caNone)
        return false;
    if (f->modal)
        return true;  // ShowModal hides it
    hideForm(f, action.i == caMinimize);
    // caFree hides the window before freeing it, and frees only objects the engine owns.
    if (action.i == caFree && run.engine.owns(f))
        run.engine.freeObject(f, {-1, -1});
    return true;
}

// A standard button of a message box and the number MessageBox gives for it.
int messageBoxResult(QMessageBox::StandardButton b)
{
    // The numbers match IDOK to IDNO in the declarations; any other button gives 0.
    switch (b) {
    case QMessageBox::Ok: return 1;
    case QMessageBox::Cancel: return 2;
    case QMessageBox::Abort: return 3;
    case QMessageBox::Retry: return 4;
    case QMessageBox::Ignore: return 5;
    case QMessageBox::Yes: return 6;
    case QMessageBox::No: return 7;
    default: return 0;
    }
}

int messageBox(const QString &text, const QString &caption, int64_t flags)
{
    using B = QMessageBox;
    static const B::StandardButtons buttons[] = {
        B::Ok, B::Ok | B::Cancel, B::Abort | B::Retry | B::Ignore, B::Yes | B::No | B::Cancel,
        B::Yes | B::No, B::Retry | B::Cancel};
    static const B::Icon icons[] = {B::NoIcon, B::Critical, B::Question, B::Warning,
                                    B::Information};
    // Flags pack the buttons in the low four bits, the icon in the next four and the default
    // button in the four after. For example MB_YESNOCANCEL or MB_ICONQUESTION or MB_DEFBUTTON2 is
    // $123: kind 3 shows Yes, No and Cancel, icon 2 is the question mark, and default 1 picks No.
    // Values out of range fall back to OK only and no icon.
    int kind = int(flags & 0xF);
    B::StandardButtons shown = kind <= 5 ? buttons[kind] : B::Ok;
    int icon = int((flags >> 4) & 0xF);
    B box(icon <= 4 ? icons[icon] : B::NoIcon, caption, text, shown, QApplication::activeWindow());
    QList<QAbstractButton *> list = box.buttons();
    int defaultIndex = int((flags >> 8) & 0xF);
    // The buttons in the order the flags name them.
    QList<B::StandardButton> order;
    for (B::StandardButton b : {B::Ok, B::Abort, B::Retry, B::Ignore, B::Yes, B::No, B::Cancel})
        if (shown & b)
            order << b;
    if (kind == 5)
        order = {B::Retry, B::Cancel};
    // A default index past the shown buttons leaves Qt's own default.
    if (defaultIndex < order.size())
        box.setDefaultButton(order[defaultIndex]);
    execModal(box);
    if (QAbstractButton *clicked = box.clickedButton())
        if (int r = messageBoxResult(box.standardButton(clicked)))
            return r;
    // With no button clicked, as when the box is closed from its frame, Cancel wins if shown;
    // otherwise OK only gives IDOK, Yes and No gives IDNO, and any other kind IDCANCEL.
    return (shown & B::Cancel) ? 2 : kind == 0 ? 1 : kind == 4 ? 7 : 2;
}

} // namespace

TScriptFormsLibrary::TScriptFormsLibrary() = default;

TScriptFormsLibrary::~TScriptFormsLibrary() = default;

void TScriptFormsLibrary::compileImport(pascal::Engine &e, TScriptGui &gui,
                                        TScriptApplication &application)
{
    // m_run must exist before the imports, which capture it for their members.
    m_run = std::make_unique<TScriptControls>(e, gui);
    importControls(e);
    importStdCtrls(e);
    importForms(e, application);
}

void TScriptFormsLibrary::endRun()
{
    // Forwards the end of a run to the control runtime made by compileImport, which must have run
    // first.
    m_run->endRun();
}

void TScriptFormsLibrary::importForms(pascal::Engine &e, TScriptApplication &application)
{
    TScriptControls &run = *m_run;
    e.addDeclarations(declarations);

    // A close from the window frame: for a modal form it only sets mrCancel when no result is set
    // yet, so the ShowModal loop does the closing; otherwise the form closes at once.
    run.closeRequested = [&run](pascal::Ctx &c, TScriptControl *f) {
        if (f->modal) {
            if (!f->modalResult)
                f->modalResult = mrCancel;
        } else {
            closeForm(c, run, f);
        }
    };

    pascal::ClassInfo *form = AddControlClass(e, "TForm", "TWinControl");
    AddControlConstructor(e, form, run, "constructor Create(AOwner: TComponent)");
    AddControlConstructor(e, form, run, "constructor CreateNew(AOwner: TComponent)");
    // ClientWidth and ClientHeight read the widget's own size; setting one clamps it to 0..32767,
    // keeps the other side and lays the children out again.
    auto clientSize = [&e, form](const char *decl, bool wide) {
        e.addProperty(
            form, decl,
            [wide](Call &c) {
                TScriptControl *f = formOf(c);
                int n = 0;
                f->run.call([&] {
                    QWidget *w = f->widget();
                    n = wide ? w->width() : w->height();
                });
                return Value::ofInt(n);
            },
            [wide](Call &c) {
                TScriptControl *f = formOf(c);
                int n = int(std::clamp<int64_t>(c.i(0), 0, 32767));
                f->run.call([&] {
                    QWidget *w = f->widget();
                    w->resize(wide ? n : w->width(), wide ? w->height() : n);
                    AlignChildren(w);
                });
                return Value();
            });
    };
    clientSize("property ClientWidth: Integer", true);
    clientSize("property ClientHeight: Integer", false);
    e.addProperty(
        form, "property Position: TPosition",
        [](Call &c) { return Value::ofInt(formOf(c)->position); },
        [](Call &c) {
            // Position and BorderStyle are only stored here; prepareWindow applies them at the
            // next Show or ShowModal.
            formOf(c)->position = int(c.i(0));
            return Value();
        });
    e.addProperty(
        form, "property BorderStyle: TFormBorderStyle",
        [](Call &c) { return Value::ofInt(formOf(c)->borderStyle); },
        [](Call &c) {
            formOf(c)->borderStyle = int(c.i(0));
            return Value();
        });
    e.addProperty(
        form, "property ModalResult: Integer",
        [](Call &c) { return Value::ofInt(formOf(c)->modalResult); },
        [](Call &c) {
            // Setting a nonzero result while ShowModal runs ends its loop at the next turn, if
            // OnClose accepts.
            formOf(c)->modalResult = int(c.i(0));
            return Value();
        });
    e.addMethod(form, "procedure Show", [](Call &c) {
        showForm(c, formOf(c), false);
        return Value();
    });
    // Serves the window's events, and runs the script's handlers, until a button, the
    // script or a close gives the form a modal result that OnClose accepts.
    e.addMethod(form, "function ShowModal: Integer", [](Call &c) {
        TScriptControl *f = formOf(c);
        TScriptControls &run = f->run;
        // The result is cleared first so a value left from an earlier run does not end the loop at
        // once; modal is set only after OnShow has run.
        f->modalResult = mrNone;
        showForm(c, f, true);
        f->modal = true;
        int result = mrCancel;
        for (;;) {
            // A form freed by a handler ends the loop at once with result as last read: mrCancel
            // if freed before the first pass, otherwise the form's last ModalResult, which may be
            // mrNone.
            if (!run.live.count(f))
                return Value::ofInt(result);
            if ((result = f->modalResult) != mrNone) {
                if (closeForm(c.ctx, run, f))
                    break;
                if (!run.live.count(f))
                    return Value::ofInt(result);
                // OnClose refused, so the result is cleared and the form stays up.
                f->modalResult = mrNone;
            }
            try {
                // Serves pending window events with 50 as its argument, running the script's
                // handlers in between.
                run.gui.runEvents(c.ctx, 50);
            } catch (...) {
                // An error from a handler leaves ShowModal; the modal flag is cleared first so
                // later closes take the non-modal path.
                if (run.live.count(f))
                    f->modal = false;
                throw;
            }
        }
        if (!run.live.count(f))
            return Value::ofInt(result);
        // After an accepted close the form is hidden here, since closeForm leaves modal forms to
        // ShowModal.
        f->modal = false;
        hideForm(f);
        return Value::ofInt(result);
    });
    // Same as a close from the frame: inside ShowModal it requests mrCancel, otherwise closeForm
    // runs OnClose now.
    e.addMethod(form, "procedure Close", [&run](Call &c) {
        TScriptControl *f = formOf(c);
        if (f->modal) {
            if (!f->modalResult)
                f->modalResult = mrCancel;
        } else {
            closeForm(c.ctx, run, f);
        }
        return Value();
    });
    AddEventProperty(e, form, "OnShow", "TNotifyEvent");
    AddEventProperty(e, form, "OnClose", "TCloseEvent");

    // The host as Self: a form with no window until the script uses it.
    m_hostForm = std::make_unique<TScriptControl>(run, nullptr, "TForm");
    m_hostForm->name = QStringLiteral("psCompiler");

    pascal::ClassInfo *app = e.addClassOf<TScriptApplication>("TApplication", "TComponent");
    (void)application;
    // Title is also the caption MessageBox uses when it is given an empty one.
    e.addProperty(
        app, "property Title: string",
        [](Call &c) { return Value::ofStr(sstr(self<TScriptApplication>(c)->title)); },
        [](Call &c) {
            self<TScriptApplication>(c)->title = qstr(c.s(0));
            return Value();
        });
    e.addMethod(app, "procedure ProcessMessages", [&run](Call &c) {
        run.call([] {});
        // Serves waiting events once, with 0 as the argument, so handlers queued so far run before
        // the script goes on.
        run.gui.runEvents(c.ctx, 0);
        return Value();
    });
    e.addMethod(app,
                "function MessageBox(const Text, Caption: string; Flags: Integer): Integer",
                [&run](Call &c) {
                    int r = 0;
                    QString text = qstr(c.s(0)), caption = qstr(c.s(1));
                    if (caption.isEmpty())
                        caption = self<TScriptApplication>(c)->title;
                    // The box runs modally inside run.call, and its answer is read back once it
                    // closes.
                    run.call([&] { r = messageBox(text, caption, c.i(2)); });
                    return Value::ofInt(r);
                });

    pascal::ClassInfo *screen = e.addClassOf<TScriptScreen>("TScreen", "TObject");
    auto screenSize = [&run](bool wide) {
        return [&run, wide](Call &) {
            // The primary screen's full size, not its free area; 800 by 600 when there is no
            // screen.
            QSize size(800, 600);
            run.call([&] {
                if (QScreen *s = QApplication::primaryScreen())
                    size = s->geometry().size();
            });
            return Value::ofInt(wide ? size.width() : size.height());
        };
    };
    e.addProperty(screen, "property Width: Integer", screenSize(true));
    e.addProperty(screen, "property Height: Integer", screenSize(false));
    m_screen = std::make_unique<TScriptScreen>();
    e.addVariable("Screen", "TScreen", m_screen.get());
}
