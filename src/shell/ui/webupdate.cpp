/*
 * Implements the "Web update" dialog as the prompter of the TWebUpdater it owns. The updater
 * drives a run and calls back into the dialog at each step. Each callback fills a label, moves the
 * progress bar, or shows a modal message box whose answer steers the run. While Execute runs its
 * nested event loops, the Download button is disabled and reject refuses to close the dialog. A
 * frameless, always-on-top message window is made on first need and then reused for each page
 * read. RegisterWebUpdateCommand makes a new modal dialog each time the command runs.
 */
#include "webupdate.h"

#include "shell/artwork.h"
#include "shell/commands.h"
#include "shell/commandtable.h"
#include "shell/modal.h"
#include "shell/windowservices.h"

#include "common/registry.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {
// Every box is titled "Web update" and is shown through execModal; the result is compared with the
// standard buttons.
int messageBox(QWidget *parent, QMessageBox::Icon icon, const QString &text,
               QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, QStringLiteral("Web update"), text, buttons, parent);
    return execModal(box);
}

// Only a result equal to Yes counts as yes; any other result, No included, answers no.
bool ask(QWidget *parent, QMessageBox::Icon icon, const QString &text)
{
    return messageBox(parent, icon, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}
} // namespace

// A tool window with no frame that stays on top, with a fixed 247 by 58 size; the raised panel
// frame of the label draws its border.
TformWebMessage::TformWebMessage(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("formWebMessage"));
    setFixedSize(247, 58);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    panel_message = new QLabel(this);
    panel_message->setObjectName(QStringLiteral("panel_message"));
    panel_message->setAlignment(Qt::AlignCenter);
    panel_message->setFrameShape(QFrame::Panel);
    panel_message->setFrameShadow(QFrame::Raised);
    QFont font = panel_message->font();
    font.setBold(true);
    font.setPixelSize(13);
    panel_message->setFont(font);
    layout->addWidget(panel_message);
}

// The updater gets the dialog as its prompter before the widgets below exist. That is sound
// because the updater only calls back from Execute, after construction.
TformWebUpdate::TformWebUpdate(QWidget *parent) : QDialog(parent), mxWebUpdate(*this)
{
    setObjectName(QStringLiteral("formWebUpdate"));
    setWindowTitle(QStringLiteral("Web update"));
    // With CustomizeWindowHint and only the title hint, the title bar has no close button, so
    // closing goes through Exit or Escape.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowStaysOnTopHint);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xD4, 0xD0, 0xC7));
    setPalette(palette);
    setFixedSize(360, 219);
    // The information URL comes from the user's registry setting, with the built-in default when
    // it is not set.
    mxWebUpdate.infoUrl = ReadUserRegString(QString::fromLatin1(kRegWebUpdateUrl),
                                            QString::fromLatin1(kDefaultWebUpdateUrl));
    mxWebUpdate.downloadFolder =
        QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // A platform with no downloads folder gives an empty path, so the temporary folder is used
    // instead.
    if (mxWebUpdate.downloadFolder.isEmpty())
        mxWebUpdate.downloadFolder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);

    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("Product update  "), this);
    layout->addWidget(group);
    auto *grid = new QGridLayout(group);
    Image1 = new QLabel(group);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(OrlentaMark(48));
    // The picture spans rows 0 to 4 in column 0. The captions and values use columns 1 and 2, and
    // the file and progress rows span all three columns.
    grid->addWidget(Image1, 0, 0, 5, 1, Qt::AlignTop);
    // Adds a caption in column 1 and returns the empty value label in column 2, named for lookup.
    const auto row = [group, grid](int r, const char *caption, const char *name) {
        grid->addWidget(new QLabel(QLatin1String(caption), group), r, 1);
        auto *value = new QLabel(group);
        value->setObjectName(QLatin1String(name));
        grid->addWidget(value, r, 2);
        return value;
    };
    lbl_ProductName = row(0, "Product name:", "lbl_ProductName");
    lbl_Author = row(1, "Author:", "lbl_Author");
    lbl_Email = row(2, "e-mail:", "lbl_Email");
    lbl_YourVersion = row(3, "Your version:", "lbl_YourVersion");
    lbl_WebVersion = row(4, "Version at the web:", "lbl_WebVersion");
    lbl_File = new QLabel(group);
    lbl_File->setObjectName(QStringLiteral("lbl_File"));
    grid->addWidget(lbl_File, 5, 0, 1, 3);
    ProgressBar = new QProgressBar(group);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setValue(0);
    grid->addWidget(ProgressBar, 6, 0, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btn_Update = new QPushButton(QStringLiteral("&Download"), this);
    btn_Update->setObjectName(QStringLiteral("btn_Update"));
    btn_Exit = new QPushButton(QStringLiteral("&Exit"), this);
    btn_Exit->setObjectName(QStringLiteral("btn_Exit"));
    buttons->addWidget(btn_Update);
    buttons->addWidget(btn_Exit);
    layout->addLayout(buttons);

    // The button stays disabled until Execute returns, on every path, so a second click cannot
    // start another run meanwhile.
    connect(btn_Update, &QPushButton::clicked, this, [this] {
        btn_Update->setEnabled(false);
        mxWebUpdate.Execute();
        btn_Update->setEnabled(true);
    });
    connect(btn_Exit, &QPushButton::clicked, this, &TformWebUpdate::reject);
}

// Deleting the message window here removes it from the dialog's children, so the QObject teardown
// does not delete it a second time.
TformWebUpdate::~TformWebUpdate()
{
    delete m_message;
}

void TformWebUpdate::reject()
{
    // Not while a run is reading or downloading: its answers would have no window.
    if (mxWebUpdate.running())
        return;
    // Escape and the Exit button both arrive here once no run is going.
    QDialog::reject();
}

void TformWebUpdate::closeMessage()
{
    if (m_message)
        m_message->hide();
}

// The message window is made once and then reused by later runs; it is centred on the dialog's
// window.
void TformWebUpdate::BeforeGetInfo()
{
    if (!m_message)
        m_message = new TformWebMessage(this);
    m_message->panel_message->setText(QStringLiteral("Checking for an update"));
    if (QWidget *area = window())
        m_message->move(area->geometry().center() - m_message->rect().center());
    m_message->show();
    // repaint draws the text at once, before the updater starts reading the page.
    m_message->repaint();
}

void TformWebUpdate::AfterGetInfo(const TUpdateInfo &info, const QString &ownVersion)
{
    lbl_ProductName->setText(info.product);
    lbl_Author->setText(info.author);
    lbl_Email->setText(info.email);
    lbl_WebVersion->setText(info.version);
    lbl_YourVersion->setText(ownVersion);
    // The message window is hidden, not deleted, so the next run shows it again.
    closeMessage();
}

void TformWebUpdate::GetInfoFailed()
{
    // The checking message is hidden first, so the error box does not appear with it still
    // showing.
    closeMessage();
    DownloadError();
}

void TformWebUpdate::NoUpdateFound()
{
    // The updater also calls this when either version cannot be parsed, not only when the web
    // version is not newer.
    messageBox(this, QMessageBox::Critical, QStringLiteral("There is no update available!"),
               QMessageBox::Ok);
}

bool TformWebUpdate::UpdateAvailable(const QString &ownVersion, const QString &webVersion)
{
    return ask(this, QMessageBox::Warning, UpdateQuestionText(ownVersion, webVersion));
}

void TformWebUpdate::GetClientFileName(const QString &path)
{
    messageBox(this, QMessageBox::Information,
               QStringLiteral("Update will be downloaded to %1").arg(path), QMessageBox::Ok);
}

bool TformWebUpdate::ClientFileExists(const QString &path)
{
    return ask(this, QMessageBox::Question,
               QStringLiteral("File %1 already exists. Do you want to overwrite it?").arg(path));
}

void TformWebUpdate::BeforeDownload(const QString &path)
{
    lbl_File->setText(QStringLiteral("Downloading file %1").arg(QFileInfo(path).fileName()));
}

// Example: total 5,000,000,000 exceeds INT_MAX (2,147,483,647), so scale is about 0.4295. The
// maximum becomes about INT_MAX, and 2,500,000,000 received shows as about 1,073,741,823. A total
// of 0 or -1 gives a 0..0 range, which QProgressBar draws as busy.
void TformWebUpdate::Download(qint64 total, qint64 received)
{
    // An unknown size shows a busy bar.
    const bool known = total > 0;
    const double scale = known && total > INT_MAX ? double(INT_MAX) / total : 1.0;
    ProgressBar->setMaximum(known ? int(total * scale) : 0);
    ProgressBar->setValue(known ? int(received * scale) : 0);
}

void TformWebUpdate::AfterDownload()
{
    messageBox(this, QMessageBox::Information, QStringLiteral("Update has been downloaded."),
               QMessageBox::Ok);
}

void TformWebUpdate::DownloadError()
{
    messageBox(this, QMessageBox::Critical, QStringLiteral("Cannot download data from the web!"),
               QMessageBox::Ok);
}

// Example: path /tmp/x.sh with arguments -a and b asks "Start /tmp/x.sh -a b?".
bool TformWebUpdate::ConfirmRun(const QString &path, const QStringList &arguments)
{
    QString text = QStringLiteral("Start %1").arg(path);
    if (!arguments.isEmpty())
        text += QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
    return ask(this, QMessageBox::Question, text + QLatin1Char('?'));
}

void TformWebUpdate::RunFailed(const QString &path)
{
    messageBox(this, QMessageBox::Critical,
               QStringLiteral("The update %1 could not be started.").arg(path), QMessageBox::Ok);
}

void RegisterWebUpdateCommand(const TWindowServices &services)
{
    QWidget *parent = services.mainWidget;
    services.commands->bind(QString::fromLatin1(Cmd::actWebUpdate), [parent] {
        // A new dialog on the stack for each use, destroyed once execModal returns, so each run
        // starts with fresh labels and bar.
        TformWebUpdate dialog(parent);
        execModal(dialog);
    });
}
