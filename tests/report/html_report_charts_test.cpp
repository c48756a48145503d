/*
 * Runs CHTMLReportBuilder from start to end in a temporary folder and checks what lands on disk:
 * the pages, the PNG pictures they refer to, and the error text when a report fails. The fixture
 * writes a small template, and a test then sets up a builder, begins a report, adds charts and
 * ends it. Pictures and pages are put in place by EndReport, so the checks on files come after
 * that call. Page checks search for exact text from the template, while picture checks decode the
 * PNG and look at its size, chunks or pixels.
 */
#include "report/Chart.h"
#include "report/HTMLReportBuilder.h"

#include "FakeReportEnvironment.h"
#include "foundation/FileUtils.h"
#include "settings/Options.h"
#include "util/ChildProcess.h"
#include "util/PngReader.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using nvltest::ReadFileBytes;
using nvltest::ReadPng;
using nvltest::WriteFileBytes;

// Each section gives a short, unusual tag, so a test can find one exact string in a page, such as
// "<s Hours>" for a section header. The text ends with a newline, so further sections can be
// appended directly.
const char* const kTemplate = R"([Header]
<h %CategoryTitle%>
[Footer]
</page>
[SectionHeader]
<s %SectionName%>
[SectionFooter]
</s>
[Information]
<info>%Text%
[Chart]
<img src="%ChartFile%" width="%ChartWidth%" height="%ChartHeight%" alt="%ChartTitle%">
[ContentsFile]
<toc>
[IndexFile]
<index>
[SinglePageCategoryHeader]
<cat %CategoryName%>
[SinglePageCategoryFooter]
</cat>
)";

// The added byte must not reach the output: the tests expect alt="Hits by Hour" with the closing
// quote right after the text.
std::string T(const std::string& text)
{
    return text + '\x05';
}

// GoogleTest makes a new fixture for each test, so tests share no folder, template or report.
// Within one test the folder stays, and a second report is written over the first.
class HtmlCharts : public ::testing::Test {
protected:
    nvltest::TempDir dir;
    nvltest::FakeReportEnvironment env;
    // Report folder, without a trailing slash; SetUp does not create it.
    std::string out;

    void SetUp() override
    {
        // The trailing slash is needed, because WriteTemplate appends the file name directly.
        env.templateFolder = dir / "tpl/";
        ASSERT_TRUE(CreateFolderPath(env.templateFolder));
        WriteTemplate("");
        out = dir / "out";
    }

    // Replaces the whole template file, so extra sections from an earlier call are gone. Call it
    // before the report that should use them begins.
    void WriteTemplate(const std::string& extra)
    {
        ASSERT_TRUE(WriteFileBytes(env.templateFolder + "Report.tpl", std::string(kTemplate) + extra));
    }

    // The builder gets a pointer to the fixture's env, which outlives the builders local to a test
    // body. The period runs 86400, the seconds of one day, from start to end.
    void SetUpBuilder(CHTMLReportBuilder& b, int layout = 0, int style = 0)
    {
        b.SetEnvironment(&env);
        ReportFormatValues format;
        format.layout = layout;
        format.categoryLayout = 1;
        format.style = style;
        b.ApplyReportFormat(format);
        b.PeriodStart = 1700006400;
        b.PeriodEnd = 1700092800;
    }

    // A bar chart of three points, or of none.
    static void Chart(CHTMLReportBuilder& b, const std::string& section, const std::string& title, int points = 3,
                      COLORREF colour = ChartAutoColor)
    {
        // A failed assertion here returns from this helper alone, and the calling test goes on.
        CChart* chart = b.AddChart(T("Activity"), T(section), T(title), "ID", "Chart", ChartTypeBar, "");
        ASSERT_NE(chart, nullptr);
        chart->SetOptions(T("Hour"), T("Hits"), XValuePlain, false, false, TruncateAuto);
        chart->AddSeries(T("Hits"), colour);
        // Heights rise by ten: three points give (0, 10), (1, 20) and (2, 30). With zero points
        // the chart has a series but no data.
        for (int i = 0; i < points; ++i) chart->AddPoint(i, 10 * (i + 1), "", colour);
        b.FinishChart();
    }

    std::string Files(const std::string& name) const { return ReadFileBytes(out + "/index_files/" + name); }
};

TEST_F(HtmlCharts, ChartsBecomePngFilesWithImageReferences)
{
    CHTMLReportBuilder b;
    SetUpBuilder(b);
    b.BeginReport(out);
    Chart(b, "Hours", "Hits by Hour");
    // The same title again would give the same file name, so the second picture must get a number:
    // Hits_by_Hour.png, then Hits_by_Hour2.png. Spaces become underscores in the file name but
    // stay in the alt text.
    Chart(b, "Hours", "Hits by Hour");
    b.EndReport();

    const std::string page = Files("Activity.htm");
    EXPECT_NE(page.find("<img src=\"Hits_by_Hour.png\" width=\"600\" height=\"300\" alt=\"Hits by Hour\">"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<img src=\"Hits_by_Hour2.png\""), std::string::npos) << page;
    for (const char* name : {"Hits_by_Hour.png", "Hits_by_Hour2.png"}) {
        SCOPED_TRACE(name);
        const nvltest::PngImage png = ReadPng(out + "/index_files/" + name);
        ASSERT_TRUE(png.ok) << png.error;
        EXPECT_EQ(png.width, 600u);
        EXPECT_EQ(png.height, 300u);
        // Colour type 2 is plain RGB without palette or alpha, here with 8 bits per channel.
        EXPECT_EQ(png.colourType, 2);
        EXPECT_EQ(png.bitDepth, 8);
        ASSERT_EQ(png.texts.size(), 1u);
        EXPECT_EQ(png.texts[0].first, "Software");
        EXPECT_TRUE(png.hasTime);
    }
}

TEST_F(HtmlCharts, SizesFromStyleAndTemplate)
{
    // Template lines and style go in; the size expected both in the PNG header and in the img tag
    // comes out.
    struct Case {
        const char* name;
        std::string templateLines;
        int style;
        uint32_t width;
        uint32_t height;
    };
    // Style 1 takes its width from WideChartWidth, so the template with 400 and 700 must give 700.
    // A value that is zero, negative or huge falls back to its own default: a width of -5 gives
    // 600, and the height stays 300.
    const std::vector<Case> cases = {
        {"defaults", "", 0, 600, 300},
        {"style 1 is wide", "", 1, 900, 300},
        {"template sizes", "[ChartWidth]\n400\n[ChartHeight]\n200\n[WideChartWidth]\n700\n", 1, 700, 200},
        {"zero falls back", "[ChartWidth]\n0\n[ChartHeight]\n0\n", 0, 600, 300},
        {"negative falls back", "[ChartWidth]\n-5\n", 0, 600, 300},
        {"huge falls back", "[ChartWidth]\n100000\n[ChartHeight]\n2000000000\n[WideChartWidth]\n99999\n", 1, 900,
         300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTemplate(c.templateLines);
        // A new builder starts its file names afresh, so each case writes Sized.png over the one
        // before instead of a numbered copy.
        CHTMLReportBuilder b;
        SetUpBuilder(b, 0, c.style);
        b.BeginReport(out);
        Chart(b, "Hours", "Sized");
        b.EndReport();
        const nvltest::PngImage png = ReadPng(out + "/index_files/Sized.png");
        ASSERT_TRUE(png.ok) << png.error;
        EXPECT_EQ(png.width, c.width);
        EXPECT_EQ(png.height, c.height);
        EXPECT_NE(Files("Activity.htm").find("width=\"" + std::to_string(c.width) + "\" height=\"" +
                                             std::to_string(c.height) + "\""),
                  std::string::npos);
    }
}

TEST_F(HtmlCharts, AChartWithoutPointsLeavesNoFileAndNoImage)
{
    CHTMLReportBuilder b;
    SetUpBuilder(b);
    b.BeginReport(out);
    Chart(b, "Empty", "Nothing", 0);
    // This second chart gives the page real content, so the missing image and section header below
    // are not just the result of an empty report.
    Chart(b, "Full", "Something", 2);
    b.EndReport();
    EXPECT_FALSE(FileExists(out + "/index_files/Nothing.png"));
    EXPECT_TRUE(FileExists(out + "/index_files/Something.png"));
    const std::string page = Files("Activity.htm");
    EXPECT_EQ(page.find("Nothing.png"), std::string::npos) << page;
    EXPECT_EQ(page.find("<s Empty>"), std::string::npos) << page;
}

TEST_F(HtmlCharts, LinksOfSinglePagesAndLaterPeriods)
{
    {
        CHTMLReportBuilder b;
        // Layout 1 puts the page in index.htm, one level above the pictures, so the link needs the
        // index_files/ prefix. In layout 0 the page lies beside them and the bare name is enough.
        SetUpBuilder(b, 1);
        b.BeginReport(out);
        Chart(b, "Hours", "Single");
        b.EndReport();
        EXPECT_NE(ReadFileBytes(out + "/index.htm").find("<img src=\"index_files/Single.png\""), std::string::npos);
        EXPECT_TRUE(FileExists(out + "/index_files/Single.png"));
    }
    {
        CHTMLReportBuilder b;
        SetUpBuilder(b);
        b.SplitByPeriod = true;
        b.LaterPeriod = true;
        // The period name goes in front of page and picture names alike, and the number for a
        // repeated title still comes last: Week-Alike2.png.
        b.BeginPeriodReport(out + "/", "Week");
        Chart(b, "Hours", "Alike");
        Chart(b, "Hours", "Alike");
        b.EndReport();
        const std::string page = Files("Week-Activity.htm");
        EXPECT_NE(page.find("<img src=\"Week-Alike.png\""), std::string::npos) << page;
        EXPECT_NE(page.find("<img src=\"Week-Alike2.png\""), std::string::npos) << page;
        EXPECT_TRUE(FileExists(out + "/index_files/Week-Alike2.png"));
    }
}

TEST_F(HtmlCharts, RedIsRedInTheSavedPicture)
{
    // A pixel whose channel (16 red, 0 blue) clearly dominates the other two;
    // the library softens and shades the colour it is given.
    auto dominant = [](uint32_t rgb, int shift) {
        // For 0xC83C28 and shift 16, c is 200 and the larger other channel is 60; 200 is above 150
        // and the gap of 140 above 90, so it counts. A grey such as 0xC8C8C8 has no gap and does
        // not.
        const int c = int((rgb >> shift) & 0xFF);
        int others = 0;
        for (int s = 0; s <= 16; s += 8)
            if (s != shift) others = std::max(others, int((rgb >> s) & 0xFF));
        return c > 150 && c - others > 90;
    };
    struct Case {
        const char* name;
        COLORREF colour;
        int expectedShift;
        int otherShift;
    };
    // COLORREF keeps red in its lowest byte, while the decoded pixels keep it at bit 16. Red
    // therefore goes in as 0x0000FF and is looked for at shift 16, and blue the other way round.
    const std::vector<Case> cases = {{"red", 0x0000FF, 16, 0}, {"blue", 0xFF0000, 0, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CHTMLReportBuilder b;
        SetUpBuilder(b);
        b.BeginReport(out);
        Chart(b, "Colours", c.name, 3, c.colour);
        b.EndReport();
        const nvltest::PngImage png = ReadPng(out + "/index_files/" + c.name + ".png");
        ASSERT_TRUE(png.ok) << png.error;
        int same = 0, swapped = 0;
        for (uint32_t p : png.pixels) {
            // The bool adds 0 or 1, so these are pixel counts.
            same += dominant(p, c.expectedShift);
            swapped += dominant(p, c.otherShift);
        }
        // The picture has 600 x 300 = 180000 pixels, so the bars must cover more than a ninth of
        // it.
        EXPECT_GT(same, 20000) << "the bars have the colour asked for";
        EXPECT_EQ(swapped, 0) << "red and blue are never swapped";
    }
}

TEST_F(HtmlCharts, TheChartControlIsTriedOnceThenTheLibraryDraws)
{
    // Declared before the builder, so it outlives the pointer handed to SetOptions.
    COptions options{COptions::DeferPreparation{}};
    options.ChartControlAllowed = true;
    CHTMLReportBuilder b;
    b.SetOptions(&options);
    SetUpBuilder(b);
    b.BeginReport(out);
    Chart(b, "Hours", "Fallback");
    b.EndReport();
    EXPECT_FALSE(options.ChartControlAllowed) << "no control on this platform: cleared for the process";
    EXPECT_TRUE(ReadPng(out + "/index_files/Fallback.png").ok);
}

TEST_F(HtmlCharts, APictureThatCannotBeWrittenFailsTheReport)
{
    CHTMLReportBuilder b;
    SetUpBuilder(b);
    b.BeginReport(out);
    // A folder where the picture should go.
    ASSERT_TRUE(CreateFolderPath(out + "/index_files/Blocked.png"));
    // Outside the try block on purpose: adding the chart must not throw, as the error belongs to
    // EndReport.
    Chart(b, "Hours", "Blocked");
    // The picture is put in place with the pages: there the report fails,
    // naming the file and the cause, and no page of it is put in place.
    try {
        b.EndReport();
        FAIL() << "no error";
    } catch (const CReportError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + out + "/index_files/Blocked.png: Is a directory");
    }
    EXPECT_FALSE(FileExists(out + "/index_files/Activity.htm"));
    // No temporary file stays in the files folder, and the next report works.
    for (const auto& entry : ListFolder(out + "/index_files"))
        EXPECT_EQ(entry.name.find(".tmp"), std::string::npos) << entry.name;
    // The folder named Blocked.png is still there, so this report uses another title.
    CHTMLReportBuilder next;
    SetUpBuilder(next);
    next.BeginReport(out);
    Chart(next, "Hours", "Next");
    next.EndReport();
    EXPECT_TRUE(FileExists(out + "/index_files/Next.png"));
}

// A link planted at the report folder or at its files folder is refused when
// the report begins: nothing is created in, or written over in, its target.
TEST_F(HtmlCharts, ALinkAtTheReportOrFilesFolderIsRefused)
{
    const struct {
        const char* what;
        std::string link;  // where the link is planted
    } cases[] = {
        {"report folder", out},
        {"files folder", out + "/index_files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nvltest::TempDir outside;
        // The file has the name the chart would get, so a picture written through the link would
        // replace "keep".
        ASSERT_TRUE(WriteFileBytes(outside / "Hours.png", "keep"));
        // Clears what the previous case left; for a link, remove_all deletes the link itself and
        // not its target.
        std::filesystem::remove_all(out);
        // symlink needs a free name and an existing parent: out must be absent when it is the
        // link, but present when the link is index_files inside it.
        if (c.link != out) {
            ASSERT_TRUE(CreateFolderPath(out));
        }
        ASSERT_EQ(::symlink(outside.Path().c_str(), c.link.c_str()), 0);
        CHTMLReportBuilder b;
        SetUpBuilder(b);
        try {
            b.BeginReport(out);
            Chart(b, "Hours", "Hours");
            b.EndReport();
            FAIL() << "no error";
        } catch (const CReportError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Cannot create ", 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.link + "/: a symbolic link stands in its place"), std::string::npos)
                << e.what();
        }
        const auto left = ListFolder(outside.Path());
        // A new index_files folder in the target would raise this count, even with Hours.png
        // untouched.
        ASSERT_EQ(left.size(), 1u) << "nothing is created in the target";
        EXPECT_EQ(ReadFileBytes(outside / "Hours.png"), "keep");
        ::unlink(c.link.c_str());
    }
}

// A write that fails as on a full disk, in a chart or in a page, ends the
// report with the file and the cause, and leaves the previous report whole:
// its pages and its charts, none replaced by a new one.
TEST_F(HtmlCharts, AFullDiskLeavesThePreviousPagesAndChartsTogether)
{
    // The number of points changes the picture and pageText sets the least size of the page, so a
    // case can choose which of the two files outgrows the limit.
    auto report = [&](int points, std::size_t pageText) {
        CHTMLReportBuilder b;
        SetUpBuilder(b);
        b.BeginReport(out);
        Chart(b, "Hours", "Hours", points);
        b.SelectItem(T("Activity"), T("Text"), "");
        b.AppendText(std::string(pageText, 'x'));
        b.MarkCurrentItemUsed();
        b.EndReport();
    };
    report(3, 10);
    const std::string files = out + "/index_files/";
    // Takes names as well as contents, so a leftover temporary file shows up as a difference too.
    auto snapshot = [&] {
        std::vector<std::pair<std::string, std::string>> all;
        for (const auto& entry : ListFolder(files)) all.emplace_back(entry.name, ReadFileBytes(files + entry.name));
        return all;
    };
    const auto before = snapshot();
    const long chartSize = static_cast<long>(ReadFileBytes(files + "Hours.png").size());
    ASSERT_GT(chartSize, 1000);
    // Limits are scaled from the first chart's size. If that were 8000 bytes, the first case would
    // allow 2000, too few for the chart. The second would allow 32000, enough for the chart, but
    // its page holds 64000 characters of text.
    const struct {
        const char* what;
        long limit;
        std::size_t pageText;
        std::string failing;
    } cases[] = {
        {"a chart", chartSize / 4, 10, files + "Hours.png"},
        {"a page after its chart was written", chartSize * 4, static_cast<std::size_t>(chartSize) * 8,
         files + "Activity.htm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The limit applies in a child process, so this process can go on reading and writing
        // files. Exit code 0 means the expected error, 1 no error, and 2 a different message.
        const int code = nvltest::RunInChild(
            [&] {
                try {
                    // Twelve points instead of three make the new chart differ from the old one,
                    // so a replaced picture would show in the snapshot.
                    report(12, c.pageText);
                } catch (const CReportError& e) {
                    return std::string(e.what()) == "Cannot create file " + c.failing + ": File too large" ? 0 : 2;
                }
                return 1;
            },
            c.limit);
        EXPECT_EQ(code, 0);
        // An unchanged folder is also the starting point the next case relies on.
        EXPECT_EQ(snapshot(), before);
    }
}

} // namespace
