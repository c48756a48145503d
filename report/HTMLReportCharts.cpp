// Charts of the HTML report: the image reference in the page, the choice of
// back end, and the PNG file of each chart.

#include "report/ChartFX.h"
#include "report/HTMLReportBuilder.h"
#include "report/ReportDLLChart.h"
#include "report/ReportText.h"
#include "report/WebImageDC.h"

#include "foundation/HtmlUtils.h"
#include "foundation/SystemInfo.h"
#include "foundation/TextUtils.h"
#include "settings/Options.h"

#include <cerrno>
#include <cstring>

namespace {

int ChartSide(int32_t value, int fallback)
{
    return value > 0 && value <= CHTMLReportBuilder::kMaxChartSide ? value : fallback;
}

} // namespace

int CHTMLReportBuilder::GetChartWidth() const
{
    // A size of 0, a negative one or one too large for memory would give no
    // usable picture: the template's defaults take its place.
    if (m_style == 1) return ChartSide(m_template.Number(ReportTemplate::WideChartWidth), 900);
    return ChartSide(m_template.Number(ReportTemplate::ChartWidth), 600);
}

int CHTMLReportBuilder::GetChartHeight() const
{
    return ChartSide(m_template.Number(ReportTemplate::ChartHeight), 300);
}

CChart* CHTMLReportBuilder::AddChart(const std::string& category, const std::string& section,
                                     const std::string& title, const std::string& tableId,
                                     const std::string& itemKind, int chartType, const std::string& dateFormat)
{
    SelectItem(category, section, MakeItemId(tableId, itemKind));
    m_currentChartWidth = GetChartWidth();
    m_currentChartHeight = GetChartHeight();

    const std::string name = MakeUniqueFileName(MakeFileName(GetItemName(title)), ".png");
    AppendText(FillPlaceholders(m_template.Text(ReportTemplate::Chart),
                                {{"%ChartWidth%", Int64ToString(m_currentChartWidth)},
                                 {"%ChartHeight%", Int64ToString(m_currentChartHeight)},
                                 {"%ChartFile%", m_linkPrefix + GetPeriodPrefix() + name},
                                 {"%ChartTitle%", EscapeHtml(GetItemDisplayText(title))}}));
    m_currentChartFile = m_filesPrefix + name;

    const std::string& templateFont = m_template.Text(ReportTemplate::ChartFont);
    const std::string fontName = templateFont.empty() ? std::string("MS Sans Serif") : templateFont;
    std::string chartDateFormat = dateFormat;
    if (chartDateFormat.empty() && m_environment != nullptr) {
        const std::string reportFormat = m_environment->GetReportDateFormat();
        if (!reportFormat.empty()) chartDateFormat = ConvertDateFormatToChartFormat(reportFormat);
    }

    m_currentChart.reset();

    const bool lowColor = GetDisplayColorCount() <= 256;
    const bool view3D = m_options != nullptr ? m_options->Charts3D : true;
    const bool controlAllowed = m_options != nullptr && m_options->ChartControlAllowed;
    if (controlAllowed && !lowColor) {
        const bool drawingMode = m_options->ChartFXColorOption;
        bool unusable = false;
        auto chart = std::make_unique<CHTMLReportChartFX>(this, chartType, std::string(), view3D, fontName,
                                                          drawingMode, m_currentChartWidth, m_currentChartHeight,
                                                          unusable);
        if (unusable) {
            // No control in this process: the chart library draws from now on.
            chart.reset();
            m_options->ChartControlAllowed = false;
        } else {
            m_currentChart = std::move(chart);
        }
    }
    if (!m_currentChart)
        m_currentChart = std::make_unique<CHTMLReportChart>(this, chartType, lowColor, std::string(), view3D, fontName);

    m_currentChart->SetRegionalSettings(chartDateFormat.empty() ? nullptr : chartDateFormat.c_str(),
                                        m_decimalSeparator, m_thousandSeparator);
    return m_currentChart.get();
}

void CHTMLReportBuilder::FinishChart()
{
    // The chart is deleted whatever happens below.
    std::unique_ptr<CExtChart> chart = std::move(m_currentChart);
    if (!chart || chart->IsEmpty()) return;
    MarkCurrentItemUsed();
    CWebImageDC image;
    if (!image.Create(m_currentChartWidth, m_currentChartHeight))
        throw CReportError("Cannot create file " + m_currentChartFile + ": " + std::strerror(ENOMEM));
    chart->Draw(image.GetContext(), 0, 0, m_currentChartWidth, m_currentChartHeight);
    std::string png;
    if (!image.EncodePNG(png))
        throw CReportError("Cannot create file " + m_currentChartFile + ": the picture cannot be encoded as PNG");
    // A picture that cannot be written is a failure of the report: the page
    // would show a broken image. Like a page it is written into the files
    // folder without following a link, and put in place with the pages, so
    // a report cut short keeps the previous report's pages and charts.
    CReportFile file(m_currentChartFile, &m_batch);
    file.WriteBytes(png);
    file.Close();
    RegisterFile(m_currentChartFile);
}
