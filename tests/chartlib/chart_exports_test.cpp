// The library as the program sees it: loaded with dlopen, bound by name.

#include "ChartLibrary.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

using charttest::Library;
using charttest::Surface;

// The library keeps one current chart for the whole process, so each test starts and ends by
// destroying it. A failed assertion in SetUp skips the test body, which would otherwise call null
// pointers; TearDown still runs then and therefore checks again.
class ChartExports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Library().Loaded()) << Library().error;
        Library().Destroy();
    }
    void TearDown() override
    {
        if (Library().Loaded())
            Library().Destroy();
    }
    const charttest::ChartLibrary& lib = Library();
};

// Four bytes per pixel, row by row, so that two pictures can be compared as strings.
std::string SurfaceBytes(const Surface& surface, int width, int height)
{
    std::string bytes;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t p = surface.Pixel(x, y);
            bytes.append(reinterpret_cast<const char*>(&p), sizeof p);
        }
    return bytes;
}

// Compares the whole set of dynamic symbols, so an additional export fails the test just as a
// missing one does.
TEST_F(ChartExports, ExactlySevenFunctionsAreVisible)
{
    const std::string command = "nm -D --defined-only '" + charttest::LibraryPath() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        // The field widths in sscanf are one less than the arrays, leaving room for the
        // terminating zero. Lines without all three fields are skipped.
        char address[256], type[8], name[512];
        if (std::sscanf(line, "%255s %7s %511s", address, type, name) == 3)
            names.insert(name);
    }
    ASSERT_EQ(pclose(pipe), 0) << command;
    const std::set<std::string> expected{"AddChartPoint", "AddChartSeries",  "CreateChart",
                                         "DestroyChart",  "DrawChart",       "SetChartOptions",
                                         "SetChartRegionalSettings"};
    EXPECT_EQ(names, expected);
}

TEST_F(ChartExports, CallsWithoutAChartDoNothing)
{
    Surface surface(200, 100);
    for (int round = 0; round < 2; ++round) {
        // First before any chart, then after one was created and destroyed.
        lib.Destroy();
        lib.SetOptions("X", "Y", XValueDateTime, 1, 1, TruncateKeepEnd);
        lib.SetRegionalSettings("dd.mm.yyyy", ',', '.');
        lib.AddSeries("Series", ChartAutoColor);
        lib.AddPoint(1, 2, "label", ChartAutoColor);
        lib.Draw(surface.Context(), ChartRect{0, 0, 200, 100});
        // 0x123456 is the default fill of Surface, so any other colour means that something was
        // drawn.
        EXPECT_EQ(surface.Count(0, 0, 200, 100, [](uint32_t p) { return p != 0x123456; }), 0);
        // Leaves a chart for the Destroy at the top of the second round. The one made in the last
        // round is removed by TearDown.
        lib.Create(ChartTypeBar, 0, "gone", 1, "DejaVu Sans");
    }
}

// Draws the same pie twice, once on its own and once after an unfinished bar chart with other
// options, a series and a point. Equal pictures show that nothing of the bar chart survives the
// second Create.
TEST_F(ChartExports, ASecondCreateReplacesTheFirstChart)
{
    auto fillPie = [&] {
        lib.SetRegionalSettings(nullptr, '.', ',');
        lib.SetOptions("", "", XValuePlain, 0, 0, TruncateAuto);
        lib.AddSeries("Visitors", ChartAutoColor);
        lib.AddPoint(0, 60, "Chrome", ChartAutoColor);
        lib.AddPoint(0, 40, "Firefox", ChartAutoColor);
    };
    Surface alone(300, 150), replaced(300, 150);
    lib.Create(ChartTypePie, 0, "Browsers", 1, "DejaVu Sans");
    fillPie();
    lib.Draw(alone.Context(), ChartRect{0, 0, 300, 150});

    lib.Create(ChartTypeBar, 1, "Hours", 0, "DejaVu Sans");
    lib.SetOptions("Hour", "Hits", XValuePlain, 1, 1, TruncateAuto);
    lib.AddSeries("Hits", 0x0000FF);
    lib.AddPoint(1, 5, "1", ChartAutoColor);
    lib.Create(ChartTypePie, 0, "Browsers", 1, "DejaVu Sans");
    fillPie();
    lib.Draw(replaced.Context(), ChartRect{0, 0, 300, 150});
    EXPECT_EQ(SurfaceBytes(alone, 300, 150), SurfaceBytes(replaced, 300, 150));
}

TEST_F(ChartExports, OddRectanglesAndContextsDoNotFail)
{
    // The draws field tells whether any pixel of the 120 x 80 surface may change. A rectangle over
    // the whole int range has a width of 2^32 - 1, which doesn't fit an int, and is expected to
    // draw nothing, while one from 0 to INT32_MAX still does.
    struct Case
    {
        const char* name;
        ChartRect rect;
        bool draws;
    } cases[] = {
        {"empty", {0, 0, 0, 0}, false},
        {"no height", {0, 0, 600, 0}, false},
        {"turned round", {300, 200, 10, 10}, false},
        {"tiny", {0, 0, 3, 2}, true},
        {"whole int range", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, false},
        {"huge", {0, 0, INT32_MAX, INT32_MAX}, true},
        {"far away", {2000000000, 2000000000, 2000000600, 2000000300}, false},
        {"partly outside", {-300, -150, 300, 150}, true},
    };
    for (const int type : {ChartTypeLine, ChartTypeBar, ChartTypePie, ChartTypeHorizBar}) {
        for (const auto& c : cases) {
            // No Destroy is needed between the cases, because Create replaces the chart before it.
            lib.Create(type, 0, "Title", 1, "DejaVu Sans");
            lib.SetOptions("X", "Y", XValueDateTime, 1, 1, TruncateAuto);
            lib.AddSeries("Series", ChartAutoColor);
            for (int i = 0; i < 5; ++i)
                lib.AddPoint(45000 + i, i * 10, "p", ChartAutoColor);
            Surface surface(120, 80);
            lib.Draw(surface.Context(), c.rect);
            EXPECT_EQ(cairo_status(surface.Context()), CAIRO_STATUS_SUCCESS) << c.name;
            const int touched = surface.Count(0, 0, 120, 80, [](uint32_t p) { return p != 0x123456; });
            EXPECT_EQ(touched > 0, c.draws) << c.name << " type " << type;
        }
    }
    // The chart of the last case still exists here, so it is the null context that Draw has to
    // cope with, not a missing chart.
    lib.Draw(nullptr, ChartRect{0, 0, 600, 300});

    // A context already in error is left alone.
    cairo_surface_t* broken = cairo_image_surface_create(CAIRO_FORMAT_RGB24, -1, -1);
    // For a surface in error cairo_create returns a context in the same error state, not null, and
    // it still has to be destroyed.
    cairo_t* cr = cairo_create(broken);
    lib.Draw(cr, ChartRect{0, 0, 600, 300});
    cairo_destroy(cr);
    cairo_surface_destroy(broken);
}

TEST_F(ChartExports, NullAndInvalidTextsLeaveTheContextUsable)
{
    Surface surface(600, 300);
    lib.Create(ChartTypeHorizBar, 0, nullptr, 1, nullptr);
    // Neither separator byte is a complete UTF-8 character by itself.
    lib.SetRegionalSettings(nullptr, '\xA0', '\x80');
    lib.SetOptions(nullptr, "Hits \xFF\xFE", XValuePlain, 1, 1, TruncateAuto);
    lib.AddSeries("Caf\xE9 \xC3", ChartAutoColor);
    lib.AddPoint(1234.5, 0, nullptr, ChartAutoColor);
    lib.AddPoint(99, -1, "/\xE4\xF6\xFC/\xC3\xA4 \x81", ChartAutoColor);
    // A whole four-byte character, then another one cut off after two bytes.
    lib.AddPoint(50, -2, "\xF0\x9F\x98\x80 emoji \xF0\x9F", ChartAutoColor);
    cairo_t* cr = surface.Context();
    // Colour and line width are set before Draw so that the checks below can tell whether it
    // restored them: the rectangle filled later must come out green without setting the colour
    // again.
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_set_line_width(cr, 7);
    lib.Draw(cr, ChartRect{0, 0, 500, 300});
    ASSERT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    // The caller's drawing state is as it was, and later drawing still works.
    EXPECT_EQ(cairo_get_line_width(cr), 7);
    cairo_rectangle(cr, 550, 250, 20, 20);
    cairo_fill(cr);
    EXPECT_EQ(surface.Pixel(560, 260), 0x00FF00u);
    EXPECT_EQ(surface.Pixel(510, 10), 0x123456u); // outside the chart's rectangle
    EXPECT_EQ(surface.Pixel(5, 5), 0xFFFFFFu);
}

} // namespace
