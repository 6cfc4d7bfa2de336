#pragma once
// Answers the modal dialogs a test provokes: each dialog is recorded and handled by the
// next scripted answer, or, with none left, closed as the default answer says.
#include "shell/modal.h"

#include <QDialog>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <deque>
#include <functional>
#include <vector>

struct ModalRecord {
    QString className;
    QString title;
    QString text; // the memo's text of a message or question box
    QStringList visibleButtons;
};

class ModalScript {
public:
    using Answer = std::function<int(QDialog &)>;

    ModalScript()
    {
        m_previous = setModalRunner([this](QDialog &dialog) { return run(dialog); });
    }
    ~ModalScript() { setModalRunner(m_previous); }

    // Clicks the dialog's button with this object name.
    static Answer click(const QString &buttonName)
    {
        return [buttonName](QDialog &d) {
            if (auto *b = d.findChild<QPushButton *>(buttonName))
                b->click();
            return d.result();
        };
    }
    static Answer accept()
    {
        return [](QDialog &d) {
            d.accept();
            return int(QDialog::Accepted);
        };
    }
    // Chooses the file in a file dialog and accepts it.
    static Answer chooseFile(const QString &path)
    {
        return [path](QDialog &d) {
            static_cast<QFileDialog &>(d).selectFile(path);
            d.accept();
            return int(QDialog::Accepted);
        };
    }

    void push(Answer answer) { m_answers.push_back(std::move(answer)); }
    std::vector<ModalRecord> records;
    // Dialog classes closed with Accepted when no answer is scripted (splash, tips).
    QStringList acceptByDefault{QStringLiteral("TfrmAboutBox"), QStringLiteral("TTipDialog")};

    int count(const QString &className) const
    {
        int n = 0;
        for (const ModalRecord &r : records)
            n += r.className == className;
        return n;
    }

private:
    int run(QDialog &dialog)
    {
        ModalRecord record;
        record.className = QString::fromLatin1(dialog.metaObject()->className());
        record.title = dialog.windowTitle();
        if (auto *memo = dialog.findChild<QPlainTextEdit *>())
            record.text = memo->toPlainText();
        for (QPushButton *b : dialog.findChildren<QPushButton *>())
            if (!b->isHidden())
                record.visibleButtons << b->text();
        records.push_back(record);
        if (!m_answers.empty()) {
            Answer answer = std::move(m_answers.front());
            m_answers.pop_front();
            return answer(dialog);
        }
        if (acceptByDefault.contains(record.className))
            return QDialog::Accepted;
        dialog.reject();
        return QDialog::Rejected;
    }

    std::deque<Answer> m_answers;
    TModalRunner m_previous;
};
