/*
 * Declares the standard commands in one table. Each entry gives a menu group, the command's name
 * constant, its caption and, where given, a shortcut in QKeySequence text form. After the entries
 * go in, Minimize All is disabled, and the View panel switches are made checkable and start
 * checked. Later code reaches each command's QAction through the table by the same name constant.
 */
#include "commands.h"

#include "commandtable.h"

#include <QAction>

void DeclareStandardCommands(TCommandTable &table)
{
    // An ampersand in a caption marks the Qt menu mnemonic, so "C&lose" shows as Close with L as
    // its access key. Some entries use their own constant name as the caption, and ActEditors has
    // an empty caption. Captions are kept exactly as written, trailing spaces included.
    table.add({
        {"File", Cmd::actFile, "File"},
        {"File", Cmd::actOpen, "Open", "Ctrl+O"},
        {"File", Cmd::actSave, "Save", "Ctrl+S"},
        {"File", Cmd::actSaveAs, "Save as..."},
        {"File", Cmd::actExit, "Exit"},
        {"Edit", Cmd::actEdit, "Edit"},
        {"Edit", Cmd::actUndo, "Undo", "Ctrl+Z"},
        {"Edit", Cmd::actRedo, "Redo", "Ctrl+Shift+Z"},
        {"Edit", Cmd::actCut, "Cut", "Ctrl+X"},
        {"Edit", Cmd::actCopy, "Copy", "Ctrl+C"},
        {"Edit", Cmd::actPasteSpecial, "Paste", "Ctrl+V"},
        {"Edit", Cmd::actDelete, "Delete"},
        {"Edit", Cmd::actSelectAll, "Select all", "Ctrl+A"},
        {"Edit", Cmd::actFind, "Find", "Ctrl+F"},
        {"Edit", Cmd::actFindNext, "Find next", "F3"},
        {"Edit", Cmd::actFindPrev, "Find previous", "Shift+F3"},
        {"Edit", Cmd::actFindReplace, "Find and replace", "Ctrl+H"},
        {"Edit", Cmd::actGoto, "Go to...", "Ctrl+G"},
        {"New", Cmd::actSubNew, "actSubNew"},
        {"New", Cmd::actXMLDoc, "XML document"},
        {"New", Cmd::actXMLSchema, "XML schema"},
        {"New", Cmd::actXSLTStyle, "XSLT stylesheet ", "Ctrl+N"},
        {"New", Cmd::actXMLToHTMLStyle, "XML to HTML stylesheet "},
        {"New", Cmd::actXMLDBRes, "XML database resource"},
        {"New", Cmd::ActEmpty, "Document empty"},
        {"Print", Cmd::actSubPrint, "Print"},
        {"Print", Cmd::ActPageSetup, "Page Setup..."},
        {"Print", Cmd::actPrintSetup, "Print setup..."},
        {"Print", Cmd::actPrintPreview, "Print Preview..."},
        {"Print", Cmd::actPrint, "Print..."},
        {"View", Cmd::ActView, "View"},
        {"View", Cmd::actTooFind, "Find"},
        {"View", Cmd::ActTooApp, "Application"},
        {"View", Cmd::actTooEdit, "Edition"},
        {"View", Cmd::actFullScreen, "Full screen", "F11"},
        {"View", Cmd::actOutput, "Output", "Ctrl+Shift+O"},
        {"View", Cmd::actSkin, "Skin"},
        {"View", Cmd::actLibrary, "Code, templates and scripts"},
        {"View", Cmd::actIncludes, "Includes"},
        {"View", Cmd::actDatabaseRes, "Database resource"},
        {"View", Cmd::actMetadata, "Database metadata"},
        {"View", Cmd::actLangGenerated, "Language generated"},
        {"View", Cmd::actProjects, "Projects"},
        {"Window", Cmd::actCloseAll, "Close all", "Ctrl+Alt+F4"},
        {"Window", Cmd::WindowClose1, "C&lose", "Ctrl+F4"},
        {"Window", Cmd::WindowCascade1, "&Cascade"},
        {"Window", Cmd::WindowTileHorizontal1, "Tile &Horizontally"},
        {"Window", Cmd::WindowTileVertical1, "&Tile Vertically"},
        {"Window", Cmd::WindowMinimizeAll1, "&Minimize All"},
        {"Database", Cmd::actDatabase, "actDatabase"},
        {"Database", Cmd::actConnect, "Connect"},
        {"Database", Cmd::actDisconnect, "Disconnect"},
        {"Project", Cmd::actProject, "actProject"},
        {"Project", Cmd::actPrOpen, "Open"},
        {"Project", Cmd::actPrNew, "New"},
        {"Project", Cmd::actPrClose, "Close"},
        {"Generate", Cmd::ActSubGenerate, "Generate"},
        {"Generate", Cmd::actOption, "Options"},
        {"Generate", Cmd::actWizard, "Wizard generation"},
        {"Generate", Cmd::actSqlToXML, "SQL query to XML"},
        {"Generate", Cmd::actPsEditor, "Pascal Script"},
        {"Generate", Cmd::ActMapping, "Mapping database to XML"},
        {"Help", Cmd::actContents, "Contents", "F1"},
        {"Help", Cmd::actSearchHelp, "Search for help on"},
        {"Help", Cmd::actWebUpdate, "Web update..."},
        {"Help", Cmd::ActTip, "Tip of the day..."},
        {"Help", Cmd::actWebSite, "WebSite"},
        {"Help", Cmd::actAbout, "About..."},
        {"General", Cmd::ActGeneral, "General"},
        {"General", Cmd::ActEditors, ""},
    });
    // This command is looked up by the name constant used in its entry, and it starts disabled.
    table.action(Cmd::WindowMinimizeAll1)->setEnabled(false);
    // The View switches keep their menu item's check.
    for (const char *name : {Cmd::actTooFind, Cmd::ActTooApp, Cmd::actTooEdit, Cmd::actLibrary,
                             Cmd::actIncludes, Cmd::actDatabaseRes, Cmd::actMetadata,
                             Cmd::actLangGenerated}) {
        // Each switch listed here becomes a checkable action that starts checked; Qt then flips
        // the check on each trigger.
        QAction *act = table.action(name);
        act->setCheckable(true);
        act->setChecked(true);
    }
}
