#pragma once
// Shared constant texts of the system. They are used verbatim: trailing blanks, spellings
// and separators belong to them. Texts with "\" separators go through the registry
// routines (key paths) or QtFileFilter (file filters) where they are used.

// Title
inline constexpr char kAppTitle[] = "Orlenta XML IDE";
// The maker's web site, which the Help menu opens.
inline constexpr char kWebSite[] = "https://www.kestrumtech.com/orlenta/";

// Extensions and folders
inline constexpr char kExtXdb[] = ".xdb";
inline constexpr char kLogFolder[] = "log";

// Control-file keys
inline constexpr char kKeyFileExt[] = "FILE_EXT";
inline constexpr char kKeyPrefix[] = "PREFIX";
inline constexpr char kKeySuffix[] = "SUFFIX";
inline constexpr char kKeyOnlyFile[] = "ONLY_FILE";
inline constexpr char kKeyDbResource[] = "DB_RESOURCE";

// Placeholders
inline constexpr char kAppPathPlaceholder[] = "[QS:APP_PATH]";
inline constexpr char kDbSchemaQueryPlaceholder[] = "[QS:DB_SCHEMA_QUERY]";

// Messages
inline constexpr char kMsgUntitled[] = "untitled";
inline constexpr char kMsgSaveChangesTo[] = "Save changes to ";
inline constexpr char kMsgVerifyUrl[] = "Verify the format and name of the file from URL";

// Folder names
inline constexpr char kFolderExamples[] = "examples";
inline constexpr char kFolderCommon[] = "common";
inline constexpr char kFolderOutput[] = "output";
inline constexpr char kFolderCodeLibrary[] = "code-library";
inline constexpr char kFolderTemplateLibrary[] = "template-library";
inline constexpr char kFolderScriptLibrary[] = "script-library";
inline constexpr char kFolderIncludes[] = "includes";
inline constexpr char kFolderMetadata[] = "metadata";
inline constexpr char kFolderDbResource[] = "dbresource";

// Settings store (the registry routines take "\" and "/" alike in key paths)
inline constexpr char kRegIsInsRegister[] = "IsInsRegister";
inline constexpr char kRegKeyOrlenta[] = "\\SOFTWARE\\KestrumTech\\Orlenta";
inline constexpr char kRegKeyOptions[] = "\\SOFTWARE\\KestrumTech\\Orlenta\\Options";
inline constexpr char kRegSavePassword[] = "SavePassWord";
inline constexpr char kRegShowTip[] = "showTip";
inline constexpr char kRegOrganisation[] = "KestrumTech";
inline constexpr char kRegApplication[] = "Orlenta";

// Boolean words of the settings and control files
inline constexpr char kFalse[] = "false";
inline constexpr char kTrue[] = "true";

// File filters of the project lists: description|patterns pairs; Qt's dialogs take them
// through QtFileFilter
inline constexpr char kFilterOrlentaFiles[] =
    "Orlenta files (*.xml;*.xsl)|*.xml;*.xsl|All files|*.*";
inline constexpr char kFilterProjectFiles[] = "Orlenta project files (*.oprj)|*.oprj";
