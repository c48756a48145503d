// One chart of each kind drawn through the library's exports at the report's
// default size and written as PNG files into the build folder
// (build/*/chart-screenshots), to be looked at side by side with the charts
// of other analyzers. The checks here only make sure something was drawn.

#include "ChartLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using charttest::Library;
using charttest::Surface;

// Finish uses this size for the surface and the drawing rectangle, and CountColoured for the area
// it scans, so all three cover the same 600 x 300 pixels.
constexpr int kWidth = 600;
constexpr int kHeight = 300;
// The report builder's date format for "mm/dd/yyyy".
constexpr const char* kReportDateFormat = "''mm'/'dd'/'yyyy''";

struct Shot
{
    const char* name;
    bool view3D;
};

// Counts the pixels whose largest and smallest channels differ by more than 60. White, black and
// pure greys have equal channels and count nothing, while 0x3b82f6 gives 246 - 59 = 187 and
// counts.
int CountColoured(const Surface& surface)
{
    return surface.Count(0, 0, kWidth, kHeight, [](uint32_t rgb) {
        const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
        return std::max({r, g, b}) - std::min({r, g, b}) > 60;
    });
}

// Draws the chart that the calling test has built up in the shared library object, so it has to be
// the last call of a test. The chart is destroyed before the checks, which read the surface and no
// longer need it.
void Finish(const char* name, bool view3D)
{
    const auto& lib = Library();
    Surface surface(kWidth, kHeight);
    lib.Draw(surface.Context(), ChartRect{0, 0, kWidth, kHeight});
    lib.Destroy();
    // The suffix keeps the two runs of a test from writing to the same name: "pie_browsers"
    // becomes pie_browsers_2d and pie_browsers_3d.
    const std::string file = std::string(name) + (view3D ? "_3d" : "_2d");
    surface.Save(file);
    // EXPECT does not end the test, so the colour count is still checked and reported when the
    // corner is not white.
    EXPECT_EQ(surface.Pixel(1, 1), 0xFFFFFFu) << file;
    EXPECT_GT(CountColoured(surface), 500) << file;
}

// The bool parameter is the view3D argument of Create, so each test body runs once flat and once
// in 3D. A body creates the chart, sets separators and options, adds its series and points, and
// hands over to Finish.
class ChartScreenshots : public ::testing::TestWithParam<bool>
{
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no export is called when
    // the library did not load.
    void SetUp() override
    {
        ASSERT_TRUE(Library().Loaded()) << Library().error;
    }
};

TEST_P(ChartScreenshots, TimeLine)
{
    const auto& lib = Library();
    const bool view3D = GetParam();
    lib.Create(ChartTypeLine, 0, "", view3D, "DejaVu Sans");
    lib.SetRegionalSettings(kReportDateFormat, '.', ',');
    lib.SetOptions("Date", "Visitors", XValueDateTime, 0, 0, TruncateAuto);
    lib.AddSeries("Visitors", 0xFF0000);
    const double start = 45352; // 1 March 2024
    for (int day = 0; day < 31; ++day) {
        // Two days in every seven are cut to 60 %, which puts regular dips into the rising wave.
        // Day 6 gives (900 + 150 + 180 * sin 2) * 0.6, rounded to 728.
        const double weekly = (day % 7 == 5 || day % 7 == 6) ? 0.6 : 1.0;
        const double value = std::round((900 + 25 * day + 180 * std::sin(day / 3.0)) * weekly);
        lib.AddPoint(start + day, value, "", ChartAutoColor);
    }
    Finish("line_time", view3D);
}

TEST_P(ChartScreenshots, DailyLinesWithLegend)
{
    const auto& lib = Library();
    const bool view3D = GetParam();
    // Series colours as the program's palette gives them.
    const uint32_t palette[] = {0xFF0000, 0x0000FF, 0x00FFFF, 0x008000, 0xFFFF00};
    // names[s] belongs to palette[s], and the loop bound of 5 below must match the length of both
    // arrays.
    const char* names[] = {"/index.html", "/products/widgets.html", "/blog/2024/03/spring-sale.html", "/contact",
                           "/search?q=blue+widgets"};
    lib.Create(ChartTypeLine, 0, "", view3D, "DejaVu Sans");
    lib.SetRegionalSettings(kReportDateFormat, '.', ',');
    lib.SetOptions("Week Start", "Page Views", XValueDateLabels, 1, 0, TruncateAuto);
    for (int s = 0; s < 5; ++s) {
        // AddPoint has no argument that names a series, so the twelve points of one series are
        // added before the next AddSeries.
        lib.AddSeries(names[s], palette[s]);
        for (int week = 0; week < 12; ++week) {
            // 400 / (s + 1) is an integer division and gives base levels of 400, 200, 133, 100 and
            // 80. Adding s inside the sine shifts the waves against each other, so the lines do
            // not run in parallel.
            const double value = std::round(400 / (s + 1) + 60 * std::sin(week / 2.0 + s) + 8 * week);
            // 45294 is 3 January 2024; steps of 7 keep the points on one weekday, up to 45371,
            // which is 20 March.
            lib.AddPoint(45294 + 7 * week, value, "", ChartAutoColor);
        }
    }
    Finish("line_weekly_legend", view3D);
}

TEST_P(ChartScreenshots, HourBars)
{
    const auto& lib = Library();
    const bool view3D = GetParam();
    lib.Create(ChartTypeBar, 0, "", view3D, "DejaVu Sans");
    lib.SetRegionalSettings(nullptr, '.', ',');
    lib.SetOptions("Hour", "Page Views", XValuePlain, 0, 0, TruncateAuto);
    lib.AddSeries("Page Views", 0xFF0000);
    for (int hour = 0; hour < 24; ++hour) {
        // The sine is zero at hour 8 and peaks at hour 14, where the value is 1200 + 1000 + 90 * 2
        // = 2380. The hour % 3 term makes neighbouring bars uneven.
        const double value = std::round(1200 + 1000 * std::sin((hour - 8) / 24.0 * 2 * 3.14159) + 90 * (hour % 3));
        lib.AddPoint(hour, std::max(value, 40.0), std::to_string(hour).c_str(), ChartAutoColor);
    }
    Finish("bar_hours", view3D);
}

TEST_P(ChartScreenshots, WeekdayBars)
{
    const auto& lib = Library();
    const bool view3D = GetParam();
    const char* days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    // values[d] belongs to days[d], and the day number is also the x position of the bar.
    const double values[] = {5120, 9874, 10342, 9921, 9710, 8433, 4870};
    lib.Create(ChartTypeBar, 0, "", view3D, "DejaVu Sans");
    lib.SetRegionalSettings(nullptr, '.', ',');
    lib.SetOptions("", "Visits", XValuePlain, 0, 0, TruncateAuto);
    lib.AddSeries("Visits", 0xFF0000);
    for (int d = 0; d < 7; ++d)
        lib.AddPoint(d, values[d], days[d], ChartAutoColor);
    Finish("bar_weekdays", view3D);
}

TEST_P(ChartScreenshots, PieOfBrowsers)
{
    const auto& lib = Library();
    const bool view3D = GetParam();
    // The three arrays are read with one index and must keep the same length of ten. The shares
    // run from about 52 % for the first slice down to about 0.35 % for "UC Browser 15", so very
    // narrow slices are drawn as well.
    const char* names[] = {"Chrome 122", "Safari 17", "Firefox 123", "Edge 122", "Samsung Internet 23",
                           "Opera 107", "Chrome Mobile iOS 122", "Yandex Browser 24", "UC Browser 15", "Others"};
    const double values[] = {45210, 18220, 9120, 7410, 3020, 1210, 980, 450, 310, 1720};
    const uint32_t palette[] = {0xFF0000, 0x0000FF, 0x00FFFF, 0x008000, 0xFFFF00,
                                0xD3D3D3, 0xFF00FF, 0xE6E0B0, 0x00A5FF, 0x00FF00};
    lib.Create(ChartTypePie, 0, "", view3D, "DejaVu Sans");
    lib.SetRegionalSettings(nullptr, '.', ',');
    lib.SetOptions("", "", XValuePlain, 0, 0, TruncateKeepStart);
    lib.AddSeries("Visitors", 0xFF0000);
    // Slices have no position, so x stays 0 and the value goes in as y. Each slice brings its own
    // colour, where the bar and line charts pass ChartAutoColor for their points.
    for (int i = 0; i < 10; ++i)
        lib.AddPoint(0, values[i], names[i], palette[i]);
    Finish("pie_browsers", view3D);
}

TEST_P(ChartScreenshots, TopPagesHorizontalBars)
{
    const auto& lib = Library();
    const bool view3D = GetParam();
    const char* pages[] = {"/",
                           "/index.html",
                           "/products/widgets/blue-widget-deluxe-edition-2024.html",
                           "/blog/",
                           "/about-us.html",
                           "/contact",
                           "/downloads/norvale-lite-setup.tar.gz",
                           "/images/logo.png",
                           "/search?q=widgets",
                           "/faq.html"};
    lib.Create(ChartTypeHorizBar, 0, "", view3D, "DejaVu Sans");
    lib.SetRegionalSettings(nullptr, '.', ',');
    lib.SetOptions("Page Views", "", XValuePlain, 0, 0, TruncateAuto);
    lib.AddSeries("Page Views", 0xFF0000);
    double value = 18400;
    // Horizontal bars take the value as x and the row as y, the reverse of the upright bars. Rows
    // run from 0 down to -9, and each value is 72 % of the one before, rounded: 18400, 13248, 9539
    // and so on to 956.
    for (int i = 0; i < 10; ++i) {
        lib.AddPoint(value, -i, pages[i], ChartAutoColor);
        value = std::round(value * 0.72);
    }
    Finish("hbar_pages", view3D);
}

// Bool() supplies false and true. The name function ends the test names in Flat or View3D instead
// of an index, as in Looks/ChartScreenshots.TimeLine/Flat.
INSTANTIATE_TEST_SUITE_P(Looks, ChartScreenshots, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "View3D" : "Flat"; });

} // namespace
