#pragma once
// The HTML view over the browser engine, and the choice between it and the stand-in.
#include "shell/htmlview.h"

#include <memory>

class QTemporaryFile;
class QWebEngineView;

// Sets up what the browser engine needs before the application object exists: shared
// OpenGL contexts, and its sandbox off when the program runs as root (the engine refuses
// to start otherwise).
void PrepareHtmlEngine();

// The program's HTML view: the browser engine's, or the stand-in when the environment
// setting ORLENTA_HTML_VIEW is "fake" (a program started without a display).
THtmlView *CreateHtmlView(QWidget *parent);

class TWebHtmlView : public THtmlView {
    Q_OBJECT
public:
    explicit TWebHtmlView(QWidget *parent = nullptr);
    ~TWebHtmlView() override;

    void navigate(const QString &url) override;
    void setHtml(const QString &html, const QUrl &baseUrl = {}) override;
    void stop() override;
    void scrollToBottom() override;
    QString title() const override;
    QString url() const override;

    QWebEngineView *view() const { return m_view; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWebEngineView *m_view = nullptr;
    // A text too large for the engine's in-memory load, shown from a file.
    std::unique_ptr<QTemporaryFile> m_largePage;
    // A large file asked for while the view was hidden: loaded when it shows.
    QUrl m_pending;
};
