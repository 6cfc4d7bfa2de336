#include "aboutbox.h"

#include "common/constants.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

TfrmAboutBox::TfrmAboutBox(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmAboutBox"));
    setFixedSize(518, 346);
    setStyleSheet(QStringLiteral("TfrmAboutBox { background: white; }"));
    setAttribute(Qt::WA_StyledBackground);
    labAppName = new QLabel(QString::fromLatin1(kAppTitle) + QStringLiteral(", 3.0"), this);
    labAppName->setObjectName(QStringLiteral("labAppName"));
    QFont font = labAppName->font();
    font.setBold(true);
    font.setPixelSize(11);
    labAppName->setFont(font);
    labAppName->move(19, 306);
    labAppName->adjustSize();

    timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("timer"));
    timer->setInterval(1000);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &QDialog::accept);
}

void TfrmAboutBox::mousePressEvent(QMouseEvent *)
{
    accept();
}
