#include "processors/ProcessorFactory.h"

#include "processors/CustomTableProcessor.h"
#include "processors/HostProcessor.h"
#include "processors/SummaryProcessor.h"
#include "settings/CustomReportTable.h"

#include <algorithm>

std::unique_ptr<CDataProcessor> CreateDataProcessor(CAnalyzerMemoryManager* arena,
                                                    const CCustomReportTable* table, bool customTable,
                                                    bool singleList, const std::string& displayName)
{
    if (!table)
        return nullptr;
    if (!table->Hardcoded) {
        auto processor = std::make_unique<CCustomTableProcessor>(singleList, customTable, arena);
        processor->SetTable(table);
        processor->SetName(displayName);
        return processor;
    }
    // Of the hard-coded definitions only General Statistics and Hosts have one.
    if (table->id == kSummaryTableId)
        return std::make_unique<CSummaryProcessor>(singleList, arena);
    if (table->id == kHostsTableId)
        return std::make_unique<CHostProcessor>(singleList, arena);
    return nullptr;
}

namespace {

void AddTableProcessors(CProcessorSet& set, const ProcessorCandidate& table,
                        std::vector<ProcessorCandidate>& candidates, bool singleList,
                        const ProcessorMaker& make, std::size_t& taken)
{
    ++taken;
    CAnalyzerMemoryManager* arena = singleList ? nullptr : set.AddMemberArena();
    set.AddMember(make(arena, table.table, singleList));
    std::vector<ProcessorCandidate> linked;
    auto takeIf = [&](auto&& test) {
        for (auto it = candidates.begin(); it != candidates.end();) {
            if (test(*it)) {
                linked.push_back(std::move(*it));
                it = candidates.erase(it);
            } else {
                ++it;
            }
        }
    };
    takeIf([&](const ProcessorCandidate& c) {
        return std::find(table.requiredIds.begin(), table.requiredIds.end(), c.id) != table.requiredIds.end();
    });
    takeIf([&](const ProcessorCandidate& c) {
        return std::find(c.requiredIds.begin(), c.requiredIds.end(), table.id) != c.requiredIds.end();
    });
    for (const ProcessorCandidate& other : linked)
        AddTableProcessors(set, other, candidates, singleList, make, taken);
}

} // namespace

std::vector<std::unique_ptr<CProcessorSet>> DealProcessorSets(std::vector<ProcessorCandidate> candidates,
                                                              bool singleList, const ProcessorMaker& make,
                                                              std::size_t setCount)
{
    std::vector<std::unique_ptr<CProcessorSet>> sets;
    if (candidates.empty())
        return sets;
    std::size_t k = std::clamp<std::size_t>(setCount, 1, candidates.size());
    while (k > 0 && !candidates.empty()) {
        const std::size_t quota = candidates.size() / k + (candidates.size() % k != 0 ? 1 : 0);
        auto set = std::make_unique<CProcessorSet>(singleList);
        // The quota counts tables taken, so a table without a processor still
        // uses up its place and the loop ends when no candidate is left.
        std::size_t taken = 0;
        while (taken < quota && !candidates.empty()) {
            ProcessorCandidate first = std::move(candidates.front());
            candidates.erase(candidates.begin());
            AddTableProcessors(*set, first, candidates, singleList, make, taken);
        }
        sets.push_back(std::move(set));
        --k;
    }
    return sets;
}
