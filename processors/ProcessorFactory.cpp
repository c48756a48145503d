/*
 * Chooses the processor class for a table definition, spreads the processors of a report over
 * sets, and cuts a row of costs into balanced runs. Dealing works on its own copy of the candidate
 * list: whatever is taken leaves the list, and the recursion that pulls in linked tables works on
 * that same list and count. Processors come from the maker passed in, so dealing does not depend
 * on how they are built. The run splitting shares no state with the rest; it searches for the
 * smallest workable bound first and cuts afterwards.
 */
#include "processors/ProcessorFactory.h"

#include "processors/CustomTableProcessor.h"
#include "processors/HostProcessor.h"
#include "processors/SummaryProcessor.h"
#include "settings/CustomReportTable.h"

#include <algorithm>

// The display name and customTable reach only the custom-table processor; the two hard-coded ones
// are built from singleList and the arena alone.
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

// Adds one table, then recursively the tables linked to it in either direction, so a whole chain
// of requirements ends up in one set. The caller must already have removed the table from
// candidates; that removal is also what ends the recursion when tables require each other.
void AddTableProcessors(CProcessorSet& set, const ProcessorCandidate& table,
                        std::vector<ProcessorCandidate>& candidates, bool singleList,
                        const ProcessorMaker& make, std::size_t& taken)
{
    // Counted before the maker runs and shared by the whole recursion, so linked tables use up the
    // quota of the set too.
    ++taken;
    CAnalyzerMemoryManager* arena = singleList ? nullptr : set.AddMemberArena();
    set.AddMember(make(arena, table.table, singleList));
    std::vector<ProcessorCandidate> linked;
    // Moves the matches out in their list order. The erase happens before any recursion, so no
    // table can be added twice.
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
    // First the tables this one requires, then those that require it.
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
    // The empty list was handled above, so the upper limit is at least 1, as clamp needs; a
    // setCount of 0 becomes 1.
    std::size_t k = std::clamp<std::size_t>(setCount, 1, candidates.size());
    while (k > 0 && !candidates.empty()) {
        // Share of the remaining candidates, rounded up and worked out anew for each set: 7
        // unlinked candidates in 3 sets give 3, then 4 / 2 = 2, then 2. Linked tables can push a
        // set past its quota, and the later sets then share what is left.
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

namespace {

// Greedy runs of whole units, each at most `bound` unless a single unit is
// larger; false when more than `parts` runs are needed.
bool FitsInRuns(const std::vector<int64_t>& units, int64_t bound, std::size_t parts)
{
    std::size_t runs = 1;
    int64_t sum = 0;
    for (const int64_t unit : units) {
        // A unit larger than the bound is still accepted at the start of a run, where sum is 0.
        if (sum > 0 && sum + unit > bound) {
            ++runs;
            sum = 0;
        }
        sum += unit;
    }
    return runs <= parts;
}

} // namespace

std::vector<std::size_t> SplitIntoEvenRuns(const std::vector<int64_t>& costs,
                                           const std::vector<bool>& joinedToPrevious, std::size_t parts)
{
    parts = std::max<std::size_t>(parts, 1);
    // Units: an item with the items joined to it; their sizes and costs.
    std::vector<int64_t> units;
    std::vector<std::size_t> sizes;
    for (std::size_t i = 0; i < costs.size(); ++i) {
        // Negative costs count as 0, so that adding a unit never lowers a sum, which the greedy
        // fill and the search rely on.
        const int64_t cost = std::max<int64_t>(costs[i], 0);
        // The flag of the first item is ignored, and items beyond the end of a shorter flag list
        // count as not joined.
        const bool joined = i > 0 && i < joinedToPrevious.size() && joinedToPrevious[i];
        if (joined) {
            units.back() += cost;
            ++sizes.back();
        } else {
            units.push_back(cost);
            sizes.push_back(1);
        }
    }
    // The smallest bound on a run's cost that the units fit into.
    int64_t low = 0;
    int64_t high = 0;
    for (const int64_t unit : units) {
        low = std::max(low, unit);
        high += unit;
    }
    // Binary search between the largest unit, which must fit somewhere, and the total, which fits
    // in one run. Costs 4, 1, 3, 2 in 2 parts start at 4 to 10; 7 and 5 fit, 4 needs three runs,
    // so the bound is 5 and the runs hold 2 and 2 items.
    while (low < high) {
        const int64_t middle = low + (high - low) / 2;
        if (FitsInRuns(units, middle, parts))
            high = middle;
        else
            low = middle + 1;
    }
    // Runs under that bound, cut early where the units left are needed to
    // give every run one.
    std::vector<std::size_t> runs;
    std::size_t items = 0;
    int64_t sum = 0;
    bool open = false;
    for (std::size_t u = 0; u < units.size(); ++u) {
        const std::size_t unitsLeft = units.size() - u;
        // Includes the run still open. Costs 5, 0, 0 in 3 parts have bound 5 and would all fit in
        // one run; at the second item 2 units face 3 runs, so the open run is closed and the
        // result is 1, 1, 1.
        const std::size_t runsLeft = parts - runs.size();
        if (open && (sum + units[u] > low || unitsLeft < runsLeft)) {
            runs.push_back(items);
            items = 0;
            sum = 0;
        }
        items += sizes[u];
        sum += units[u];
        open = true;
    }
    // Closes the last run, or gives a single run of 0 items when there were none.
    if (open || runs.empty())
        runs.push_back(items);
    return runs;
}
