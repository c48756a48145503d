#pragma once

// The chart interface of the report: a statistics processor receives a chart
// from the report builder's AddChart, gives it options, series and points,
// and hands it back through FinishChart, which draws it into an image. Two
// back ends implement it: the chart library (ChartoraL.so) and the chart
// control (which this platform cannot create, so the library draws every
// chart). A device context is a cairo context owned by the caller.
//
// The chart types, X value kinds, truncate modes and ChartAutoColor are those
// of the chart library's binary interface; the types and kinds only the main program
// knows are added here.

#include "report/ChartLibraryBinding.h"

#include <cairo.h>

#include <cstdint>
#include <string>

// A line chart whose series take the default palette colours (the library
// receives it as a plain line chart), and the map chart that no back end of
// this program draws.
inline constexpr int ChartTypePaletteLine = 101;
inline constexpr int ChartTypeMap = 102;

// X value kinds whose points carry their own labels.
inline constexpr int XValueMonth = 3;
inline constexpr int XValueYear = 4;

// Colours are 0x00BBGGRR values.
using COLORREF = uint32_t;

class CChart {
public:
    virtual void SetOptions(const std::string& xTitle, const std::string& yTitle, int xValueKind, bool showLegend,
                            bool verticalXLabels, int truncateMode);
    virtual ~CChart();
    // Starts a new series; later points belong to it.
    virtual void AddSeries(const std::string& title, COLORREF colour);
    // Adds a point to the current series; a pie chart's points are its slices.
    virtual void AddPoint(double x, double y, const std::string& label, COLORREF colour);
    // True while the chart has no point.
    virtual bool IsEmpty();

    CChart() = default;
    CChart(const CChart&) = delete;
    CChart& operator=(const CChart&) = delete;
};

class CExtChart : public CChart {
public:
    // Paints the chart into that rectangle of the context.
    virtual void Draw(cairo_t* dc, int left, int top, int right, int bottom) = 0;
    // A null date format keeps the current one.
    virtual void SetRegionalSettings(const char* dateFormat, char decimalSeparator, char thousandSeparator) = 0;
};

// The default colours of the first ten series of a palette line chart and the
// first ten slices of a pie, by low-colour display and 3D view.
COLORREF GetDefaultChartColour(bool lowColor, bool view3D, int index);

// A COLORREF as cairo's red, green and blue (0..1), and as 0xRRGGBB.
void SetCairoColour(cairo_t* dc, COLORREF colour);
uint32_t ColorRefToRgb(COLORREF colour);
COLORREF RgbToColorRef(uint32_t rgb);
