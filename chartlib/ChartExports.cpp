// The seven exported functions over the library's one chart. Every export
// catches everything: an exception must never cross into the caller.

#include "chartlib/ChartText.h"
#include "chartlib/NVLChart.h"
#include "chartlib/ChartoraL.h"

#include <memory>

// C linkage keeps the names unmangled, and default visibility exports them even when the library
// is built with hidden symbols.
#define CHARTORA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One static pointer shared by the exports, empty until CreateChart fills it. It is returned by
// reference so that callers can replace or reset the chart itself.
std::unique_ptr<chartora::TNVLChart>& TheChart()
{
    static std::unique_ptr<chartora::TNVLChart> chart;
    return chart;
}

} // namespace

CHARTORA_EXPORT void CreateChart(int32_t chartType, uint8_t lowColor, const char* title, uint8_t view3D,
                                 const char* fontName)
{
    try {
        // The old chart is freed before the new one is built. If construction throws, the pointer
        // stays empty and the other exports do nothing until the next successful CreateChart.
        TheChart().reset();
        TheChart() = std::make_unique<chartora::TNVLChart>(chartType, lowColor != 0, chartora::TextFromC(title),
                                                           view3D != 0, chartora::TextFromC(fontName), 1);
    } catch (...) {
        TheChart().reset();
    }
}

CHARTORA_EXPORT void DestroyChart(void)
{
    TheChart().reset();
}

CHARTORA_EXPORT void DrawChart(cairo_t* dc, ChartRect rect)
{
    try {
        if (auto& chart = TheChart()) {
            // PrepareAxes comes first because Draw reads the axis ranges and label settings as
            // they stand.
            chart->PrepareAxes(rect);
            chart->Draw(dc, rect);
        }
    } catch (...) {
    }
}

CHARTORA_EXPORT void SetChartOptions(const char* xTitle, const char* yTitle, int32_t xValueKind, uint8_t showLegend,
                                     uint8_t verticalXLabels, int32_t truncateMode)
{
    try {
        // A call without a chart is ignored, so options have to follow CreateChart; a later
        // CreateChart starts again with a new object.
        if (auto& chart = TheChart())
            chart->SetOptions(chartora::TextFromC(xTitle), chartora::TextFromC(yTitle), xValueKind,
                              showLegend != 0, verticalXLabels != 0, truncateMode);
    } catch (...) {
    }
}

CHARTORA_EXPORT void SetChartRegionalSettings(const char* dateFormat, char decimalSeparator, char thousandSeparator)
{
    try {
        if (auto& chart = TheChart())
            chart->SetRegionalSettings(dateFormat, decimalSeparator, thousandSeparator);
    } catch (...) {
    }
}

CHARTORA_EXPORT void AddChartSeries(const char* title, uint32_t colour)
{
    try {
        if (auto& chart = TheChart())
            chart->AddSeries(chartora::TextFromC(title), colour);
    } catch (...) {
    }
}

CHARTORA_EXPORT void AddChartPoint(double x, double y, const char* label, uint32_t colour)
{
    try {
        if (auto& chart = TheChart())
            chart->AddPoint(x, y, chartora::TextFromC(label), colour);
    } catch (...) {
    }
}
