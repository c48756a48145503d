/*
 * Checks the chart back end that passes its calls on to a chart library through a table of
 * function pointers. Most tests fill the table with recorders that turn a call into one line of
 * g_calls, so order, arguments and chosen colours compare as plain text. A chart creates its
 * library chart in the constructor and destroys it in the destructor, so tests keep it in an inner
 * block and read the log afterwards. The log is shared by these tests and must be cleared before a
 * new chart. The last test binds real shared libraries instead.
 */
#include "report/ReportDLLChart.h"

#include "FakeReportEnvironment.h"
#include "report/HTMLReportBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The library calls a chart makes, one text line per call.
std::vector<std::string> g_calls;

std::string Hex(uint32_t v)
{
    char text[16];
    // There are no leading zeros, so 0x0000FF is logged as "FF". Eight digits at most and the
    // terminator fit the buffer.
    std::snprintf(text, sizeof text, "%X", v);
    return text;
}

void RecCreate(int32_t type, uint8_t low, const char* title, uint8_t view3D, const char* font)
{
    // The one-byte flags go through to_string, which widens them to int; appended directly they
    // would be written as characters.
    g_calls.push_back("Create " + std::to_string(type) + " " + std::to_string(low) + " [" + title + "] " +
                      std::to_string(view3D) + " " + font);
}
void RecDestroy()
{
    g_calls.push_back("Destroy");
}
void RecDraw(cairo_t*, ChartRect r)
{
    g_calls.push_back("Draw " + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
                      "," + std::to_string(r.bottom));
}
void RecOptions(const char* x, const char* y, int32_t kind, uint8_t legend, uint8_t vertical, int32_t truncate)
{
    g_calls.push_back(std::string("Options [") + x + "] [" + y + "] " + std::to_string(kind) + " " +
                      std::to_string(legend) + " " + std::to_string(vertical) + " " + std::to_string(truncate));
}
void RecRegional(const char* format, char decimal, char thousand)
{
    g_calls.push_back(std::string("Regional ") + (format ? format : "(null)") + " " + decimal + " " + thousand);
}
void RecSeries(const char* title, uint32_t colour)
{
    g_calls.push_back(std::string("Series [") + title + "] " + Hex(colour));
}
void RecPoint(double x, double y, const char* label, uint32_t colour)
{
    // Coordinates are cut to whole numbers, so a test can't see a fraction in this log.
    g_calls.push_back("Point " + std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)) +
                      " [" + label + "] " + Hex(colour));
}

// The entries are set by position and have to follow the field order of the struct.
const ChartLibraryExports kRecorder = {RecCreate, RecDestroy, RecDraw, RecOptions, RecRegional, RecSeries, RecPoint};

std::vector<std::string> Colours(const std::string& prefix)
{
    std::vector<std::string> out;
    for (const auto& call : g_calls)
        if (call.rfind(prefix, 0) == 0) out.push_back(call.substr(call.rfind(' ') + 1));
    return out;
}

TEST(ChartLibraryBackEnd, DefaultColoursBySeriesAndSlice)
{
    struct Case {
        const char* name;
        int chartType;
        bool lowColor;
        bool view3D;
        int series;
        int pointsPerSeries;
        std::vector<std::string> seriesColours;
        std::vector<std::string> pointColours;
    };
    // Palette lines take a colour per series and pies take one per slice. The palette has ten
    // entries, so numbers 11 and 12 get 2FFFFFF instead of starting over. The low colour case
    // differs in entry 6 and in entries 8 to 10. Both series of the bar chart get the first
    // colour, and their points get 2FFFFFF.
    const std::vector<Case> cases = {
        {"palette line, 12 series",
         ChartTypePaletteLine,
         false,
         true,
         12,
         0,
         {"FF0000", "FF", "FFFF", "8000", "FFFF00", "D3D3D3", "FF00FF", "E6E0B0", "A5FF", "FF00", "2FFFFFF",
          "2FFFFFF"},
         {}},
        {"palette line, low colour flat", ChartTypePaletteLine, true, false, 10, 0,
         {"FF0000", "FF", "FFFF", "8000", "FFFF00", "C0C0C0", "FF00FF", "FF00", "8080", "800080"}, {}},
        {"bar series", ChartTypeBar, false, true, 2, 1, {"FF0000", "FF0000"}, {"2FFFFFF", "2FFFFFF"}},
        {"line series", ChartTypeLine, false, false, 1, 0, {"FF0000"}, {}},
        {"pie, 12 slices",
         ChartTypePie,
         false,
         true,
         1,
         12,
         {"FF0000"},
         {"FF0000", "FF", "FFFF", "8000", "FFFF00", "D3D3D3", "FF00FF", "E6E0B0", "A5FF", "FF00", "2FFFFFF",
          "2FFFFFF"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_calls.clear();
        {
            CReportDLLChart chart(kRecorder, c.chartType, c.lowColor, "", c.view3D, "Sans");
            EXPECT_TRUE(chart.IsEmpty());
            for (int s = 0; s < c.series; ++s) {
                chart.AddSeries("s", ChartAutoColor);
                // A point has no series argument; it belongs to the series added last.
                for (int p = 0; p < c.pointsPerSeries; ++p) chart.AddPoint(p, 1, "", ChartAutoColor);
            }
        }
        // Whole lists are compared, so a missing or an extra library call fails as well as a wrong
        // colour.
        EXPECT_EQ(Colours("Series"), c.seriesColours);
        EXPECT_EQ(Colours("Point"), c.pointColours);
    }
    // A colour that is given is passed as it is.
    g_calls.clear();
    {
        CReportDLLChart chart(kRecorder, ChartTypePie, false, "", true, "Sans");
        chart.AddSeries("s", 0x0000FF);
        chart.AddPoint(0, 1, "a", 0x00FF00);
    }
    EXPECT_EQ(Colours("Series"), std::vector<std::string>{"FF"});
    EXPECT_EQ(Colours("Point"), std::vector<std::string>{"FF00"});
}

TEST(ChartLibraryBackEnd, CallsInOrderAndPaletteLineIsALineForTheLibrary)
{
    g_calls.clear();
    {
        CReportDLLChart chart(kRecorder, ChartTypePaletteLine, true, "T", false, "Serif");
        chart.SetRegionalSettings(nullptr, ',', '.');
        chart.SetOptions("Date", "Hits", XValueDateTime, true, false, TruncateKeepStart);
        chart.AddSeries("a", 0x123456);
        chart.AddPoint(45000, 7, "", 0x123456);
        EXPECT_FALSE(chart.IsEmpty());
        // The context may be null because the recorder ignores it and logs the rectangle alone.
        chart.Draw(nullptr, 0, 0, 600, 300);
    }
    // The first 1 after Create is the type the library gets and the second is the low colour flag;
    // the 0 after the title is the flat view. The numbers after the axis titles are the kind of X,
    // the legend, the vertical labels and the truncation mode.
    const std::vector<std::string> expected = {"Create 1 1 [T] 0 Serif",
                                               "Regional (null) , .",
                                               "Options [Date] [Hits] 1 1 0 2",
                                               "Series [a] 123456",
                                               "Point 45000 7 [] 123456",
                                               "Draw 0,0,600,300",
                                               "Destroy"};
    EXPECT_EQ(g_calls, expected);
}

TEST(ChartLibraryBackEnd, TheAdapterPassesDisplayTexts)
{
    CHTMLReportBuilder builder;
    nvltest::FakeReportEnvironment env;
    builder.SetEnvironment(&env);
    g_calls.clear();
    {
        CHTMLReportChart chart(&builder, kRecorder, ChartTypeBar, false, "", true, "Sans");
        // The adapter turns stored texts into display texts before the library sees them. Text
        // after a byte 5 wins, as in "shown" below; with nothing after it the text before it is
        // used, and a leading byte 6 is dropped.
        chart.SetOptions("Hour\x05", "\x06Literal", XValuePlain, false, true, TruncateAuto);
        chart.AddSeries("Hits\x05", ChartAutoColor);
        chart.AddPoint(1, 2, "name\x05shown", ChartAutoColor);
    }
    // The five calls are create, options, series, point and destroy. The assertion stops the test
    // before the indexes below could run past the end.
    ASSERT_EQ(g_calls.size(), 5u);
    EXPECT_EQ(g_calls[1], "Options [Hour] [Literal] 0 0 1 0");
    EXPECT_EQ(g_calls[2], "Series [Hits] FF0000");
    EXPECT_EQ(g_calls[3], "Point 1 2 [shown] 2FFFFFF");
}

TEST(ChartLibraryBackEnd, LoadingTheLibrary)
{
    struct Case {
        const char* name;
        std::string path;
        bool loads;
        const char* error;
    };
    // The last library can be loaded, so it gets past the step where the missing file fails; the
    // error then names the export that was not found.
    const std::vector<Case> cases = {
        {"the chart library", std::string(NVL_TEST_BIN_DIR) + "/ChartoraL.so", true, ""},
        {"a missing file", std::string(NVL_TEST_BIN_DIR) + "/NoSuchChartLibrary.so", false, "NoSuchChartLibrary"},
        {"a library without the exports", "libz.so.1", false, "missing export CreateChart"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChartLibraryExports exports;
        std::string error;
        EXPECT_EQ(BindChartLibrary(c.path, exports, error), c.loads) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // These are the last and the first entry of the table. Both are set after a successful
        // binding and both are null after a failed one, so callers can't mistake a failure for a
        // usable table.
        EXPECT_EQ(exports.AddChartPoint != nullptr, c.loads);
        EXPECT_EQ(exports.CreateChart != nullptr, c.loads);
    }
    // The program binds the library beside its executable once.
    const ChartLibraryExports& first = LoadChartLibrary();
    const ChartLibraryExports& second = LoadChartLibrary();
    // Equal addresses show that both calls return one shared table and not two copies with equal
    // contents.
    EXPECT_EQ(&first, &second);
    EXPECT_NE(first.DrawChart, nullptr);
}

} // namespace
