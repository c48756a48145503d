/*
 * Checks the environment that supplies a report builder with values from the options and the
 * profile: date formats, absolute addresses, hidden columns, page titles and the list of contents.
 * The environment is built on a COptions object, optionally with a profile, and public fields and
 * callbacks on it override or extend what those give. The contents tests compare the listed parts
 * with the report items registered for the tables. The last test runs the whole path with the HTML
 * builder and the template from the data folder.
 */
#include "report/SettingsReportEnvironment.h"

#include "foundation/FileUtils.h"
#include "report/HTMLReportBuilder.h"
#include "settings/CustomReportTable.h"
#include "settings/DataFolder.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "settings/ReportItems.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SettingsReportEnvironment, DateFormats)
{
    COptions options{COptions::DeferPreparation{}};
    CAnalysisSettings settings;
    options.UseSystemDateFormat = true;
    // An empty format stands for the system's own date format.
    EXPECT_EQ(GetReportDateFormat(options, false, settings), "");
    options.UseSystemDateFormat = false;
    options.CustomDateFormat = "dd.mm.yyyy";
    EXPECT_EQ(GetReportDateFormat(options, false, settings), "dd.mm.yyyy");
    // Mode 2 selects the profile's own pattern and mode 1 the system format. Neither counts unless
    // the second argument switches the custom settings on.
    settings.DateFormatMode = 2;
    settings.CustomDateFormat = "d/m/yy";
    EXPECT_EQ(GetReportDateFormat(options, false, settings), "dd.mm.yyyy"); // custom settings off
    EXPECT_EQ(GetReportDateFormat(options, true, settings), "d/m/yy");
    settings.DateFormatMode = 1;
    EXPECT_EQ(GetReportDateFormat(options, true, settings), "");

    CSettingsReportEnvironment env(options);
    // 3723 seconds are 1 hour, 2 minutes and 3 seconds on top of 12:00:00.
    const int64_t time = 1709553600 + 3723; // 2024-03-04 13:02:03
    EXPECT_EQ(env.FormatDate(time, false), "04.03.2024");
    EXPECT_EQ(env.FormatDate(time, true), "04.03.2024 13:02:03");
    env.CustomAnalysisSettings = true;
    env.AnalysisSettings.DateFormatMode = 2;
    env.AnalysisSettings.CustomDateFormat = "m/d/yy";
    // Single letters in the pattern give no leading zeros.
    EXPECT_EQ(env.FormatDate(time, false), "3/4/24");
    env.AnalysisSettings.DateFormatMode = 1;
    EXPECT_EQ(env.FormatDate(time, false), "2024-03-04"); // the short date of the C locale
}

TEST(SettingsReportEnvironment, AbsoluteUrlsAndHooks)
{
    COptions options{COptions::DeferPreparation{}};
    CSettingsReportEnvironment env(options);
    env.ProfileDomain = "www.example.com";
    EXPECT_EQ(env.MakeAbsoluteUrl("/a.htm"), "http://www.example.com/a.htm");
    // A missing slash between domain and path is added.
    EXPECT_EQ(env.MakeAbsoluteUrl("a.htm"), "http://www.example.com/a.htm");
    // An address that already has a scheme is returned as it is, without the profile's domain.
    EXPECT_EQ(env.MakeAbsoluteUrl("https://other.org/x"), "https://other.org/x");
    env.ProfileDomain = "https://secure.example/";
    // A domain may bring its own scheme and a closing slash; neither is doubled.
    EXPECT_EQ(env.MakeAbsoluteUrl("/a"), "https://secure.example/a");
    // Without callbacks nothing is hidden and no title is found.
    EXPECT_EQ(env.GetHiddenColumns("T", "Table"), 0);
    EXPECT_EQ(env.LookupPageTitle("x"), "");
    env.HiddenColumnsOf = [](const std::string& id, const std::string& part) { return id == "T" && part == "Table" ? 4 : 0; };
    env.PageTitleOf = [](const std::string& url) { return url + " title"; };
    EXPECT_EQ(env.GetHiddenColumns("T", "Table"), 4);
    EXPECT_EQ(env.LookupPageTitle("x"), "x title");
    // The options change after the environment was built, and the new values are still seen, so it
    // reads them at the time of the call.
    options.LocalMachineLockdown = true;
    options.ReportContentsNum = 7;
    EXPECT_TRUE(env.MarkOfTheWeb());
    EXPECT_EQ(env.GetReportContentsNum(), 7);
    EXPECT_EQ(env.GetTemplateFolder(), GetAppDataFolder("Template"));
}

TEST(SettingsReportEnvironment, ContentsParts)
{
    std::vector<CCustomReportTable> tables(3);
    tables[0].id = "A";
    tables[0].Title = "Top Pages";
    tables[0].Category = "Pages";
    tables[0].Translate = true;
    tables[1].id = "B";
    // A goal table gets no entry in the contents, although the callback below asks for its table
    // part.
    tables[1].iTableType = kTableTypeGoal;
    tables[2].id = "C";
    tables[2].Title = "Browsers";
    tables[2].Category = "Systems";
    // %TableName% is replaced by the title, which gives "All Browsers".
    tables[2].Section = "All %TableName%";
    // The callback decides per table which parts exist and reports them through its three
    // references.
    const auto parts = MakeReportContentsParts(tables, [](const CCustomReportTable& t, bool& table, bool& chart,
                                                          bool& daily) {
        table = true;
        chart = t.id == "C";
        daily = t.id == "A";
    });
    // Two parts each for "A" and "C".
    ASSERT_EQ(parts.size(), 4u);
    // The \x05 at the end marks the text for translation, as "A" has Translate set; "Systems"
    // below comes from a table without it and stays plain.
    EXPECT_EQ(parts[0].category, "Pages\x05");
    // The table has no section text, so its title takes that place.
    EXPECT_EQ(parts[0].section, "Top Pages\x05");
    EXPECT_EQ(parts[1].part, "Daily Chart");
    EXPECT_EQ(parts[2].category, "Systems");
    EXPECT_EQ(parts[2].section, "All Browsers");
    EXPECT_EQ(parts[3].part, "Chart");
    EXPECT_EQ(parts[3].tableId, "C");
}

TEST(SettingsReportEnvironment, ContentsFromTheOptionsReportItems)
{
    COptions options{COptions::DeferPreparation{}};
    CCustomReportTable pages;
    pages.id = "P";
    pages.Title = "Top Pages";
    pages.Category = "Pages";
    pages.Chart = true;
    pages.DailyChart = true;
    pages.Columns = 0x1;
    pages.VisibleByDefault = true;
    // Differs from the first table in its id and in being disabled, so its absence below is due to
    // Enabled.
    CCustomReportTable off = pages;
    off.id = "OFF";
    off.Enabled = false;
    options.ReportTables = {pages, off};
    // The tables are registered before the environment is asked, since shown and hidden states are
    // kept per table and part.
    options.ReportItems.RegisterTables(options.ReportTables);
    CProfile profile;
    CSettingsReportEnvironment env(options, &profile);
    const auto parts = env.GetContentsParts();
    std::vector<std::string> ids;
    for (const auto& part : parts) ids.push_back(part.tableId + "_" + part.part);
    bool table = false, chart = false, daily = false;
    // The expected list comes from the same function that decides the parts, so the test checks
    // the order and the ids, not the defaults of the charts.
    GetTableReportParts(pages, options.ReportItems, table, chart, daily);
    std::vector<std::string> expected;
    if (table) expected.push_back("P_Table");
    if (chart) expected.push_back("P_Chart");
    if (daily) expected.push_back("P_Daily Chart");
    EXPECT_EQ(ids, expected);
    // Makes sure that the comparison above was not between two empty lists.
    EXPECT_TRUE(table);
    options.ReportItems.SetShown("P", "Table", false);
    GetTableReportParts(pages, options.ReportItems, table, chart, daily);
    EXPECT_FALSE(table);
    GetTableReportParts(off, options.ReportItems, table, chart, daily);
    // A disabled table has no parts at all, whatever its chart flags say.
    EXPECT_FALSE(table || chart || daily);
}

// The profile's items are set up once and differ from those of the options; the loop then changes
// just CustomReportContents, which picks the set that counts.
TEST(SettingsReportEnvironment, ProfileWithItsOwnContentsChoosesItsTablesAndColumns)
{
    COptions options{COptions::DeferPreparation{}};
    CCustomReportTable pages;
    pages.id = "P";
    pages.Title = "Top Pages";
    pages.Category = "Pages";
    pages.Columns = 0x3;
    pages.VisibleByDefault = true;
    options.ReportTables = {pages};
    options.ReportItems.RegisterTables(options.ReportTables);
    CProfile profile;
    // Connects the profile's items to the options before tables are registered and states are set
    // on them.
    profile.ReportItems.SetOwner(&options);
    profile.ReportItems.RegisterTables(options.ReportTables);
    profile.ReportItems.SetShown("P", "Table", false);
    profile.ReportItems.SetHiddenColumns("P", "Table", 0x1);
    for (const bool custom : {false, true}) {
        SCOPED_TRACE(custom);
        profile.CustomReportContents = custom;
        CSettingsReportEnvironment env(options, &profile);
        bool shown = false;
        for (const auto& part : env.GetContentsParts()) shown = shown || (part.tableId == "P" && part.part == "Table");
        EXPECT_EQ(shown, !custom);
        // Without its own contents the profile's mask has no effect and the options hide nothing.
        EXPECT_EQ(env.GetHiddenColumns("P", "Table"), custom ? profile.ReportItems.GetHiddenColumns("P", "Table") : 0);
    }
}

// A report written with the shipped template from the data folder.
TEST(SettingsReportEnvironment, ReportWithTheShippedTemplate)
{
    COptions options{COptions::DeferPreparation{}};
    // Has to run before the report is written, because the builder takes Report.tpl and its
    // companion files from this folder.
    options.PrepareDataFolder();
    ASSERT_TRUE(FileExists(GetAppDataFolder("Template") + "Report.tpl"));
    CProfile profile;
    profile.Name = "Shop";
    profile.Domain = "shop.example";
    nvltest::TempDir dir;
    CHTMLReportBuilder b;
    b.SetOptions(&options);
    b.SetProfile(&profile);
    // No environment was set here: the builder made one itself from the options and the profile.
    ASSERT_NE(b.GetEnvironment(), nullptr);
    EXPECT_EQ(b.GetEnvironment()->GetProfileName(), "Shop");
    EXPECT_EQ(b.GetEnvironment()->MakeAbsoluteUrl("/a"), profile.MakeAbsoluteUrl("/a"));
    CReportFormat format;
    // Comes after SetOptions, since a format is ignored while the options are unknown.
    b.SetReportFormat(&format);
    b.BeginReport(dir / "report");
    // The category names the page: "Pages" leads to the file Pages.htm checked below.
    b.BeginTable("Pages\x05", "Top Pages\x05", "Top Pages\x05", "T", "Table", 2, nullptr);
    b.AddRow(ReportRowTitle, {"Page", "Hits"}, nullptr, 1);
    b.AddRow(ReportRowNext, {"/index.htm", "10"}, nullptr, 1);
    b.EndTable();
    // The files are read after this call, when the report is finished.
    b.EndReport();
    const std::string files = dir / "report/index_files/";
    for (const char* name : {"Report.css", "Report.js", "Tree.js", "Menu.js", "TOC.htm", "Pages.htm"})
        EXPECT_TRUE(FileExists(files + name)) << name;
    // The index page holds two frames, one for the contents and one named "Main" that opens on the
    // first category page.
    const std::string index = nvltest::ReadFileBytes(dir / "report/index.htm");
    EXPECT_NE(index.find("<iframe class=\"toc\" name=\"TOC\" title=\"Contents\" src=\"index_files/TOC.htm\">"),
              std::string::npos)
        << index;
    // The frame title is the default report title filled with the profile's name.
    EXPECT_NE(index.find("name=\"Main\" title=\"Report for Shop\" src=\"index_files/Pages.htm\""), std::string::npos);
    const std::string page = nvltest::ReadFileBytes(files + "Pages.htm");
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(page.find("<table class=\"report-table\" data-columns=\"2\">"), std::string::npos);
}

} // namespace
