/*
 * Holds the names under which the standard commands are added to and looked up in TCommandTable,
 * and declares the function that adds them. The table converts each name with QString::fromLatin1
 * and keys its std::map on the result, so a name must stay ASCII and unique. A name must be added
 * before bind or action is called with it: asking for a name the table does not hold, or adding
 * one twice, raises std::logic_error.
 */
#pragma once
// The names of the standard commands (those the main window's menus and tool bars
// show) and their declaration. The constants carry the names the windows know the
// commands by.

class TCommandTable;

namespace Cmd {
// Each constant's text is its identifier, character for character. Lookup compares the exact
// QString, so a change to a value's spelling or case makes it a different command, and callers
// that still use the old text then raise std::logic_error.
inline constexpr char actFile[] = "actFile";
inline constexpr char actOpen[] = "actOpen";
inline constexpr char actSave[] = "actSave";
inline constexpr char actSaveAs[] = "actSaveAs";
inline constexpr char actExit[] = "actExit";
inline constexpr char actEdit[] = "actEdit";
inline constexpr char actUndo[] = "actUndo";
inline constexpr char actRedo[] = "actRedo";
inline constexpr char actCut[] = "actCut";
inline constexpr char actCopy[] = "actCopy";
inline constexpr char actPasteSpecial[] = "actPasteSpecial";
inline constexpr char actDelete[] = "actDelete";
inline constexpr char actSelectAll[] = "actSelectAll";
inline constexpr char actFind[] = "actFind";
inline constexpr char actFindNext[] = "actFindNext";
inline constexpr char actFindPrev[] = "actFindPrev";
inline constexpr char actFindReplace[] = "actFindReplace";
inline constexpr char actGoto[] = "actGoto";
inline constexpr char actSubNew[] = "actSubNew";
inline constexpr char actXMLDoc[] = "actXMLDoc";
inline constexpr char actXMLSchema[] = "actXMLSchema";
inline constexpr char actXSLTStyle[] = "actXSLTStyle";
inline constexpr char actXMLToHTMLStyle[] = "actXMLToHTMLStyle";
inline constexpr char actXMLDBRes[] = "actXMLDBRes";
// The capital A here, and in the other names that start with "Act", is part of the key. The
// comparison is case-sensitive, so these names must be used exactly as spelled.
inline constexpr char ActEmpty[] = "ActEmpty";
inline constexpr char actSubPrint[] = "actSubPrint";
inline constexpr char ActPageSetup[] = "ActPageSetup";
inline constexpr char actPrintSetup[] = "actPrintSetup";
inline constexpr char actPrintPreview[] = "actPrintPreview";
inline constexpr char actPrint[] = "actPrint";
inline constexpr char ActView[] = "ActView";
inline constexpr char actTooFind[] = "actTooFind";
inline constexpr char ActTooApp[] = "ActTooApp";
inline constexpr char actTooEdit[] = "actTooEdit";
inline constexpr char actFullScreen[] = "actFullScreen";
inline constexpr char actOutput[] = "actOutput";
inline constexpr char actSkin[] = "actSkin";
inline constexpr char actLibrary[] = "actLibrary";
inline constexpr char actIncludes[] = "actIncludes";
inline constexpr char actDatabaseRes[] = "actDatabaseRes";
inline constexpr char actMetadata[] = "actMetadata";
inline constexpr char actLangGenerated[] = "actLangGenerated";
inline constexpr char actProjects[] = "actProjects";
inline constexpr char actCloseAll[] = "actCloseAll";
// The trailing digit in these window names is part of the stored name too. A lookup without it
// asks for a command that was never added.
inline constexpr char WindowClose1[] = "WindowClose1";
inline constexpr char WindowCascade1[] = "WindowCascade1";
inline constexpr char WindowTileHorizontal1[] = "WindowTileHorizontal1";
inline constexpr char WindowTileVertical1[] = "WindowTileVertical1";
inline constexpr char WindowMinimizeAll1[] = "WindowMinimizeAll1";
inline constexpr char actDatabase[] = "actDatabase";
inline constexpr char actConnect[] = "actConnect";
inline constexpr char actDisconnect[] = "actDisconnect";
inline constexpr char actProject[] = "actProject";
inline constexpr char actPrOpen[] = "actPrOpen";
inline constexpr char actPrNew[] = "actPrNew";
inline constexpr char actPrClose[] = "actPrClose";
inline constexpr char ActSubGenerate[] = "ActSubGenerate";
inline constexpr char actOption[] = "actOption";
inline constexpr char actWizard[] = "actWizard";
inline constexpr char actSqlToXML[] = "actSqlToXML";
inline constexpr char actPsEditor[] = "actPsEditor";
inline constexpr char ActMapping[] = "ActMapping";
inline constexpr char actContents[] = "actContents";
inline constexpr char actSearchHelp[] = "actSearchHelp";
inline constexpr char actWebUpdate[] = "actWebUpdate";
inline constexpr char ActTip[] = "ActTip";
inline constexpr char actWebSite[] = "actWebSite";
inline constexpr char actAbout[] = "actAbout";
inline constexpr char ActGeneral[] = "ActGeneral";
inline constexpr char ActEditors[] = "ActEditors";
} // namespace Cmd

// Adds the standard commands, category by category, in menu order.
void DeclareStandardCommands(TCommandTable &table);
