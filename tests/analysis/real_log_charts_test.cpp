// The real access log analysed into a report with the global defaults: every
// chart part the report contents show comes out as a PNG picture that the
// page refers to at its own size, and each picture reads back with libpng as
// the report writes it.

#include "analysis/ProfileAnalysis.h"
#include "foundation/FileUtils.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "util/PngReader.h"
#include "util/RecordingOpener.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <ctime>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

// Runs one full analysis of the real log and then checks its charts from three sides. Image tags
// are collected from the pages, the expected chart titles are worked out from the report tables in
// the options, and each PNG file is read back. The two maps filled from the pages tie this
// together: titles lead to file names for the comparison with the tables, and file names lead to
// the sizes that the decoded pictures must have.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Plain file names without the folder, in whatever order the directory gives them; a folder that
// cannot be opened yields an empty list. A name must be longer than the ending, which also keeps
// the subtraction from wrapping round.
std::vector<std::string> FilesIn(const std::string& folder, const std::string& ending)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (dirent* entry = ::readdir(dir)) {
        // Copied at once, because the next readdir may overwrite the entry.
        const std::string name = entry->d_name;
        if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

} // namespace

TEST(RealLogCharts, EveryChartPartOfTheReportIsAPictureOnItsPage)
{
    const char* shared = std::getenv("NVL_TEST_SHARED_DIR");
    const std::string log = std::string(shared ? shared : NVL_TEST_SHARED_DIR) + "/testlogs/apache_logs";
    if (!FileExists(log))
        GTEST_SKIP() << "no " << log;
    nvltest::TempDir out;
    COptions options;
    options.Load();
    CProfile profile;
    profile.Name = "Real log";
    profile.Path = out / "Real log.pfl";
    profile.MainLogSource.Source = CLogSource::LocalFile;
    profile.MainLogSource.FilePath = log;
    profile.MainReportDest.Type = CReportDest::Folder;
    profile.MainReportDest.OutputFolder = out / "Report/";
    // Taken directly before and after the analysis, to bracket the time stamps in the pictures.
    const std::time_t before = std::time(nullptr);
    nvltest::RecordingOpener opener;
    const ProfileAnalysisResult result = AnalyzeProfile(profile, options, &opener);
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(result.outcome, AnalysisOutcome::Succeeded) << result.errorMessage;
    ASSERT_EQ(result.reportPath, out / "Report/index.htm");

    // Pictures the pages show, by their titles, with the size they give them.
    const std::string files = out / "Report/index_files/";
    std::map<std::string, std::string> byTitle;
    // Keyed by file name, so a picture shown on several pages counts once.
    std::map<std::string, std::pair<int, int>> shown;
    // Groups 1 to 4 are file name, width, height and title. The name may hold no slash, so only
    // pictures in the page's own folder match, and the attributes must come in exactly this order.
    const std::regex image("<img src=\"([^\"/]+\\.png)\" width=\"([0-9]+)\" height=\"([0-9]+)\" alt=\"([^\"]*)\"");
    for (const std::string& page : FilesIn(files, ".htm")) {
        const std::string text = ReadText(files + page);
        // The iterator refers to text without copying it, so the page must stay in a named
        // variable for the whole loop.
        for (auto it = std::sregex_iterator(text.begin(), text.end(), image); it != std::sregex_iterator(); ++it) {
            shown[(*it)[1]] = {std::stoi((*it)[2]), std::stoi((*it)[3])};
            byTitle[(*it)[4]] = (*it)[1];
        }
    }
    // Compares numbers only; that each file a page names really exists comes out when ReadPng
    // opens it further down.
    EXPECT_EQ(FilesIn(files, ".png").size(), shown.size()) << "no picture without a page that shows it";

    // Every chart part the report contents show has its picture, but for the
    // tables this log gives no data (a chart without points is no picture).
    profile.Options = &options;
    // These titles are excused from having a picture, but they stay in the expected set, so a
    // picture of one would not fail the test.
    const std::set<std::string> withoutData = {"Virtual Domains",
                                               "Daily Virtual Domains",
                                               "Most Active US States",
                                               "Top Authenticated Users",
                                               "Daily Authenticated Users Activity",
                                               "Top Goals",
                                               "Daily Goal Conversions",
                                               "Most Popular Tracked Files",
                                               "Daily Tracked File Access"};
    std::set<std::string> expected;
    for (const CCustomReportTable& table : options.ReportTables) {
        bool shownTable = false, chart = false, daily = false;
        // Fills the three flags for this table under the profile's contents; the chart and the
        // daily chart are separate parts with separate titles.
        table.GetReportParts(profile, shownTable, chart, daily, false);
        // Tables per goal or tracked file: none of either is defined.
        if (table.Title.find('%') != std::string::npos)
            continue;
        if (chart)
            expected.insert(table.GetChartTitle(nullptr, "", false));
        if (daily)
            expected.insert(table.GetPeriodChartTitle(1, "", nullptr, false));
    }
    // Keeps the loops below from passing on an empty or nearly empty set.
    ASSERT_GT(expected.size(), 20u);
    for (const std::string& title : expected) {
        if (withoutData.count(title) == 0) {
            EXPECT_EQ(byTitle.count(title), 1u) << "no picture of the chart " << title;
        }
    }
    // The opposite direction: a picture whose title belongs to no shown part fails as well.
    for (const auto& [title, file] : byTitle)
        EXPECT_EQ(expected.count(title), 1u) << "a picture of no chart part shown: " << title;

    for (const auto& [name, size] : shown) {
        SCOPED_TRACE(name);
        EXPECT_EQ(size, std::make_pair(600, 300)) << "the template's chart size";
        const nvltest::PngImage png = nvltest::ReadPng(files + name);
        // Ends the whole test at the first unreadable picture, since the fields checked next would
        // mean nothing.
        ASSERT_TRUE(png.ok) << png.error;
        EXPECT_EQ(static_cast<int>(png.width), size.first);
        EXPECT_EQ(static_cast<int>(png.height), size.second);
        EXPECT_EQ(png.colourType, 2) << "RGB";
        EXPECT_EQ(png.bitDepth, 8);
        ASSERT_EQ(png.texts.size(), 1u);
        EXPECT_EQ(png.texts[0].first, "Software");
        ASSERT_TRUE(png.hasTime);
        struct tm stamp {};
        // struct tm counts years from 1900 and months from 0, so February 2026 is stored as 126
        // and 1.
        stamp.tm_year = png.year - 1900;
        stamp.tm_mon = png.month - 1;
        stamp.tm_mday = png.day;
        stamp.tm_hour = png.hour;
        stamp.tm_min = png.minute;
        stamp.tm_sec = png.second;
        // timegm reads the fields as UTC; mktime would take them as local time and shift the
        // result by the zone offset.
        const std::time_t stamped = timegm(&stamp);
        // Whole seconds are compared, with one second of slack at either end.
        EXPECT_GE(stamped, before - 1) << "tIME is the writing time in UTC";
        EXPECT_LE(stamped, after + 1);
        // A chart, not an empty picture: more than the background colour.
        std::set<uint32_t> colours(png.pixels.begin(), png.pixels.end());
        // The set keeps each colour once, so a picture of plain background would count 1.
        EXPECT_GT(colours.size(), 10u);
    }
}
