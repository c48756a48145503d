/*
 * Pins the table of report value columns: the one-bit flag of a record, the place of the records
 * that other code finds by position, and the texts looked up by flag. Masks and counts are checked
 * against the same table, so a record that is added, moved or given another bit tends to fail more
 * than one test here.
 */
#include "settings/ValueColumns.h"

#include <gtest/gtest.h>

#include <set>

TEST(ValueColumns, TableHasFortyOneDistinctSingleBitFlags) {
    auto table = ValueColumns();
    ASSERT_EQ(table.size(), 41u);
    std::set<int64_t> seen;
    for (const ValueColumnInfo& column : table) {
        EXPECT_NE(column.flag, 0);
        // Subtracting 1 and masking clears the lowest set bit, so the result is 0 for a single
        // bit. Zero would pass as well, which is why it is ruled out first.
        EXPECT_EQ(column.flag & (column.flag - 1), 0) << column.name;
        EXPECT_TRUE(seen.insert(column.flag).second) << column.name;
    }
}

TEST(ValueColumns, OrderOfTheProcessorSlots) {
    // The first 21 records are the processor's value slots, Country first and
    // Bandwidth last; the General Statistics rows follow.
    auto table = ValueColumns();
    EXPECT_EQ(table[0].flag, 0x100);
    EXPECT_EQ(table[1].flag, 0x2);
    EXPECT_EQ(table[kValueColumnSlotCount - 1].flag, 0x10);
    EXPECT_EQ(table[kValueColumnSlotCount].flag, 0x400000);
    EXPECT_EQ(table[40].flag, 0x10000000000LL);
    int64_t slots = 0;
    for (std::size_t i = 0; i < kValueColumnSlotCount; ++i) slots |= table[i].flag;
    // The value has bits 1 to 21 set and bit 0 clear, so 21 slots with one bit each must have 21
    // different bits to reach it.
    EXPECT_EQ(slots, 0x3FFFFELL);  // one bit each in the low 22 bits
}

TEST(ValueColumns, GeneralStatisticsMaskHoldsNineteenRows) {
    EXPECT_EQ(CountValueColumns(kGeneralStatisticsRowsMask), 19);
    EXPECT_EQ(kGeneralStatisticsRowsMask & 0x20000000000LL, 0);
}

TEST(ValueColumns, NamesAndHeaders) {
    struct Case {
        int64_t flag;
        const char* name;
        const char* longName;
        const char* header;
    };
    // The unit may stand in both the long name and the header, in the header alone, or in neither.
    // A flag without a record gives empty texts.
    const Case cases[] = {
        {0x10, "Bandwidth", "Bandwidth (KB)", "Bandwidth (KB)"},
        {0x10000, "Average Time Taken", "Average Time Taken (ms)", "Average Time Taken (ms)"},
        {0x8000, "Total Time Taken", "Total Time Taken", "Total Time Taken (s)"},
        {0x800, "Bounce Rate", "Bounce Rate", "Bounce Rate (%)"},
        {0x200, "Failed Requests", "Failed Requests", "Failed Requests"},
        {0x10000000, "Failed Requests", "Failed Requests", "Failed Requests"},
        {0x80000, "", "", ""},
        {0x6, "", "", ""},                 // two bits: only whole flags match
        {0x10000000000LL | (1LL << 60), "", "", ""},  // high half compared too
        {0x40000000000LL, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        EXPECT_EQ(ValueColumnName(c.flag, false), c.name);
        EXPECT_EQ(ValueColumnName(c.flag, true), c.longName);
        EXPECT_EQ(ValueColumnHeader(c.flag), c.header);
    }
    EXPECT_EQ(FindValueColumn(0x6), nullptr);
    ASSERT_NE(FindValueColumn(0x200), nullptr);
    // Both flags have the same texts but separate records, so a record can't be identified by its
    // name.
    EXPECT_NE(FindValueColumn(0x200), FindValueColumn(0x10000000));
}

TEST(ValueColumns, CountIntersectingRows) {
    EXPECT_EQ(CountValueColumns(0), 0);
    EXPECT_EQ(CountValueColumns(0x8), 1);
    // 0x5A is 0x40 + 0x10 + 0x8 + 0x2, hence four rows.
    EXPECT_EQ(CountValueColumns(0x5A), 4);
    // All bits are set, so the count is the size of the table.
    EXPECT_EQ(CountValueColumns(-1), 41);
}
