#pragma once

// Makes the processor of one report table definition, and deals the
// processors of a report's tables out to processor sets (two unless asked
// for more).

#include "processors/ProcessorSet.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CCustomReportTable;
class CAnalyzerMemoryManager;

// The processor of a table definition, owned by the caller: the custom-table
// processor for every definition that is not hard-coded; null for a
// hard-coded table other than General Statistics and Hosts.
std::unique_ptr<CDataProcessor> CreateDataProcessor(CAnalyzerMemoryManager* arena,
                                                    const CCustomReportTable* table, bool customTable,
                                                    bool singleList, const std::string& displayName);

// A table that needs a processor, with the ids of the tables it requires
// (General Statistics requires Hosts while unique IPs are counted).
struct ProcessorCandidate {
    const CCustomReportTable* table = nullptr;
    std::string id;
    std::vector<std::string> requiredIds;
};

using ProcessorMaker = std::function<std::unique_ptr<CDataProcessor>(
    CAnalyzerMemoryManager* arena, const CCustomReportTable* table, bool singleList)>;

// Deals the candidates in order into setCount sets (fewer when there are
// fewer candidates), each taking its quota of the candidates left (linked
// tables come along into the same set). Candidates for which the maker gives
// no processor are used up all the same, so dealing always ends. The members
// of the sets, taken in set order, follow the candidates' order whatever the
// count, so the sets save the same records in the same order; and each
// member has an arena of its own (but for a single list), so the memory they
// hold is the same too.
std::vector<std::unique_ptr<CProcessorSet>> DealProcessorSets(std::vector<ProcessorCandidate> candidates,
                                                              bool singleList, const ProcessorMaker& make,
                                                              std::size_t setCount = 2);

// Cuts a row of items into at most `parts` runs of consecutive items so that
// the largest sum of costs in one run is as small as it can be. An item with
// joinedToPrevious set stays in the run of the item before it. Every run is
// non-empty while there are items enough (at least one run is given, even
// for no items). Gives the number of items in each run, in order.
std::vector<std::size_t> SplitIntoEvenRuns(const std::vector<int64_t>& costs,
                                           const std::vector<bool>& joinedToPrevious, std::size_t parts);
