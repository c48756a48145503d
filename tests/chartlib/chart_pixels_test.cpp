// What a drawn chart looks like, checked on the pixels of an image surface.

#include "ChartLibrary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using charttest::IsNear;
using charttest::Library;
using charttest::Surface;

constexpr uint32_t kBackdrop = 0x123456;

class ChartPixels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Library().Loaded()) << Library().error;
    }
    void TearDown() override
    {
        if (Library().Loaded())
            Library().Destroy();
    }
    // A bar chart of six bars of one colour.
    void MakeBars(uint32_t colour, bool lowColor, bool view3D, bool legend)
    {
        lib.Create(ChartTypeBar, lowColor, "", view3D, "DejaVu Sans");
        lib.SetRegionalSettings(nullptr, '.', ',');
        lib.SetOptions("Hour", "Hits", XValuePlain, legend, 0, TruncateAuto);
        lib.AddSeries("Hits", colour);
        for (int i = 0; i < 6; ++i)
            lib.AddPoint(i, 100 + 20 * i, std::to_string(i).c_str(), ChartAutoColor);
    }
    const charttest::ChartLibrary& lib = Library();
};

TEST_F(ChartPixels, PanelIsWhiteAndStaysInsideItsRectangle)
{
    Surface surface(700, 400, kBackdrop);
    MakeBars(ChartAutoColor, false, true, false);
    lib.Draw(surface.Context(), ChartRect{50, 40, 650, 340});
    EXPECT_EQ(surface.Pixel(51, 41), 0xFFFFFFu);
    EXPECT_EQ(surface.Pixel(648, 338), 0xFFFFFFu);
    for (const auto& [x, y] : {std::pair{49, 39}, {650, 340}, {300, 39}, {300, 340}, {49, 200}, {650, 200}})
        EXPECT_EQ(surface.Pixel(x, y), kBackdrop) << x << "," << y;
}

TEST_F(ChartPixels, BarsTakeTheirColourInsideThePlot)
{
    struct Case
    {
        const char* name;
        uint32_t colour; // as passed, 0x00BBGGRR
        bool lowColor;
        uint32_t drawn; // 0xRRGGBB
    } cases[] = {
        {"automatic", ChartAutoColor, false, 0x3b82f6},
        {"palette blue in the report's tone", 0xFF0000, false, 0x3b82f6},
        {"palette red in the report's tone", 0x0000FF, false, 0xef4444},
        {"any other colour exactly", 0x336699, false, 0x996633},
        {"low colour draws the pure colour", 0x0000FF, true, 0xFF0000},
    };
    for (const auto& c : cases) {
        Surface surface(600, 300, kBackdrop);
        MakeBars(c.colour, c.lowColor, false, false);
        lib.Draw(surface.Context(), ChartRect{0, 0, 600, 300});
        // The middle of the plot holds bars; the bars' front faces are the colour.
        const int inPlot = surface.Count(100, 100, 550, 250, [&](uint32_t p) { return p == c.drawn; });
        EXPECT_GT(inPlot, 5000) << c.name;
        // Nothing of that colour above the tallest bar's top margin.
        EXPECT_EQ(surface.Count(0, 0, 600, 12, [&](uint32_t p) { return IsNear(p, c.drawn, 40); }), 0) << c.name;
    }
}

TEST_F(ChartPixels, ThreeDimensionalBarsHaveDarkerSidesUnlessLowColour)
{
    int darker[2] = {0, 0}, plain[2] = {0, 0};
    for (const bool lowColor : {false, true}) {
        Surface surface(600, 300, kBackdrop);
        MakeBars(0x336699, lowColor, true, false);
        lib.Draw(surface.Context(), ChartRect{0, 0, 600, 300});
        const uint32_t side = 0x6b4724; // 0x996633 at 70 %
        darker[lowColor] = surface.Count(0, 0, 600, 300, [&](uint32_t p) { return IsNear(p, side, 1); });
        plain[lowColor] = surface.Count(0, 0, 600, 300, [&](uint32_t p) { return p == 0x996633; });
    }
    // Low colour leaves only the anti-aliased rims of the outlines in that tone.
    EXPECT_GT(darker[0], 4 * darker[1] + 200) << darker[0] << " shaded, " << darker[1] << " low colour";
    // Without shading the sides and tops take the bars' own colour.
    EXPECT_GT(plain[1], plain[0] + 200);
}

TEST_F(ChartPixels, LegendOnlyWhenAsked)
{
    for (const bool legend : {false, true}) {
        Surface surface(600, 300, kBackdrop);
        lib.Create(ChartTypeLine, 0, "", 0, "DejaVu Sans");
        lib.SetOptions("Day", "Hits", XValuePlain, legend, 0, TruncateAuto);
        lib.AddSeries("Hits", 0x123ABC); // drawn as 0xBC3A12
        // Low values keep the line at the bottom, away from the legend.
        for (int i = 0; i < 10; ++i)
            lib.AddPoint(i, 1, "", ChartAutoColor);
        lib.AddPoint(10, 100, "", ChartAutoColor);
        lib.Draw(surface.Context(), ChartRect{0, 0, 600, 300});
        const int top = surface.Count(0, 0, 600, 28, [](uint32_t p) { return IsNear(p, 0xBC3A12, 30); });
        if (legend)
            EXPECT_GT(top, 20);
        else
            EXPECT_EQ(top, 0);
    }
}

TEST_F(ChartPixels, OneDayLineIsAFlatSegmentAcrossThePlot)
{
    Surface surface(600, 300, kBackdrop);
    lib.Create(ChartTypeLine, 0, "", 0, "DejaVu Sans");
    lib.SetRegionalSettings(nullptr, '.', ',');
    lib.SetOptions("Date", "Visitors", XValueDateTime, 0, 0, TruncateAuto);
    lib.AddSeries("Visitors", 0x336699);
    lib.AddPoint(45356, 50, "", ChartAutoColor);
    lib.Draw(surface.Context(), ChartRect{0, 0, 600, 300});
    // Find the row with most line pixels: it spans most of the width.
    int best = 0;
    for (int y = 0; y < 300; ++y)
        best = std::max(best, surface.Count(0, y, 600, y + 1, [](uint32_t p) { return p == 0x996633; }));
    EXPECT_GT(best, 400);
}

TEST_F(ChartPixels, PieSlicesTakeTheirColours)
{
    Surface surface(600, 300, kBackdrop);
    lib.Create(ChartTypePie, 0, "", 0, "DejaVu Sans");
    lib.SetOptions("", "", XValuePlain, 0, 0, TruncateAuto);
    lib.AddSeries("Visitors", ChartAutoColor);
    lib.AddPoint(0, 50, "Half", 0x336699);
    lib.AddPoint(0, 50, "Other half", 0x996633);
    lib.Draw(surface.Context(), ChartRect{0, 0, 600, 300});
    const int first = surface.Count(0, 0, 600, 300, [](uint32_t p) { return p == 0x996633; });
    const int second = surface.Count(0, 0, 600, 300, [](uint32_t p) { return p == 0x336699; });
    EXPECT_GT(first, 5000);
    EXPECT_GT(second, 5000);
    EXPECT_NEAR(static_cast<double>(first) / second, 1.0, 0.1);
}

} // namespace
