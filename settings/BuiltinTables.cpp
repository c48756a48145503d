/*
 * Merges report table definitions from INI sections into an array, one section per table. The
 * loader for the built-in set fills a local INI object and hands it to the general merge with
 * updating on. There each section is read into a temporary table, matched by id against the array,
 * and then skipped, moved over its match or inserted.
 */
#include "settings/BuiltinTables.h"

#include "foundation/IniFile.h"
#include "foundation/TextUtils.h"

namespace {

int FindTable(const std::vector<CCustomReportTable>& tables, const std::string& id) {
    for (std::size_t i = 0; i < tables.size(); ++i) {
        if (tables[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

bool LoadBuiltinReportTables(std::vector<CCustomReportTable>& tables, const COptions* options) {
    CIniFile ini;
    if (!ini.ReadBuiltinTables()) return false;
    return LoadReportTableDefinitions(ini, tables, options, false, true, false);
}

bool LoadReportTableDefinitions(const CIniFile& ini, std::vector<CCustomReportTable>& tables,
                                const COptions* options, bool newlyAddedMark,
                                bool updateExisting, bool insertAfterPrevious) {
    int previous = -1;
    const int sections = ini.GetNumKeys();
    for (int s = 0; s < sections; ++s) {
        const std::string section = ini.GetKeyName(s);
        CCustomReportTable table;
        table.id = TrimCopy(section);
        const int found = FindTable(tables, table.id);
        table.ReadIni(ini, section, options);

        if (found >= 0 && (!updateExisting || tables[static_cast<std::size_t>(found)].BlockUpdates)) {
            previous = found;
            continue;
        }
        if (!table.IsValid()) {
            previous = found;
            continue;
        }
        if (found >= 0) {
            CCustomReportTable& old = tables[static_cast<std::size_t>(found)];
            // The move assignment carries NewlyAdded along, unlike the copy assignment, so both
            // values are taken from the old entry before it is overwritten.
            table.Enabled = old.Enabled;
            table.NewlyAdded = old.NewlyAdded;
            old = std::move(table);
            previous = found;
            continue;
        }
        const bool enabled = table.Enabled;
        std::size_t at = tables.size();
        // With the previous table at index 2 the new one goes to 3; a previous of -1 leaves it at
        // the end.
        if (insertAfterPrevious && previous != -1) at = static_cast<std::size_t>(previous) + 1;
        auto inserted = tables.insert(tables.begin() + static_cast<std::ptrdiff_t>(at), std::move(table));
        if (enabled) inserted->NewlyAdded = newlyAddedMark;
        previous = static_cast<int>(at);
    }
    return true;
}
