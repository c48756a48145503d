#include "processors/CustomTableKindTable.h"

#include <gtest/gtest.h>

// The processor's row of each kind stands where the settings' row does and
// has the functions its level calls for: hit keys for hit and time kinds,
// visit keys for visit and time kinds, a key source for the hit kinds.
TEST(CustomTableKindTable, RowsFollowTheSettingsRowsWithTheFunctionsOfTheirLevel)
{
    for (std::size_t i = 0; i < kDataKindCount; ++i) {
        const DataKindInfo& kind = DataKinds()[i];
        const CustomKindOps::Row& row = kCustomKindRows[i];
        SCOPED_TRACE(kind.name);
        EXPECT_EQ(row.flag, kind.flag);
        EXPECT_EQ(&CustomKindOps::Of(kind.flag), &row);
        EXPECT_NE(row.itemText, nullptr);
        const bool hit = kind.level == KindLevel::Hit;
        const bool visit = kind.level == KindLevel::Visit;
        const bool time = kind.level == KindLevel::Time;
        EXPECT_EQ(row.hitKey != nullptr, hit || time);
        EXPECT_EQ(row.visitKey != nullptr, visit || time);
        EXPECT_EQ(row.keySource != nullptr, hit);
        EXPECT_EQ(row.visitMemo != VisitKeyMemo::None, visit && kind.flag != DataKind::PageViewsPerVisitor);
        EXPECT_EQ(row.filterMask != nullptr && row.filterKind < 0, false);
    }
}

TEST(CustomTableKindTable, ValuesThatAreNoKindMakeNoKeys)
{
    for (const int64_t value : {int64_t{0x40000}, DataKind::Host | DataKind::Country, int64_t{-1}}) {
        const CustomKindOps::Row& row = CustomKindOps::Of(value);
        EXPECT_EQ(&row, &kCustomKindNoRow);
        EXPECT_EQ(row.hitKey, nullptr);
        EXPECT_EQ(row.visitKey, nullptr);
        EXPECT_EQ(row.keySource, nullptr);
        EXPECT_EQ(row.numbering, KeyNumbering::None);
        EXPECT_LT(row.filterKind, 0);
    }
}
