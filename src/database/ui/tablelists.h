#pragma once
#include "xmleditor/editorcompletion.h"

class TConnectionState;
class TDataseProvider;

// The lists as the source editor's completion reads them: table names from the column
// "Name", columns from "Field" and "Type".
class TDatabaseTableLists : public ITableListProvider {
public:
    TDatabaseTableLists(const TConnectionState &state, const TDataseProvider &provider)
        : m_state(state), m_provider(provider)
    {
    }
    std::optional<QStringList> OpenTableList() override;
    std::vector<TColumnInfo> OpenColumnList(const QString &table) override;

private:
    const TConnectionState &m_state;
    const TDataseProvider &m_provider;
};
