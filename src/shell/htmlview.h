#pragma once
// The HTML view: a page showing a URL or a text held in memory. The program uses a browser
// engine behind it (the shell's windows library makes it); THtmlViewFake stands in where no
// engine can run (tests, a program started without a display).
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class THtmlView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Shows a URL, a local path or "about:blank".
    virtual void navigate(const QString &url) = 0;
    // Shows an HTML text of any size; relative references resolve against baseUrl.
    virtual void setHtml(const QString &html, const QUrl &baseUrl = {}) = 0;
    virtual void stop() = 0;
    // Scrolls the page to its far bottom (left edge).
    virtual void scrollToBottom() = 0;
    // The shown page's title and address; empty while unknown.
    virtual QString title() const = 0;
    virtual QString url() const = 0;

signals:
    // Before the page goes to a URL, whoever asked (navigate, a link, a script).
    void navigationRequested(const QString &url);
    void loadStarted();
    // After each load, whether or not it succeeded.
    void loadFinished(bool ok);
};

// Records what it is asked to show; a load finishes when the test says so.
class THtmlViewFake : public THtmlView {
    Q_OBJECT
public:
    using THtmlView::THtmlView;

    void navigate(const QString &url) override;
    void setHtml(const QString &html, const QUrl &baseUrl = {}) override;
    void stop() override { ++stops; }
    void scrollToBottom() override { ++scrolls; }
    QString title() const override { return pageTitle; }
    QString url() const override { return pageUrl; }
    // A link followed on the page: the request and the start of its load.
    void followLink(const QString &url);
    // Ends the pending load as the engine would.
    void finishLoad(bool ok = true) { emit loadFinished(ok); }

    QStringList navigations;  // in order
    QString html;
    QUrl baseUrl;
    int stops = 0;
    int scrolls = 0;
    // What title() and url() give; a navigation sets the URL.
    QString pageTitle;
    QString pageUrl;
};
