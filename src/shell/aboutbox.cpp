/*
 * Builds the borderless about box: a fixed 518×346 white dialog whose scaled picture fills a
 * panel. A bold caption with the title and version sits low over the picture. A one-second
 * single-shot timer accepts the box when it fires. The box centres itself on the screen when
 * shown, and any mouse press on it accepts it.
 */
#include "aboutbox.h"

#include "storage.h"

#include "common/constants.h"

#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

TfrmAboutBox::TfrmAboutBox(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmAboutBox"));
    setFixedSize(518, 346);
    setStyleSheet(QStringLiteral("TfrmAboutBox { background: white; }"));
    setAttribute(Qt::WA_StyledBackground);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(rect());
    // The picture fills the panel; a click on it reaches the box and closes it.
    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(Panel1->rect());
    ProgramIcon->setScaledContents(true);
    // The picture is the store's about picture.
    ProgramIcon->setPixmap(QPixmap::fromImage(QImage::fromData(mxStorageItem(siAboutPicture), "JPEG")));
    labAppName = new QLabel(QString::fromLatin1(kAppTitle) + QStringLiteral(", 3.0"), this);
    labAppName->setObjectName(QStringLiteral("labAppName"));
    QFont font = labAppName->font();
    font.setBold(true);
    font.setPixelSize(11);
    labAppName->setFont(font);
    labAppName->move(19, 306);
    labAppName->adjustSize();
    // Keeps the caption above the panel and its picture, which were made before it.
    labAppName->raise();

    timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("timer"));
    timer->setInterval(1000);
    timer->setSingleShot(true);
    // The timer is not started here. The box accepts itself one second after something else starts
    // the timer.
    connect(timer, &QTimer::timeout, this, &QDialog::accept);
}

void TfrmAboutBox::showEvent(QShowEvent *event)
{
    // Centred on the screen, also as the splash before the main window shows.
    if (QScreen *screen = parentWidget() ? parentWidget()->screen() : this->screen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

void TfrmAboutBox::mousePressEvent(QMouseEvent *)
{
    accept();
}
