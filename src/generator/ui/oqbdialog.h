#pragma once
// TOQBuilderDialog: the mapper's owner. It holds what the mapper form works with (the
// engine, the template generator, the output pane, the connection's default database
// resource, the template folder and the page event) and shows one form at a time.
#include <QFlags>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class IMessageBoxes;
class IOutputPane;
class QMdiSubWindow;
class QTableView;
class QWidget;
class QsciScintilla;
class TOQBEngineGBL;
class TOQBForm;
class TXMLCatalogue;

class TOQBuilderDialog : public QObject {
    Q_OBJECT
public:
    // Called with 0 (the output's Text page) or 3 (its Data page) before the form writes
    // output.
    using TActivePage = std::function<void(QObject *sender, int value)>;
    // Puts the form into the main window's window area and shows it.
    using TFormShower = std::function<QMdiSubWindow *(QWidget *form)>;

    enum TOQBbutton {
        bSelectDBDialog = 0x1,
        bOpenDialog = 0x2,
        bSaveDialog = 0x4,
        bRunQuery = 0x8,
        bSaveResultsDialog = 0x10,
    };
    Q_DECLARE_FLAGS(TOQBbuttons, TOQBbutton)

    TOQBuilderDialog(IMessageBoxes &boxes, TFormShower shower, QObject *parent = nullptr);
    ~TOQBuilderDialog() override;

    TActivePage OnActivePageEvent;
    TXMLCatalogue *DbXMLCatalogue = nullptr;
    QString XmlDbResource;
    QString WorkingPath;
    // The output pane: its text editor (OutputSynEdit) and data grid (GridDBTableView).
    IOutputPane *Output = nullptr;
    QsciScintilla *OutputSynEdit() const;
    QTableView *GridDBTableView() const;
    TOQBbuttons ShowButtons{bSelectDBDialog | bOpenDialog | bSaveDialog | bRunQuery
                            | bSaveResultsDialog};

    // The engine; the dialog forgets it when it is destroyed.
    TOQBEngineGBL *OQBEngine() const { return m_engine; }
    void setOQBEngine(TOQBEngineGBL *engine);
    IMessageBoxes &boxes() const { return m_boxes; }

    // Shows the form unless one is open or there is no engine; false then.
    bool Execute();
    // The open form, none while closed.
    TOQBForm *form() const;
    // The form is closing: the engine's result is closed and the form forgotten.
    void formClosed(TOQBForm *form);
    // Runs the page event when one is set.
    void activePage(int value);

private:
    IMessageBoxes &m_boxes;
    TFormShower m_shower;
    QPointer<TOQBEngineGBL> m_engine;
    QPointer<QObject> m_form;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TOQBuilderDialog::TOQBbuttons)
