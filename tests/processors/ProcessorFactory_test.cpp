#include "processors/ProcessorFactory.h"

#include "settings/CustomReportTable.h"

#include <gtest/gtest.h>

#include <set>

namespace {

struct Named : CDataProcessor {
    explicit Named(std::string id) : CDataProcessor(false, false, nullptr), name(std::move(id)) {}
    std::string name;
};

std::vector<ProcessorCandidate> Candidates(const std::vector<std::string>& ids)
{
    std::vector<ProcessorCandidate> out;
    for (const std::string& id : ids) {
        ProcessorCandidate c;
        c.id = id;
        if (id == "GS")
            c.requiredIds = {"Hosts"};
        out.push_back(c);
    }
    return out;
}

std::vector<std::vector<std::string>> Deal(const std::vector<std::string>& ids, bool withProcessors = true,
                                           std::size_t setCount = 2)
{
    // The maker learns the id through the candidate's position; ids stand in the table pointer.
    std::vector<CCustomReportTable> tables(ids.size());
    std::vector<ProcessorCandidate> candidates = Candidates(ids);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        tables[i].id = ids[i];
        candidates[i].table = &tables[i];
    }
    std::set<CAnalyzerMemoryManager*> arenas;
    auto sets = DealProcessorSets(
        candidates, false,
        [&](CAnalyzerMemoryManager* arena, const CCustomReportTable* table, bool) -> std::unique_ptr<CDataProcessor> {
            EXPECT_NE(arena, nullptr);
            // Every member counts in an arena of its own.
            EXPECT_TRUE(arenas.insert(arena).second) << table->id;
            if (!withProcessors)
                return nullptr;
            return std::make_unique<Named>(table->id);
        },
        setCount);
    std::vector<std::vector<std::string>> out;
    for (auto& set : sets) {
        out.emplace_back();
        for (std::size_t i = 0; i < set->GetMemberCount(); ++i)
            out.back().push_back(static_cast<Named*>(set->GetMember(i))->name);
    }
    return out;
}

} // namespace

TEST(ProcessorFactory, TablesAreDealtToAtMostTwoSets)
{
    using Sets = std::vector<std::vector<std::string>>;
    EXPECT_EQ(Deal({}), Sets{});
    EXPECT_EQ(Deal({"a"}), (Sets{{"a"}}));
    EXPECT_EQ(Deal({"a", "b", "c"}), (Sets{{"a", "b"}, {"c"}}));
    EXPECT_EQ(Deal({"a", "b", "c", "d", "e"}), (Sets{{"a", "b", "c"}, {"d", "e"}}));
    // General Statistics pulls its Hosts table into its own set.
    EXPECT_EQ(Deal({"GS", "Hosts"}), (Sets{{"GS", "Hosts"}}));
    EXPECT_EQ(Deal({"a", "b", "GS", "c", "Hosts"}), (Sets{{"a", "b", "GS", "Hosts"}, {"c"}}));
    // A maker that gives no processors still ends.
    EXPECT_EQ(Deal({"a", "b", "c"}, false), (Sets{{}, {}}));
}

TEST(ProcessorFactory, TablesAreDealtToAsManySetsAsAskedInTheSameOrder)
{
    using Sets = std::vector<std::vector<std::string>>;
    const std::vector<std::string> tables = {"a", "b", "GS", "c", "d", "Hosts", "e"};
    const struct {
        std::size_t count;
        Sets sets;
    } cases[] = {
        {1, {{"a", "b", "GS", "Hosts", "c", "d", "e"}}},
        {3, {{"a", "b", "GS", "Hosts"}, {"c", "d"}, {"e"}}},
        {4, {{"a", "b"}, {"GS", "Hosts"}, {"c", "d"}, {"e"}}},
        // More sets than tables: one table each.
        {9, {{"a"}, {"b"}, {"GS", "Hosts"}, {"c"}, {"d"}, {"e"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const Sets sets = Deal(tables, true, c.count);
        EXPECT_EQ(sets, c.sets);
        // Taken in set order, the members are those of two sets in the same
        // order: the sets save the same records in the same order.
        std::vector<std::string> all, two;
        for (const auto& set : sets)
            all.insert(all.end(), set.begin(), set.end());
        for (const auto& set : Deal(tables))
            two.insert(two.end(), set.begin(), set.end());
        EXPECT_EQ(all, two);
    }
}

TEST(ProcessorFactory, DefinitionsWithoutAProcessorGiveNone)
{
    CCustomReportTable other;
    other.Hardcoded = true;
    other.id = kTrackedFileSummaryTableId;
    EXPECT_EQ(CreateDataProcessor(nullptr, &other, false, false, ""), nullptr);
    EXPECT_EQ(CreateDataProcessor(nullptr, nullptr, false, false, ""), nullptr);
}

TEST(ProcessorFactory, RunsOfEvenCostKeepTheOrderAndTheJoinedItemsTogether)
{
    using Runs = std::vector<std::size_t>;
    const struct {
        const char* name;
        std::vector<int64_t> costs;
        std::vector<bool> joined;
        std::size_t parts;
        Runs runs;
    } cases[] = {
        {"one heavy item alone", {9, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {}, 2, {1, 9}},
        {"even costs", {2, 2, 2, 2, 2, 2}, {}, 3, {2, 2, 2}},
        {"heavy end", {1, 1, 1, 1, 1, 1, 6}, {}, 2, {6, 1}},
        // The first two are linked: they move as one.
        {"joined items stay together", {5, 5, 1, 1, 1, 1}, {false, true}, 2, {2, 4}},
        {"joined run that is the whole row", {1, 1, 1}, {false, true, true}, 3, {3}},
        // Fewer items than parts: one each.
        {"more parts than items", {3, 1}, {}, 4, {1, 1}},
        // No time measured: still every run gets items.
        {"no costs", {0, 0, 0, 0, 0}, {}, 2, {4, 1}},
        {"a single part", {4, 7, 1}, {}, 1, {3}},
        {"no items", {}, {}, 3, {0}},
        // A cost below zero counts as none.
        {"negative cost", {-5, 3, 3}, {}, 2, {2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Runs runs = SplitIntoEvenRuns(c.costs, c.joined, c.parts);
        EXPECT_EQ(runs, c.runs);
        std::size_t total = 0;
        for (const std::size_t run : runs)
            total += run;
        EXPECT_EQ(total, c.costs.size());
        EXPECT_LE(runs.size(), std::max<std::size_t>(c.parts, 1));
    }
}
