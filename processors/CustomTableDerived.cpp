// Derived values of a loaded custom table (averages, rates, visitor shares,
// sort values), period numbers and the row window of a table page.

#include "processors/CustomTableProcessor.h"

#include "foundation/DayValueTable.h"
#include "processors/CustomTableKinds.h"
#include "processors/HardcodedTables.h"
#include "report/ReportBuilder.h"
#include "settings/ReportItems.h"
#include "settings/TableTitles.h"

#include <algorithm>

// Fills in the figures of a loaded table that follow from its raw counters, and decides which rows
// or periods a page covers. The averages and rates of a node are computed from totals in the same
// counter array and written back beside them; the table-wide passes do this for outer items and,
// in a grouped table, for their inner items. Visitor shares and sort values build on those
// counters, so the two selection methods run derived values, shares and sort values in that order
// before they sort. Period numbers and row windows then tell which of the sorted items belong to
// the first page.
void ComputeDerivedNodeValues(CCustomDataNode& data)
{
    const CustomValueSlot* slots = data.slots;
    int64_t* c = data.counters;
    // A slot that is off reads as 0, and its counter index is never used.
    auto value = [&](int slot) -> int64_t { return slots[slot].on ? c[slots[slot].counter] : 0; };
    auto set = [&](int slot, int64_t v) {
        if (slots[slot].on)
            c[slots[slot].counter] = v;
    };
    if (slots[CustomSlot::AverageVisitLength].on)
        set(CustomSlot::AverageVisitLength,
            DivRoundHalfUp64(value(CustomSlot::TotalStayLength), value(CustomSlot::Visitors)));
    // Rates are kept in hundredths of a percent: 1 bounce among 3 visitors gives 3333, which
    // stands for 33.33%.
    if (slots[CustomSlot::BounceRate].on)
        set(CustomSlot::BounceRate, MulDivRoundHalfUp64(value(CustomSlot::Bounces), 10000, value(CustomSlot::Visitors)));
    if (slots[CustomSlot::ConversionRate].on)
        set(CustomSlot::ConversionRate,
            MulDivRoundHalfUp64(value(CustomSlot::Conversions), 10000, value(CustomSlot::Visitors)));
    if (slots[CustomSlot::AverageViewTime].on)
        set(CustomSlot::AverageViewTime,
            DivRoundHalfUp64(value(CustomSlot::TotalViewTime), value(CustomSlot::PageViews)));
    if (slots[CustomSlot::AverageTimeTaken].on)
        set(CustomSlot::AverageTimeTaken, DivRoundHalfUp64(value(CustomSlot::TotalTimeTaken), value(CustomSlot::Hits)));
    // The average is kept in tenths: a rank sum of 25 over 4 gives 62.5, stored as 63 and meaning
    // 6.3.
    if (slots[CustomSlot::AverageRanking].on)
        set(CustomSlot::AverageRanking, MulDivRoundHalfUp64(value(CustomSlot::RankSum), 10, value(CustomSlot::RankCount)));
}

namespace {

// These factors must match the ones in ComputeDerivedNodeValues, or an item's per-day ratios would
// be on another scale than its overall value.
int64_t RatioMultiplier(int slot)
{
    if (slot == CustomSlot::BounceRate || slot == CustomSlot::ConversionRate)
        return 10000;
    if (slot == CustomSlot::AverageRanking)
        return 10;
    return 1;
}

} // namespace

void CCustomTableProcessor::ComputeDerivedValues()
{
    if (!m_plan.derivedColumns)
        return;
    for (CAnalyzerStrNode* item = m_whole.First(); item; item = item->next) {
        CCustomDataNode* data = DataOf(item);
        ComputeDerivedNodeValues(*data);
        // A derived sort column has its value only from this point on, so the sort value is taken
        // again here.
        if (m_plan.sortSlotDerived)
            item->sortValue = data->counters[m_plan.slots[m_plan.sortSlot].counter];
        if (auto* ratio = dynamic_cast<CCustomTableRatioDailyNode*>(item))
            ratio->days.ComputeRatios(RatioMultiplier(m_plan.sortSlot));
        // The unchecked cast below relies on m_plan.grouped: only then are the outer items grouped
        // nodes with an inner list.
        if (!m_plan.grouped)
            continue;
        for (CAnalyzerStrNode* sub = static_cast<CCustomTableGroupedNode*>(item)->subItems.First(); sub;
             sub = sub->next) {
            CCustomDataNode* subData = DataOf(sub);
            // An inner item's averages come from its own totals, not from those of the item around
            // it.
            ComputeDerivedNodeValues(*subData);
            if (m_plan.sortSlotDerived)
                sub->sortValue = subData->counters[m_plan.slots[m_plan.sortSlot].counter];
        }
    }
}

void CCustomTableProcessor::ComputeVisitorShares()
{
    if (!m_plan.visitorShares || !m_plan.slots[CustomSlot::Visitors].on || !m_plan.slots[CustomSlot::VisitorShare].on)
        return;
    const int visitors = m_plan.slots[CustomSlot::Visitors].counter;
    const int share = m_plan.slots[CustomSlot::VisitorShare].counter;
    if (!m_plan.grouped) {
        int64_t total = m_loader.VisitorTotal();
        // Without loader rows, the items' own visitors are added to the total before any share is
        // computed, so this needs a pass of its own.
        if (!m_loader.Rows())
            for (CAnalyzerStrNode* item = m_whole.First(); item; item = item->next)
                total = AddCounter(total, DataOf(item)->counters[visitors]);
        for (CAnalyzerStrNode* item = m_whole.First(); item; item = item->next) {
            int64_t* c = DataOf(item)->counters;
            // Shares are in hundredths of a percent too: 25 of 200 visitors gives 1250, or 12.50%.
            c[share] = MulDivRoundHalfUp64(c[visitors], 10000, total);
        }
        return;
    }
    // In a grouped table an inner item's share is taken of its outer item's visitors, not of the
    // whole table; the outer items get no share here.
    for (CAnalyzerStrNode* item = m_whole.First(); item; item = item->next) {
        const int64_t outerVisitors = DataOf(item)->counters[visitors];
        for (CAnalyzerStrNode* sub = static_cast<CCustomTableGroupedNode*>(item)->subItems.First(); sub;
             sub = sub->next) {
            int64_t* c = DataOf(sub)->counters;
            c[share] = MulDivRoundHalfUp64(c[visitors], 10000, outerVisitors);
        }
    }
}

void CCustomTableProcessor::SetSortValues(int slot)
{
    // The range is tested before the slot is read; an invalid or disabled slot leaves the present
    // sort values as they are.
    if (slot < 0 || slot >= kCustomSlotCount || !m_plan.slots[slot].on)
        return;
    const int counter = m_plan.slots[slot].counter;
    for (CAnalyzerStrNode* item = m_whole.First(); item; item = item->next) {
        item->sortValue = DataOf(item)->counters[counter];
        if (!m_plan.grouped)
            continue;
        for (CAnalyzerStrNode* sub = static_cast<CCustomTableGroupedNode*>(item)->subItems.First(); sub;
             sub = sub->next)
            sub->sortValue = DataOf(sub)->counters[counter];
    }
}

int64_t CCustomTableProcessor::GetPeriodNumber(int64_t time, int kind)
{
    return m_keys.PeriodNumber(time, kind == 0 ? m_chartPeriod : kind);
}

int64_t CCustomTableProcessor::GetPeriodStart(int64_t number, int kind) const
{
    if (kind == 0)
        kind = m_chartPeriod;
    switch (kind) {
    case 1:
        return number * 86400;
    case 2: {
        const int m = WeekStartsMonday() ? 1 : 0;
        // Day 0, 1 January 1970, was a Thursday, so week 0 starts 4 days earlier on a Sunday or 3
        // days earlier on a Monday. With Monday weeks, number 1 gives 7 + 1 - 4 = day 4, Monday 5
        // January.
        return (number * 7 + m - 4) * 86400;
    }
    case 3:
        // Months are numbered as year * 12 plus a month index from 0, so 26 splits into year 2 and
        // index 2. Rounding the division down keeps the index within 0 to 11 for negative numbers
        // as well.
        return UtcDayOf(FloorDivide(number, 12), static_cast<int>(number - FloorDivide(number, 12) * 12), 1) * 86400;
    case 4:
        return UtcDayOf(number, 0, 1) * 86400;
    default:
        return number;
    }
}

RowWindow CCustomTableProcessor::GetRowWindow(int64_t itemCount, int64_t kind, int64_t rowsPerPage, int64_t page)
{
    RowWindow w;
    const int64_t r = rowsPerPage < 1 ? 1 : rowsPerPage;
    int64_t p = page < 1 ? 1 : page;
    if (itemCount < 0)
        itemCount = 0;
    if (const int period = PeriodOfKind(kind); period > 0) {
        const int64_t from = rangeFrom;
        // A range whose end lies before its start covers its first period only.
        const int64_t to = rangeTo < rangeFrom ? rangeFrom : rangeTo;
        const int64_t firstSlot = GetPeriodNumber(from, period);
        const int64_t lastSlot = GetPeriodNumber(to, period);
        // Pages run back from the latest period. With slots 100 to 130 and 10 rows, page 1 shows
        // 121 to 130 and page 4 only slot 100; page 5 would end at 90, before the first slot, and
        // falls back to page 1.
        int64_t lastShown = lastSlot - r * (p - 1);
        if (lastShown < firstSlot) {
            lastShown = lastSlot;
            p = 1;
        }
        w.firstSlot = firstSlot;
        // For period kinds the row bounds are period numbers, not positions in the item list.
        w.lastRow = lastShown;
        w.firstRow = std::max(firstSlot, lastShown - r + 1);
        w.totalRows = lastSlot - firstSlot + 1;
        w.pageCount = (lastSlot + r - firstSlot) / r;
        w.page = p;
        w.timeSlots = true;
        w.periodRange = true;
        return w;
    }
    int64_t count = itemCount;
    // These kinds have a fixed number of rows, whatever the item count.
    if (kind == DataKind::ActivityByHourOfDay) {
        count = 24;
        w.timeSlots = true;
    } else if (kind == DataKind::ActivityByDayOfWeek) {
        count = 7;
        w.timeSlots = true;
    }
    const int64_t lastRow = count - 1;
    int64_t first = (p - 1) * r;
    // A page past the end becomes page 1. An empty table comes here too: the last row is -1, so
    // the window runs from 0 to -1 and holds nothing.
    if (first > lastRow) {
        first = 0;
        p = 1;
    }
    w.firstSlot = 0;
    w.firstRow = first;
    w.lastRow = std::min(lastRow, first + r - 1);
    w.totalRows = count;
    w.pageCount = (count + r - 1) / r;
    w.page = p;
    return w;
}

std::string CCustomTableProcessor::GetMainFieldName() const
{
    if (!m_table)
        return std::string();
    if (m_table->CustomMainFieldName)
        return m_table->MainFieldName;
    return GetDataKindHeader(m_table->MainData);
}

void CCustomTableProcessor::SelectDailyChartItems(SelectedKeys& selected)
{
    // The sort column may itself be a derived value or a share, so both must be computed before
    // the sort values are copied.
    ComputeDerivedValues();
    ComputeVisitorShares();
    if (m_customTable)
        SetSortValues(m_plan.sortSlot);
    const bool byText = m_plan.mainTime;
    // The third argument is the negated ascending flag, so the fixed true for time keys asks for
    // descending order.
    CAnalyzerStrListSorter sorter(m_whole, byText, byText ? true : !m_plan.sortAscending, true);
    const CReportItems* items = ProcessorReportItems(*this);
    const int64_t rows = items ? items->GetRowCount(m_table->id, kPartDailyChart) : 6;
    // The daily chart passes over an item without a label and draws the next
    // one in its place; that one needs its per-period values loaded, so an
    // item without a label takes no place among the rows here either.
    CReportBuilder labels;
    for (CAnalyzerStrNode* item : sorter) {
        // The limit counts what the set already holds, so keys present on entry use up rows.
        if (static_cast<int64_t>(selected.size()) >= rows)
            break;
        if (!item->key || !*item->key || GetChartLabel(&labels, item->key).empty())
            continue;
        selected.insert(item->key);
    }
}

void CCustomTableProcessor::SelectGroupRowItems(SelectedKeys& selected)
{
    ComputeDerivedValues();
    ComputeVisitorShares();
    if (m_customTable)
        SetSortValues(m_plan.sortSlot);
    const bool byText = m_plan.groupTime;
    CAnalyzerStrListSorter sorter(m_whole, byText, byText ? true : !m_plan.sortAscending, true);
    const CReportItems* items = ProcessorReportItems(*this);
    const int64_t rows = items ? items->GetRowCount(m_table->id, kPartTable) : 50;
    const RowWindow w = GetRowWindow(static_cast<int64_t>(sorter.GetCount()), m_table->GroupData, rows, 1);
    if (w.timeSlots) {
        // Rows are period slots: the items whose time key reads as a slot
        // of the page.
        for (CAnalyzerStrNode* item : sorter) {
            // Periods without an item leave gaps, so an item is matched by its period number and
            // not by its position in the sorted list.
            const int64_t slot = ReadTimeKey(item->key);
            if (slot >= w.firstRow && slot <= w.lastRow)
                selected.insert(item->key);
        }
        return;
    }
    for (int64_t row = w.firstRow; row <= w.lastRow && row < static_cast<int64_t>(sorter.GetCount()); ++row)
        selected.insert(sorter[static_cast<std::size_t>(row)]->key);
}
