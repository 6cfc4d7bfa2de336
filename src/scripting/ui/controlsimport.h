#pragma once
// The controls, standard controls and forms of scripts. A control is a script object
// whose Qt widget lives on the GUI thread: the script's thread reaches it through
// TScriptGui calls, and the widget's events come back as calls of the script's
// handlers, run when the script waits for messages (a modal form, ProcessMessages).
#include "scripting/scriptgui.h"
#include "scripting/scriptimports.h"
#include "scripting/ui/graphicsimport.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class TScriptControl;

// What the libraries share during a run: the controls alive, the lists bound to
// widgets, the engine and the GUI calls.
class TScriptControls {
public:
    TScriptControls(pascal::Engine &engine, TScriptGui &gui) : engine(engine), gui(gui) {}

    // Runs fn on the GUI thread after the lists the script changed reached their
    // widgets.
    void call(const std::function<void()> &fn);
    // From the GUI thread: the control's handler of the event, called on the script's
    // thread when it next waits for messages, with the arguments args makes there.
    void fire(TScriptControl *control, const std::string &event,
              std::function<std::vector<pascal::Value>()> args = {});
    // From the GUI thread: fn runs on the script's thread when it next waits for
    // messages, while the control is alive.
    void post(TScriptControl *control, std::function<void(pascal::Ctx &)> fn);
    // Calls the control's handler now, on the script's thread; false when it has none.
    bool callHandler(pascal::Ctx &c, TScriptControl *control, const std::string &event,
                     std::vector<pascal::Value> args);
    // Deletes a widget on the GUI thread, waiting for it unless the run is stopped.
    void destroyWidget(QPointer<QWidget> widget);

    // A string list shown by a widget: changes the script makes go to the widget
    // before the next GUI call; pull (may be empty) brings back what the user typed.
    struct BoundList {
        TScriptStringList *list;
        QStringList pushed;
        std::function<void(const QStringList &)> push;  // on the GUI thread
    };
    void bind(TScriptStringList *list, std::function<void(const QStringList &)> push);
    void unbind(TScriptStringList *list);
    // The list as the widget now has it, and its changes since the last push kept.
    void pulled(TScriptStringList *list, const QStringList &lines);

    // The run ends: every widget still there goes.
    void endRun();

    pascal::Engine &engine;
    TScriptGui &gui;
    std::set<TScriptControl *> live;
    // On the script's thread: the user asked to close a form.
    std::function<void(pascal::Ctx &, TScriptControl *)> closeRequested;

private:
    void flush();
    std::vector<BoundList> m_lists;
};

// A control: its class name picks the widget made for it; the widget is made at its
// first use on the GUI thread and raises an error once Qt destroyed it with its parent.
class TScriptControl : public TScriptComponent {
public:
    TScriptControl(TScriptControls &run, TScriptComponent *owner, std::string className);
    ~TScriptControl() override;
    std::string className() const override { return m_className; }
    bool isForm() const { return m_className == "TForm"; }

    // On the GUI thread.
    QWidget *widget();
    bool hasWidget() const { return m_made; }
    // Shared with the control's widget, which may outlive it (a stopped run frees its
    // controls without waiting for the GUI thread): holds the control while it lives and
    // nothing once it is gone.
    using Link = std::shared_ptr<std::atomic<TScriptControl *>>;
    const Link &link() const { return m_link; }
    // The widget goes (on the GUI thread) and the control starts afresh, as after Create.
    void reset();

    TScriptControls &run;
    TScriptFont font;
    // Read and written on the script's thread.
    std::map<std::string, pascal::Value> handlers;  // by lower-case event name
    TScriptControl *parent = nullptr;
    std::vector<TScriptControl *> children;  // in the order they were given this parent
    std::unique_ptr<TScriptStringList> lines;  // Lines of a memo, Items of list and combo
    // Forms: the result of ShowModal, set from either thread.
    std::atomic<int> modalResult{0};
    bool modal = false;
    int position = 0;     // TPosition
    int borderStyle = 2;  // bsSizeable
    // On the GUI thread.
    int align = 0;
    int buttonResult = 0;  // a button's ModalResult
    bool isDefault = false, isCancel = false;
    bool pushing = false;  // a bound list is being shown: no change event
    bool userEdited = false;  // a memo's text changed by the user since the last pull

private:
    Link m_link = std::make_shared<std::atomic<TScriptControl *>>(this);
    std::string m_className;
    QPointer<QWidget> m_widget;
    bool m_made = false;
};

// A class of controls: TControl or one derived from it, its objects told apart by
// their class names.
pascal::ClassInfo *AddControlClass(pascal::Engine &e, const std::string &name,
                                   const std::string &parent);
// A constructor making a control of the class named in the call.
void AddControlConstructor(pascal::Engine &e, pascal::ClassInfo *cls, TScriptControls &run,
                           const std::string &decl);

// An event property: the script's routine of the type, or nil.
void AddEventProperty(pascal::Engine &e, pascal::ClassInfo *cls, const std::string &name,
                      const std::string &type);

// The libraries of controls, standard controls and forms, imported in that order.
class TScriptFormsLibrary : public TScriptLibrary {
public:
    TScriptFormsLibrary();
    ~TScriptFormsLibrary() override;
    void compileImport(pascal::Engine &engine, TScriptGui &gui,
                       TScriptApplication &application) override;
    TObject *hostForm() override { return m_hostForm.get(); }
    void endRun() override;

private:
    void importControls(pascal::Engine &e);
    void importStdCtrls(pascal::Engine &e);
    void importForms(pascal::Engine &e, TScriptApplication &application);

    std::unique_ptr<TScriptControls> m_run;
    std::unique_ptr<TScriptControl> m_hostForm;
    std::unique_ptr<TObject> m_screen;
};
