/*
 * Keeps a chart's series, points and labels in memory and hands them to a chart control in one
 * transfer when the chart is drawn. The control belongs to a host that outlives the charts, so a
 * chart looks it up on each use and does nothing without one. SetOptions has to come before
 * AddSeries and AddPoint, because texts are shortened and labels chosen as they are added. Drawing
 * then transfers the data, lets the control compute its scale and adjusts the axes of line charts.
 * A line chart with a legend is painted into memory first, so that a marked element can be cut out
 * of the pixels.
 */
#include "report/ChartFX.h"

#include "foundation/TextUtils.h"
#include "report/ReportBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Code points of UTF-8 text: lengths and cuts count characters, never bytes.
std::vector<std::size_t> CharacterStarts(const std::string& text)
{
    // Holds the byte offset of each character: a byte of the form 10xxxxxx continues the one
    // before and is skipped. The three bytes C3 A9 2F ("é/") give offsets 0 and 2.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    return starts;
}

// Rounds halves away from zero, so 2.5 becomes 3. The negated comparison also catches NaN; such
// values and those beyond the int64_t range give an empty text, because converting them would be
// undefined.
std::string WholeNumberText(double value, char thousandSeparator)
{
    const double rounded = std::round(value);
    if (!(std::fabs(rounded) < 9.2e18)) return std::string();
    return FormatInt64WithSeparator(static_cast<int64_t>(rounded), thousandSeparator);
}

// Unlike WholeNumberText this drops the fraction, so 2.9 gives "2", and puts in no separators.
std::string PlainWholeNumber(double value)
{
    if (!(std::fabs(value) < 9.2e18)) return std::string();
    return Int64ToString(static_cast<int64_t>(value));
}

// The most labels one axis gets, whatever step the control reports.
constexpr double kMostAxisLabels = 1000;

} // namespace

// ---------------------------------------------------------------- control host

CChartControlHost::CChartControlHost(Factory factory) : m_factory(std::move(factory)) {}

IChartControl* CChartControlHost::Acquire()
{
    // A failure is final: once the flag is set the factory is not asked again.
    if (m_unusable) return nullptr;
    if (!m_control) {
        if (m_factory) m_control = m_factory();
        if (!m_control) {
            m_unusable = true;
            return nullptr;
        }
    }
    return m_control.get();
}

void CChartControlHost::Release()
{
    // Leaves the unusable flag alone, so a later Acquire may create a new control. Charts that are
    // still alive find no control from here on.
    m_control.reset();
}

CChartControlHost& GetChartControlHost()
{
    // No control exists on this platform: the factory makes none.
    static CChartControlHost host;
    return host;
}

bool LoadGdiPlusForChartFX()
{
    // Sets only the flag. A control that already exists stays owned by the host, but charts stop
    // using it.
    GetChartControlHost().MarkUnusable();
    return false;
}

// ---------------------------------------------------------------- CChartFX

CChartFX::CChartFX(CChartControlHost& host, CReportBuilder* builder, int chartType, const std::string&,
                   bool view3D, const std::string& fontName, bool drawingMode, int width, int height,
                   bool& unusable)
    : m_host(host), m_fontName(fontName), m_builder(builder), m_width(width), m_height(height),
      m_chartType(chartType), m_view3D(view3D), m_drawingMode(drawingMode)
{
    // A control left by an earlier chart is reused; a new one is made only when the host has none.
    if (!m_host.IsUnusable() && m_host.GetControl() == nullptr) m_host.Acquire();
    // Read after Acquire, since a failed creation sets the flag in that call.
    unusable = m_host.IsUnusable();
    ConfigureControl();
}

CChartFX::~CChartFX()
{
    // The host owns the control, so the chart only empties it for the next one.
    if (IChartControl* control = Control()) control->ClearData(IChartControl::kClearAll);
}

IChartControl* CChartFX::Control() const
{
    // Looked up on each call and not kept in a member, because Release can destroy the control
    // while the chart lives.
    return m_host.IsUnusable() ? nullptr : m_host.GetControl();
}

void CChartFX::ConfigureControl()
{
    IChartControl* control = Control();
    if (control == nullptr) return;
    // The control may have served another chart, whose data must not show up in this one.
    control->ClearData(IChartControl::kClearAll);
    int gallery = 1;
    switch (m_chartType) {
    case ChartTypeBar: gallery = 2; break;
    case ChartTypePie: gallery = 5; break;
    case ChartTypeHorizBar: gallery = 20; break;
    default: gallery = 1; break;
    }
    control->SetGallery(gallery);
    // 8 points at the screen's 96 pixels per inch.
    control->SetFont(m_fontName, 8.0 * 96 / 96, 400, 1);
    control->SetColour(IChartControl::ColourChartBack, 0xFFFFFF);
    control->SetColour(IChartControl::ColourChartInside, 0xFFFFFF);
    control->SetColour(IChartControl::ColourChartBorder, 0x333333);
    control->SetColour(IChartControl::ColourAxisX, 0xE03828);
    control->SetColour(IChartControl::ColourAxisY, 0xE03828);
    // CopyDrawnArea finds the element by this exact colour, so the value there must change
    // together with this one.
    if (IsLine()) control->SetColour(IChartControl::ColourProbe, 0x123456);
    control->SetView3D(m_view3D);
    control->SetDrawingMode(m_drawingMode ? 2 : 128);
}

void CChartFX::SetOptions(const std::string& xTitle, const std::string& yTitle, int xValueKind, bool showLegend,
                          bool verticalXLabels, int truncateMode)
{
    // The options are stored even without a control: AddPoint reads the X value kind, ShortenText
    // the truncate mode, and the axis layout the legend flag.
    m_xValueKind = xValueKind;
    m_showLegend = showLegend;
    m_verticalXLabels = verticalXLabels;
    m_truncateMode = truncateMode;
    IChartControl* control = Control();
    if (control == nullptr) return;
    if (IsLine()) {
        control->SetAxisTitle(IChartControl::AxisX, xTitle);
        control->SetAxisTitle(IChartControl::AxisY, yTitle);
        control->SetLegendVisible(showLegend);
        if (verticalXLabels) control->SetLabelAngle(IChartControl::AxisX, 90);
    } else if (m_chartType == ChartTypeBar) {
        control->SetAxisTitle(IChartControl::AxisX, xTitle);
        control->SetAxisTitle(IChartControl::AxisY, yTitle);
    } else if (m_chartType == ChartTypeHorizBar) {
        // The values of horizontal bars run along the value axis.
        control->SetAxisTitle(IChartControl::AxisY, xTitle);
    }
}

void CChartFX::AddSeries(const std::string& title, COLORREF)
{
    if (m_host.IsUnusable()) return;
    SeriesCache series;
    // The limit of 30 is for the plain line type alone; a palette line chart gets 40 like the
    // others.
    series.title = ShortenText(title, m_chartType == ChartTypeLine ? 30 : 40);
    m_series.push_back(std::move(series));
    ++m_seriesCount;
    // Restarts the count from which AddPoint works out the longest series.
    m_pointsInSeries = 0;
}

void CChartFX::AddPoint(double x, double y, const std::string& label, COLORREF)
{
    if (m_host.IsUnusable()) return;
    // A point needs a series to belong to.
    if (m_series.empty()) return;
    m_series.back().points.push_back(XYValue{x, y});
    ++m_pointCount;
    ++m_pointsInSeries;
    // Becomes the points per series of the transfer: series of 3 and 5 points give 5.
    m_mostPoints = std::max(m_mostPoints, m_pointsInSeries);
    switch (m_chartType) {
    case ChartTypeLine:
    case ChartTypePaletteLine:
        // The labels form one list for the whole chart, in the order the points arrive, and not
        // one list per series.
        if (m_xValueKind == XValueMonth || m_xValueKind == XValueYear) m_labels.push_back(label);
        // Starts from 0, so a chart of negative values keeps 0 as its largest. A NaN is passed
        // over, because std::max returns its first argument when the comparison fails.
        m_largestValue = std::max(m_largestValue, y);
        break;
    case ChartTypeBar:
        m_labels.push_back(label.empty() ? PlainWholeNumber(x) : label);
        m_largestValue = std::max(m_largestValue, y);
        break;
    case ChartTypePie:
        m_labels.push_back(ShortenText(label, 35));
        break;
    case ChartTypeHorizBar:
        m_labels.push_back(ShortenText(label, 50));
        // Horizontal bars carry their value in x, which is also what TransferData sends for them.
        m_largestValue = std::max(m_largestValue, x);
        break;
    default:
        break;
    }
}

bool CChartFX::IsEmpty()
{
    // Counts points, so a chart with series but no points is still empty.
    return m_pointCount == 0;
}

// Nothing is kept here: the axis layout takes its separator and its dates from the report builder.
void CChartFX::SetRegionalSettings(const char*, char, char) {}

std::string CChartFX::ShortenText(const std::string& text, std::size_t maximum) const
{
    const std::vector<std::size_t> starts = CharacterStarts(text);
    const std::size_t length = starts.size();
    if (length <= maximum) return text;
    bool keepEnd;
    if (m_truncateMode == TruncateKeepEnd)
        keepEnd = true;
    else if (m_truncateMode == TruncateKeepStart)
        keepEnd = false;
    else
        keepEnd = text.starts_with("/") || text.starts_with("http://");
    if (!keepEnd) {
        // The three dots count towards the limit: a maximum of 30 keeps 27 characters. The index
        // is valid because the text has more than maximum characters here.
        const std::size_t keep = maximum >= 3 ? maximum - 3 : 0;
        return text.substr(0, starts[keep]) + "...";
    }
    // The scan for a blank or a slash starts L - M - 3 characters in
    // (0-based), one position later than the chart library's.
    const long long over = static_cast<long long>(length) - static_cast<long long>(maximum) - 3;
    // With a maximum of 30, a text of 50 characters is scanned from 17. One of 31 or 32 gives a
    // negative start, which has to become 0 before the unsigned conversion.
    const std::size_t scanFrom = over > 0 ? static_cast<std::size_t>(over) : 0;
    for (std::size_t i = scanFrom; i < length; ++i) {
        const char c = text[starts[i]];
        // The blank itself is dropped, while a slash or backslash stays at the head of the kept
        // part. A blank in last place leaves just the dots.
        if (c == ' ') return "..." + text.substr(i + 1 < length ? starts[i + 1] : text.size());
        if (c == '/' || c == '\\') return "..." + text.substr(starts[i]);
    }
    // Without a blank or slash to cut at, the text is cut where the scan began.
    return "..." + text.substr(starts[scanFrom]);
}

// ---------------------------------------------------------------- drawing

void CChartFX::Draw(cairo_t* dc, int left, int top, int right, int bottom)
{
    IChartControl* control = Control();
    if (control == nullptr) return;
    // The cached data is only read, so the chart can be drawn more than once.
    TransferData();
    if (IsLine() && m_showLegend)
        CopyDrawnArea(dc, left, top, right, bottom);
    else
        control->Paint(dc, left, top, right, bottom, IChartControl::kPaintFlags);
}

void CChartFX::TransferData()
{
    IChartControl* control = Control();
    if (control == nullptr) return;
    // The size comes from the longest series; in a shorter one the remaining points are not set.
    control->OpenData(static_cast<int>(m_series.size()), m_mostPoints);
    for (std::size_t s = 0; s < m_series.size(); ++s) {
        control->SetSeriesTitle(static_cast<int>(s), m_series[s].title);
        const auto& points = m_series[s].points;
        for (std::size_t p = 0; p < points.size(); ++p) {
            const int si = static_cast<int>(s), pi = static_cast<int>(p);
            control->SetValue(si, pi, m_chartType == ChartTypeHorizBar ? points[p].x : points[p].y);
            if (IsLine() && m_xValueKind != XValuePlain) control->SetXValue(si, pi, points[p].x);
        }
    }
    for (std::size_t i = 0; i < m_labels.size(); ++i) control->SetPointLabel(static_cast<int>(i), m_labels[i]);
    control->CloseData();

    if (IsLine()) {
        // LayOutLineAxes reads the minimum, maximum and step that this call computes, so it must
        // come after the data and before the layout.
        control->RecalculateScale();
        LayOutLineAxes();
    } else if (m_chartType == ChartTypeBar || m_chartType == ChartTypeHorizBar) {
        if (m_chartType == ChartTypeHorizBar) {
            const double setting = control->GetValueAxisSetting();
            if (setting != 1.0 && setting != -1.0) control->SetValueAxisSetting(1.0);
        }
        control->RecalculateScale();
    }
}

void CChartFX::LayOutLineAxes()
{
    // Not checked for null, since TransferData has already done so before calling.
    IChartControl* control = Control();
    const char thousands = m_builder != nullptr ? m_builder->GetThousandSeparator() : ',';

    // Value axis: room of a twentieth of the range above the largest value.
    const double minimum = control->GetAxisMin(IChartControl::AxisY);
    double maximum = control->GetAxisMax(IChartControl::AxisY);
    // A step of at least 1 suits the whole-number labels and keeps the label loop moving forward;
    // a NaN step also becomes 1.
    double step = std::max(1.0, std::fabs(control->GetAxisStep(IChartControl::AxisY)));
    const double range = maximum - minimum;
    // With an axis from 0 to 100 and a largest value of 98, the 2 left above it are less than 100
    // / 20 = 5, so the axis is extended to 103.
    if (maximum - m_largestValue < range / 20) maximum = m_largestValue + range / 20;
    // Caps the labels: a range of 50000 with step 10 would need 5000, so the step becomes 50.
    if (std::isfinite(maximum) && std::isfinite(minimum) && (maximum - minimum) / step > kMostAxisLabels)
        step = std::ceil((maximum - minimum) / kMostAxisLabels);
    control->SetAxisStep(IChartControl::AxisY, step);
    control->SetAxisMin(IChartControl::AxisY, minimum);
    control->SetAxisMax(IChartControl::AxisY, maximum);
    // An infinite bound would keep the loop from ending.
    if (std::isfinite(maximum) && std::isfinite(minimum))
        for (double v = minimum; v <= maximum; v += step)
            control->SetAxisLabel(IChartControl::AxisY, v, WholeNumberText(v, thousands));

    if (m_xValueKind == XValuePlain) return;
    // X axis: fewer labels on narrow charts, more without a legend.
    bool any = false;
    double xMin = 0, xMax = 0;
    for (const auto& series : m_series)
        for (const auto& point : series.points) {
            xMin = any ? std::min(xMin, point.x) : point.x;
            xMax = any ? std::max(xMax, point.x) : point.x;
            any = true;
        }
    if (!any || !std::isfinite(xMin) || !std::isfinite(xMax)) return;
    // A width of 800 gives 200 / 200 + 3 = 4 intervals, or 7 without a legend.
    int n = (m_width - 600) / 200 + 3;
    if (!m_showLegend) n += 3;
    // Narrow charts can reach 0 or less, and n is a divisor below.
    n = std::max(n, 1);
    const double span = xMax - xMin;
    double xStep = std::max(1.0, std::floor(span / n));
    // Rounding down can give too many intervals: a span of 30 with n = 4 gives step 7 and 30 / 7 >
    // 4, so the step becomes 8.
    if (span / xStep > n) xStep += 1;
    if (span / xStep > kMostAxisLabels) xStep = std::ceil(span / kMostAxisLabels);
    double first = std::floor(xMin);
    // Starts at the first whole number inside the data: 4.2 gives 5. The tolerance keeps a value
    // such as 4.00000005 at 4.
    if (xMin - first > 0.0000001) first += 1;
    for (double x = first; x <= xMax; x += xStep) {
        std::string text;
        switch (m_xValueKind) {
        // Turns days since 30 December 1899 into seconds since 1 January 1970: x = 25570 gives
        // 86400.
        case XValueDateTime:
            if (m_builder != nullptr)
                text = m_builder->FormatDate(static_cast<int64_t>(std::llround(86400 * (x - 25569))), false);
            break;
        // Here x counts weeks from the day m_weekOffset, so x = 2 lies 14 days after it.
        case XValueDateLabels:
            if (m_builder != nullptr)
                text = m_builder->FormatDate(
                    static_cast<int64_t>(std::llround(86400 * (m_weekOffset + 7 * x - 25569))), false);
            break;
        case XValueMonth:
        case XValueYear: {
            // The label of point X - 1, when there is such a point.
            const double index = x - 1;
            // The range is checked on the double, before the conversion to an unsigned index.
            // Positions outside it get an empty label.
            if (index >= 0 && index < static_cast<double>(m_labels.size()))
                text = m_labels[static_cast<std::size_t>(index)];
            break;
        }
        default: text = WholeNumberText(x, thousands); break;
        }
        control->SetAxisLabel(IChartControl::AxisX, x, text);
    }
}

void CChartFX::CopyDrawnArea(cairo_t* dc, int left, int top, int right, int bottom)
{
    IChartControl* control = Control();
    const int w = right - left, h = bottom - top;
    if (w <= 0 || h <= 0) return;
    // The 50 extra columns hold picture that moves into view from the right when the gap is
    // closed.
    const int bufferWidth = w + 50;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, bufferWidth, h);
    // Nothing is drawn when the buffer cannot be made; the surface cairo returns for an error
    // still has to be destroyed.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return;
    }
    cairo_t* memory = cairo_create(surface);
    // Counted in pixels of four bytes, to index the buffer as uint32_t.
    const int stride = cairo_image_surface_get_stride(surface) / 4;
    auto pixels = [&]() { return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface)); };
    auto at = [&](int x, int y) -> uint32_t& { return pixels()[static_cast<std::ptrdiff_t>(y) * stride + x]; };

    // The probe colour as this surface stores it.
    cairo_surface_flush(surface);
    // As a COLORREF this has red 0x56, green 0x34 and blue 0x12, so the pixel becomes 0x563412.
    // The top byte is masked off in comparisons, as RGB24 does not use it.
    at(0, 0) = ColorRefToRgb(0x123456);
    cairo_surface_mark_dirty(surface);
    cairo_surface_flush(surface);
    const uint32_t probe = at(0, 0) & 0xFFFFFF;
    at(0, 0) = 0xFFFFFF;
    cairo_surface_mark_dirty(surface);

    control->Paint(memory, 0, 0, bufferWidth, h, IChartControl::kPaintFlags);
    // Pending drawing must reach the memory before the pixels are read directly.
    cairo_surface_flush(surface);

    auto isProbe = [&](int x, int y) { return (at(x, y) & 0xFFFFFF) == probe; };
    auto isWhite = [&](int x, int y) { return (at(x, y) & 0xFFFFFF) == 0xFFFFFF; };
    const int row = h / 3;
    int probeRight = -1, probeLeft = -1;
    // Scans one row, a third of the way down, from the right, so the rightmost run of the probe
    // colour is taken. If there is none, the picture is copied unchanged.
    for (int x = w - 1; x >= 1; --x) {
        if (isProbe(x, row)) {
            probeRight = x;
            probeLeft = x;
            while (probeLeft - 1 >= 0 && isProbe(probeLeft - 1, row)) --probeLeft;
            break;
        }
    }
    if (probeRight >= 0) {
        int gapStart = probeLeft;
        while (gapStart - 1 >= 0 && isWhite(gapStart - 1, row)) --gapStart;
        // This column lies inside the run just found, so the scan below is sure to meet the probe
        // colour.
        const int mid = (probeLeft + probeRight) / 2;
        int probeBottom = -1, probeTop = -1;
        for (int y = h - 1; y >= 0; --y) {
            if (isProbe(mid, y)) {
                probeBottom = y;
                probeTop = y;
                while (probeTop - 1 >= 0 && isProbe(mid, probeTop - 1)) --probeTop;
                break;
            }
        }
        // White over the probe element and a pixel around it.
        for (int y = std::max(0, probeTop - 1); y <= std::min(h - 1, probeBottom + 1); ++y)
            for (int x = std::max(0, probeLeft - 1); x <= std::min(bufferWidth - 1, probeRight + 1); ++x)
                at(x, y) = 0xFFFFFF;
        // Close the gap: the picture right of the element moves left.
        const int cutLeft = std::max(probeLeft - 4, gapStart);
        // The loop below overwrites columns, so it reads from a copy of the picture.
        const std::vector<uint32_t> before(pixels(), pixels() + static_cast<std::ptrdiff_t>(stride) * h);
        auto source = [&](int x, int y) { return before[static_cast<std::size_t>(y) * stride + x]; };
        // With the element at columns 400 to 409 and white from 380, cutLeft is 396 and the width
        // 18: columns 414 to 431 are laid over 396 to 413.
        const int andWidth = probeRight - cutLeft + 5;
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < andWidth; ++i) {
                const int dx = cutLeft + i, sx = probeRight + 5 + i;
                if (dx < 0 || dx >= bufferWidth || sx < 0 || sx >= bufferWidth) continue;
                // ANDing with white changes nothing, so dark pixels of both pictures survive where
                // they overlap.
                at(dx, y) = (source(dx, y) & source(sx, y)) | 0xFF000000u;
            }
        const std::vector<uint32_t> anded(pixels(), pixels() + static_cast<std::ptrdiff_t>(stride) * h);
        // Moves the rest by the same distance. In that example with w = 500, 118 columns go from
        // 432 to 414, and the source ends exactly at the buffer's edge, 550.
        const int copyWidth = w + cutLeft - 2 * probeRight + 40;
        const int from = 2 * probeRight - cutLeft + 10, to = probeRight + 5;
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < copyWidth; ++i) {
                const int dx = to + i, sx = from + i;
                if (dx < 0 || dx >= bufferWidth || sx < 0 || sx >= bufferWidth) continue;
                at(dx, y) = anded[static_cast<std::size_t>(y) * stride + sx];
            }
        // Tells cairo that the pixels were changed behind its back, before the surface serves as a
        // source.
        cairo_surface_mark_dirty(surface);
    }

    // Save and restore keep the clip and the operator from leaking into the caller's context. The
    // clip holds back the 50 extra columns.
    cairo_save(dc);
    cairo_rectangle(dc, left, top, w, h);
    cairo_clip(dc);
    cairo_set_source_surface(dc, surface, left, top);
    // Replaces what lies in the rectangle instead of blending with it.
    cairo_set_operator(dc, CAIRO_OPERATOR_SOURCE);
    cairo_paint(dc);
    cairo_restore(dc);
    cairo_destroy(memory);
    cairo_surface_destroy(surface);
}

// ---------------------------------------------------------------- CHTMLReportChartFX

CHTMLReportChartFX::CHTMLReportChartFX(CReportBuilder* builder, int chartType, const std::string& title,
                                       bool view3D, const std::string& fontName, bool drawingMode, int width,
                                       int height, bool& unusable)
    : CChartFX(GetChartControlHost(), builder, chartType, title, view3D, fontName, drawingMode, width, height,
               unusable)
{
}

CHTMLReportChartFX::CHTMLReportChartFX(CChartControlHost& host, CReportBuilder* builder, int chartType,
                                       const std::string& title, bool view3D, const std::string& fontName,
                                       bool drawingMode, int width, int height, bool& unusable)
    : CChartFX(host, builder, chartType, title, view3D, fontName, drawingMode, width, height, unusable)
{
}

void CHTMLReportChartFX::SetOptions(const std::string& xTitle, const std::string& yTitle, int xValueKind,
                                    bool showLegend, bool verticalXLabels, int truncateMode)
{
    // The builder must not be null in these overrides, although the axis layout of the base class
    // copes without one.
    const std::string y = m_builder->GetItemDisplayText(yTitle);
    const std::string x = m_builder->GetItemDisplayText(xTitle);
    CChartFX::SetOptions(x, y, xValueKind, showLegend, verticalXLabels, truncateMode);
}

void CHTMLReportChartFX::AddSeries(const std::string& title, COLORREF colour)
{
    // Converted before the base class shortens it, so the length limit applies to the display
    // text.
    CChartFX::AddSeries(m_builder->GetItemDisplayText(title), colour);
}

void CHTMLReportChartFX::AddPoint(double x, double y, const std::string& label, COLORREF colour)
{
    // The base class receives the display text, so its shortening and its fallback to x for an
    // empty bar label both work on that.
    CChartFX::AddPoint(x, y, m_builder->GetItemDisplayText(label), colour);
}
