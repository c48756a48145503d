// The chart library's one chart: its settings, series and axes, and the
// adjustments made for the target rectangle just before it is drawn.
#pragma once

#include "chartlib/ChartoraL.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace chartora {

struct ChartPoint
{
    double X = 0;
    double Y = 0;
    std::string Label;
    uint32_t Colour = ChartAutoColor;
};

enum class AxisLabelStyle
{
    Auto,  // values, or the points' labels when the axis shows categories
    Text,  // the points' labels
};

struct ChartAxis
{
    std::string Title;
    bool Automatic = true;
    double Minimum = 0;
    double Maximum = 0;
    double Increment = 0;
    int LabelsAngle = 0;       // 90: labels written upwards
    int LabelsSeparation = 15; // minimum gap between labels in percent of a label; 0 keeps every label
    AxisLabelStyle LabelStyle = AxisLabelStyle::Auto;
    std::string DateTimeFormat;
};

struct ChartSeries
{
    std::string Title;
    uint32_t Colour = ChartAutoColor;
    bool Dark3D = true;
    int PenWidth = 1;
    bool DateTimeX = false;
    int RotationAngle = 0; // pies: degrees, counter-clockwise, of the first slice's start
    std::vector<ChartPoint> Points;
};

// A number rounded to the nearest integer, halves to the even neighbour.
long long RoundHalfEven(double value);

class TNVLChart
{
public:
    TNVLChart(int chartType, bool lowColor, std::string_view title, bool view3D, std::string_view fontName,
              int fontCharset);

    void SetOptions(std::string_view xTitle, std::string_view yTitle, int xValueKind, bool showLegend,
                    bool verticalXLabels, int truncateMode);
    // dateFormat may be null: the current format stays.
    void SetRegionalSettings(const char* dateFormat, char decimalSeparator, char thousandSeparator);
    void AddSeries(std::string_view title, uint32_t colour);
    // Ignored when the chart has no series yet.
    void AddPoint(double x, double y, std::string_view label, uint32_t colour);

    // Fits the axes, the 3D depth and the pie rotation to the rectangle.
    void PrepareAxes(const ChartRect& rect);
    // Paints into the rectangle of the caller's context; never throws, and
    // leaves the context's state as it was.
    void Draw(cairo_t* dc, const ChartRect& rect);

    // Sets a value axis to run from 0 to 10 % above the data, keeping a
    // maximum within 5 % of the previous one.
    void AdjustValueAxis(ChartAxis& axis);
    std::string ShortenText(std::string_view text, std::size_t maximum) const;

    // The data range of the values an axis shows (X values for the bottom
    // axis of line and bar charts and the value axis of horizontal bars, Y
    // values otherwise). False when there is no point.
    bool DataRange(const ChartAxis& axis, double& minimum, double& maximum) const;
    bool IsValueAxis(const ChartAxis& axis) const;
    // The axis along which categories or X values run.
    ChartAxis& CategoryAxis() { return ChartType == ChartTypeHorizBar ? LeftAxis : BottomAxis; }
    const ChartAxis& CategoryAxis() const { return ChartType == ChartTypeHorizBar ? LeftAxis : BottomAxis; }
    std::size_t PointCount() const;

    int ChartType = 0;
    int XValueKind = XValuePlain;
    int Series = -1; // index of the series added last; -1 for none
    bool LowColor = false;
    std::string FontName;
    int FontCharset = 1;
    int TruncateMode = TruncateAuto;
    std::string DateFormat;
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';

    std::string Title;
    bool View3D = false;
    int Chart3DPercent = 15;
    bool LegendVisible = false;
    int RightMarginPercent = 3;
    ChartAxis BottomAxis;
    ChartAxis LeftAxis;
    std::vector<ChartSeries> SeriesList;

private:
    void InsertPoint(ChartSeries& series, ChartPoint point);
    void RotatePie();
};

} // namespace chartora
