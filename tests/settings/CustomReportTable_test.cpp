/*
 * Checks the data-kind table, the rules derived from it and CCustomReportTable, from construction
 * through validation to its INI form. A data kind is a bit flag, and the kinds chosen as main and
 * group data decide which group kinds and columns a table may have. The later tests build on that:
 * ReadIni trims stored masks by these rules, IsValid judges the result, and FixErrorTable replaces
 * the content of certain error tables, also while reading. Each test builds its own tables and INI
 * objects, so the tests share no state and can run in any order.
 */
#include "settings/CustomReportTable.h"

#include "foundation/IniFile.h"
#include "settings/TableTitles.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Baseline that passes IsValid, so a test can break one field and know that this field caused the
// failure. DefaultSort 0x8 has to stay one of the bits of Columns: 0x5A is 0x40, 0x10, 0x8 and
// 0x2.
CCustomReportTable ValidTable() {
    CCustomReportTable table;
    table.id = "C27F4A14-1588-48A2-A8C5-402D714BDB63";
    table.Title = "Most Popular Pages";
    table.Category = "Access Statistics";
    table.Section = "Pages";
    table.MainData = DataKind::FileName;
    table.Columns = 0x5A;
    table.DefaultSort = 0x8;
    return table;
}

}  // namespace

TEST(DataKinds, TableOrderAndMask) {
    auto kinds = DataKinds();
    ASSERT_EQ(kinds.size(), 42u);
    EXPECT_EQ(kinds[0].flag, 0);
    EXPECT_STREQ(kinds[0].name, "None");
    EXPECT_EQ(kinds[26].flag, DataKind::VisitorReferringSite);  // out of bit order
    EXPECT_EQ(kinds[41].flag, DataKind::DeviceType);
    int64_t all = 0;
    for (const DataKindInfo& kind : kinds) {
        // No flag may share a bit with an earlier row, because kinds are combined into masks. None
        // has flag 0 and passes trivially.
        EXPECT_EQ(all & kind.flag, 0) << kind.name;
        all |= kind.flag;
    }
    // AllKinds has bits 0 to 17 and 24 to 46, which is 18 + 23 = 41 bits, one for each row after
    // None. A new row therefore needs a new bit in AllKinds and a new count above.
    EXPECT_EQ(all, DataKind::AllKinds);
    EXPECT_EQ(GetDataKindHeader(DataKind::StatusCode), "Code");
    EXPECT_EQ(GetDataKindHeader(DataKind::VisitorExitPage), "Page");
    // 0x40000 is bit 18, in the gap between the two runs of kind bits, so it has no row and gives
    // an empty header, as 0 does.
    EXPECT_EQ(GetDataKindHeader(0x40000), "");
    EXPECT_EQ(GetDataKindHeader(0), "");
}

TEST(DataKinds, TimeKinds) {
    int timeKinds = 0;
    for (const DataKindInfo& kind : DataKinds()) {
        if (IsTimeDataKind(kind.flag)) ++timeKinds;
    }
    EXPECT_EQ(timeKinds, 6);
    EXPECT_TRUE(IsTimeDataKind(DataKind::ActivityByMonth));
    EXPECT_TRUE(IsTimeDataKind(DataKind::ActivityByYear));
    EXPECT_FALSE(IsTimeDataKind(DataKind::VisitorSearchKeyword));  // high half 0x10
    EXPECT_FALSE(IsTimeDataKind(DataKind::Goal));
}

// The masks decide which keys a stored definition holds, so the rows must
// keep giving the same ones.
TEST(DataKinds, MasksOfTheRowsKeepTheirStoredValues) {
    using namespace DataKind;
    struct Case {
        const char* name;
        int64_t mask;
        int64_t expected;
    };
    // Masks are compared whole, so giving a kind another property in its row changes a number
    // here. For example, ErrorCodeKinds is the two bits 0x4000 and 0x100000000000; a third error
    // kind would fail that row.
    const Case cases[] = {
        {"all", AllKinds, 0x7FFFFF03FFFFLL},
        {"rules", RuleKinds, 0x8E0330131E1LL},
        {"one value per visitor", OneHitValueKinds, 0x40F000001700LL},
        {"visitor totals asked", HitLevelKinds, 0x78F00001FFE0LL},
        {"referrers", ReferrerKinds, 0x6003000000LL},
        {"visitor referrers", VisitorReferrerKinds, 0x3000000LL},
        {"file names", FileNameKinds, 0x30010060LL},
        {"error codes", ErrorCodeKinds, 0x100000004000LL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.mask, c.expected) << c.name;
    }
}

TEST(DataKinds, RowOfAKindAndOfValuesThatAreNone) {
    for (std::size_t i = 0; i < DataKinds().size(); ++i) {
        // Row numbers do not follow bit positions, so a flag has to be turned into its row by
        // DataKindRow and not by counting bits.
        EXPECT_EQ(DataKindRow(DataKinds()[i].flag), static_cast<int>(i)) << DataKinds()[i].name;
        // Comparing addresses shows that DataKindOf hands out the table's own row and not a copy.
        EXPECT_EQ(&DataKindOf(DataKinds()[i].flag), &DataKinds()[i]);
        // The time kinds of the rows are those of the stored rule.
        EXPECT_EQ(DataKinds()[i].level == KindLevel::Time, IsTimeDataKind(DataKinds()[i].flag))
            << DataKinds()[i].name;
        // A period is set for the time rows except hour of day and day of week, which must keep 0
        // although they count as time kinds.
        EXPECT_EQ(DataKinds()[i].period != 0, DataKinds()[i].level == KindLevel::Time &&
                                                  DataKinds()[i].flag != DataKind::ActivityByHourOfDay &&
                                                  DataKinds()[i].flag != DataKind::ActivityByDayOfWeek);
    }
    // A bit between the kinds, two kinds together, the sign bit.
    for (const int64_t value : {int64_t{0x40000}, DataKind::Host | DataKind::Country, INT64_MIN, int64_t{-1}}) {
        EXPECT_EQ(DataKindRow(value), -1) << std::hex << value;
        // DataKindOf returns a reference even when DataKindRow gives -1. The entry it returns then
        // has level None, no columns and an empty header, so callers can read it without checking
        // first.
        EXPECT_EQ(DataKindOf(value).level, KindLevel::None);
        EXPECT_EQ(DataKindOf(value).columns, 0);
        EXPECT_STREQ(DataKindOf(value).header, "");
    }
}

TEST(DataKinds, AllowedGroupKinds) {
    using namespace DataKind;
    // Goal is left out of the common set because most main kinds here may not be grouped by it;
    // the two date-based rows below start from AllKinds and so do allow it.
    const int64_t all = AllKinds & ~Goal;
    struct Case {
        int64_t main;
        int64_t expected;
    };
    // The exclusions are not symmetric and do not always include the kind itself. Browser rules
    // out Spider but not Browser, while Directory rules out itself and both file name kinds.
    // FileName in turn does not rule out Directory, so each direction needs its own row.
    const Case cases[] = {
        {Host, all & ~Host},
        {Browser, all & ~Spider},
        {OperatingSystem, all & ~(OperatingSystem | Spider)},
        {Spider, all & ~(Spider | Browser | OperatingSystem | DeviceType)},
        {UserAgent, all},
        {QueryParameterValue, all},
        {FileName, all & ~(FileName | FileNameWithQuery)},
        {Query, all & ~(Query | FileNameWithQuery)},
        {Directory, all & ~(Directory | FileName | FileNameWithQuery)},
        {VisitorReferringSite, all & ~(VisitorReferringSite | VisitorReferringUrl)},
        {ReferringSite, all & ~(ReferringSite | ReferringUrl)},
        {Goal, all},
        {ActivityByDate, AllKinds & ~ActivityByDate},
        {ActivityByWeek, AllKinds & ~ActivityByWeek},
        {None, all},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetAllowedGroupKinds(c.main), c.expected) << std::hex << c.main;
    }
}

TEST(DataKinds, AllowedColumns) {
    using namespace DataKind;
    EXPECT_EQ(GetAllowedColumns(None, 0), 0x25E);
    EXPECT_EQ(GetAllowedColumns(UserName, 0), 0x25E);
    EXPECT_EQ(GetAllowedColumns(DeviceType, 0), 0x2DE);
    EXPECT_EQ(GetAllowedColumns(Query, 0), 0x1E25E);
    EXPECT_EQ(GetAllowedColumns(ActivityByHourOfDay, 0), 0x61E7E);
    EXPECT_EQ(GetAllowedColumns(TopLevelDomain, 0), 0x61EFE);
    EXPECT_EQ(GetAllowedColumns(Organization, 0), 0x61F7E);
    EXPECT_EQ(GetAllowedColumns(VisitorSearchKeyword, 0), 0x61C28);
    EXPECT_EQ(GetAllowedColumns(VisitorSearchPhrase, 0), 0x261C28);
    EXPECT_EQ(GetAllowedColumns(VisitorPath, 0), 0x61CA8);
    // A Goal table keeps its own columns whatever it is grouped by: VisitorSearchPhrase alone
    // would give 0x261C28, yet the result stays 0x60008.
    EXPECT_EQ(GetAllowedColumns(Goal, VisitorSearchPhrase), 0x60008);
    // A grouped time table takes the columns of its group kind.
    EXPECT_EQ(GetAllowedColumns(ActivityByDate, Goal), 0x60008);
    EXPECT_EQ(GetAllowedColumns(ActivityByMonth, Browser), 0x2DE);
    // The order of the arguments does not matter here: a time kind as the group leaves the columns
    // of the main kind in place.
    EXPECT_EQ(GetAllowedColumns(Browser, ActivityByMonth), 0x2DE);
}

TEST(DataKinds, SortAndRuleTests) {
    // 0x100 and 0x80 can be shown as columns but not sorted by. IsValid rejects them as
    // DefaultSort even when Columns contains them.
    EXPECT_FALSE(IsDefaultSortAllowed(0x100));
    EXPECT_FALSE(IsDefaultSortAllowed(0x80));
    EXPECT_TRUE(IsDefaultSortAllowed(0x8));
    EXPECT_TRUE(IsAgentOrParameterData(DataKind::UserAgent));
    EXPECT_TRUE(IsAgentOrParameterData(DataKind::QueryParameterValue));
    EXPECT_FALSE(IsAgentOrParameterData(DataKind::Browser));
    EXPECT_TRUE(IsHardcodedTableId(kSummaryTableId));
    EXPECT_TRUE(IsHardcodedTableId(kHostsTableId));
    EXPECT_FALSE(IsHardcodedTableId("9c75da2b-e31e-4e20-b2c8-14f1d11ef36c"));
    // The tracked-file summary does not count as hard-coded, which is why the validation test
    // below expects a table with this id and Hardcoded set to fail.
    EXPECT_FALSE(IsHardcodedTableId(kTrackedFileSummaryTableId));
}

TEST(CustomReportTable, ConstructorDefaults) {
    CCustomReportTable table;
    EXPECT_FALSE(table.Hardcoded);
    EXPECT_TRUE(table.Enabled);
    EXPECT_EQ(table.Category, "Custom");
    EXPECT_EQ(table.Section, "%TableName%");
    EXPECT_EQ(table.GroupedColumnItemsCount, 3);
    EXPECT_EQ(table.ChartTitle, "%TableName%");
    EXPECT_EQ(table.DailyChartTitle, "Daily %TableName%");
    EXPECT_EQ(table.YearlyChartTitle, "Yearly %TableName%");
}

TEST(CustomReportTable, AssignmentDoesNotCopyNewlyAdded) {
    CCustomReportTable source = ValidTable();
    source.NewlyAdded = true;
    CFilter filter;
    filter.Mask = "%PageFiles%";
    source.Filters.push_back(filter);
    CCustomReportTable target;
    target = source;
    EXPECT_FALSE(target.NewlyAdded);
    // Equality ignores NewlyAdded: the flag is true in source and false in target at this point,
    // and the two still compare equal.
    EXPECT_EQ(target, source);
    CCustomReportTable copy(source);
    EXPECT_FALSE(copy.NewlyAdded);
    ASSERT_EQ(copy.Filters.size(), 1u);
    EXPECT_EQ(copy.Filters[0].Mask, "%PageFiles%");
    target.NewlyAdded = true;
    target = source;
    // Assignment leaves the target's own flag as it was; it neither copies the flag nor resets it
    // to false.
    EXPECT_TRUE(target.NewlyAdded);
}

TEST(CustomReportTable, Validation) {
    EXPECT_TRUE(ValidTable().IsValid());
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the rows must not capture anything.
        void (*change)(CCustomReportTable&);
        bool valid;
    };
    // Each row breaks one rule or shows an exception to one. Type 2 needs no category or section,
    // and a hard-coded table is accepted by its id without a title or columns being set. The
    // country and share rows add the sort bit to Columns first, so they fail because of the sort
    // column itself and not because it lies outside Columns.
    const Case cases[] = {
        {"no id", [](CCustomReportTable& t) { t.id.clear(); }, false},
        {"no title", [](CCustomReportTable& t) { t.Title.clear(); }, false},
        {"no category", [](CCustomReportTable& t) { t.Category.clear(); }, false},
        {"no section", [](CCustomReportTable& t) { t.Section.clear(); }, false},
        {"per goal without category",
         [](CCustomReportTable& t) { t.iTableType = 2; t.Category.clear(); t.Section.clear(); },
         true},
        {"table type 3", [](CCustomReportTable& t) { t.iTableType = 3; }, false},
        {"table type -1", [](CCustomReportTable& t) { t.iTableType = -1; }, false},
        {"no columns", [](CCustomReportTable& t) { t.Columns = 0; }, false},
        {"sort outside columns", [](CCustomReportTable& t) { t.DefaultSort = 0x4; }, false},
        {"sort by country", [](CCustomReportTable& t) { t.Columns |= 0x100; t.DefaultSort = 0x100; },
         false},
        {"sort by share", [](CCustomReportTable& t) { t.Columns |= 0x80; t.DefaultSort = 0x80; },
         false},
        {"no main data", [](CCustomReportTable& t) { t.MainData = 0; }, false},
        {"hard-coded other id", [](CCustomReportTable& t) { t.Hardcoded = true; }, false},
        {"hard-coded hosts",
         [](CCustomReportTable& t) { t = CCustomReportTable(); t.Hardcoded = true; t.id = kHostsTableId; },
         true},
        {"hard-coded tracked-file summary",
         [](CCustomReportTable& t) { t.Hardcoded = true; t.id = kTrackedFileSummaryTableId; }, false},
    };
    for (const Case& c : cases) {
        // A fresh table for each row keeps one change from leaking into the next.
        CCustomReportTable table = ValidTable();
        c.change(table);
        EXPECT_EQ(table.IsValid(), c.valid) << c.what;
    }
}

TEST(CustomReportTable, FixErrorTable) {
    CCustomReportTable table;
    table.id = kOtherErrorsTableId;
    table.Hardcoded = true;
    // The constructor sets Enabled to true, so finding false after the call shows that the rebuild
    // does not switch a disabled table back on. Title and Chart are given wrong values to show
    // that they are replaced.
    table.Enabled = false;
    table.Title = "something else";
    table.Chart = true;
    ASSERT_TRUE(table.FixErrorTable());
    EXPECT_FALSE(table.Hardcoded);
    EXPECT_FALSE(table.Enabled);
    EXPECT_FALSE(table.Chart);
    EXPECT_TRUE(table.VisibleByDefault);
    EXPECT_EQ(table.Title, "Other Errors");
    EXPECT_EQ(table.Category, "Errors");
    EXPECT_EQ(table.Section, "%TableName%");
    EXPECT_EQ(table.MainData, DataKind::StatusCode);
    EXPECT_EQ(table.Columns, 0x2);
    EXPECT_EQ(table.DefaultSort, 0x2);
    EXPECT_EQ(table.MainFieldName, "Error");
    EXPECT_TRUE(table.MainShowRequestReferrerColumn);
    EXPECT_FALSE(table.HideMainColumn);
    EXPECT_TRUE(table.Translate);
    ASSERT_EQ(table.Filters.size(), 2u);
    // The two filters work as a pair: by their masks, 403 and 500 match the include filter alone,
    // while 404 matches both and is taken out by the exclude filter.
    EXPECT_EQ(table.Filters[0].Mask, "4* 5*");
    EXPECT_EQ(table.Filters[0].FilterType, kFilterInclude);
    EXPECT_EQ(table.Filters[1].Mask, "404");
    EXPECT_EQ(table.Filters[1].FilterType, kFilterExclude);
    EXPECT_EQ(table.Filters[1].Filter, FilterKindStatusCode);
    EXPECT_TRUE(table.IsValid());

    CCustomReportTable notFound;
    notFound.id = "07D47BB8-BE17-424E-895E-55DE345EC2EF";
    notFound.Title = "x";
    // For an id it does not rebuild, FixErrorTable returns false and leaves the table alone, so
    // the result tells the caller whether the content was replaced.
    EXPECT_FALSE(notFound.FixErrorTable());
    EXPECT_EQ(notFound.Title, "x");

    CCustomReportTable error404;
    error404.id = k404ErrorsTableId;
    ASSERT_TRUE(error404.FixErrorTable());
    EXPECT_TRUE(error404.HideMainColumn);
    ASSERT_EQ(error404.Filters.size(), 1u);
    EXPECT_EQ(error404.Filters[0].Mask, "404");
}

// ---------------------------------------------------------------- INI form

namespace {

// Wraps the body in a section named after the id and reads it back, so a test lists just the keys
// it cares about. Each key in the body needs its own line end.
CCustomReportTable ReadSection(const std::string& body, const std::string& id = "T") {
    CIniFile ini;
    ini.ReadText("[" + id + "]\n" + body);
    CCustomReportTable table;
    // Set before reading, because FixErrorTable chooses the table to rebuild by its id.
    table.id = id;
    table.ReadIni(ini, id, nullptr);
    return table;
}

}  // namespace

TEST(CustomReportTableIni, OlderAndOutOfRangeValues) {
    // The older bTrackedFileTable key stands for table type 1 when iTableType is missing. With
    // both present iTableType wins, and with neither the type is 0.
    EXPECT_EQ(ReadSection("bTrackedFileTable=1\n").iTableType, 1);
    EXPECT_EQ(ReadSection("Title=x\n").iTableType, 0);
    EXPECT_EQ(ReadSection("iTableType=2\nbTrackedFileTable=1\n").iTableType, 2);
    // Values out of range fall back to 0 and are not clamped to the nearest valid one. A filter
    // count that is too large or negative leaves the list empty.
    const CCustomReportTable odd = ReadSection("SortOrder=2\nChartType=5\nFilters-Count=10001\n");
    EXPECT_EQ(odd.SortOrder, 0);
    EXPECT_EQ(odd.ChartType, 0);
    EXPECT_TRUE(odd.Filters.empty());
    EXPECT_TRUE(ReadSection("Filters-Count=-1\n").Filters.empty());
    EXPECT_EQ(ReadSection("SortOrder=1\nChartType=1\n").ChartType, 1);
    // Missing keys read as their reading defaults.
    const CCustomReportTable empty = ReadSection("");
    // Reading does not fall back on the constructor's values: a new table is enabled and in
    // category "Custom", but a section without these keys gives a disabled table with no category.
    EXPECT_FALSE(empty.Enabled);
    EXPECT_EQ(empty.Category, "");
    EXPECT_EQ(empty.Section, "%TableName%");
    EXPECT_EQ(empty.WeeklyChartTitle, "%TableName%");
    EXPECT_EQ(empty.DailyChartTitle, "Daily %TableName%");
}

TEST(CustomReportTableIni, MasksDropWhatTheKindsDoNotAllow) {
    // With main kind 512, group 2048 is not allowed and is stored as 0, while 1024 is allowed and
    // survives.
    EXPECT_EQ(ReadSection("MainData=512\nGroupData=2048\n").GroupData, 0);
    EXPECT_EQ(ReadSection("MainData=512\nGroupData=1024\n").GroupData, 1024);
    const CCustomReportTable files = ReadSection(
        "Title=t\nCategory=c\nSection=s\nMainData=32\nColumns=4194304\nDefaultSort=4194304\n");
    // 4194304 is 0x400000, a column this main kind does not allow. Columns becomes 0, the sort is
    // then cut to the remaining columns and becomes 0 too, and the table is invalid although its
    // title, category and section are set.
    EXPECT_EQ(files.Columns, 0);
    EXPECT_EQ(files.DefaultSort, 0);
    EXPECT_FALSE(files.IsValid());
    const CCustomReportTable sorted =
        ReadSection("MainData=32\nColumns=90\nDefaultSort=6\n");  // 0x5A, sort 0x6
    // 0x6 is 0x4 and 0x2, and 0x5A contains just 0x2, so that bit is what remains.
    EXPECT_EQ(sorted.DefaultSort, 0x2);
}

TEST(CustomReportTableIni, RulesAndFieldNames) {
    CCustomReportTable table;
    table.id = "T";
    table.MainData = DataKind::UserAgent;
    table.MainRuleSet.UseRules = true;
    table.MainRuleSet.Rules = "a ~= b\r\nc ~= d";
    table.MainRuleSet.MatchAllRules = true;
    CIniFile ini;
    table.WriteIni(ini, "T");
    // An INI value has to fit on one line, so the line break is stored as %NL%. The comparison
    // after reading back shows that it returns as the original CR LF.
    EXPECT_EQ(ini.GetValue("T", "MainUserAgentData-Rules"), "a ~= b%NL%c ~= d");
    EXPECT_EQ(ini.GetValue("T", "MainUserAgentData-MatchAllRules"), "1");
    // User agent rules have their own key prefix, so the general MainRulesData keys must be
    // absent. FindValue gives a negative index for a missing key; 0 is the file's single section.
    EXPECT_LT(ini.FindValue(0, "MainRulesData-UseRules"), 0);
    CCustomReportTable back;
    back.id = "T";
    back.ReadIni(ini, "T", nullptr);
    EXPECT_EQ(back.MainRuleSet, table.MainRuleSet);

    // Rule kinds that are not agent or parameter kinds never store MatchAllRules.
    CCustomReportTable hosts;
    hosts.MainData = DataKind::Host;
    hosts.MainRuleSet.UseRules = true;
    hosts.MainRuleSet.MatchAllRules = true;
    CIniFile hostIni;
    hosts.WriteIni(hostIni, "H");
    EXPECT_EQ(hostIni.GetValue("H", "MainRulesData-UseRules"), "1");
    EXPECT_LT(hostIni.FindValue(0, "MainRulesData-MatchAllRules"), 0);

    // The header of the main kind stands in for a missing MainFieldName.
    EXPECT_EQ(ReadSection("MainData=16384\nCustomMainFieldName=1\n").MainFieldName, "Code");
    // With CustomMainFieldName=0 a stored name is ignored, and the header does not replace it
    // either.
    EXPECT_EQ(ReadSection("MainData=16384\nCustomMainFieldName=0\nMainFieldName=x\n").MainFieldName,
              "");
}

TEST(CustomReportTableIni, GoalGroupKeysOnlyForGoalTables) {
    CCustomReportTable goal;
    goal.MainData = DataKind::Goal;
    goal.GroupData = DataKind::VisitorSearchPhrase;
    CIniFile ini;
    goal.WriteIni(ini, "G");
    EXPECT_GE(ini.FindValue(0, "CustomGroupFieldName"), 0);
    EXPECT_GE(ini.FindValue(0, "GroupedInColumns"), 0);
    EXPECT_EQ(ini.GetValue("G", "GroupedColumnItemsCount"), "3");

    // Same group kind as the goal table, so the missing keys come down to the main kind.
    CCustomReportTable other;
    other.MainData = DataKind::Country;
    other.GroupData = DataKind::VisitorSearchPhrase;
    CIniFile otherIni;
    other.WriteIni(otherIni, "O");
    EXPECT_LT(otherIni.FindValue(0, "CustomGroupFieldName"), 0);
    EXPECT_LT(otherIni.FindValue(0, "GroupedInColumns"), 0);
    EXPECT_LT(otherIni.FindValue(0, "GroupedColumnItemsCount"), 0);
    // Hardcoded is left out when it is false, so an ordinary table is later read key by key.
    EXPECT_LT(otherIni.FindValue(0, "Hardcoded"), 0);
}

TEST(CustomReportTableIni, StoredHardcodedErrorTableIsRebuilt) {
    // Hardcoded=1 together with an error table id makes ReadIni discard the stored content. The
    // title, main data and filter count here all differ from what the rebuilt table must hold.
    const CCustomReportTable table = ReadSection(
        "Hardcoded=1\nEnabled=1\nTitle=Whatever\nMainData=1\nColumns=2\nFilters-Count=0\n",
        kOtherErrorsTableId);
    EXPECT_FALSE(table.Hardcoded);
    EXPECT_EQ(table.Title, "Other Errors");
    EXPECT_EQ(table.MainData, DataKind::StatusCode);
    ASSERT_EQ(table.Filters.size(), 2u);
    EXPECT_TRUE(table.IsValid());
    // Without Hardcoded the section is read key by key.
    EXPECT_EQ(ReadSection("Title=Whatever\n", kOtherErrorsTableId).Title, "Whatever");
}
