/*
 * Holds the settings, series and axes of one chart and fits them to a target rectangle. Titles and
 * labels are shortened, dated and sorted in as series and points are added, using the options in
 * force at that moment, so options and regional settings have to be set before the data they
 * should affect. Points go to the series added last. PrepareAxes then reads the collected points
 * to set axis ranges, 3D depth or the pie's turn, and for a line chart it may add points itself.
 */
#include "chartlib/NVLChart.h"

#include "chartlib/ChartText.h"

#include <algorithm>
#include <cmath>

namespace chartora {

long long RoundHalfEven(double value)
{
    // The limit lies just under the largest long long, about 9.22e18, so the cast below stays
    // defined; larger magnitudes, infinities and NaN give 0.
    if (!std::isfinite(value) || std::fabs(value) > 9e18)
        return 0;
    const double floor = std::floor(value);
    const double diff = value - floor;
    auto result = static_cast<long long>(floor);
    if (diff > 0.5 || (diff == 0.5 && result % 2 != 0))
        ++result;
    return result;
}

TNVLChart::TNVLChart(int chartType, bool lowColor, std::string_view title, bool view3D, std::string_view fontName,
                     int fontCharset)
    : ChartType(chartType)
    , LowColor(lowColor)
    , FontName(fontName.empty() ? std::string("DejaVu Sans") : std::string(fontName))
    , FontCharset(fontCharset)
    , DateFormat(ChartDefaultDateFormat)
    , Title(title)
    , View3D(view3D)
{
    BottomAxis.DateTimeFormat = DateFormat;
    BottomAxis.Increment = 1.0;
    LeftAxis.Minimum = 0;
    if (ChartType == ChartTypeBar)
        BottomAxis.LabelsSeparation = 0; // every bar keeps its label
}

void TNVLChart::SetOptions(std::string_view xTitle, std::string_view yTitle, int xValueKind, bool showLegend,
                           bool verticalXLabels, int truncateMode)
{
    BottomAxis.Title = xTitle;
    LeftAxis.Title = yTitle;
    LegendVisible = showLegend;
    if (verticalXLabels)
        BottomAxis.LabelsAngle = 90;
    XValueKind = xValueKind;
    if (xValueKind == XValueDateLabels)
        BottomAxis.LabelStyle = AxisLabelStyle::Text;
    if (xValueKind != XValuePlain && ChartType == ChartTypeLine)
        RightMarginPercent = 4;
    TruncateMode = truncateMode;
}

void TNVLChart::SetRegionalSettings(const char* dateFormat, char decimalSeparator, char thousandSeparator)
{
    // Date labels already written by AddPoint are stored as text and keep the older format. The
    // axis has its own copy of the pattern, which has to change together with DateFormat.
    if (dateFormat) {
        DateFormat = TextFromC(dateFormat);
        BottomAxis.DateTimeFormat = DateFormat;
    }
    DecimalSeparator = decimalSeparator;
    ThousandSeparator = thousandSeparator;
}

void TNVLChart::AddSeries(std::string_view title, uint32_t colour)
{
    // Unknown chart types get no series, so Series stays -1 and AddPoint drops their points.
    if (ChartType < ChartTypeLine || ChartType > ChartTypeHorizBar)
        return;
    ChartSeries series;
    std::string text(title);
    series.Dark3D = !LowColor;
    if (ChartType == ChartTypeLine) {
        if (!View3D)
            series.PenWidth = 3;
        text = ShortenText(text, 30) + " ";
    }
    series.Title = ShortenText(text, 40);
    series.Colour = colour;
    // Fixed here from the current kind: a later SetOptions does not change series that already
    // exist.
    series.DateTimeX = XValueKind == XValueDateTime;
    SeriesList.push_back(std::move(series));
    Series = static_cast<int>(SeriesList.size()) - 1;
}

void TNVLChart::AddPoint(double x, double y, std::string_view label, uint32_t colour)
{
    if (Series < 0 || Series >= static_cast<int>(SeriesList.size()))
        return;
    ChartPoint point;
    // A NaN would break the ordering that the binary search in InsertPoint relies on, and an
    // infinity would spoil the ranges, so such coordinates become 0.
    point.X = std::isfinite(x) ? x : 0.0;
    point.Y = std::isfinite(y) ? y : 0.0;
    point.Label = label;
    point.Colour = colour;
    // One labelled point is enough to switch the whole bottom axis of a line chart to labels.
    if (ChartType == ChartTypeLine && !label.empty())
        BottomAxis.LabelStyle = AxisLabelStyle::Text;
    else if (ChartType == ChartTypePie)
        point.Label = ShortenText(point.Label, 40);
    else if (ChartType == ChartTypeHorizBar)
        point.Label = ShortenText(point.Label, 50);
    // Comes last so that the date replaces a label passed by the caller. An X that was not finite
    // is 0 by now and reads 1899-12-30 in the default format.
    if (XValueKind == XValueDateLabels)
        point.Label = FormatChartDate(point.X, DateFormat);
    InsertPoint(SeriesList[static_cast<std::size_t>(Series)], std::move(point));
}

void TNVLChart::InsertPoint(ChartSeries& series, ChartPoint point)
{
    auto& points = series.Points;
    if (ChartType == ChartTypeLine) {
        // Line points stay in ascending X order; equal X values keep their
        // order of arrival.
        const auto at = std::upper_bound(points.begin(), points.end(), point.X,
                                         [](double value, const ChartPoint& p) { return value < p.X; });
        points.insert(at, std::move(point));
    } else {
        points.push_back(std::move(point));
    }
}

std::string TNVLChart::ShortenText(std::string_view text, std::size_t maximum) const
{
    // The qualified name reaches the free function; an unqualified one would find this member
    // instead.
    return chartora::ShortenText(text, maximum, TruncateMode);
}

bool TNVLChart::IsValueAxis(const ChartAxis& axis) const
{
    // Compares addresses, so the argument has to be this chart's own axis; a copy would never
    // match.
    return ChartType == ChartTypeHorizBar ? &axis == &BottomAxis : &axis == &LeftAxis;
}

bool TNVLChart::DataRange(const ChartAxis& axis, double& minimum, double& maximum) const
{
    const bool useX = &axis == &BottomAxis;
    bool any = false;
    for (const auto& series : SeriesList) {
        for (const auto& point : series.Points) {
            const double v = useX ? point.X : point.Y;
            if (!any) {
                minimum = maximum = v;
                any = true;
            } else {
                minimum = std::min(minimum, v);
                maximum = std::max(maximum, v);
            }
        }
    }
    if (!any)
        minimum = maximum = 0;
    return any;
}

std::size_t TNVLChart::PointCount() const
{
    std::size_t n = 0;
    for (const auto& series : SeriesList)
        n += series.Points.size();
    return n;
}

void TNVLChart::AdjustValueAxis(ChartAxis& axis)
{
    // Read before the maximum is overwritten below. An unset maximum becomes 0.0001, which is at
    // least 90 % away from a computed value of 0.001 or more, so a first call never counts as
    // close: data up to 100 gives an axis up to 110.
    const double old = axis.Maximum == 0 ? 0.0001 : axis.Maximum;
    double minimum = 0, computed = 0;
    DataRange(axis, minimum, computed);
    axis.Automatic = false;
    // Missing, negative or tiny data is treated as having a maximum of 1; this also keeps the
    // divisor below away from zero.
    if (computed < 0.001)
        computed = 1;
    if (std::fabs((computed - old) / computed) < 0.05)
        computed = old;
    axis.Minimum = 0;
    axis.Maximum = computed * 1.1;
}

void TNVLChart::PrepareAxes(const ChartRect& rect)
{
    // Widened to double before subtracting, because the difference of two int32_t edges can
    // overflow.
    const double width = static_cast<double>(rect.right) - rect.left;
    const double height = static_cast<double>(rect.bottom) - rect.top;
    // A flat rectangle has no aspect: the depth is then left as it is.
    const bool haveAspect = width > 0 && height > 0;
    const double aspect = haveAspect ? width / height : 0;
    const std::size_t n = SeriesList.empty() ? 0 : SeriesList.front().Points.size();
    // The depth shrinks as points are added. For 10 points in a 400 by 200 rectangle the aspect is
    // 2: upright bars get 75 * 2 / 10 = 15, horizontal ones 75 / 2 / 10 = 3.75, rounded to 4.
    auto setDepth = [this](double percent) {
        Chart3DPercent = static_cast<int>(std::clamp<long long>(RoundHalfEven(percent), 1, 100));
    };

    switch (ChartType) {
    case ChartTypeLine: {
        double minimum = 0, maximum = 0;
        DataRange(BottomAxis, minimum, maximum);
        if (minimum != maximum || SeriesList.empty()) {
            BottomAxis.Automatic = false;
            BottomAxis.Minimum = minimum - 0.0000001;
            BottomAxis.Maximum = maximum + 0.0000001;
        } else {
            // One X value only: a short flat segment instead of a lone point.
            for (auto& series : SeriesList) {
                if (series.Points.empty())
                    continue;
                const double y = series.Points.front().Y;
                // The right-hand point has to go in first: it sorts behind the original, so
                // front() is still the original when the left-hand X is computed. A point at X 5
                // becomes 4.9999, 5, 5.0001. The added points stay in the series, so the next call
                // finds two different X values and takes the branch above.
                InsertPoint(series, ChartPoint{series.Points.front().X + 0.0001, y, {}, ChartAutoColor});
                InsertPoint(series, ChartPoint{series.Points.front().X - 0.0001, y, {}, ChartAutoColor});
            }
            BottomAxis.Automatic = true;
        }
        AdjustValueAxis(LeftAxis);
        Chart3DPercent = 12;
        break;
    }
    case ChartTypeBar:
        AdjustValueAxis(LeftAxis);
        if (!SeriesList.empty() && n > 0 && haveAspect)
            setDepth(75.0 * aspect / static_cast<double>(n));
        break;
    case ChartTypeHorizBar:
        AdjustValueAxis(BottomAxis);
        if (!SeriesList.empty() && n > 0 && haveAspect)
            setDepth(75.0 / aspect / static_cast<double>(n));
        break;
    case ChartTypePie:
        RotatePie();
        break;
    default:
        break;
    }
}

// Turns the pie by the position of a run of small slices at or near its end. The run is gathered
// backwards while its share stays under 10 % of the total; when no slice qualifies, the angle is
// left alone.
void TNVLChart::RotatePie()
{
    if (SeriesList.empty())
        return;
    auto& series = SeriesList.front();
    const auto& points = series.Points;
    const long long n = static_cast<long long>(points.size());
    double total = 0;
    for (const auto& p : points)
        total += p.Y;
    if (n == 0 || !(total > 0) || !std::isfinite(total))
        return;
    auto v = [&](long long i) { return points[static_cast<std::size_t>(i)].Y; };
    // A last slice of 5 % or more is skipped and the run is sought just before it. With a single
    // slice this gives -1, so the loop does not run.
    const long long start = v(n - 1) / total < 0.05 ? n - 1 : n - 2;
    double acc = 0;
    for (long long i = start; i >= 0 && (v(i) + acc) / total < 0.1; --i)
        acc += v(i);
    if (acc > 0) {
        // Here a is the angle from the end of the pie back to the middle of the run. Values 60,
        // 34, 3, 3 give a run of 6, so 3 / 100 * 360 = 10.8, rounded to 11. When the last slice
        // was skipped, its whole share is added to the half run.
        const long long a = start == n - 1 ? RoundHalfEven(acc / 2 / total * 360)
                                           : RoundHalfEven((acc / 2 + v(n - 1)) / total * 360);
        // Adds a half turn and brings the result into 0 to 359, even for a negative a, which
        // negative values can cause. The 11 above becomes 551 % 360 = 191.
        series.RotationAngle = static_cast<int>(((a + 540) % 360 + 360) % 360);
    }
}

} // namespace chartora
