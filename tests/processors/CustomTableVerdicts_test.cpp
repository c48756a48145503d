// The kept verdicts of a custom table's hit tests: the same answers as the
// test itself, worked out once per combination of the fields the tests read.

#include "processors/CustomTableVerdicts.h"

#include "analysis/EngineTestUtil.h"
#include "processors/ProcessorHost.h"
#include "processors/SummaryProcessor.h"
#include "settings/CustomReportTable.h"
#include "settings/Filter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

CFilter FilterOf(int kind, const char* mask)
{
    CFilter filter;
    filter.Filter = kind;
    filter.Mask = mask;
    filter.FilterType = kFilterInclude;
    return filter;
}

TEST(CustomTableVerdicts, TestsOnlyCombinationsNotSeenBefore)
{
    struct Case {
        const char* name;
        bool hitTests;
        bool excludeFailed;
        std::vector<CFilter> filters;
        int fields;
        int tests;  // of the five hits below
    };
    const Case cases[] = {
        // No hit tests: nothing is kept, every hit is tested.
        {"none", false, false, {}, 0, 5},
        // The table's own conditions read the status and spider marks: one
        // test per status.
        {"status", true, true, {}, HitFilterFieldStatus | HitFilterFieldSpider, 2},
        // A test of the time cannot be kept by these fields.
        {"time", true, false, {FilterOf(FilterKindHourOfDay, "1")}, 0, 5},
    };
    for (const Case& c : cases) {
        CCustomReportTable table;
        table.bCustomAnalysisSettings = c.excludeFailed;
        table.bExcludeFailedRequests = c.excludeFailed;
        table.Filters = c.filters;
        CSummaryProcessor owner(true, nullptr);
        int tests = 0;
        CustomTableVerdicts verdicts;
        verdicts.Prepare(
            table, table.Filters, c.hitTests, false, owner,
            [&](PackedHitRecord hit) {
                ++tests;
                return IsSuccessfulStatus(hit.Status());
            },
            [](std::size_t, PackedHitRecord) { return false; });
        EXPECT_EQ(verdicts.Fields(), c.fields) << c.name;
        for (int32_t status : {200, 404, 200, 404, 200}) {
            enginetest::HitDraft draft;
            draft.status = status;
            auto logHit = enginetest::MakeHit(draft);
            PackedHit* packed = MakePackedHit(*logHit);
            const HitFacts facts = ReadHitFacts(packed->Record());
            EXPECT_EQ(verdicts.QuickPasses(*packed, facts), status == 200) << c.name << " " << status;
            FreePackedHit(packed);
        }
        EXPECT_EQ(tests, c.tests) << c.name;
    }
}

// A host whose only use here is to be there: filters tested per field need
// one, and the test's own matcher never asks it anything.
class SilentHost : public CProcessorHost {
public:
    bool IsCancelled() const override { return false; }
    void SetStepProgress(int32_t) override {}
    FilterEnvironment& GetEnvironment() override { std::abort(); }
    const AnalyzerSettings& GetSettings() const override { std::abort(); }
};

TEST(CustomTableVerdicts, FieldVerdictsFollowEveryWordOfTheirKey)
{
    // Filters of the file and of the agent, each decided by match bits kept
    // per field. The same file number comes with another query or class,
    // the same agent number with other spider marks: each combination gets
    // its own answer, however the one before it was kept.
    CCustomReportTable table;
    table.Filters = {FilterOf(FilterKindFile, "*"), FilterOf(FilterKindBrowser, "*")};
    for (CFilter& filter : table.Filters)
        filter.FilterType = kFilterExclude;
    CSummaryProcessor owner(true, nullptr);
    SilentHost host;
    owner.analyzer = &host;
    int matches = 0;
    CustomTableVerdicts verdicts;
    verdicts.Prepare(
        table, table.Filters, true, false, owner, [](PackedHitRecord) -> bool { std::abort(); },
        [&](std::size_t filter, PackedHitRecord hit) {
            ++matches;
            if (filter == 0)
                return hit.Query() == "no" || hit.HitClass() == 2;
            return hit.Spider() == 1;
        });
    ASSERT_EQ(verdicts.Fields(), HitFilterFieldFile | HitFilterFieldAgent | HitFilterFieldSpider);
    struct Case {
        const char* query;
        uint32_t queryNumber;
        int32_t hitClass;
        uint8_t spider;
        bool passes;
    };
    const Case cases[] = {
        {"", 0, 1, 0, true},    {"no", 7, 1, 0, false}, {"", 0, 1, 0, true},  {"", 0, 2, 0, false},
        {"", 0, 1, 1, false},   {"", 0, 1, 0, true},    {"no", 7, 1, 0, false}, {"no", 7, 1, 1, false},
    };
    for (const Case& c : cases) {
        enginetest::HitDraft draft;
        draft.query = c.query;
        draft.hitClass = c.hitClass;
        draft.spider = c.spider;
        auto logHit = enginetest::MakeHit(draft);
        PackedHit* packed = MakePackedHit(*logHit);
        packed->textRound = 1;
        for (uint32_t& id : packed->textIds)
            id = 3;
        packed->textIds[HitTextQuery] = c.queryNumber;
        const HitFacts facts = ReadHitFacts(packed->Record());
        EXPECT_EQ(verdicts.QuickPasses(*packed, facts), c.passes)
            << c.query << " " << c.hitClass << " " << int{c.spider};
        FreePackedHit(packed);
    }
    // Each distinct combination of a field was matched once.
    EXPECT_EQ(matches, 3 + 2);
}

} // namespace
