/*
 * Supplies the default behaviour of a report sink: it works out the title, the hidden columns and
 * the cells of a row, then hands the results to write hooks that do nothing here, so output comes
 * from a derived builder's overrides. BeginTableEx sets the column count and the hidden-column
 * mask that AddRow reads for each row, so a table must be begun before its rows. Environment,
 * language and title should be set before BeginReport, which resolves the title from them.
 */
#include "report/ReportBuilder.h"

#include "report/ReportText.h"

#include <algorithm>
#include <ctime>

CReportBuilder::CReportBuilder() = default;

CReportBuilder::~CReportBuilder() = default;

// ---------------------------------------------------------------- rows, tables, charts

void CReportBuilder::ResetRowStyle()
{
    m_rowStyle = ReportRow1;
}

void CReportBuilder::FinishChart() {}

CChart* CReportBuilder::AddChart(const std::string&, const std::string&, const std::string&, const std::string&,
                                 const std::string&, int, const std::string&)
{
    return nullptr;
}

void CReportBuilder::AddSolidRow(const std::string& text, bool escape)
{
    WriteSolidRow(text, escape);
}

void CReportBuilder::AddRow(int kind, const std::vector<std::string>& cells,
                            const std::vector<std::string>* secondCells, int option)
{
    std::vector<std::string> first;
    std::vector<std::string> second;
    first.reserve(static_cast<std::size_t>(m_columnCount));
    // Drops the cells of hidden columns, so WriteRow gets visible ones only. With three columns,
    // mask 0b010 and cells a, b, c it receives a and c. A cell list shorter than the table is
    // padded with empty texts, and cells beyond the column count are ignored.
    for (int i = 0; i < m_columnCount && i < kReportMaxColumns; ++i) {
        if ((m_hiddenColumns >> i) & 1u) continue;
        const auto index = static_cast<std::size_t>(i);
        first.push_back(index < cells.size() ? cells[index] : std::string());
        if (secondCells != nullptr)
            second.push_back(index < secondCells->size() ? (*secondCells)[index] : std::string());
    }
    WriteRow(kind, first, secondCells != nullptr ? &second : nullptr, option);
}

void CReportBuilder::EndTable() {}

void CReportBuilder::BeginTable(const std::string& category, const std::string& section, const std::string& title,
                                const std::string& tableId, const std::string& itemKind, int columnCount,
                                const int64_t* columnFlags)
{
    BeginTableEx(category, section, title, tableId, itemKind, columnCount, columnFlags);
}

void CReportBuilder::BeginTableEx(const std::string& category, const std::string& section, const std::string& title,
                                  const std::string& tableId, const std::string& itemKind, int columnCount,
                                  const int64_t* columnFlags)
{
    // Columns beyond the 32nd are not kept: the hidden-column mask and the
    // rows hold 32 columns at most.
    const int n = std::clamp(columnCount, 0, kReportMaxColumns);
    m_columnCount = n;
    m_visibleColumnCount = n;
    m_hiddenColumns = 0;
    // Without flags or an environment nothing can be hidden, and all kept columns stay visible.
    if (columnFlags != nullptr && m_environment != nullptr) {
        const int64_t hidden = m_environment->GetHiddenColumns(tableId, itemKind);
        for (int i = 0; i < n; ++i) {
            // A column is hidden when its flags share a bit with the hidden set. Flags 1, 2, 4
            // against hidden 6 set mask bits 1 and 2, giving mask 6 and one visible column out of
            // three.
            if ((columnFlags[i] & hidden) != 0) {
                m_hiddenColumns |= 1u << i;
                --m_visibleColumnCount;
            }
        }
    }
    // Called last, because an override of the header hook can then read the finished counts and
    // mask.
    WriteTableHeader(category, section, title, tableId, itemKind);
}

// ---------------------------------------------------------------- report

void CReportBuilder::EndReport() {}

void CReportBuilder::BeginReport(const std::string&)
{
    // Zero means not set; a time filled in beforehand is kept.
    if (GenerationTime == 0) GenerationTime = static_cast<int64_t>(std::time(nullptr));
    // The language must be loaded before the default title below is translated.
    LoadLanguage();
    if (m_title.empty()) m_title = TranslateReportText("Report for %ProfileName%");
    const std::string name = m_environment != nullptr ? m_environment->GetProfileName() : std::string();
    const std::string domain = m_environment != nullptr ? m_environment->GetProfileDomain() : std::string();
    // The result replaces the title, so the placeholders are gone afterwards. Without an
    // environment both names are empty and the placeholders are replaced by nothing.
    m_title = FillPlaceholders(m_title, {{"%ProfileName%", name}, {"%DomainName%", domain}});
}

// ---------------------------------------------------------------- settings

void CReportBuilder::SetEnvironment(const CReportEnvironment* environment)
{
    // m_environment may point at the owned object, so it has to be replaced together with this
    // reset or it would dangle.
    m_ownedEnvironment.reset();
    m_environment = environment;
}

void CReportBuilder::SetAnalyzerLink(CReportAnalyzerLink* analyzer)
{
    m_analyzer = analyzer;
    // The analyzer also serves as the source of page files; passing null clears both roles.
    m_pageFiles = analyzer;
}

void CReportBuilder::SetProgressText(const std::string& text, int percent, bool force)
{
    if (m_analyzer != nullptr) m_analyzer->SetProgress(text, percent, force);
}

bool CReportBuilder::IsCancelled()
{
    return m_analyzer != nullptr && m_analyzer->IsCancelled();
}

void CReportBuilder::ApplyReportFormat(const ReportFormatValues& format)
{
    SetLanguage(format.language);
    // An empty title is allowed here: BeginReport then puts the translated default in its place.
    m_title = format.title;
}

bool CReportBuilder::IsLargeReport()
{
    return false;
}

void CReportBuilder::SetSortInfo(int64_t, int) {}

void CReportBuilder::SetPageInfo(int, int, int, int, int) {}

void CReportBuilder::SetBarColumn(int, int64_t) {}

void CReportBuilder::OnChartAdded(bool, bool) {}

std::string CReportBuilder::GetOption(const std::string&)
{
    return {};
}

bool CReportBuilder::GetBuilderKind()
{
    return false;
}

bool CReportBuilder::DrawsMaps()
{
    return false;
}

bool CReportBuilder::IsCompactForm()
{
    return m_compactForm;
}

void CReportBuilder::SetCompactForm(bool on)
{
    m_compactForm = on;
}

void CReportBuilder::SetAllItems(bool on)
{
    m_allItems = on;
}

void CReportBuilder::WriteSolidRow(const std::string&, bool) {}

void CReportBuilder::WriteRow(int, const std::vector<std::string>&, const std::vector<std::string>*, int) {}

void CReportBuilder::WriteTableHeader(const std::string&, const std::string&, const std::string&,
                                      const std::string&, const std::string&)
{
}
