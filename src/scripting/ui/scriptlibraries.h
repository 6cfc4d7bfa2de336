#pragma once
// Makes every script host import the libraries that need the GUI: graphics, controls,
// standard controls and forms.
void InstallScriptUiLibraries();
