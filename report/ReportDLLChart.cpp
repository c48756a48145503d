/*
 * Draws charts through function pointers bound at run time from a shared library. The first chart
 * triggers the binding, and later ones reuse the stored exports. A chart takes a process-wide
 * lock, creates the library's chart, passes it options, series and points, and destroys it before
 * the lock is released. Automatic colours are chosen here from running counts of series and
 * points, so the order of the Add calls matters. The HTML variant turns texts into display texts
 * first and then follows the same path.
 */
#include "report/ReportDLLChart.h"

#include "foundation/FileUtils.h"
#include "platform/ExecutablePath.h"
#include "report/ReportBuilder.h"

#include <dlfcn.h>

namespace {

// Guards s_exports and s_bound while the library is being bound.
std::mutex s_bindingLock;
ChartLibraryExports s_exports;
bool s_bound = false;

// Being recursive, the lock holds back other threads only; within one thread the caller must keep
// to one chart at a time. A chart must be destroyed on the thread that made it, since a mutex has
// to be unlocked by its owner.
std::recursive_mutex& LibraryChartLock()
{
    static std::recursive_mutex lock;
    return lock;
}

} // namespace

bool BindChartLibrary(const std::string& path, ChartLibraryExports& exports, std::string& error)
{
    exports = ChartLibraryExports();
    // RTLD_NOW resolves the library's own references at once, so an unresolved one fails here and
    // not in the middle of a chart. RTLD_LOCAL keeps its symbols away from libraries loaded later.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* message = ::dlerror();
        error = message != nullptr ? message : "dlopen failed";
        return false;
    }
    // Bound into a local first, so the caller's exports stay empty unless all names are found.
    ChartLibraryExports bound;
    bool complete = true;
    auto bind = [&](auto& pointer, const char* name) {
        void* symbol = ::dlsym(handle, name);
        if (symbol == nullptr) {
            complete = false;
            // Missing names are collected, as in "missing export DrawChart; missing export
            // AddChartPoint". Text already in error is kept in front, so callers should pass an
            // empty string.
            error += std::string(error.empty() ? "" : "; ") + "missing export " + name;
        }
        // The cast takes the slot's own pointer type and nothing checks it, so the declared
        // signatures must match the library's.
        pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(symbol);
    };
    bind(bound.CreateChart, "CreateChart");
    bind(bound.DestroyChart, "DestroyChart");
    bind(bound.DrawChart, "DrawChart");
    bind(bound.SetChartOptions, "SetChartOptions");
    bind(bound.SetChartRegionalSettings, "SetChartRegionalSettings");
    bind(bound.AddChartSeries, "AddChartSeries");
    bind(bound.AddChartPoint, "AddChartPoint");
    if (!complete) {
        // A library without every export is no chart library: calling a
        // missing one would crash, so the load counts as failed.
        ::dlclose(handle);
        return false;
    }
    // Never unloaded: the library stays until the program ends.
    exports = bound;
    return true;
}

const ChartLibraryExports& LoadChartLibrary()
{
    std::lock_guard<std::mutex> guard(s_bindingLock);
    if (s_bound) return s_exports;
    // The file name is appended directly, so the folder text needs its trailing separator.
    const std::string path = GetFileFolder(GetExecutablePath()) + kChartLibraryFileName;
    std::string error;
    if (!BindChartLibrary(path, s_exports, error))
        throw CReportError(std::string("Cannot load ") + kChartLibraryFileName);
    // Set only after success, which is why a failed load is tried again by the next chart.
    s_bound = true;
    return s_exports;
}

// ---------------------------------------------------------------- CReportDLLChart

CReportDLLChart::CReportDLLChart(int chartType, bool lowColor, const std::string& title, bool view3D,
                                 const std::string& fontName)
    : CReportDLLChart(LoadChartLibrary(), chartType, lowColor, title, view3D, fontName)
{
}

// The lock is the first member, so it is taken before CreateChart and released after the
// destructor body.
CReportDLLChart::CReportDLLChart(const ChartLibraryExports& exports, int chartType, bool lowColor,
                                 const std::string& title, bool view3D, const std::string& fontName)
    : m_libraryChart(LibraryChartLock()), m_lib(exports), m_chartType(chartType), m_view3D(view3D),
      m_lowColor(lowColor)
{
    // The library is given a palette line chart as a plain line; m_chartType keeps the difference
    // for AddSeries.
    m_lib.CreateChart(chartType == ChartTypePaletteLine ? ChartTypeLine : chartType, lowColor ? 1 : 0,
                      title.c_str(), view3D ? 1 : 0, fontName.c_str());
}

CReportDLLChart::~CReportDLLChart()
{
    m_lib.DestroyChart();
}

void CReportDLLChart::SetOptions(const std::string& xTitle, const std::string& yTitle, int xValueKind,
                                 bool showLegend, bool verticalXLabels, int truncateMode)
{
    m_lib.SetChartOptions(xTitle.c_str(), yTitle.c_str(), xValueKind, showLegend ? 1 : 0, verticalXLabels ? 1 : 0,
                          truncateMode);
}

void CReportDLLChart::AddSeries(const std::string& title, COLORREF colour)
{
    // In a palette line chart, series one to ten get default colours 0 to 9, and the eleventh
    // passes ChartAutoColor on. Other chart types use one fixed colour.
    if (colour == ChartAutoColor) {
        if (m_chartType == ChartTypePaletteLine) {
            // From the eleventh series on the library chooses.
            if (m_seriesCount < 10) colour = GetDefaultChartColour(m_lowColor, m_view3D, m_seriesCount);
        } else {
            colour = 0xFF0000;
        }
    }
    m_lib.AddChartSeries(title.c_str(), colour);
    ++m_seriesCount;
}

void CReportDLLChart::AddPoint(double x, double y, const std::string& label, COLORREF colour)
{
    // Points with a given colour count too: if the first slice has its own, an automatic second
    // slice gets default colour 1. From the eleventh point on ChartAutoColor reaches the library.
    if (colour == ChartAutoColor && m_chartType == ChartTypePie && m_pointCount < 10)
        colour = GetDefaultChartColour(m_lowColor, m_view3D, m_pointCount);
    m_lib.AddChartPoint(x, y, label.c_str(), colour);
    ++m_pointCount;
}

bool CReportDLLChart::IsEmpty()
{
    // Series alone do not count, so a chart with series but no points is empty.
    return m_pointCount == 0;
}

void CReportDLLChart::Draw(cairo_t* dc, int left, int top, int right, int bottom)
{
    m_lib.DrawChart(dc, ChartRect{left, top, right, bottom});
}

void CReportDLLChart::SetRegionalSettings(const char* dateFormat, char decimalSeparator, char thousandSeparator)
{
    m_lib.SetChartRegionalSettings(dateFormat, decimalSeparator, thousandSeparator);
}

// ---------------------------------------------------------------- CHTMLReportChart

CHTMLReportChart::CHTMLReportChart(CReportBuilder* builder, int chartType, bool lowColor, const std::string& title,
                                   bool view3D, const std::string& fontName)
    : CReportDLLChart(chartType, lowColor, title, view3D, fontName), m_builder(builder)
{
}

// The chart title goes to the library as given. The builder is not owned and is used unchecked by
// the later calls, so it must be non-null and outlive them.
CHTMLReportChart::CHTMLReportChart(CReportBuilder* builder, const ChartLibraryExports& exports, int chartType,
                                   bool lowColor, const std::string& title, bool view3D,
                                   const std::string& fontName)
    : CReportDLLChart(exports, chartType, lowColor, title, view3D, fontName), m_builder(builder)
{
}

void CHTMLReportChart::SetOptions(const std::string& xTitle, const std::string& yTitle, int xValueKind,
                                  bool showLegend, bool verticalXLabels, int truncateMode)
{
    const std::string y = m_builder->GetItemDisplayText(yTitle);
    const std::string x = m_builder->GetItemDisplayText(xTitle);
    CReportDLLChart::SetOptions(x, y, xValueKind, showLegend, verticalXLabels, truncateMode);
}

void CHTMLReportChart::AddSeries(const std::string& title, COLORREF colour)
{
    CReportDLLChart::AddSeries(m_builder->GetItemDisplayText(title), colour);
}

void CHTMLReportChart::AddPoint(double x, double y, const std::string& label, COLORREF colour)
{
    // Only the label changes here; the base method still picks the colour and counts the point.
    CReportDLLChart::AddPoint(x, y, m_builder->GetItemDisplayText(label), colour);
}
