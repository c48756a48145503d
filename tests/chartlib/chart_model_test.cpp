/*
 * Tests the chart model and the layout helpers directly, without loading the library or drawing
 * anything. Most model tests build a chart with MakeChart, add a series and then its points, call
 * PrepareAxes or AdjustValueAxis, and compare the public fields with worked values. The order
 * matters, since a point needs a series to go into, and the axes are computed from the points
 * present at the time of the call. The last test feeds numbers straight to the tick, date step and
 * label thinning functions.
 */
#include "chartlib/ChartLayout.h"
#include "chartlib/NVLChart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using chartora::TNVLChart;

TNVLChart MakeChart(int type, bool view3D = true)
{
    return TNVLChart(type, false, "", view3D, "DejaVu Sans", 1);
}

// The maximum is the largest value plus ten percent: 96 gives 105.6. Data close to the previous
// maximum keeps that one as the base, so 97 after 100 gives 110 and not 106.7, while 80 after 100
// gives 88. Without a positive value, or with a tiny one, the base is 1 and the axis ends at 1.1.
TEST(ChartModel, ValueAxisRunsFromZeroToTenPercentAboveTheData)
{
    struct Case
    {
        const char* name;
        std::vector<double> values;
        double previousMaximum;
        double expectedMaximum;
    } cases[] = {
        {"all zero", {0, 0, 0}, 0, 1.1},
        {"no points", {}, 0, 1.1},
        {"only negative", {-5, -2}, 0, 1.1},
        {"fresh axis", {12, 96, 40}, 0, 105.6},
        {"within 5 % keeps the old maximum", {97}, 100, 110},
        {"further off takes the data", {80}, 100, 88},
        {"tiny data counts as one", {0.0005}, 0, 1.1},
    };
    for (const auto& c : cases) {
        TNVLChart chart = MakeChart(ChartTypeBar);
        chart.AddSeries("Hits", ChartAutoColor);
        for (std::size_t i = 0; i < c.values.size(); ++i)
            chart.AddPoint(static_cast<double>(i), c.values[i], "", ChartAutoColor);
        // Set before the call because AdjustValueAxis reads the old maximum before it replaces it.
        chart.LeftAxis.Maximum = c.previousMaximum;
        chart.AdjustValueAxis(chart.LeftAxis);
        EXPECT_FALSE(chart.LeftAxis.Automatic) << c.name;
        EXPECT_EQ(chart.LeftAxis.Minimum, 0) << c.name;
        EXPECT_NEAR(chart.LeftAxis.Maximum, c.expectedMaximum, 1e-9) << c.name;
    }
}

TEST(ChartModel, DepthFollowsBarsAndAspect)
{
    struct Case
    {
        int type;
        int bars;
        ChartRect rect;
        int expected;
    } cases[] = {
        {ChartTypeBar, 1, {0, 0, 600, 300}, 100},      // 150 is capped
        {ChartTypeBar, 4, {0, 0, 600, 300}, 38},       // rnd(37.5) goes to the even 38
        {ChartTypeBar, 301, {0, 0, 600, 300}, 1},      // 0 is raised to 1
        {ChartTypeHorizBar, 2, {0, 0, 600, 300}, 19},  // rnd(18.75)
        {ChartTypeHorizBar, 10, {10, 20, 610, 320}, 4}, // rnd(3.75), offset rectangle
        {ChartTypeLine, 3, {0, 0, 600, 300}, 12},
        {ChartTypeBar, 4, {0, 0, 600, 0}, 15},         // no aspect: the depth stays
        {ChartTypeBar, 0, {0, 0, 600, 300}, 15},       // no bars: the depth stays
    };
    for (const auto& c : cases) {
        TNVLChart chart = MakeChart(c.type);
        chart.AddSeries("Hits", ChartAutoColor);
        for (int i = 0; i < c.bars; ++i)
            chart.AddPoint(i, i + 1, "", ChartAutoColor);
        chart.PrepareAxes(c.rect);
        EXPECT_EQ(chart.Chart3DPercent, c.expected) << c.type << " with " << c.bars;
    }
}

// The angle is 180 plus the way from the end of the circle back to the middle of the run of small
// slices. For 50, 30, 12, 5, 3 the run is 8 %, half of it 4 % or 14.4 degrees, hence 194. For 80,
// 8, 12 the last slice is passed as well: 12 % + 4 % = 16 % or 57.6 degrees, hence 238.
TEST(ChartModel, PieTurnsTheRunOfSmallSlicesToOneSide)
{
    struct Case
    {
        std::vector<double> values;
        int expected;
    } cases[] = {
        {{50, 30, 12, 5, 3}, 194}, // 3 + 5 gathered, rnd(14.4) = 14
        {{60, 30, 10}, 0},         // nothing small enough at the end
        {{70, 20, 6, 4}, 187},     // rnd(7.2) = 7
        {{80, 8, 12}, 238},        // last slice too big: 8 gathered, rnd(57.6) = 58
        {{}, 0},
        {{0, 0}, 0},
        {{5}, 0},
    };
    for (const auto& c : cases) {
        TNVLChart chart = MakeChart(ChartTypePie);
        chart.AddSeries("Visitors", ChartAutoColor);
        for (const double v : c.values)
            chart.AddPoint(0, v, "slice", ChartAutoColor);
        chart.PrepareAxes(ChartRect{0, 0, 600, 300});
        EXPECT_EQ(chart.SeriesList.front().RotationAngle, c.expected) << c.values.size() << " slices";
    }
    TNVLChart noSeries = MakeChart(ChartTypePie);
    noSeries.PrepareAxes(ChartRect{0, 0, 600, 300}); // nothing to turn, and no failure
}

// A single X value has no width to draw a line over, so a copy of the point is put 0.0001 days,
// about 9 seconds, on either side with the same Y. With several X values no points are added; the
// axis is fixed to their range with a tiny margin instead.
TEST(ChartModel, LineWithOneXValueBecomesAFlatSegment)
{
    TNVLChart chart = MakeChart(ChartTypeLine);
    chart.SetOptions("Date", "Visitors", XValueDateTime, false, false, TruncateAuto);
    chart.AddSeries("Visitors", ChartAutoColor);
    chart.AddPoint(45356, 42, "", ChartAutoColor);
    chart.AddSeries("Empty", ChartAutoColor); // a series without points gets none
    chart.PrepareAxes(ChartRect{0, 0, 600, 300});
    const auto& points = chart.SeriesList[0].Points;
    ASSERT_EQ(points.size(), 3u);
    EXPECT_DOUBLE_EQ(points[0].X, 45356 - 0.0001);
    EXPECT_DOUBLE_EQ(points[1].X, 45356);
    EXPECT_DOUBLE_EQ(points[2].X, 45356 + 0.0001);
    for (const auto& p : points)
        EXPECT_EQ(p.Y, 42);
    EXPECT_TRUE(chart.SeriesList[1].Points.empty());
    EXPECT_TRUE(chart.BottomAxis.Automatic);
    EXPECT_EQ(chart.Chart3DPercent, 12);
    EXPECT_NEAR(chart.LeftAxis.Maximum, 46.2, 1e-9);

    TNVLChart spread = MakeChart(ChartTypeLine);
    spread.AddSeries("Visitors", ChartAutoColor);
    // Added in falling X order on purpose, for the check below that the series sorts its points.
    spread.AddPoint(5, 1, "", ChartAutoColor);
    spread.AddPoint(2, 1, "", ChartAutoColor);
    spread.PrepareAxes(ChartRect{0, 0, 600, 300});
    EXPECT_FALSE(spread.BottomAxis.Automatic);
    EXPECT_DOUBLE_EQ(spread.BottomAxis.Minimum, 2 - 0.0000001);
    EXPECT_DOUBLE_EQ(spread.BottomAxis.Maximum, 5 + 0.0000001);
    EXPECT_EQ(spread.SeriesList[0].Points.front().X, 2); // kept in X order
}

// The limits include the three dots: 30 characters for the title of a line series (27 + 3) and 40
// for other series titles. Point labels are cut to 40 in a pie and 50 in horizontal bars, and stay
// whole in line and bar charts.
TEST(ChartModel, TitlesAndLabelsAreShortenedByChartType)
{
    const std::string longText = "A label that is certainly longer than fifty characters in all";
    struct Case
    {
        int type;
        std::string seriesTitle;
        std::string pointLabel;
    } cases[] = {
        {ChartTypeLine, "A label that is certainly l...", longText},
        {ChartTypeBar, "A label that is certainly longer than...", longText},
        {ChartTypePie, "A label that is certainly longer than...", "A label that is certainly longer than..."},
        {ChartTypeHorizBar, "A label that is certainly longer than...",
         "A label that is certainly longer than fifty cha..."},
    };
    for (const auto& c : cases) {
        TNVLChart chart = MakeChart(c.type);
        chart.AddSeries(longText, ChartAutoColor);
        chart.AddPoint(1, 2, longText, ChartAutoColor);
        ASSERT_EQ(chart.SeriesList.size(), 1u);
        // A line series title keeps the blank that follows its 30 characters.
        EXPECT_EQ(chart.SeriesList[0].Title, c.seriesTitle + (c.type == ChartTypeLine ? " " : "")) << c.type;
        EXPECT_EQ(chart.SeriesList[0].Points[0].Label, c.pointLabel) << c.type;
    }
}

// A point without a series is dropped, and Series stays at -1. With the unknown type 5 AddSeries
// adds nothing, so the point after it has nowhere to go either.
TEST(ChartModel, PointsNeedASeriesOfAKnownType)
{
    TNVLChart chart = MakeChart(ChartTypeBar);
    chart.AddPoint(1, 2, "orphan", ChartAutoColor);
    EXPECT_TRUE(chart.SeriesList.empty());
    EXPECT_EQ(chart.Series, -1);

    TNVLChart other = MakeChart(5);
    other.SetOptions("X", "Y", XValuePlain, true, true, TruncateAuto);
    other.SetRegionalSettings("dd.mm.yyyy", ',', '.');
    other.AddSeries("none", ChartAutoColor);
    other.AddPoint(1, 2, "", ChartAutoColor);
    EXPECT_TRUE(other.SeriesList.empty());
    other.PrepareAxes(ChartRect{0, 0, 600, 300});
    EXPECT_TRUE(other.BottomAxis.Automatic); // no axes preparation for other types
}

// With XValueDateLabels the label is made from the X value when the point is added, and the given
// label is replaced: 45352 becomes 01 Mar 2024. The date format therefore has to be set before the
// points.
TEST(ChartModel, WeekPointsAreLabelledWithTheirDate)
{
    TNVLChart chart = MakeChart(ChartTypeLine);
    EXPECT_EQ(chart.DateFormat, ChartDefaultDateFormat);
    chart.SetRegionalSettings("dd mmm yyyy", ',', '.');
    chart.SetRegionalSettings(nullptr, ';', ' '); // keeps the format, takes the separators
    EXPECT_EQ(chart.DateFormat, "dd mmm yyyy");
    EXPECT_EQ(chart.BottomAxis.DateTimeFormat, "dd mmm yyyy");
    EXPECT_EQ(chart.DecimalSeparator, ';');
    EXPECT_EQ(chart.ThousandSeparator, ' ');
    chart.SetOptions("Week Start", "Visits", XValueDateLabels, false, false, TruncateAuto);
    EXPECT_EQ(chart.BottomAxis.LabelStyle, chartora::AxisLabelStyle::Text);
    EXPECT_EQ(chart.RightMarginPercent, 4);
    chart.AddSeries("Visits", ChartAutoColor);
    chart.AddPoint(45352, 10, "given label", ChartAutoColor);
    EXPECT_EQ(chart.SeriesList[0].Points[0].Label, "01 Mar 2024");
}

// NaN and infinity are replaced as the point is added, so the axis calculations don't meet them.
TEST(ChartModel, NonFiniteValuesAreDrawnAsZero)
{
    TNVLChart chart = MakeChart(ChartTypeBar);
    chart.AddSeries("Hits", ChartAutoColor);
    chart.AddPoint(std::nan(""), HUGE_VAL, "", ChartAutoColor);
    EXPECT_EQ(chart.SeriesList[0].Points[0].X, 0);
    EXPECT_EQ(chart.SeriesList[0].Points[0].Y, 0);
}

TEST(ChartLayout, TicksAndThinning)
{
    // The step is rounded up to the next of 1, 2, 2.5 or 5 times a power of ten, so 340 becomes
    // 500. The second argument is a lower limit: 0.3 alone would give a step below 1.
    EXPECT_EQ(chartora::NiceStep(0.7), 1);
    EXPECT_EQ(chartora::NiceStep(1.2), 2);
    EXPECT_EQ(chartora::NiceStep(2.2), 2.5);
    EXPECT_EQ(chartora::NiceStep(340), 500);
    EXPECT_EQ(chartora::NiceStep(0.3, 1), 1);

    // The step is 20, and the last tick is 100 because 120 would lie beyond the axis end of 105.6.
    const auto ticks = chartora::NumberTicks(0, 105.6, 250, 25);
    EXPECT_EQ(ticks, (std::vector<double>{0, 20, 40, 60, 80, 100}));
    EXPECT_EQ(chartora::NumberTicks(0, 1e300, 1e9, 1).size(), 201u); // bounded

    // Date steps grow with the label width; month ticks fall on first days.
    EXPECT_EQ(chartora::ChooseDateStep(18, 60).days, 7);
    EXPECT_EQ(chartora::ChooseDateStep(1, 60).months, 3);
    // The range starts at noon on 1 March 2024, so that month's first day is already past. With
    // steps of two months the next tick is 1 May: 45352 + 31 + 30 = 45413.
    const auto months = chartora::DateTicks(45352.5, 45480, chartora::DateStep{0, 2});
    ASSERT_FALSE(months.empty());
    EXPECT_EQ(months.front(), 45413); // 1 May 2024
    EXPECT_LE(chartora::DateTicks(-600000, 2900000, chartora::DateStep{1, 0}).size(), 400u);

    // Each label is measured against the last one kept: the second starts at 8, before the first
    // ends at 10, and is dropped; the third starts at 12 and stays, although it overlaps the
    // dropped one. With 0 as the second argument nothing is dropped.
    const std::vector<chartora::LabelSpan> spans{{0, 10}, {8, 18}, {12, 22}, {30, 40}};
    EXPECT_EQ(chartora::ThinLabels(spans, 15), (std::vector<std::size_t>{0, 2, 3}));
    EXPECT_EQ(chartora::ThinLabels(spans, 0), (std::vector<std::size_t>{0, 1, 2, 3}));
}

} // namespace
