#pragma once
// Loading report table definitions from INI text: the definitions built into
// the program and any further set of sections.

#include "settings/CustomReportTable.h"

#include <vector>

class CIniFile;
class COptions;
class CProfile;

// Appends the definitions built into the program to the array (every valid
// section, in text order). False when the built-in text cannot be read; the
// array is then unchanged. The options resolve country aliases of filters.
bool LoadBuiltinReportTables(std::vector<CCustomReportTable>& tables,
                             const COptions* options = nullptr);

// Reads every section of the INI object as one definition into the array.
//  - A section whose id is not yet in the array is appended, or, with
//    insertAfterPrevious, inserted right behind the previous section's table;
//    an enabled inserted table gets NewlyAdded = newlyAddedMark.
//  - A section whose id is present replaces that definition (keeping its
//    Enabled value) when updateExisting is set and the old one does not block
//    updates; otherwise the old one stays.
//  - Invalid definitions are dropped.
// Always true.
bool LoadReportTableDefinitions(const CIniFile& ini, std::vector<CCustomReportTable>& tables,
                                const COptions* options, bool newlyAddedMark,
                                bool updateExisting, bool insertAfterPrevious);

// Writes the definition of every table whose parts the profile's report
// shows, as one section per table id, in array order. The settings signature
// of the analysis cache uses it, so that a change to any table a report uses
// invalidates the cache.
void WriteUsedReportTables(CIniFile& ini, const std::vector<CCustomReportTable>& tables,
                           const CProfile& profile);
