#pragma once
// The query-builder mapper's start-up: one dialog and one engine for the whole run, the
// Mapping command bound to them, and the connection's settings handed to the dialog
// whenever the connection changes.
struct TWindowServices;
class TOQBuilderDialog;
class TOQBEngineGBL;

// The Mapping command's hint while it can be used, and while there is no connection.
inline constexpr char MappingHint[] = "Mapping database to XML";
inline constexpr char MappingOfflineHint[]
    = "Mapping database to XML: connect to a database first";

struct TOQBMapper {
    TOQBuilderDialog *dialog = nullptr;
    TOQBEngineGBL *engine = nullptr;
};

// Makes the dialog and the engine (owned by the command table) and binds ActMapping: the
// engine gets the connection's kind and session, the dialog the template generator, the
// output pane and the engine, and the form opens; afterwards a checked search tool bar
// item toggles that tool bar. The command's hint follows its enabled state.
TOQBMapper RegisterMapper(const TWindowServices &services);
