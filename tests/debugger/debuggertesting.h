#pragma once
// A recording stand-in for the debugger workspace, and helpers that drive a
// controller and its engine through a whole run.
#include "debugger/controller.h"
#include "debugger/debuggermessages.h"
#include "debugger/workspaceinterface.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <functional>
#include <vector>

struct TRecordedMessage {
    int number;
    qintptr lParam;
    QString text;      // WM_LOGADD kind 0
    int recordNumber = 0;
    QString fileName;
    int kind = -1;
    QString name;      // WM_UPDATEVARIABLE
    TXmlNodeList nodes; // WM_UPDATEVARIABLE, WM_NEWCONTEXTARRIVE, WM_LOGADD kind 1
};

class TRecordingWorkspace : public QObject, public IDbgWorkspace {
public:
    QString EditorText() const override { return editorText; }
    void SetEditorText(const QString &t) override { editorText = t; }
    int CaretLine() const override { return caretLine; }
    int CaretColumn() const override { return caretColumn; }
    void SetCaret(int l, int c) override { caretLine = l; caretColumn = c; }
    void FocusEditor() override {}
    void ShowExecutionLine(int line) override { caretLine = line; caretColumn = 1; }
    void RepaintGutter() override {}
    int AddTab(const QString &caption) override
    {
        tabs.append(caption);
        return int(tabs.size()) - 1;
    }
    void SetTabCaption(int i, const QString &c) override
    {
        if (i >= 0 && i < tabs.size())
            tabs[i] = c;
    }
    int SelectedTab() const override { return selectedTab; }
    void SelectTab(int i) override { selectedTab = i; }
    bool AskStyleSheetFileName(QString &f) override
    {
        ++saveDialogs;
        f = saveAs;
        return !saveAs.isEmpty();
    }
    void SetOutputHighlighter(bool html) override { htmlHighlighter = html; }
    void SetActionEnabled(const QString &a, bool e) override { actions[a] = e; }
    bool PreparesInput() const override { return preparesInput; }
    void SetCaption(const QString &c) override { caption = c; }
    QObject *MessageReceiver() override { return this; }

    QStringList numbersAfter(int index = 0) const;
    int count(int number) const;
    bool has(int number) const { return count(number) > 0; }

    QString editorText;
    int caretLine = 1, caretColumn = 1;
    QStringList tabs;
    bool preparesInput = false;
    int selectedTab = -1;
    QString saveAs;
    int saveDialogs = 0;
    bool htmlHighlighter = true;
    QMap<QString, bool> actions;
    QString caption;
    std::vector<TRecordedMessage> messages;
    // Called for each message as it is handled (after recording it).
    std::function<void(const TRecordedMessage &)> onMessage;

protected:
    bool event(QEvent *e) override;
};

// Pumps events until done() holds or the time runs out; returns done().
bool PumpUntil(const std::function<bool()> &done, int timeoutMs = 20000);

// Opens sheet, sets input and starts a run in the given mode; the workspace's
// onMessage decides what happens at stops.
void StartRun(TGUIController &c, TRecordingWorkspace &ws, const QString &sheet,
              const QString &input, quint8 mode);

// The output of the plain transformation of sheet over input.
QString PlainTransform(const QString &sheet, const QString &input);

QString Fixture(const QString &relative);
