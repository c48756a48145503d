// The report of a custom table: which parts are written and in which order,
// the table with its rank, item and value columns, group rows and summary
// rows, and the goals-in-columns form of goal tables.

#include "foundation/DayValueTable.h"
#include "foundation/TextUtils.h"
#include "processors/CustomTableKinds.h"
#include "processors/CustomTableProcessor.h"
#include "processors/HardcodedTables.h"
#include "report/ReportBuilder.h"
#include "report/ReportText.h"
#include "settings/Profile.h"
#include "settings/ProfileRecords.h"
#include "settings/ReportItems.h"
#include "settings/ValueColumns.h"
#include "settings/TableTitles.h"

#include <algorithm>
#include <cstdio>

namespace {

// Averages and rates of a summary row, recomputed from its sums: an average
// of averages would be wrong. totalVisitors is the whole table's Visitors.
void RecomputeDerived(int64_t* s, int64_t totalVisitors)
{
    using CustomSlot::AverageRanking, CustomSlot::AverageTimeTaken, CustomSlot::AverageViewTime;
    s[CustomSlot::AverageVisitLength] = DivRoundHalfUp64(s[CustomSlot::TotalStayLength], s[CustomSlot::Visitors]);
    s[CustomSlot::BounceRate] = MulDivRoundHalfUp64(s[CustomSlot::Bounces], 10000, s[CustomSlot::Visitors]);
    s[CustomSlot::ConversionRate] = MulDivRoundHalfUp64(s[CustomSlot::Conversions], 10000, s[CustomSlot::Visitors]);
    s[AverageViewTime] = DivRoundHalfUp64(s[CustomSlot::TotalViewTime], s[CustomSlot::PageViews]);
    s[AverageTimeTaken] = DivRoundHalfUp64(s[CustomSlot::TotalTimeTaken], s[CustomSlot::Hits]);
    s[AverageRanking] = MulDivRoundHalfUp64(s[CustomSlot::RankSum], 10, s[CustomSlot::RankCount]);
    s[CustomSlot::VisitorShare] = MulDivRoundHalfUp64(s[CustomSlot::Visitors], 10000, totalVisitors);
}

// The item of a period position in a list sorted by key: the walk goes
// forward only, as positions rise.
class PeriodCursor {
public:
    explicit PeriodCursor(const CAnalyzerStrListSorter& list) : m_list(list) {}
    CAnalyzerStrNode* At(int64_t position)
    {
        while (m_next < m_list.GetCount() && ReadTimeKey(m_list[m_next]->key) < position)
            ++m_next;
        if (m_next < m_list.GetCount() && ReadTimeKey(m_list[m_next]->key) == position)
            return m_list[m_next];
        return nullptr;
    }

private:
    const CAnalyzerStrListSorter& m_list;
    std::size_t m_next = 0;
};

} // namespace

int CCustomTableProcessor::GetItemRowCount(const std::string& tableId, const std::string& item) const
{
    const CReportItems* items = ProcessorReportItems(*this);
    if (!items)
        return item == kPartTable ? 50 : 6;
    return items->GetRowCount(tableId, item);
}

CCustomTableProcessor::ChartChoice CCustomTableProcessor::ChooseChart(CReportBuilder* builder, bool& inlineBars) const
{
    inlineBars = false;
    const int64_t main = MainKind();
    if (main == DataKind::ActivityByHourOfDay || main == DataKind::ActivityByDayOfWeek)
        return ChartChoice::HourWeekday;
    if (main == DataKind::ActivityByDate || main == DataKind::ActivityByWeek || main == DataKind::ActivityByMonth ||
        main == DataKind::ActivityByYear)
        return ChartChoice::Time;
    if (m_table->ChartType != 0 && !m_plan.sortSlotDerived)
        return ChartChoice::Pie;
    if (builder->GetOption("InlineTableBarCharts") == "1") {
        inlineBars = true;
        return ChartChoice::None;
    }
    return ChartChoice::Bar;
}

void CCustomTableProcessor::WriteReport(CReportBuilder* builder)
{
    LinkPending();
    m_lastChart = ChartChoice::None;
    if (!builder || !m_table) {
        ComputeDerivedValues();
        ComputeVisitorShares();
        return;
    }
    bool table = m_plan.tableShown, chart = m_plan.chartShown, daily = m_plan.dailyChartShown;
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

void CCustomTableProcessor::WriteTable(CReportBuilder* b, const CAnalyzerStrListSorter& list, bool inlineBars)
{
    const CCustomReportTable& t = *m_table;
    const bool compact = b->IsCompactForm();
    const int64_t mainKind = t.MainData;
    const int64_t listKind = m_plan.grouped ? t.GroupData : mainKind;
    const bool mainTime = IsTimeKind(mainKind);
    const bool listTime = IsTimeKind(listKind);
    const bool twoColumns = (mainKind == DataKind::StatusCode || mainKind == DataKind::WindowsErrorCode) &&
                            t.MainShowRequestReferrerColumn && !t.HideMainColumn;
    int e = mainTime ? 1 : 2;
    if (twoColumns)
        ++e;

    constexpr int kMaxColumns = 25;
    std::vector<std::string> header(static_cast<std::size_t>(e));
    std::vector<int64_t> flags(static_cast<std::size_t>(e), 0);
    std::vector<int> slots(static_cast<std::size_t>(e), -1);
    if (twoColumns) {
        header[static_cast<std::size_t>(e - 2)] = MakeTableText(GetMainFieldName());
        header[static_cast<std::size_t>(e - 1)] = MakeTableText("Request / Referrer");
    } else {
        header[static_cast<std::size_t>(e - 1)] = MakeTableText(GetMainFieldName());
    }
    for (int i = 0; i < kCustomSlotCount && static_cast<int>(header.size()) < kMaxColumns; ++i) {
        if (!m_plan.slots[i].on || (m_plan.slots[i].flag & t.Columns) == 0)
            continue;
        if (compact && !(i == m_plan.sortSlot || (i == CustomSlot::VisitorShare && m_plan.sortSlot == CustomSlot::Visitors) ||
                         (i == CustomSlot::Visitors && m_plan.sortSlot == CustomSlot::VisitorShare)))
            continue;
        header.push_back(MakeTableText(NonBreakingBlanks(GetValueColumnName(m_plan.slots[i].flag, false))));
        flags.push_back(m_plan.slots[i].flag);
        slots.push_back(i);
    }

    // Sort information and the bar source.
    int64_t sortable = 0;
    int sortPosition = 0;
    int barSource = -1;
    const bool sortInfo = !listTime;
    if (sortInfo) {
        const CReportItems* items = ProcessorReportItems(*this);
        const int64_t hidden = items ? items->GetHiddenColumns(t.id, kPartTable) : 0;
        int p = e + 1;
        for (std::size_t c = static_cast<std::size_t>(e); c < header.size(); ++c) {
            if ((hidden & flags[c]) != 0)
                continue;
            if (slots[c] != CustomSlot::Country && p < 64)
                sortable |= int64_t{1} << p;
            if (slots[c] == m_plan.sortSlot && sortPosition == 0)
                sortPosition = t.SortOrder == 1 ? -p : p;
            ++p;
        }
        if (inlineBars) {
            for (std::size_t c = static_cast<std::size_t>(e); c < header.size(); ++c) {
                if (slots[c] == m_plan.sortSlot) {
                    barSource = static_cast<int>(c);
                    break;
                }
            }
        }
    }
    if (barSource < 0)
        inlineBars = false;
    int64_t barMaximum = 0;
    if (inlineBars && static_cast<int>(header.size()) < kMaxColumns) {
        header.emplace_back();
        flags.push_back(flags[static_cast<std::size_t>(barSource)]);
        slots.push_back(slots[static_cast<std::size_t>(barSource)]);
        for (const CAnalyzerStrNode* item : list)
            barMaximum = std::max(barMaximum, item->sortValue);
        if (m_mergedRows)
            barMaximum = std::max(barMaximum, m_mergedMaxSortValue);
    } else {
        inlineBars = false;
    }
    const int columns = static_cast<int>(header.size());

    std::vector<std::string> widths(static_cast<std::size_t>(columns), "0%");
    if (mainTime && !m_plan.grouped && columns > 2) {
        std::fill(widths.begin(), widths.end(), std::to_string(100 / columns) + "%");
    } else {
        widths[static_cast<std::size_t>(e - 1)] = "100%";
        if (twoColumns && mainKind == DataKind::WindowsErrorCode) {
            widths[static_cast<std::size_t>(e - 2)] = "50%";
            widths[static_cast<std::size_t>(e - 1)] = "50%";
        }
    }

    const std::string caption = GetItemCaption(b);
    const bool daily = m_plan.dailySubTable || m_dailySubProcessor;
    b->BeginTableEx(MakeTableText(t.GetCategory()), t.GetSectionTitle(b, caption, false, true, daily),
                    t.GetTableTitle(b, caption, true), t.id, kPartTable, columns, flags.data());
    if (!compact && sortInfo)
        b->SetSortInfo(sortable, sortPosition);
    if (inlineBars)
        b->SetBarColumn(barSource, barMaximum);
    b->AddRow(ReportRowTitle, header, &widths, 0);

    const int64_t rows = compact ? 12 : GetItemRowCount(t.id, kPartTable);
    const int64_t subRows = m_plan.grouped ? [&] {
        const CReportItems* items = ProcessorReportItems(*this);
        return static_cast<int64_t>(items ? items->GetSubRowCount(t.id, kPartTable) : 5);
    }()
                                      : 0;
    // After a merged load the list holds only the rows kept; the count and
    // the totals are of every item.
    const int64_t itemCount = m_mergedRows ? m_mergedItemCount : static_cast<int64_t>(list.GetCount());
    const RowWindow w = GetRowWindow(itemCount, listKind, rows, 1);
    if (!compact)
        b->SetPageInfo(static_cast<int>(w.pageCount), static_cast<int>(w.page), static_cast<int>(w.totalRows),
                       static_cast<int>(rows), static_cast<int>(rows));

    const bool showDash = w.periodRange;
    const CReportDest* webDest = profile ? profile->GetWebServerDest() : nullptr;
    const bool filters = webDest && webDest->IncludeDetailedLogData && !compact &&
                         t.iTableType == kTableTypeOrdinary && !twoColumns;
    int64_t totals[kCustomSlotCount] = {};
    int64_t shown[kCustomSlotCount] = {};
    bool cut = false;

    auto valueCells = [&](std::vector<std::string>& cells, const CAnalyzerStrNode* item) {
        for (int c = e; c < columns; ++c) {
            const auto uc = static_cast<std::size_t>(c);
            if (!item)
                cells[uc] = showDash ? "-" : "0";
            else if (inlineBars && c == columns - 1)
                cells[uc] = Int64ToString(item->sortValue);
            else
                cells[uc] = FormatValue(b, GetValue(item, slots[uc]), slots[uc]);
        }
    };
    auto itemCells = [&](std::vector<std::string>& cells, int64_t kind, const std::string& key, bool mainSide,
                         bool withFilter) {
        bool needs = false;
        if (twoColumns) {
            cells[static_cast<std::size_t>(e - 2)] = GetItemText(b, kind, key, true, mainSide, false, false, needs);
            cells[static_cast<std::size_t>(e - 1)] = GetItemText(b, kind, key, true, mainSide, true, false, needs);
            return;
        }
        std::string text = GetItemText(b, kind, key, true, mainSide, false, false, needs);
        if (needs)
            text = b->FormatItemText(text, true);
        if (withFilter) {
            const std::string reference = GetItemFilter(kind, key);
            if (!reference.empty())
                text = b->KeepText(text, reference);
        }
        cells[static_cast<std::size_t>(e - 1)] = text;
    };

    int64_t lastPosition = w.timeSlots ? w.firstSlot + w.totalRows - 1 : w.totalRows - 1;
    if (m_mergedRows && !w.timeSlots) {
        lastPosition = std::min(lastPosition, static_cast<int64_t>(list.GetCount()) - 1);
        cut = w.firstRow > 0 || w.lastRow < w.totalRows - 1;
    }
    PeriodCursor cursor(list);
    std::vector<std::string> cells(static_cast<std::size_t>(columns));
    for (int64_t pos = w.firstSlot; pos <= lastPosition; ++pos) {
        CAnalyzerStrNode* item = nullptr;
        if (listTime)
            item = cursor.At(pos);
        else if (pos >= 0 && pos < static_cast<int64_t>(list.GetCount()))
            item = list[static_cast<std::size_t>(pos)];
        const bool inWindow = pos >= w.firstRow && pos <= w.lastRow;
        if (!m_plan.grouped && item) {
            for (int i = 0; i < kCustomSlotCount; ++i) {
                if (!m_plan.slots[i].on)
                    continue;
                const int64_t v = GetValue(item, i);
                totals[i] = AddCounter(totals[i], v);
                if (inWindow)
                    shown[i] = AddCounter(shown[i], v);
            }
        }
        if (!inWindow) {
            cut = true;
            continue;
        }
        const std::string key = listTime ? Int64ToString(pos) : std::string(item ? item->key : "");
        std::fill(cells.begin(), cells.end(), std::string());
        if (!m_plan.grouped) {
            if (e >= 2 && !mainTime)
                cells[0] = Int64ToString(pos + 1);
            itemCells(cells, mainKind, key, true, filters);
            valueCells(cells, item);
            b->AddRow(ReportRowNext, cells, &widths, 0);
            continue;
        }
        bool needs = false;
        const std::string groupText = GetItemText(b, t.GroupData, key, true, false, false, false, needs);
        b->AddSolidRow(groupText, needs);
        if (!item)
            continue;
        b->ResetRowStyle();
        auto* grouped = static_cast<CCustomTableGroupedNode*>(item);
        const CAnalyzerStrListSorter inner(grouped->subItems, mainTime, mainTime ? true : t.SortOrder != 1, true);
        const RowWindow iw = GetRowWindow(static_cast<int64_t>(inner.GetCount()), mainKind, subRows, 1);
        PeriodCursor innerCursor(inner);
        for (int64_t ip = iw.firstRow; ip <= iw.lastRow; ++ip) {
            CAnalyzerStrNode* sub = nullptr;
            if (mainTime)
                sub = innerCursor.At(ip);
            else if (ip >= 0 && ip < static_cast<int64_t>(inner.GetCount()))
                sub = inner[static_cast<std::size_t>(ip)];
            if (!mainTime && !sub)
                continue;
            std::fill(cells.begin(), cells.end(), std::string());
            if (e >= 2 && !mainTime)
                cells[0] = Int64ToString(ip + 1);
            itemCells(cells, mainKind, mainTime ? Int64ToString(ip) : std::string(sub->key), true, false);
            valueCells(cells, sub);
            b->AddRow(ReportRowNext, cells, &widths, 0);
        }
    }

    if (m_mergedRows)
        std::copy(std::begin(m_mergedTotals), std::end(m_mergedTotals), std::begin(totals));
    if (!m_plan.grouped && !compact) {
        auto summary = [&](int64_t* sums, const char* label) {
            RecomputeDerived(sums, totals[CustomSlot::Visitors]);
            std::fill(cells.begin(), cells.end(), std::string());
            if (e >= 2 && !mainTime)
                cells[0] = "";
            cells[static_cast<std::size_t>(twoColumns ? e - 2 : e - 1)] = MakeTableText(label);
            for (int c = e; c < columns; ++c) {
                const auto uc = static_cast<std::size_t>(c);
                if (inlineBars && c == columns - 1)
                    cells[uc] = Int64ToString(sums[slots[uc]]);
                else if (t.IsColumnSupported(flags[uc]))
                    cells[uc] = FormatValue(b, sums[slots[uc]], slots[uc]);
                else
                    cells[uc] = slots[uc] == CustomSlot::Country ? std::string() : MakeTableText("N/A");
            }
            b->AddRow(ReportRowSummary, cells, &widths, 0);
        };
        if (cut)
            summary(shown, "Subtotal");
        summary(totals, "Total");
    }
    b->EndTable();
}

bool CCustomTableProcessor::IsGoalColumnsTable() const
{
    return m_table && m_table->MainData == DataKind::Goal && m_table->GroupData != 0 && m_table->GroupedInColumns;
}

std::vector<std::string> CCustomTableProcessor::GetGoalColumnOrder()
{
    std::vector<std::string> goals;
    std::size_t start = 0;
    while (start <= m_goalKeys.size() && !m_goalKeys.empty()) {
        const std::size_t end = m_goalKeys.find(KeyMark::MultiSeparator, start);
        const std::string goal = m_goalKeys.substr(start, end == std::string::npos ? std::string::npos : end - start);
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
        for (CAnalyzerStrNode* item = m_whole.First(); item; item = item->next)
            total = AddCounter(total, GetValue(FindOrAddSubItem(item, goal).node, CustomSlot::Conversions));
        char digits[24];
        std::snprintf(digits, sizeof digits, "%.16llX", static_cast<unsigned long long>(total));
        keys.push_back(std::string(digits) + goal);
    }
    std::sort(keys.begin(), keys.end());
    goals.clear();
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        goals.push_back(it->substr(16));
    return goals;
}

void CCustomTableProcessor::WriteGoalColumnsTable(CReportBuilder* b, const CAnalyzerStrListSorter& list)
{
    const CCustomReportTable& t = *m_table;
    if (t.MainData != DataKind::Goal || t.GroupData == 0)
        return;
    const bool groupTime = IsTimeKind(t.GroupData);
    const int e = groupTime ? 1 : 2;
    const std::vector<std::string> order = GetGoalColumnOrder();
    const bool convOn = m_plan.slots[CustomSlot::Conversions].on && (t.Columns & ValueColumn::Conversions) != 0;
    const bool rateOn = m_plan.slots[CustomSlot::ConversionRate].on && (t.Columns & ValueColumn::ConversionRate) != 0;

    std::vector<std::string> header(static_cast<std::size_t>(e));
    std::vector<int64_t> flags(static_cast<std::size_t>(e), 0);
    std::vector<int> slots(static_cast<std::size_t>(e), -1);
    // goal index per column (-1 for a plain value column)
    std::vector<int> goalOf(static_cast<std::size_t>(e), -1);
    header[static_cast<std::size_t>(e - 1)] =
        MakeTableText(t.CustomGroupFieldName ? t.GroupFieldName : GetDataKindHeader(t.GroupData));
    for (int i = 0; i < kCustomSlotCount; ++i) {
        if (!m_plan.slots[i].on || (m_plan.slots[i].flag & t.Columns) == 0 || i == CustomSlot::Conversions ||
            i == CustomSlot::ConversionRate)
            continue;
        header.push_back(MakeTableText(NonBreakingBlanks(GetValueColumnName(m_plan.slots[i].flag, false))));
        flags.push_back(m_plan.slots[i].flag);
        slots.push_back(i);
        goalOf.push_back(-1);
    }
    int64_t n = std::min<int64_t>(static_cast<int64_t>(order.size()),
                                  std::clamp<int64_t>(t.GroupedColumnItemsCount, 2, 10));
    // The builder holds a fixed number of columns: fewer goals are shown
    // rather than columns lost.
    const int perGoal = (convOn ? 1 : 0) + (rateOn ? 1 : 0);
    if (perGoal > 0) {
        const int64_t room = (kReportMaxColumns - static_cast<int64_t>(header.size())) / perGoal;
        n = std::max<int64_t>(0, std::min(n, room));
    }
    for (int64_t g = 0; g < n; ++g) {
        if (convOn) {
            header.push_back(order[static_cast<std::size_t>(g)]);
            flags.push_back(ValueColumn::Conversions);
            slots.push_back(CustomSlot::Conversions);
            goalOf.push_back(static_cast<int>(g));
        }
        if (rateOn) {
            header.push_back(MakeTableText("Rate"));
            flags.push_back(ValueColumn::ConversionRate);
            slots.push_back(CustomSlot::ConversionRate);
            goalOf.push_back(static_cast<int>(g));
        }
    }
    const int columns = static_cast<int>(header.size());
    std::vector<std::string> widths(static_cast<std::size_t>(columns), "0%");
    widths[static_cast<std::size_t>(e - 1)] = "100%";

    const std::string caption = GetItemCaption(b);
    b->BeginTableEx(MakeTableText(t.GetCategory()),
                    t.GetSectionTitle(b, caption, false, true, m_plan.dailySubTable || m_dailySubProcessor),
                    t.GetTableTitle(b, caption, true), t.id, kPartTable, columns, flags.data());
    b->AddRow(ReportRowTitle, header, &widths, 0);

    const int64_t rows = GetItemRowCount(t.id, kPartTable);
    const RowWindow w = GetRowWindow(static_cast<int64_t>(list.GetCount()), t.GroupData, rows, 1);
    b->SetPageInfo(static_cast<int>(w.pageCount), static_cast<int>(w.page), static_cast<int>(w.totalRows),
                   static_cast<int>(rows), static_cast<int>(rows));

    int64_t all[kCustomSlotCount] = {};
    int64_t shown[kCustomSlotCount] = {};
    std::vector<int64_t> goalAll(static_cast<std::size_t>(n), 0);
    std::vector<int64_t> goalShown(static_cast<std::size_t>(n), 0);
    const bool visitorsColumn = m_plan.slots[CustomSlot::Visitors].on && (t.Columns & ValueColumn::Visitors) != 0;
    const bool showDash = w.periodRange;
    bool cut = false;
    PeriodCursor cursor(list);
    std::vector<std::string> cells(static_cast<std::size_t>(columns));
    const int64_t lastPos = w.timeSlots ? w.firstSlot + w.totalRows - 1 : w.totalRows - 1;
    for (int64_t pos = w.firstSlot; pos <= lastPos; ++pos) {
        CAnalyzerStrNode* item = nullptr;
        if (groupTime)
            item = cursor.At(pos);
        else if (pos >= 0 && pos < static_cast<int64_t>(list.GetCount()))
            item = list[static_cast<std::size_t>(pos)];
        const bool inWindow = pos >= w.firstRow && pos <= w.lastRow;
        std::vector<CAnalyzerStrNode*> goalNodes(static_cast<std::size_t>(n), nullptr);
        if (item) {
            for (int64_t g = 0; g < n; ++g)
                goalNodes[static_cast<std::size_t>(g)] = FindOrAddSubItem(item, order[static_cast<std::size_t>(g)]).node;
            if (visitorsColumn && n >= 1) {
                if (int64_t* v = GetValueSlotCounter(m_plan.slots, CustomSlot::Visitors, DataOf(item)->counters))
                    *v = GetValue(goalNodes[0], CustomSlot::Visitors);
            }
            for (int64_t g = 0; g < n; ++g) {
                const int64_t c = GetValue(goalNodes[static_cast<std::size_t>(g)], CustomSlot::Conversions);
                goalAll[static_cast<std::size_t>(g)] = AddCounter(goalAll[static_cast<std::size_t>(g)], c);
                if (inWindow)
                    goalShown[static_cast<std::size_t>(g)] = AddCounter(goalShown[static_cast<std::size_t>(g)], c);
            }
            for (int i = 0; i < kCustomSlotCount; ++i) {
                if (!m_plan.slots[i].on)
                    continue;
                const int64_t v = GetValue(item, i);
                all[i] = AddCounter(all[i], v);
                if (inWindow)
                    shown[i] = AddCounter(shown[i], v);
            }
        }
        if (!inWindow) {
            cut = true;
            continue;
        }
        std::fill(cells.begin(), cells.end(), std::string());
        if (e == 2)
            cells[0] = Int64ToString(pos + 1);
        bool needs = false;
        std::string text = GetItemText(b, t.GroupData, groupTime ? Int64ToString(pos) : std::string(item->key), true,
                                       false, false, false, needs);
        cells[static_cast<std::size_t>(e - 1)] = needs ? b->FormatItemText(text, true) : text;
        for (int c = e; c < columns; ++c) {
            const auto uc = static_cast<std::size_t>(c);
            if (!item) {
                cells[uc] = showDash ? "-" : "0";
                continue;
            }
            const CAnalyzerStrNode* source = goalOf[uc] >= 0 ? goalNodes[static_cast<std::size_t>(goalOf[uc])] : item;
            cells[uc] = FormatValue(b, GetValue(source, slots[uc]), slots[uc]);
        }
        b->AddRow(ReportRowNext, cells, &widths, 0);
    }

    auto summary = [&](int64_t* sums, const std::vector<int64_t>& goalSums, const char* label) {
        RecomputeDerived(sums, all[CustomSlot::Visitors]);
        std::fill(cells.begin(), cells.end(), std::string());
        cells[static_cast<std::size_t>(e - 1)] = MakeTableText(label);
        for (int c = e; c < columns; ++c) {
            const auto uc = static_cast<std::size_t>(c);
            if (goalOf[uc] >= 0) {
                const int64_t conversions = goalSums[static_cast<std::size_t>(goalOf[uc])];
                cells[uc] = slots[uc] == CustomSlot::Conversions
                                ? FormatValue(b, conversions, CustomSlot::Conversions)
                                : FormatValue(b, MulDivRoundHalfUp64(conversions, 10000, sums[CustomSlot::Visitors]),
                                              CustomSlot::ConversionRate);
            } else if (t.IsColumnSupported(flags[uc])) {
                cells[uc] = FormatValue(b, sums[slots[uc]], slots[uc]);
            } else {
                cells[uc] = MakeTableText("N/A");
            }
        }
        b->AddRow(ReportRowSummary, cells, &widths, 0);
    };
    if (cut)
        summary(shown, goalShown, "Subtotal");
    summary(all, goalAll, "Total");
    b->EndTable();
}
