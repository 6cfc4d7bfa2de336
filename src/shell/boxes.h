#pragma once
// The modal error, warning and information boxes as the windows and commands reach them.
#include <QPointer>
#include <QString>
#include <QWidget>

class IMessageBoxes {
public:
    virtual ~IMessageBoxes() = default;
    virtual void ShowError(const QString &text) = 0;
    virtual void ShowWarning(const QString &text) = 0;
    virtual void ShowInformation(const QString &text) = 0;
};

// The boxes over a parent widget (the main window once it exists).
class TMessageBoxes : public IMessageBoxes {
public:
    void setParent(QWidget *parent) { m_parent = parent; }
    QWidget *parent() const { return m_parent; }

    void ShowError(const QString &text) override;
    void ShowWarning(const QString &text) override;
    void ShowInformation(const QString &text) override;

private:
    QPointer<QWidget> m_parent;
};
