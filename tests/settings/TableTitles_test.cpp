#include "settings/TableTitles.h"

#include "settings/CustomReportTable.h"

#include <gtest/gtest.h>

#include <map>

namespace {

class FakeBuilder : public CReportTextSource {
public:
    std::map<std::string, std::string> translations;
    bool compactForm = false;
    std::string TranslateReportText(const std::string& text) override {
        auto found = translations.find(text);
        return found == translations.end() ? text : found->second;
    }
    bool IsFullList() const override { return compactForm; }
};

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
    EXPECT_EQ(MakeTranslatableText("Hits"), "Hits\x05");
    EXPECT_EQ(MakeTranslatableTextEx("Hits", "Treffer"), "Hits\x05Treffer");
    EXPECT_EQ(MakeLiteralText("/a.htm"), "\x06/a.htm");
}

TEST(TableTitles, ReplaceMacroIsOnePass) {
    EXPECT_EQ(ReplaceMacro("Conversion of %Goal% by %Goal%", "%Goal%", "Sign-up"),
              "Conversion of Sign-up by Sign-up");
    // A goal named after the macro itself must not be replaced again.
    EXPECT_EQ(ReplaceMacro("Conversions of %Goal%", "%Goal%", "%Goal%"), "Conversions of %Goal%");
    EXPECT_EQ(ReplaceMacro("a%Goal%%Goal%b", "%Goal%", "x%Goal%"), "ax%Goal%x%Goal%b");
    EXPECT_EQ(ReplaceMacro("none", "%Goal%", "x"), "none");
}

TEST(TableTitles, GoalTableTitle) {
    CCustomReportTable table =
        Table("Conversion of %Goal% by Country", "", DataKind::Country, kTableTypeGoal);
    FakeBuilder builder;
    builder.translations["Conversion of %Goal% by Country"] = "Konversion von %Goal% nach Land";
    EXPECT_EQ(table.GetTableTitle(nullptr, "Sign-up", false), "Conversion of Sign-up by Country");
    EXPECT_EQ(table.GetTableTitle(&builder, "Sign-up", true),
              "Conversion of Sign-up by Country\x05Konversion von Sign-up nach Land");
    EXPECT_EQ(table.GetTableTitle(&builder, "", true), "Conversion of %Goal% by Country\x05");
    EXPECT_EQ(table.GetTableTitle(&builder, "%Goal%", false), "Conversion of %Goal% by Country");
    table.Translate = false;
    EXPECT_EQ(table.GetTableTitle(&builder, "Sign-up", true), "Conversion of Sign-up by Country");
    EXPECT_EQ(table.GetCategory(), "Goals");
}

TEST(TableTitles, ActivityByDateReplacement) {
    CCustomReportTable table = Table("Activity for %TrackedFile%", "", DataKind::ActivityByDate,
                                     kTableTypeTrackedFile);
    EXPECT_EQ(table.GetTableTitle(nullptr, "/a.pdf", false), "Activity for /a.pdf");
    table.AllowActivityByDateReplacement = true;
    EXPECT_EQ(table.GetTableTitle(nullptr, "/a.pdf", false), "Daily Activity for /a.pdf");
    EXPECT_EQ(table.GetChartTitle(nullptr, "/a.pdf", false), "Daily Activity for /a.pdf");
    table.GroupData = DataKind::Country;
    EXPECT_EQ(table.GetTableTitle(nullptr, "/a.pdf", false), "Activity for /a.pdf");
    EXPECT_EQ(table.GetCategory(), "Tracked Files");
}

TEST(TableTitles, ChartAndPeriodTitles) {
    CCustomReportTable table = Table("Top Referring Sites", "Referring Sites",
                                     DataKind::VisitorReferringSite);
    table.ChartTitle = "Chart of %TableName%";
    table.WeeklyChartTitle = "Weekly Referring Sites";
    EXPECT_EQ(table.GetChartTitle(nullptr, "", false), "Chart of Top Referring Sites");
    EXPECT_EQ(table.GetPeriodChartTitle(1, "", nullptr, false), "Daily Top Referring Sites");
    EXPECT_EQ(table.GetPeriodChartTitle(2, "", nullptr, false), "Weekly Referring Sites");
    EXPECT_EQ(table.GetPeriodChartTitle(3, "", nullptr, false), "Monthly Top Referring Sites");
    EXPECT_EQ(table.GetPeriodChartTitle(4, "", nullptr, false), "Yearly Top Referring Sites");
    EXPECT_EQ(table.GetPeriodChartTitle(9, "", nullptr, true), "Daily Top Referring Sites\x05");
}

TEST(TableTitles, FullListTitlesUseTheSection) {
    CCustomReportTable table = Table("Most Popular Pages", "Pages", DataKind::FileName);
    FakeBuilder builder;
    builder.compactForm = true;
    EXPECT_EQ(table.GetTableTitle(&builder, "", false), "Pages");
    EXPECT_EQ(table.GetTableTitle(&builder, "", true), "Pages\x05");
    table.Title = "Mostly Pages";  // "Most " is compared with its blank
    EXPECT_EQ(table.GetTableTitle(&builder, "", false), "Mostly Pages");
    table.Title = "top pages";  // compared case-sensitively
    EXPECT_EQ(table.GetTableTitle(&builder, "", false), "top pages");
    builder.compactForm = false;
    table.Title = "Most Popular Pages";
    EXPECT_EQ(table.GetTableTitle(&builder, "", false), "Most Popular Pages");
}

TEST(TableTitles, SectionTitles) {
    CCustomReportTable tracked = Table("Referrers of %TrackedFile%", "", DataKind::ReferringUrl,
                                       kTableTypeTrackedFile);
    EXPECT_EQ(tracked.GetSectionTitle(nullptr, "/a.pdf", true, false, false), "\x06/a.pdf");
    EXPECT_EQ(tracked.GetSectionTitle(nullptr, "/a.pdf", false, true, true), "/a.pdf");

    CCustomReportTable table = Table("Browsers and OS", "%TableName%", DataKind::Browser);
    EXPECT_EQ(table.GetSectionTitle(nullptr, "", false, false, false), "Browsers and OS");
    EXPECT_EQ(table.GetSectionTitle(nullptr, "", false, true, false), "Browsers and OS\x05");
    table.Section = "By %Item%";
    EXPECT_EQ(table.GetSectionTitle(nullptr, "Firefox", false, false, false), "By Firefox");
    EXPECT_EQ(table.GetSectionTitle(nullptr, "Firefox", false, false, true),
              "By Firefox > Firefox");
    FakeBuilder builder;
    builder.translations["By %Item%"] = "Nach %Item%";
    EXPECT_EQ(table.GetSectionTitle(&builder, "Firefox", false, true, true),
              "By Firefox > Firefox\x05Nach Firefox > Firefox");
    EXPECT_EQ(table.GetCategory(), "Custom");
}

TEST(TableTitles, ValueColumnLabels) {
    EXPECT_EQ(GetValueColumnLabel(0x8, DataKind::UserName, true), "Visits");
    EXPECT_EQ(GetValueColumnLabel(0x8, DataKind::UserName, false), "Visits");
    EXPECT_EQ(GetValueColumnLabel(0x8, DataKind::Browser, true), "Visitors");
    EXPECT_EQ(GetValueColumnLabel(0x8000, DataKind::FileName, true), "Total Time Taken (s)");
    EXPECT_EQ(GetValueColumnLabel(0x8000, DataKind::FileName, false), "Total Time Taken");
    EXPECT_EQ(GetValueColumnLabel(0x10, 0, false), "Bandwidth (KB)");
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
    agents.MainRuleSet.UseRules = true;
    agents.MainRuleSet.MatchAllRules = true;
    EXPECT_FALSE(agents.IsColumnSupported(0x2));
    agents.MainRuleSet.UseRules = false;
    EXPECT_TRUE(agents.IsColumnSupported(0x2));
}
