// The report of a custom table: which parts are written and in which order,
// and the goals a goals-in-columns table shows.

#include "processors/CustomTableProcessor.h"

#include "processors/CustomTableReportWriter.h"
#include "processors/HardcodedTables.h"
#include "report/ReportBuilder.h"
#include "settings/Profile.h"
#include "settings/ReportItems.h"
#include "settings/ValueColumns.h"

#include <algorithm>
#include <cstdio>

// Without report items to ask, the table part gets 50 rows and any other part 6.
int CCustomTableProcessor::GetItemRowCount(const std::string& tableId, const std::string& item) const
{
    const CReportItems* items = ProcessorReportItems(*this);
    if (!items)
        return item == kPartTable ? 50 : 6;
    return items->GetRowCount(tableId, item);
}

// The first rule that fits wins: hour or weekday data, then dates and longer periods, then a pie,
// and bars last. inlineBars comes back true only together with None, when the builder wants the
// bars inside the table. Needs a table and a builder.
CCustomTableProcessor::ChartChoice CCustomTableProcessor::ChooseChart(CReportBuilder* builder, bool& inlineBars) const
{
    inlineBars = false;
    const int64_t main = MainKind();
    if (main == DataKind::ActivityByHourOfDay || main == DataKind::ActivityByDayOfWeek)
        return ChartChoice::HourWeekday;
    if (main == DataKind::ActivityByDate || main == DataKind::ActivityByWeek || main == DataKind::ActivityByMonth ||
        main == DataKind::ActivityByYear)
        return ChartChoice::Time;
    // A pie needs a sort slot that is not derived; with a derived one the choice falls through to
    // bars even when ChartType is set.
    if (m_table->ChartType != 0 && !m_plan.sortSlotDerived)
        return ChartChoice::Pie;
    if (builder->GetOption("InlineTableBarCharts") == "1") {
        inlineBars = true;
        return ChartChoice::None;
    }
    return ChartChoice::Bar;
}

// Links, derives, sets the sort values, sorts and writes in that order, since the later steps read
// what the earlier ones fill in. The parts come out as daily chart, map, ordinary chart, table.
void CCustomTableProcessor::WriteReport(CReportBuilder* builder)
{
    LinkPending();
    m_lastChart = ChartChoice::None;
    // With nothing to write to, the derived values and visitor shares are still worked out before
    // returning.
    if (!builder || !m_table) {
        ComputeDerivedValues();
        ComputeVisitorShares();
        return;
    }
    bool table = m_plan.tableShown, chart = m_plan.chartShown, daily = m_plan.dailyChartShown;
    // The profile can only take parts away: one the plan leaves out stays out whatever
    // GetReportParts answers.
    if (profile) {
        bool t = false, c = false, d = false;
        m_table->GetReportParts(*profile, t, c, d, builder->IsCompactForm());
        table = table && t;
        chart = chart && c;
        daily = daily && d;
    }
    ComputeDerivedValues();
    ComputeVisitorShares();
    if (m_customTable)
        SetSortValues(m_plan.sortSlot);
    // Lists by time go by their text and ignore the plan's sort direction; other lists follow it.
    // In a grouped table it is the group that decides, not the main data.
    const bool byText = m_plan.grouped ? m_plan.groupTime : m_plan.mainTime;
    const CAnalyzerStrListSorter sorted(m_whole, byText, byText ? true : !m_plan.sortAscending, true);
    bool inlineBars = false;
    if (daily)
        WriteDailyChart(builder, sorted, false, false);
    if (chart) {
        // A builder that draws maps gets the map of a country or state table
        // besides the ordinary chart.
        bool mapAsked = false, mapDrawn = false;
        const int64_t main = MainKind();
        if (builder->DrawsMaps() && (main == DataKind::Country || main == DataKind::State)) {
            mapAsked = true;
            WriteMapChart(builder, sorted, mapAsked, mapDrawn);
            mapDrawn = true;
        }
        // The choice is kept so that the table knows whether it carries bar
        // cells instead of a bar chart.
        m_lastChart = ChooseChart(builder, inlineBars);
        switch (m_lastChart) {
        case ChartChoice::HourWeekday:
            WriteHourWeekdayChart(builder, sorted, mapAsked, mapDrawn);
            break;
        case ChartChoice::Time:
            WriteTimeChart(builder, sorted, mapAsked, mapDrawn);
            break;
        case ChartChoice::Pie:
            WritePieChart(builder, sorted, mapAsked, mapDrawn);
            break;
        case ChartChoice::Bar:
            WriteBarChart(builder, sorted, mapAsked, mapDrawn);
            break;
        case ChartChoice::Map:
        case ChartChoice::None:
            break;
        }
    }
    if (table) {
        if (IsGoalColumnsTable())
            WriteGoalColumnsTable(builder, sorted);
        else
            WriteTable(builder, sorted, inlineBars);
    }
}

void CCustomTableProcessor::WriteTable(CReportBuilder* builder, const CAnalyzerStrListSorter& list, bool inlineBars)
{
    CustomTableReportWriter(*this).WriteTable(builder, list, inlineBars);
}

void CCustomTableProcessor::WriteGoalColumnsTable(CReportBuilder* builder, const CAnalyzerStrListSorter& list)
{
    CustomTableReportWriter(*this).WriteGoalColumnsTable(builder, list);
}

bool CCustomTableProcessor::IsGoalColumnsTable() const
{
    return m_table && m_table->MainData == DataKind::Goal && m_table->GroupData != 0 && m_table->GroupedInColumns;
}

// Splits the goal keys at the separator and, when conversions are shown, puts the goals with the
// most conversions first. Otherwise the order of the key list stands.
std::vector<std::string> CCustomTableProcessor::GetGoalColumnOrder()
{
    std::vector<std::string> goals;
    std::size_t start = 0;
    const std::string& goalKeys = GetGoalKeyList();
    while (start <= goalKeys.size() && !goalKeys.empty()) {
        const std::size_t end = goalKeys.find(KeyMark::MultiSeparator, start);
        const std::string goal = goalKeys.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!goal.empty())
            goals.push_back(goal);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (!m_plan.slots[CustomSlot::Conversions].on || (m_table->Columns & ValueColumn::Conversions) == 0)
        return goals;
    std::vector<std::string> keys;
    for (const std::string& goal : goals) {
        int64_t total = 0;
        // FindOrAddSubItem creates the goal's sub-item where a main item has none, so this pass
        // can add nodes to the tree while it sums.
        for (CAnalyzerStrNode* item = m_whole.First(); item; item = item->next)
            total = AddCounter(total, GetValue(FindOrAddSubItem(item, goal).node, CustomSlot::Conversions));
        char digits[24];
        // Sixteen hex digits with leading zeros make text order equal number order for totals of 0
        // or more: 10 becomes 000000000000000A and sorts after 0000000000000009, while plain
        // decimal 10 would sort before 9.
        std::snprintf(digits, sizeof digits, "%.16llX", static_cast<unsigned long long>(total));
        keys.push_back(std::string(digits) + goal);
    }
    std::sort(keys.begin(), keys.end());
    goals.clear();
    // Read backwards for the highest total first, with the 16 digits cut off again. Goals with
    // equal totals come in descending text order.
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        goals.push_back(it->substr(16));
    return goals;
}

