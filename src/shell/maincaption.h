#pragma once
// The main window's own caption (" Orlenta connected to mysql"). The main window shows it
// followed by the maximised document window's name as " - [name]", whichever window is
// active, so a connection stays visible while documents come and go.
#include <QString>
#include <QVariant>
#include <QWidget>

inline constexpr char kMainCaptionProperty[] = "mainCaption";

inline void SetMainCaption(QWidget *main, const QString &caption)
{
    if (!main)
        return;
    main->setProperty(kMainCaptionProperty, caption);
    main->setWindowTitle(caption);
}
