#pragma once

// The chart back end over the chart library ChartoraL.so. The library is
// loaded from the program's own folder by the first chart of the process,
// bound by the names of its seven exports and never unloaded. It keeps one
// chart at a time: each CReportDLLChart owns that chart from construction to
// destruction, so no two may live at once.

#include "report/Chart.h"

#include <mutex>
#include <string>

class CReportBuilder;

// The seven exports of the chart library.
struct ChartLibraryExports {
    CreateChartFn CreateChart = nullptr;
    DestroyChartFn DestroyChart = nullptr;
    DrawChartFn DrawChart = nullptr;
    SetChartOptionsFn SetChartOptions = nullptr;
    SetChartRegionalSettingsFn SetChartRegionalSettings = nullptr;
    AddChartSeriesFn AddChartSeries = nullptr;
    AddChartPointFn AddChartPoint = nullptr;
};

// The library's file name, as the failure message names it.
inline constexpr const char* kChartLibraryFileName = "ChartoraL.so";

// Binds the library once per process from the executable's folder. Throws
// CReportError("Cannot load ChartoraL.so") when it cannot be loaded or lacks
// an export; the binding then stays empty and the next chart tries again.
const ChartLibraryExports& LoadChartLibrary();

// Loads the library file at the path and binds all seven exports. On failure
// the library is closed again, the exports stay empty and the result is
// false with the loader's message in error.
bool BindChartLibrary(const std::string& path, ChartLibraryExports& exports, std::string& error);

class CReportDLLChart : public CExtChart {
public:
    // Loads the library when needed (a failure is thrown and no chart
    // results) and creates its chart.
    CReportDLLChart(int chartType, bool lowColor, const std::string& title, bool view3D,
                    const std::string& fontName);
    // The same over a given set of exports (not owned; must outlive the chart).
    CReportDLLChart(const ChartLibraryExports& exports, int chartType, bool lowColor, const std::string& title,
                    bool view3D, const std::string& fontName);
    ~CReportDLLChart() override;

    void SetOptions(const std::string& xTitle, const std::string& yTitle, int xValueKind, bool showLegend,
                    bool verticalXLabels, int truncateMode) override;
    void AddSeries(const std::string& title, COLORREF colour) override;
    void AddPoint(double x, double y, const std::string& label, COLORREF colour) override;
    bool IsEmpty() override;
    void Draw(cairo_t* dc, int left, int top, int right, int bottom) override;
    void SetRegionalSettings(const char* dateFormat, char decimalSeparator, char thousandSeparator) override;

    int GetChartType() const { return m_chartType; }

private:
    // The library's one chart belongs to this object while it lives: a chart
    // made on another thread waits until this one is destroyed.
    std::unique_lock<std::recursive_mutex> m_libraryChart;
    const ChartLibraryExports& m_lib;
    int m_seriesCount = 0;
    int m_pointCount = 0;
    int m_chartType;
    bool m_view3D;
    bool m_lowColor;
};

// The chart library back end as the HTML report builder creates it: series
// titles, point labels and axis titles reach the library as their display
// texts (without the report text marks).
class CHTMLReportChart : public CReportDLLChart {
public:
    CHTMLReportChart(CReportBuilder* builder, int chartType, bool lowColor, const std::string& title, bool view3D,
                     const std::string& fontName);
    CHTMLReportChart(CReportBuilder* builder, const ChartLibraryExports& exports, int chartType, bool lowColor,
                     const std::string& title, bool view3D, const std::string& fontName);

    void SetOptions(const std::string& xTitle, const std::string& yTitle, int xValueKind, bool showLegend,
                    bool verticalXLabels, int truncateMode) override;
    void AddSeries(const std::string& title, COLORREF colour) override;
    void AddPoint(double x, double y, const std::string& label, COLORREF colour) override;

private:
    CReportBuilder* m_builder;
};
