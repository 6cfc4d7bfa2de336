#pragma once
// Shared constant texts of the system. They are used verbatim: trailing blanks, spellings,
// separators and the quotes inside the statements belong to them. Texts with "\"
// separators go through PortablePath (paths), the registry routines (key paths) or
// QtFileFilter (file filters) where they are used.

// Title
inline constexpr char kAppTitle[] = "Orlenta XML IDE";

// Extensions and files
inline constexpr char kExtXdb[] = ".xdb";
inline constexpr char kExtXlog[] = ".xlog";
inline constexpr char kErrorLogFile[] = "error.log";
inline constexpr char kLogFolder[] = "log";
inline constexpr char kHelpFile[] = "help\\Orlenta.chm"; // relative to the application folder

// Control-file keys
inline constexpr char kKeyFileExt[] = "FILE_EXT";
inline constexpr char kKeyPrefix[] = "PREFIX";
inline constexpr char kKeySuffix[] = "SUFFIX";
inline constexpr char kKeyOnlyFile[] = "ONLY_FILE";
inline constexpr char kKeyDbResource[] = "DB_RESOURCE";
inline constexpr char kKeyUseXmlLog[] = "USE_XML_LOG";

// Placeholders
inline constexpr char kAppPathPlaceholder[] = "[QS:APP_PATH]";
inline constexpr char kDbSchemaQueryPlaceholder[] = "[QS:DB_SCHEMA_QUERY]";

// Database-resource paths
inline constexpr char kXPathSqlQueryText[] = "/DATAPACKET/OBJECT_LIST/SQL_QUERY/text()";
inline constexpr char kXPathObjectListType[] = "/DATAPACKET/OBJECT_LIST/TYPE";

// Column names
inline constexpr char kColField[] = "Field";
inline constexpr char kColType[] = "Type";
inline constexpr char kColName[] = "Name";
inline constexpr char kColComment[] = "Comment";
inline constexpr char kColComments[] = "COMMENTS";
inline constexpr char kColTableName[] = "TABLE_NAME";

// Table-list statements
inline constexpr char kSqlTableStatusMySQL[] = "show table status";
inline constexpr char kSqlTablesMySQL[] = "show tables";
inline constexpr char kSqlTablesOracle[] =
    "SELECT TABLE_NAME \"Name\", COMMENTS FROM user_tab_comments WHERE table_type ='TABLE'";
inline constexpr char kSqlTablesPostgreSQL[] =
    "SELECT tablename as name, tablename as comment FROM pg_tables where tableowner = user";
inline constexpr char kSqlTablesInterBase[] =
    "select rdb$relation_name as name,''as comment from rdb$relations where "
    "rdb$relation_name not like ('RDB$%')";

// Column-list statements (":table_name" stands for the table's name)
inline constexpr char kSqlColumnsMySQL[] = "show columns from :table_name";
inline constexpr char kSqlColumnsOracle[] =
    "SELECT  column_name \"Field\", data_type \"Type\" FROM user_tab_columns WHERE "
    "table_name = :table_name";
inline constexpr char kSqlColumnsPostgreSQL[] =
    "select attname from pg_attribute, pg_class where attrelid = relfilenode and relname "
    "like ':table_name' and attnum > 0 and relkind='r'";
inline constexpr char kSqlColumnsInterBase[] =
    "select c.rdb$field_name as \"Column_name\" from rdb$relations t, rdb$relation_fields c "
    "where t.rdb$relation_name=':table_name' and c.rdb$relation_name = t.rdb$relation_name";

// Messages
inline constexpr char kMsgTime[] = "Time ";
inline constexpr char kMsgUntitled[] = "untitled";
inline constexpr char kMsgFieldCantBeNull[] = "The field cant be null";
inline constexpr char kMsgNotConnected[] = "You aren't connected to any database";
inline constexpr char kMsgCantUseDbResource[] = "you can't use a database resource";
inline constexpr char kMsgOnlySelectOrShow[] = "Only SELECT or SHOW type queries will run";
inline constexpr char kMsgSelectTemplate[] = "Select an template to begin the generation";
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
inline constexpr char kRegCurrentPassword[] = "Current Password";
inline constexpr char kRegSavePassword[] = "SavePassWord";
inline constexpr char kRegShowTip[] = "showTip";
inline constexpr char kRegOrganisation[] = "KestrumTech";
inline constexpr char kRegApplication[] = "Orlenta";

// Boolean words
inline constexpr char kFalse[] = "false";
inline constexpr char kTrue[] = "true";

// Web site of the maker, opened from the Help menu
inline constexpr char kWebSite[] = "https://www.kestrumtech.com/orlenta";

// File filters of the project lists: description|patterns pairs; Qt's dialogs take them
// through QtFileFilter
inline constexpr char kFilterOrlentaFiles[] =
    "Orlenta files (*.xml;*.xsl)|*.xml;*.xsl|All files|*.*";
inline constexpr char kFilterProjectFiles[] = "Orlenta project files (*.oprj)|*.oprj";
