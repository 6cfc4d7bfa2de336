/*
 * Runs the mapper owner's form lifecycle. Execute builds one TOQBForm over the current engine,
 * hides the buttons that ShowButtons leaves out, loads the tables and shows the form, through the
 * shower when one is set and on its own otherwise. The form is held by a QPointer, so a form
 * deleted elsewhere reads as none. formClosed forgets the form, and losing the engine deletes it.
 */
#include "generator/ui/oqbdialog.h"

#include "generator/oqbengine.h"
#include "generator/ui/oqbform.h"
#include "shell/outputpane.h"

#include <QMdiSubWindow>

TOQBuilderDialog::TOQBuilderDialog(IMessageBoxes &boxes, TFormShower shower, QObject *parent)
    : QObject(parent), m_boxes(boxes), m_shower(std::move(shower))
{
}

TOQBuilderDialog::~TOQBuilderDialog()
{
    // The QPointer turns null once the form is deleted, so only a live form is deleted here.
    if (m_form)
        delete m_form.data();
}

TOQBForm *TOQBuilderDialog::form() const
{
    return static_cast<TOQBForm *>(m_form.data());
}

QsciScintilla *TOQBuilderDialog::OutputSynEdit() const
{
    return Output ? Output->synEdit() : nullptr;
}

QTableView *TOQBuilderDialog::GridDBTableView() const
{
    return Output ? Output->resDBGrid() : nullptr;
}

void TOQBuilderDialog::setOQBEngine(TOQBEngineGBL *engine)
{
    if (m_engine == engine)
        return;
    // Drops the old engine's destroyed connection, so that engine's end no longer deletes a form
    // of the new one.
    if (m_engine)
        disconnect(m_engine, nullptr, this, nullptr);
    m_engine = engine;
    if (engine) {
        // A form works on its engine: it closes when the engine goes.
        connect(engine, &QObject::destroyed, this, [this] {
            if (m_form)
                delete m_form.data();
        });
    }
}

bool TOQBuilderDialog::Execute()
{
    if (m_form || !m_engine)
        return false;
    auto *form = new TOQBForm(*this);
    m_form = form;
    form->btnOpen->setVisible(ShowButtons.testFlag(bOpenDialog));
    form->btnSave->setVisible(ShowButtons.testFlag(bSaveDialog));
    form->btnResults->setVisible(ShowButtons.testFlag(bRunQuery));
    // With no database name set yet, the form takes the session's database and asks for the
    // tables; otherwise it loads the named database's tables.
    form->LoadTables(m_engine->databaseName().isEmpty());
    if (m_shower) {
        if (QMdiSubWindow *sub = m_shower(form))
            sub->showMaximized();
    } else {
        form->showMaximized();
    }
    return true;
}

void TOQBuilderDialog::formClosed(TOQBForm *form)
{
    // A call from a form that is no longer the open one changes nothing.
    if (form != this->form())
        return;
    if (m_engine)
        m_engine->CloseResult();
    m_form = nullptr;
}

void TOQBuilderDialog::activePage(int value)
{
    if (OnActivePageEvent)
        OnActivePageEvent(this, value);
}
