#pragma once

// The saving of a custom table's day lists into the analysis cache: one
// stream per day holding a block of records (begin, one record per item with
// its key and saved values, end); in a grouped table each item's record is
// followed by the block of its inner items. CustomTableLoader reads the same
// framing back.

#include "processors/CacheResult.h"
#include "processors/CustomTablePlan.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CAnalysisCache;
class CAnalyzerStrList;
class CacheRecordBlock;
class CustomTableItemStore;
class DayListMap;

// The record types of the blocks.
namespace CustomTableRecord {
inline constexpr int32_t Begin = 1;
inline constexpr int32_t End = 2;
inline constexpr int32_t Item = 3;
} // namespace CustomTableRecord

class CustomTableCacheWriter {
public:
    explicit CustomTableCacheWriter(const CustomTablePlan& plan) : m_plan(plan) {}

    // The slots whose counters a record holds, in order: the slots on,
    // without the averages and rates (computed again at report time).
    static std::vector<int> SavedSlots(const CustomTablePlan& plan);
    // Writes every day list into the open cache transaction under the
    // table's key path; the item store the lists' items came from tells
    // the order of lists it filled in one go.
    CacheResult Save(CAnalysisCache* cache, const std::vector<std::string>& keyPath, const DayListMap& days,
                     const CustomTableItemStore& items);

private:
    // Writes the records of one day list, its block framing included, into
    // the open write stream; false when the cache refused them.
    bool WriteDay(CAnalysisCache* cache, uint32_t dayTime, const CAnalyzerStrList& list,
                  const CustomTableItemStore& items, CacheRecordBlock& block);

    const CustomTablePlan& m_plan;
    // The counters a record holds, in order, and room for their values.
    std::vector<int32_t> m_counters;
    std::vector<int64_t> m_values;
};
