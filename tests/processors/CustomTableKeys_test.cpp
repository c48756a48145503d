#include "processors/CustomTableKeys.h"

#include "analysis/EngineTestUtil.h"
#include "foundation/StrNode.h"
#include "processors/CustomTableProcessor.h"
#include "processors/DataProcessor.h"
#include "settings/CustomReportTable.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

// A packed hit, freed with it.
struct Packed {
    PackedHit* hit;
    explicit Packed(const enginetest::HitDraft& draft) : hit(MakePackedHit(*enginetest::MakeHit(draft))) {}
    ~Packed() { FreePackedHit(hit); }
    Packed(const Packed&) = delete;
    Packed& operator=(const Packed&) = delete;
};

enginetest::HitDraft Draft(const std::string& url, int32_t status, const std::string& referrer = {})
{
    enginetest::HitDraft draft;
    std::tie(draft.url, draft.status, draft.referrer) = std::tie(url, status, referrer);
    return draft;
}

} // namespace

TEST(CustomTableKeys, FollowTheDefinitionInUseAndPoolEqualKeys)
{
    // The processor replaces its definition (its own copy, a daily
    // sub-table's conversion) after the keys are made: they read the one in
    // use, never the first.
    CDataProcessor owner(false, false, nullptr);
    CustomTablePlan plan;
    CustomTableItemStore items;
    CCustomReportTable plainCodes;
    plainCodes.MainData = DataKind::StatusCode;
    CCustomReportTable codesWithRequests = plainCodes;
    codesWithRequests.MainShowRequestReferrerColumn = true;
    codesWithRequests.HideMainColumn = true;
    const CCustomReportTable* table = &plainCodes;
    CustomTableKeys keys(owner, table, plan, items, *owner.GetMemoryManager());

    struct Case {
        const CCustomReportTable* table;
        enginetest::HitDraft hit;
        std::string key;
    };
    const std::string line(1, KeyMark::Line);
    const Case cases[] = {
        {&plainCodes, Draft("/a", 404), "404"},
        {&codesWithRequests, Draft("/a", 404, "http://r.example/x"), "/a" + line + "http://r.example/x"},
        {&codesWithRequests, Draft("/b", 404), "/b" + line},
        {&plainCodes, Draft("/b", 500), "500"},
    };
    for (const Case& c : cases) {
        table = c.table;
        const Packed packed(c.hit);
        EXPECT_EQ(keys.GetHitKey(packed.hit->Record(), DataKind::StatusCode, true), c.key) << c.key;
    }

    // Equal keys are one pooled text whichever hit they come from; the
    // remembered answer of a code is the key, not the hit it was made for.
    table = &plainCodes;
    const Packed first(Draft("/a", 404)), second(Draft("/c", 404)), other(Draft("/a", 302));
    CustomPooledText* a = keys.HitKeyOf(*first.hit, FactsOf(*first.hit), DataKind::StatusCode, true);
    CustomPooledText* b = keys.HitKeyOf(*second.hit, FactsOf(*second.hit), DataKind::StatusCode, true);
    CustomPooledText* c = keys.HitKeyOf(*other.hit, FactsOf(*other.hit), DataKind::StatusCode, true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->View(), "404");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->View(), "302");
}
