#pragma once

// The saving of a custom table's day lists into the analysis cache: one
// stream per day holding a block of records (begin, one record per item with
// its key and saved values, end); in a grouped table each item's record is
// followed by the block of its inner items. CustomTableLoader reads the same
// framing back.

#include "processors/CacheResult.h"
#include "processors/CustomTablePlan.h"

#include <cstdint>
#include <string>
#include <vector>

class CAnalysisCache;
class CDataProcessor;
class DayListMap;

// The record types of the blocks.
namespace CustomTableRecord {
inline constexpr int32_t Begin = 1;
inline constexpr int32_t End = 2;
inline constexpr int32_t Item = 3;
} // namespace CustomTableRecord

class CustomTableCacheWriter {
public:
    // owner: the processor, whose record writer the save uses.
    CustomTableCacheWriter(CDataProcessor& owner, const CustomTablePlan& plan) : m_owner(owner), m_plan(plan) {}

    // The slots whose counters a record holds, in order: the slots on,
    // without the averages and rates (computed again at report time).
    static std::vector<int> SavedSlots(const CustomTablePlan& plan);
    // Writes every day list into the open cache transaction under the
    // table's key path.
    CacheResult Save(CAnalysisCache* cache, const std::vector<std::string>& keyPath, const DayListMap& days);

private:
    CDataProcessor& m_owner;
    const CustomTablePlan& m_plan;
};
