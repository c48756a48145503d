/*
 * Checks the wording, column rules and part selection of report tables. Titles start as English
 * templates with macros such as %Goal%. The title methods swap in an item or table name and, on
 * request, append a mark and a translation taken from a text source. The part tests go another
 * way: a table is registered in a profile's report items, and the table, profile and options
 * together then decide whether its table, chart and daily chart appear. Registration has to come
 * before parts or sort columns are asked for.
 */
#include "settings/TableTitles.h"

#include "foundation/IniFile.h"
#include "settings/BuiltinTables.h"
#include "settings/CustomReportTable.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "settings/ReportItems.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Text without an entry comes back unchanged, so a test sets up just the phrases it wants to see
// translated. The keys are whole templates with the macros still in them.
class FakeBuilder : public CReportTextSource {
public:
    std::map<std::string, std::string> translations;
    bool compactForm = false;
    std::string TranslateReportText(const std::string& text) override {
        auto found = translations.find(text);
        return found == translations.end() ? text : found->second;
    }
    bool IsCompactForm() override { return compactForm; }
};

// MainData and the table type are what the title rules branch on. Translate is on here, so a test
// that wants plain output despite a request for marks has to switch it off.
CCustomReportTable Table(const char* title, const char* section, int64_t main,
                         int32_t type = kTableTypeOrdinary) {
    CCustomReportTable table;
    table.id = "T";
    table.Title = title;
    table.Section = section;
    table.MainData = main;
    table.iTableType = type;
    table.Translate = true;
    return table;
}

}  // namespace

TEST(TableTitles, Marks) {
    // The \x05 mark follows the English text and, in the Ex form, stands between it and its
    // translation; \x06 goes in front of text that is to be shown as it is. A hex escape takes in
    // every hex digit after it, so these literals work because T and / are not hex digits. A text
    // starting with A to F would need a split literal.
    EXPECT_EQ(MakeTranslatableText("Hits"), "Hits\x05");
    EXPECT_EQ(MakeTranslatableTextEx("Hits", "Treffer"), "Hits\x05Treffer");
    EXPECT_EQ(MakeLiteralText("/a.htm"), "\x06/a.htm");
}

TEST(TableTitles, ReplaceMacroIsOnePass) {
    EXPECT_EQ(ReplaceMacro("Conversion of %Goal% by %Goal%", "%Goal%", "Sign-up"),
              "Conversion of Sign-up by Sign-up");
    // A goal named after the macro itself must not be replaced again.
    EXPECT_EQ(ReplaceMacro("Conversions of %Goal%", "%Goal%", "%Goal%"), "Conversions of %Goal%");
    // Inserted text is not scanned again. Each of the two macros becomes x%Goal%, giving
    // ax%Goal%x%Goal%b, whereas a loop that searched from the start each time would find its own
    // output and not end.
    EXPECT_EQ(ReplaceMacro("a%Goal%%Goal%b", "%Goal%", "x%Goal%"), "ax%Goal%x%Goal%b");
    EXPECT_EQ(ReplaceMacro("none", "%Goal%", "x"), "none");
}

TEST(TableTitles, GoalTableTitle) {
    CCustomReportTable table =
        Table("Conversion of %Goal% by Country", "", DataKind::Country, kTableTypeGoal);
    FakeBuilder builder;
    // The translation is looked up by the template and the goal is filled in afterwards, in both
    // languages. Looking up "Conversion of Sign-up by Country" would find nothing here.
    builder.translations["Conversion of %Goal% by Country"] = "Konversion von %Goal% nach Land";
    EXPECT_EQ(table.GetTableTitle(nullptr, "Sign-up", false), "Conversion of Sign-up by Country");
    EXPECT_EQ(table.GetTableTitle(&builder, "Sign-up", true),
              "Conversion of Sign-up by Country\x05Konversion von Sign-up nach Land");
    // Without an item the macro stays in place, and the title gets the bare mark with no
    // translation behind it, although the builder knows one.
    EXPECT_EQ(table.GetTableTitle(&builder, "", true), "Conversion of %Goal% by Country\x05");
    EXPECT_EQ(table.GetTableTitle(&builder, "%Goal%", false), "Conversion of %Goal% by Country");
    // Translate set to false wins over the request for marks: neither \x05 nor the German half
    // appears, but the goal is still filled in.
    table.Translate = false;
    EXPECT_EQ(table.GetTableTitle(&builder, "Sign-up", true), "Conversion of Sign-up by Country");
    EXPECT_EQ(table.GetCategory(), "Goals");
}

TEST(TableTitles, ActivityByDateReplacement) {
    CCustomReportTable table = Table("Activity for %TrackedFile%", "", DataKind::ActivityByDate,
                                     kTableTypeTrackedFile);
    EXPECT_EQ(table.GetTableTitle(nullptr, "/a.pdf", false), "Activity for /a.pdf");
    // The title turns into "Daily Activity for ..." only when the table allows it and has no group
    // data. The same title without the permission, above, stays as it was written.
    table.AllowActivityByDateReplacement = true;
    EXPECT_EQ(table.GetTableTitle(nullptr, "/a.pdf", false), "Daily Activity for /a.pdf");
    EXPECT_EQ(table.GetChartTitle(nullptr, "/a.pdf", false), "Daily Activity for /a.pdf");
    // Grouping by country makes the table more than a plain list by date, so the original wording
    // returns even though the replacement is still allowed.
    table.GroupData = DataKind::Country;
    EXPECT_EQ(table.GetTableTitle(nullptr, "/a.pdf", false), "Activity for /a.pdf");
    EXPECT_EQ(table.GetCategory(), "Tracked Files");
}

TEST(TableTitles, ChartAndPeriodTitles) {
    CCustomReportTable table = Table("Top Referring Sites", "Referring Sites",
                                     DataKind::VisitorReferringSite);
    // %TableName% takes the table's title, so the chart title becomes "Chart of Top Referring
    // Sites". The period titles below build on the table title and not on this text.
    table.ChartTitle = "Chart of %TableName%";
    table.WeeklyChartTitle = "Weekly Referring Sites";
    EXPECT_EQ(table.GetChartTitle(nullptr, "", false), "Chart of Top Referring Sites");
    // Periods 1 to 4 are day, week, month and year. A period title set on the table itself, as for
    // the week, is used whole; the others put the period's word before the table title. An unknown
    // period such as 9 falls back to the daily wording.
    EXPECT_EQ(table.GetPeriodChartTitle(1, "", nullptr, false), "Daily Top Referring Sites");
    EXPECT_EQ(table.GetPeriodChartTitle(2, "", nullptr, false), "Weekly Referring Sites");
    EXPECT_EQ(table.GetPeriodChartTitle(3, "", nullptr, false), "Monthly Top Referring Sites");
    EXPECT_EQ(table.GetPeriodChartTitle(4, "", nullptr, false), "Yearly Top Referring Sites");
    EXPECT_EQ(table.GetPeriodChartTitle(9, "", nullptr, true), "Daily Top Referring Sites\x05");
}

TEST(TableTitles, FullListTitlesUseTheSection) {
    CCustomReportTable table = Table("Most Popular Pages", "Pages", DataKind::FileName);
    FakeBuilder builder;
    // In compact form a title that begins with "Most " gives way to the section name, so "Most
    // Popular Pages" becomes "Pages". The mark is then added to the shortened text.
    builder.compactForm = true;
    EXPECT_EQ(table.GetTableTitle(&builder, "", false), "Pages");
    EXPECT_EQ(table.GetTableTitle(&builder, "", true), "Pages\x05");
    table.Title = "Mostly Pages";  // "Most " is compared with its blank
    EXPECT_EQ(table.GetTableTitle(&builder, "", false), "Mostly Pages");
    table.Title = "top pages";  // compared case-sensitively
    EXPECT_EQ(table.GetTableTitle(&builder, "", false), "top pages");
    // The same title keeps its full wording once the compact form is off, so the shortening
    // depends on the text source and not on the table alone.
    builder.compactForm = false;
    table.Title = "Most Popular Pages";
    EXPECT_EQ(table.GetTableTitle(&builder, "", false), "Most Popular Pages");
}

TEST(TableTitles, SectionTitles) {
    CCustomReportTable tracked = Table("Referrers of %TrackedFile%", "", DataKind::ReferringUrl,
                                       kTableTypeTrackedFile);
    // With no section text the tracked file's own path serves as the section title. It is a name
    // and not a phrase, so the first flag marks it as literal with \x06, and the other two flags
    // add neither a translation mark nor a second copy of the path.
    EXPECT_EQ(tracked.GetSectionTitle(nullptr, "/a.pdf", true, false, false), "\x06/a.pdf");
    EXPECT_EQ(tracked.GetSectionTitle(nullptr, "/a.pdf", false, true, true), "/a.pdf");

    // A section may consist of the macro alone; it then resolves to the table title. The second
    // flag adds the translation mark, just as it does for titles.
    CCustomReportTable table = Table("Browsers and OS", "%TableName%", DataKind::Browser);
    EXPECT_EQ(table.GetSectionTitle(nullptr, "", false, false, false), "Browsers and OS");
    EXPECT_EQ(table.GetSectionTitle(nullptr, "", false, true, false), "Browsers and OS\x05");
    table.Section = "By %Item%";
    EXPECT_EQ(table.GetSectionTitle(nullptr, "Firefox", false, false, false), "By Firefox");
    // The last flag appends " > " and the item after the macro has been filled in, so Firefox
    // appears twice. With a translation, both halves get the same ending.
    EXPECT_EQ(table.GetSectionTitle(nullptr, "Firefox", false, false, true),
              "By Firefox > Firefox");
    FakeBuilder builder;
    builder.translations["By %Item%"] = "Nach %Item%";
    EXPECT_EQ(table.GetSectionTitle(&builder, "Firefox", false, true, true),
              "By Firefox > Firefox\x05Nach Firefox > Firefox");
    // A table of the ordinary type falls into the Custom category, unlike the goal and tracked
    // file tables above.
    EXPECT_EQ(table.GetCategory(), "Custom");
}

TEST(TableTitles, ValueColumnLabels) {
    // Column 0x8 counts visits when the rows are user names and visitors when they are browsers,
    // so the label depends on the main data as well as on the column.
    EXPECT_EQ(GetValueColumnLabel(0x8, DataKind::UserName, true), "Visits");
    EXPECT_EQ(GetValueColumnLabel(0x8, DataKind::UserName, false), "Visits");
    EXPECT_EQ(GetValueColumnLabel(0x8, DataKind::Browser, true), "Visitors");
    // The last argument decides whether the time column names its unit. The bandwidth label below
    // carries its unit even when that argument is false.
    EXPECT_EQ(GetValueColumnLabel(0x8000, DataKind::FileName, true), "Total Time Taken (s)");
    EXPECT_EQ(GetValueColumnLabel(0x8000, DataKind::FileName, false), "Total Time Taken");
    EXPECT_EQ(GetValueColumnLabel(0x10, 0, false), "Bandwidth (KB)");
    // 0x6 is 0x2 and 0x4 together. A label belongs to one column bit, so a combination yields an
    // empty string.
    EXPECT_EQ(GetValueColumnLabel(0x6, 0, false), "");
}

TEST(TableTitles, ColumnSupport) {
    struct Case {
        int64_t main;
        bool oneHit;
        bool totals;
        int64_t column;
        bool supported;
    };
    using namespace DataKind;
    // Neighbouring rows mostly differ in one switch, to show what a column depends on. For file
    // names, 0x8 needs the visitor totals and is not unlocked by one value per visitor; for
    // browsers, 0x80 is unlocked by exactly that. Column 0x20 stays unsupported in both rows that
    // try it, even with the totals on.
    const Case cases[] = {
        {FileName, false, false, 0x2, true},
        {FileName, false, false, 0x8, false},
        {FileName, false, true, 0x8, true},
        {FileName, true, false, 0x8, false},
        {FileName, false, true, 0x20, false},
        {Browser, true, false, 0x80, true},
        {Browser, false, false, 0x80, false},
        {Browser, true, true, 0x20, false},
        {Country, false, false, 0x100, false},
        {Host, false, false, 0x100, false},
        {VisitorSearchPhrase, false, false, 0x200000, false},
        {VisitorSearchPhrase, false, false, 0x20000, true},
        {ActivityByWeek, false, false, 0x800, true},
        {Goal, false, false, 0x40000, true},
    };
    for (const Case& c : cases) {
        CCustomReportTable table;
        table.MainData = c.main;
        table.MainOneHitValuePerVisitor = c.oneHit;
        table.MainAlwaysShowVisitorTotals = c.totals;
        EXPECT_EQ(table.IsColumnSupported(c.column), c.supported)
            << std::hex << c.main << " " << c.column;
    }
    CCustomReportTable agents;
    agents.MainData = UserAgent;
    // A user agent table whose rules must all match loses even column 0x2. Turning the rules off
    // brings it back although MatchAllRules is still set, so that flag counts only while rules are
    // in use.
    agents.MainRuleSet.UseRules = true;
    agents.MainRuleSet.MatchAllRules = true;
    EXPECT_FALSE(agents.IsColumnSupported(0x2));
    agents.MainRuleSet.UseRules = false;
    EXPECT_TRUE(agents.IsColumnSupported(0x2));
}

// ---------------------------------------------------------------- parts

namespace {

// Every part is wanted by default, so each test switches off one thing and sees what that alone
// removes. The single column 0x8 is also the default sort.
CCustomReportTable PartTable(int64_t main, int64_t group = 0) {
    CCustomReportTable table;
    table.id = "P";
    table.MainData = main;
    table.GroupData = group;
    table.Columns = 0x8;
    table.DefaultSort = 0x8;
    table.VisibleByDefault = true;
    table.Chart = true;
    table.DailyChart = true;
    return table;
}

struct Parts {
    bool table;
    bool chart;
    bool daily;
    bool operator==(const Parts&) const = default;
};

// The tables built by PartTable share the id "P", so the previous table's item is cleared before
// the new one is registered. Otherwise the answer could rest on an earlier table's visibility.
Parts GetParts(const CCustomReportTable& table, CProfile& profile, bool compact = false) {
    profile.ReportItems.RemoveAll();
    table.RegisterReportItems(profile.ReportItems);
    Parts parts{};
    table.GetReportParts(profile, parts.table, parts.chart, parts.daily, compact);
    return parts;
}

}  // namespace

TEST(TableParts, PartsOfAReport) {
    // The profile holds just a pointer to the options. They are declared first so that they
    // outlive it, and later changes to them take effect without setting the pointer again.
    COptions options{COptions::DeferPreparation{}};
    CProfile profile;
    profile.Options = &options;
    EXPECT_EQ(GetParts(PartTable(DataKind::FileName), profile), (Parts{true, true, true}));
    // A table by date is itself a daily view, so it gets no separate daily chart.
    EXPECT_EQ(GetParts(PartTable(DataKind::ActivityByDate), profile), (Parts{true, true, false}));
    CCustomReportTable grouped = PartTable(DataKind::FileName, DataKind::Browser);
    // A grouped table has no charts, and hiding its table is ignored, since nothing would be left
    // to show. The ungrouped table below does obey HideTable and keeps both charts.
    grouped.HideTable = true;
    EXPECT_EQ(GetParts(grouped, profile), (Parts{true, false, false}));
    CCustomReportTable hidden = PartTable(DataKind::FileName);
    hidden.HideTable = true;
    EXPECT_EQ(GetParts(hidden, profile), (Parts{false, true, true}));
    CCustomReportTable disabled = PartTable(DataKind::FileName);
    disabled.Enabled = false;
    EXPECT_EQ(GetParts(disabled, profile), (Parts{false, false, false}));
    CCustomReportTable notShown = PartTable(DataKind::FileName);
    notShown.VisibleByDefault = false;
    EXPECT_EQ(GetParts(notShown, profile), (Parts{false, false, false}));

    // Organisation tables need the organisation lookups.
    EXPECT_EQ(GetParts(PartTable(DataKind::Organization), profile), (Parts{false, false, false}));
    // Organisation as the group data is enough to need the lookups, even when the main data is
    // something else.
    EXPECT_EQ(GetParts(PartTable(DataKind::Host, DataKind::Organization), profile),
              (Parts{false, false, false}));
    options.OrganisationLookups = true;
    EXPECT_EQ(GetParts(PartTable(DataKind::Organization), profile), (Parts{true, true, true}));

    // Compact form: charts of time tables and of chart type 1 stay, and then
    // the table goes; daily charts go.
    EXPECT_EQ(GetParts(PartTable(DataKind::FileName), profile, true), (Parts{true, false, false}));
    CCustomReportTable styled = PartTable(DataKind::FileName);
    styled.ChartType = 1;
    EXPECT_EQ(GetParts(styled, profile, true), (Parts{false, true, false}));
    EXPECT_EQ(GetParts(PartTable(DataKind::ActivityByHourOfDay), profile, true),
              (Parts{false, true, false}));
    // In compact form a goal table without a chart disappears altogether, whereas the ordinary
    // file name table above keeps its table.
    CCustomReportTable perGoal = PartTable(DataKind::Country);
    perGoal.iTableType = kTableTypeGoal;
    perGoal.Chart = false;
    EXPECT_EQ(GetParts(perGoal, profile, true), (Parts{false, false, false}));
}

TEST(TableParts, HostsTableFollowsHostReporting) {
    COptions options{COptions::DeferPreparation{}};
    CProfile profile;
    profile.Options = &options;
    CCustomReportTable hosts;
    hosts.id = kHostsTableId;
    hosts.Hardcoded = true;
    // The lambda registers the table anew and works out the parts on each call, so each check sees
    // the settings as they stand at that moment.
    auto table = [&] { return GetParts(hosts, profile).table; };
    EXPECT_TRUE(table());
    options.DisableHostReporting = true;
    EXPECT_FALSE(table());
    // The profile's own settings now take over: 1 shows the hosts table although the options
    // disable host reporting, and 2 hides it although they allow it.
    profile.CustomAnalysisSettings = true;
    profile.AnalysisSettings.HostReporting = 1;
    EXPECT_TRUE(table());
    profile.AnalysisSettings.HostReporting = 2;
    options.DisableHostReporting = false;
    EXPECT_FALSE(table());
    profile.AnalysisSettings.HostReporting = 0;  // not set: the options decide
    EXPECT_TRUE(table());
    // The stored 2 no longer counts once the profile stops using its own settings, so the options
    // decide again.
    profile.CustomAnalysisSettings = false;
    profile.AnalysisSettings.HostReporting = 2;
    EXPECT_TRUE(table());
}

TEST(TableParts, SortColumnAndUsedTables) {
    COptions options{COptions::DeferPreparation{}};
    CProfile profile;
    profile.Options = &options;
    CCustomReportTable single = PartTable(DataKind::FileName);
    single.id = "SINGLE";
    CCustomReportTable several = PartTable(DataKind::FileName);
    several.id = "SEVERAL";
    // 0x1A is 0x10, 0x8 and 0x2 together, so this table has three columns to sort by.
    several.Columns = 0x1A;
    CCustomReportTable unused = PartTable(DataKind::FileName);
    unused.id = "UNUSED";
    unused.VisibleByDefault = false;
    const std::vector<CCustomReportTable> tables{single, several, unused};
    profile.ReportItems.RegisterTables(tables);
    profile.ReportItems.SetSortColumn("SINGLE", kPartTable, 0x2);
    profile.ReportItems.SetSortColumn("SEVERAL", kPartTable, 0x10);
    // A saved sort column counts only if the table has it. SINGLE has just 0x8, so the saved 0x2
    // gives way to 0x8; SEVERAL has 0x10 and keeps it.
    EXPECT_EQ(single.GetSortColumn(profile.ReportItems), 0x8);
    EXPECT_EQ(several.GetSortColumn(profile.ReportItems), 0x10);

    CIniFile ini;
    WriteUsedReportTables(ini, tables, profile);
    // The table that is not visible is left out, and the keys follow the order of the table list.
    EXPECT_EQ(ini.GetNumKeys(), 2);
    EXPECT_EQ(ini.GetKeyName(0), "SINGLE");
    EXPECT_EQ(ini.GetKeyName(1), "SEVERAL");
}
