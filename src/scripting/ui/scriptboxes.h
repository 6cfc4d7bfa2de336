#pragma once
// The script host's boxes as the program shows them: modal windows over the active window.
#include "scripting/pscompiler.h"

// inputBox asks in a line-edit dialog (caption as title, prompt as label) and gives ''
// when cancelled; showMessage shows an information box titled with the program's name.
TScriptBoxes WindowScriptBoxes();
