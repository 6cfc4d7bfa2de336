#pragma once
// The query-builder mapper's start-up: one dialog and one engine for the whole run, the
// Mapping command bound to them, and the connection's settings handed to the dialog
// whenever the connection changes.
struct TWindowServices;
class TOQBuilderDialog;
class TOQBEngineGBL;

struct TOQBMapper {
    TOQBuilderDialog *dialog = nullptr;
    TOQBEngineGBL *engine = nullptr;
};

// Makes the dialog and the engine (owned by the command table) and binds ActMapping: the
// engine gets the connection's kind and session, the dialog the template generator, the
// output pane and the engine, and the form opens; afterwards a checked search tool bar
// item toggles that tool bar.
TOQBMapper RegisterMapper(const TWindowServices &services);
