#include "processors/ProcessorFactory.h"

#include "settings/CustomReportTable.h"

#include <gtest/gtest.h>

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

std::vector<std::vector<std::string>> Deal(const std::vector<std::string>& ids, bool withProcessors = true)
{
    // The maker learns the id through the candidate's position; ids stand in the table pointer.
    std::vector<CCustomReportTable> tables(ids.size());
    std::vector<ProcessorCandidate> candidates = Candidates(ids);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        tables[i].id = ids[i];
        candidates[i].table = &tables[i];
    }
    auto sets = DealProcessorSets(candidates, false, [&](CAnalyzerMemoryManager* arena, const CCustomReportTable* table,
                                                        bool) -> std::unique_ptr<CDataProcessor> {
        EXPECT_NE(arena, nullptr);
        if (!withProcessors)
            return nullptr;
        return std::make_unique<Named>(table->id);
    });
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

TEST(ProcessorFactory, DefinitionsWithoutAProcessorGiveNone)
{
    CCustomReportTable other;
    other.Hardcoded = true;
    other.id = kTrackedFileSummaryTableId;
    EXPECT_EQ(CreateDataProcessor(nullptr, &other, false, false, ""), nullptr);
    EXPECT_EQ(CreateDataProcessor(nullptr, nullptr, false, false, ""), nullptr);
}
