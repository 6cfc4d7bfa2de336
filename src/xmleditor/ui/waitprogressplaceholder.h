#pragma once
// Stands in for the wait window until it exists: it keeps the settings its owner gives it
// and whether it is active, and shows nothing.
#include <QString>

struct TWaitProgressPlaceholder {
    bool Active = false;
    QString Caption = QStringLiteral("Executing...");
    QString Text = QStringLiteral("Please Wait");
    int Width = 340;
    int Height = 80;
    int UpdatePause = 100;
    int VerticalGap = 8;
    int HorizontalGap = 16;
};
