#pragma once
// The "Web update" dialog: Download checks the makers' information page for a newer
// version, asks, downloads it with a progress bar and starts it; every question and
// message of the run is the dialog's. While the page is read a small window says
// "Checking for an update".
#include "shell/webupdater.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
struct TWindowServices;

class TformWebMessage : public QWidget {
    Q_OBJECT
public:
    explicit TformWebMessage(QWidget *parent = nullptr);
    QLabel *panel_message;
};

class TformWebUpdate : public QDialog, public IWebUpdatePrompter {
    Q_OBJECT
public:
    explicit TformWebUpdate(QWidget *parent = nullptr);
    ~TformWebUpdate() override;

    TWebUpdater mxWebUpdate;

    QLabel *lbl_ProductName, *lbl_Author, *lbl_Email, *lbl_YourVersion, *lbl_WebVersion;
    QLabel *Image1, *lbl_File;
    QProgressBar *ProgressBar;
    QPushButton *btn_Update, *btn_Exit;
    // Shown while the information page is read.
    TformWebMessage *messageForm() const { return m_message; }

    void BeforeGetInfo() override;
    void AfterGetInfo(const TUpdateInfo &info, const QString &ownVersion) override;
    void GetInfoFailed() override;
    void NoUpdateFound() override;
    bool UpdateAvailable(const QString &ownVersion, const QString &webVersion) override;
    void GetClientFileName(const QString &path) override;
    bool ClientFileExists(const QString &path) override;
    void BeforeDownload(const QString &path) override;
    void Download(qint64 total, qint64 received) override;
    void AfterDownload() override;
    void DownloadError() override;
    bool ConfirmRun(const QString &path, const QStringList &arguments) override;
    void RunFailed(const QString &path) override;

protected:
    void reject() override;

private:
    void closeMessage();
    TformWebMessage *m_message = nullptr;
};

// Binds "Web update...": the dialog, shown modally.
void RegisterWebUpdateCommand(const TWindowServices &services);
