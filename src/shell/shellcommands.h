#pragma once
// The shell's own commands: the tip of the day and the about box.
class QWidget;
struct TWindowServices;

// Binds "Tip of the day" and "About".
void RegisterShellCommands(const TWindowServices &services);

// The tip of the day, as start-up (startUp) and the Help menu show it. A changed
// start-up box is stored for the next start.
void ShowTipOfTheDay(QWidget *parent, bool startUp);
