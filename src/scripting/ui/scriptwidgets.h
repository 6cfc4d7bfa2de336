#pragma once
// The Qt widgets behind script controls, made and used on the GUI thread: which widget
// each class of control gets, how its events reach the script, and the captions,
// texts and aligned children they share.
#include <QString>

class QWidget;
class TScriptControl;

// The control's widget, its events connected; a form's is a window.
QWidget *MakeScriptWidget(TScriptControl &control);
// The control a widget stands for; null for another widget.
TScriptControl *ScriptControlOf(QWidget *widget);

QString WidgetCaption(QWidget *w);
void SetWidgetCaption(QWidget *w, const QString &caption);
QString WidgetText(QWidget *w);
void SetWidgetText(QWidget *w, const QString &text);
// Places the children that have an Align, in the order they were made: top and bottom
// first, then left and right, the client one taking what is left.
void AlignChildren(QWidget *parent);
