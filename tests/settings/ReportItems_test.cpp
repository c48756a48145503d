/*
 * Checks the registry that holds, per section and part, what a report item allows and what the
 * user chose for it. Registration fixes the kind, the hideable and sortable column masks and the
 * default sort; setters, merging and reading from an ini file then change only the choices, and
 * filter column choices through those masks. An item must therefore be registered before choices
 * can be stored for it. Custom table definitions feed the same registry through their own
 * registration method.
 */
#include "settings/ReportItems.h"

#include "foundation/IniFile.h"
#include "settings/CustomReportTable.h"
#include "settings/Options.h"

#include <gtest/gtest.h>

namespace {

const char* kSection = "SEC";

// Builds a registry with the single item SEC_Table, shown at first. The tests differ in the masks,
// in which each bit is one column.
CReportItems ItemsWithTable(int64_t hideable, int64_t sortable, int64_t defaultSort,
                            int32_t kind = ReportItemTable) {
    CReportItems items;
    items.RegisterItem(kSection, kPartTable, kind, hideable, sortable, defaultSort, true);
    return items;
}

}  // namespace

TEST(ReportItems, KeysDropBlanks) {
    EXPECT_EQ(CReportItems::MakeKey("Top Pages", "Daily Chart"), "TopPages_DailyChart");
    EXPECT_EQ(CReportItems::MakeKey("ID", "Table"), "ID_Table");
    CReportItems items;
    // Registered with blanks and looked up without them: both spellings give the same key. Two
    // sections that differ only in blanks would thus share one item.
    items.RegisterItem("A B", "Daily Chart", ReportItemDailyChart, 0, 0, 0, true);
    EXPECT_TRUE(items.IsShown("AB", "DailyChart"));
    EXPECT_FALSE(items.IsShown("ab", "DailyChart"));  // keys are case-sensitive
}

TEST(ReportItems, FirstRegistrationWins) {
    CReportItems items = ItemsWithTable(0x1A, 0x1A, 0x8);
    // Differs from the first registration in kind, masks and visibility, so any value taken from
    // it would show up in the checks below.
    items.RegisterItem(kSection, kPartTable, ReportItemChart, 0, 0, 0, false);
    EXPECT_EQ(items.GetKind(kSection, kPartTable), ReportItemTable);
    EXPECT_TRUE(items.IsShown(kSection, kPartTable));
    EXPECT_EQ(items.GetHideableColumns(kSection, kPartTable), 0x1A);
    EXPECT_EQ(items.GetCount(), 1u);
}

TEST(ReportItems, HiddenColumnsAndVisibility) {
    CReportItems items = ItemsWithTable(0x1A, 0x1A, 0x8);
    EXPECT_TRUE(items.IsVisible(kSection, kPartTable));
    // -1 means that no choice was made. The setting getter reports it as it is, while the
    // effective mask becomes 0, so that callers don't take -1 for all bits set.
    items.SetHiddenColumns(kSection, kPartTable, -1);
    EXPECT_EQ(items.GetHiddenColumnsSetting(kSection, kPartTable), -1);
    EXPECT_EQ(items.GetHiddenColumns(kSection, kPartTable), 0);
    // 0x1A allows 0x10, 0x8 and 0x2. The bit 0x100 is dropped and 0x2 is kept.
    items.SetHiddenColumns(kSection, kPartTable, 0x100 | 0x2);
    EXPECT_EQ(items.GetHiddenColumnsSetting(kSection, kPartTable), 0x2);
    // With all hideable columns hidden nothing is left to display, so the item stops being visible
    // although its shown flag stays true. Visibility needs both conditions.
    items.SetHiddenColumns(kSection, kPartTable, 0x1A);
    EXPECT_FALSE(items.IsVisible(kSection, kPartTable));
    EXPECT_TRUE(items.IsShown(kSection, kPartTable));
    items.SetHiddenColumns(kSection, kPartTable, -1);
    EXPECT_TRUE(items.IsVisible(kSection, kPartTable));
    items.SetShown(kSection, kPartTable, false);
    EXPECT_FALSE(items.IsVisible(kSection, kPartTable));
}

TEST(ReportItems, SortColumns) {
    // 0x100 is hideable but not sortable here, which keeps the two masks apart. The default 0x108
    // & 0x1A gives 0x8.
    CReportItems items = ItemsWithTable(0x11A, 0x1A, 0x108);
    EXPECT_EQ(items.GetSortColumn(kSection, kPartTable), 0x8);  // default ANDed with sortable
    // A column that can't be sorted by leaves the setting at -1, and the effective sort falls back
    // to the masked default.
    items.SetSortColumn(kSection, kPartTable, 0x100);
    EXPECT_EQ(items.GetSortColumnSetting(kSection, kPartTable), -1);
    EXPECT_EQ(items.GetSortColumn(kSection, kPartTable), 0x8);
    items.SetSortColumn(kSection, kPartTable, 0x10);
    EXPECT_EQ(items.GetSortColumn(kSection, kPartTable), 0x10);
}

TEST(ReportItems, RowCountsByKind) {
    COptions options{COptions::DeferPreparation{}};
    // Five different values, so that each number expected below points to one option. The 6
    // matches none of them and marks the fixed fallback.
    options.DefaultRowsTables = 11;
    options.DefaultRowsByDate = 22;
    options.DefaultRowsChartType0 = 33;
    options.DefaultRowsDailyCharts = 44;
    options.DefaultRowsOtherCharts = 55;
    CReportItems items(&options);
    // The index is the kind. Kind 12 takes the by-date count for its rows and kind 13 takes it for
    // its sub-rows; both use the table count for the other level.
    const int32_t expected[] = {11, 11, 22, 6, 11, 6, 6, 6, 55, 33, 44, 11, 22, 11, 6};
    const int32_t expectedSub[] = {6, 6, 6, 6, 11, 6, 6, 6, 6, 6, 6, 11, 11, 22, 6};
    for (int32_t kind = 0; kind <= 14; ++kind) {
        const std::string section = "K" + std::to_string(kind);
        items.RegisterItem(section, kPartTable, kind, 0, 0, 0, true);
        EXPECT_EQ(items.GetRowCount(section, kPartTable), expected[kind]) << kind;
        EXPECT_EQ(items.GetSubRowCount(section, kPartTable), expectedSub[kind]) << kind;
        items.SetRowCount(section, kPartTable, 7);
        items.SetSubRowCount(section, kPartTable, 8);
        EXPECT_EQ(items.GetRowCount(section, kPartTable), 7);
        // Only these kinds have a second level. For the others the stored 8 is ignored and the
        // getter still answers 6.
        const bool hasSubRows = kind == 4 || (kind >= 11 && kind <= 13);
        EXPECT_EQ(items.GetSubRowCount(section, kPartTable), hasSubRows ? 8 : 6) << kind;
    }
    // Asking for an unregistered item is allowed and gives neutral answers: 6 rows, kind 0, no
    // sort column, not visible.
    EXPECT_EQ(items.GetRowCount("missing", kPartTable), 6);
    EXPECT_EQ(items.GetRowsSetting("missing", kPartTable), 6);
    EXPECT_EQ(items.GetSubRowCount("missing", kPartTable), 6);
    EXPECT_EQ(items.GetKind("missing", kPartTable), 0);
    EXPECT_EQ(items.GetSortColumn("missing", kPartTable), 0);
    EXPECT_FALSE(items.IsVisible("missing", kPartTable));
    CReportItems defaults;  // without options: the options' own defaults
    defaults.RegisterItem("S", "Chart", ReportItemChart, 0, 0, 0, true);
    EXPECT_EQ(defaults.GetRowCount("S", "Chart"), 10);
}

TEST(ReportItems, MergeAndCopy) {
    CReportItems target = ItemsWithTable(0x1A, 0x1A, 0x8);
    CReportItems other = ItemsWithTable(0x11A, 0x11A, 0x8, ReportItemChart);
    other.RegisterItem("only-other", kPartTable, 0, 0, 0, 0, true);
    other.SetShown(kSection, kPartTable, false);
    other.SetRowCount(kSection, kPartTable, 12);
    other.SetHiddenColumns(kSection, kPartTable, 0x102);
    other.SetSortColumn(kSection, kPartTable, 0x100);
    // Merging takes choices only, and only for items the target already has. They pass the
    // target's own masks: hidden 0x102 & 0x1A leaves 0x2, and sort column 0x100 is refused. Kind
    // and masks stay those of the target.
    target.MergeFrom(other);
    EXPECT_FALSE(target.IsShown(kSection, kPartTable));
    EXPECT_EQ(target.GetRowsSetting(kSection, kPartTable), 12);
    EXPECT_EQ(target.GetHiddenColumnsSetting(kSection, kPartTable), 0x2);
    EXPECT_EQ(target.GetSortColumnSetting(kSection, kPartTable), -1);  // not sortable here
    EXPECT_EQ(target.GetKind(kSection, kPartTable), ReportItemTable);
    EXPECT_EQ(target.GetHideableColumns(kSection, kPartTable), 0x1A);
    EXPECT_FALSE(target.HasItem("only-other", kPartTable));

    CReportItems copy;
    // Unlike merging, copying takes over the items themselves, so it works on an empty registry.
    copy.CopyFrom(other);
    EXPECT_EQ(copy.GetKeys(), other.GetKeys());
    copy.SetRowCount(kSection, kPartTable, 99);
    EXPECT_EQ(other.GetRowsSetting(kSection, kPartTable), 12);  // no shared records
    copy.RemoveAll();
    EXPECT_EQ(copy.GetCount(), 0u);
}

TEST(ReportItems, RegistrationOfDefinitions) {
    CCustomReportTable single;
    single.id = "ONE";
    single.MainData = DataKind::FileName;
    single.Columns = 0x8;
    single.DefaultSort = 0x8;
    single.Chart = true;
    single.DailyChart = true;
    single.NewlyAdded = true;
    CReportItems items;
    // With a single column there is nothing to hide and nothing to choose for sorting. Both masks
    // become 0, which also reduces the default sort 0x8 to 0.
    single.RegisterReportItems(items);
    EXPECT_TRUE(items.IsShown("ONE", kPartTable));  // newly added
    EXPECT_EQ(items.GetHideableColumns("ONE", kPartTable), 0);
    EXPECT_EQ(items.GetSortableColumns("ONE", kPartTable), 0);
    EXPECT_EQ(items.GetSortColumn("ONE", kPartTable), 0);
    EXPECT_EQ(items.GetKind("ONE", kPartChart), ReportItemChart);
    EXPECT_EQ(items.GetKind("ONE", kPartDailyChart), ReportItemDailyChart);

    CCustomReportTable goal;
    goal.id = "GOAL";
    goal.MainData = DataKind::Goal;
    // Grouping by month in columns turns the table into the by-period kind. The default sort
    // 0x20000 is one of the bits in 0x60008 and survives the masking.
    goal.GroupData = DataKind::ActivityByMonth;
    goal.GroupedInColumns = true;
    goal.Columns = 0x60008;
    goal.DefaultSort = 0x20000;
    goal.Chart = true;
    goal.HideTable = true;
    goal.RegisterReportItems(items);
    EXPECT_EQ(items.GetKind("GOAL", kPartTable), ReportItemTableByPeriod);
    EXPECT_EQ(items.GetSortColumn("GOAL", kPartTable), 0x20000);
    EXPECT_FALSE(items.HasItem("GOAL", kPartChart));  // grouped tables have no chart

    CCustomReportTable errors;
    errors.id = k404ErrorsTableId;
    errors.Hardcoded = true;
    // A hardcoded definition is registered by its id, not by its columns: this known id yields a
    // table item without any column set, while the unknown id below adds nothing.
    errors.RegisterReportItems(items);
    EXPECT_TRUE(items.IsShown(k404ErrorsTableId, kPartTable));
    EXPECT_EQ(items.GetKind(k404ErrorsTableId, kPartTable), ReportItemTable);
    CCustomReportTable unknown;
    unknown.id = "X";
    unknown.Hardcoded = true;
    unknown.RegisterReportItems(items);
    EXPECT_FALSE(items.HasItem("X", kPartTable));

    std::vector<CCustomReportTable> tables{single, goal};
    tables[1].Enabled = false;
    items.RegisterTables(tables);
    // The three are the table, chart and daily chart of ONE. The disabled GOAL is skipped and the
    // items registered before are gone, so RegisterTables starts from an empty registry; otherwise
    // the earlier, shown ONE would have won.
    EXPECT_EQ(items.GetCount(), 3u);
    EXPECT_FALSE(items.IsShown("ONE", kPartTable));  // a copy does not carry NewlyAdded
}

TEST(ReportItems, LegacyKeysAreData) {
    const auto& keys = CReportItems::LegacyKeys();
    // ASSERT ends the test here, because front() on an empty container is undefined.
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.front().first, "General_Summary_Summary");
    EXPECT_EQ(keys.front().second, std::string(kSummaryTableId) + "_Table");
}

TEST(ReportItems, ChoicesSurviveTheIniForm) {
    CReportItems items = ItemsWithTable(0x11A, 0x1A, 0x8);
    items.RegisterItem("Other Table", kPartChart, ReportItemChart, 0, 0, 0, false);
    items.SetShown(kSection, kPartTable, false);
    items.SetRowCount(kSection, kPartTable, 25);
    items.SetSubRowCount(kSection, kPartTable, 4);
    items.SetHiddenColumns(kSection, kPartTable, 0x100);
    items.SetSortColumn(kSection, kPartTable, 0x10);
    CIniFile ini;
    items.WriteChoices(ini, "ReportItems");
    // Masks are written in decimal, 0x100 as 256, under the item's key, a dot and the name of the
    // choice. A choice that was never made is written as -1.
    EXPECT_EQ(ini.GetValue("ReportItems", "SEC_Table.Hidden"), "256");
    EXPECT_EQ(ini.GetValue("ReportItems", "OtherTable_Chart.Sort"), "-1");

    CReportItems back = ItemsWithTable(0x11A, 0x1A, 0x8);
    // Registered as shown, the opposite of the stored choice, so the hidden state checked below
    // can only come from the ini data.
    back.RegisterItem("Other Table", kPartChart, ReportItemChart, 0, 0, 0, true);
    back.ReadChoices(ini, "ReportItems");
    EXPECT_FALSE(back.IsShown(kSection, kPartTable));
    EXPECT_EQ(back.GetRowsSetting(kSection, kPartTable), 25);
    EXPECT_EQ(back.GetSubRowsSetting(kSection, kPartTable), 4);
    EXPECT_EQ(back.GetHiddenColumns(kSection, kPartTable), 0x100);
    EXPECT_EQ(back.GetSortColumn(kSection, kPartTable), 0x10);
    EXPECT_FALSE(back.IsShown("Other Table", kPartChart));

    // Stored choices are limited to what the item allows now.
    CReportItems narrower = ItemsWithTable(0x0A, 0x0A, 0x8);
    narrower.ReadChoices(ini, "ReportItems");
    // 0x100 & 0x0A leaves 0, an explicit choice to hide nothing, not the -1 of a missing choice.
    // The sort column 0x10 isn't allowed either and does fall back to -1. Reading also creates no
    // items.
    EXPECT_EQ(narrower.GetHiddenColumnsSetting(kSection, kPartTable), 0);
    EXPECT_EQ(narrower.GetSortColumnSetting(kSection, kPartTable), -1);
    EXPECT_FALSE(narrower.HasItem("Other Table", kPartChart));
}
