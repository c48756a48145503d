// The kept verdicts of a custom table's hit tests: the same answers as the
// test itself, worked out once per combination of the fields the tests read.

#include "processors/CustomTableVerdicts.h"

#include "analysis/EngineTestUtil.h"
#include "processors/SummaryProcessor.h"
#include "settings/CustomReportTable.h"
#include "settings/Filter.h"

#include <gtest/gtest.h>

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

} // namespace
