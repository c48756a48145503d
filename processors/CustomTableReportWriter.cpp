/*
 * Turns the item lists of a custom table processor into report tables through a CReportBuilder.
 * Both table writers first settle the columns in parallel arrays (header, flags, slots), then ask
 * the processor for a row window and walk the list by position, writing the rows inside the window
 * and summing also those outside it. PeriodCursor maps a position to an item, so a period without
 * data still gets a row. AddRowValues gathers the sums of the whole table and of the rows shown,
 * and RecomputeDerived turns them into the averages and rates of the Subtotal and Total rows. One
 * writer gives items or grouped items as rows, the other spreads goals over columns.
 */
#include "processors/CustomTableReportWriter.h"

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

namespace {

// Averages and rates of a summary row, recomputed from its sums: an average
// of averages would be wrong. totalVisitors is the whole table's Visitors.
void RecomputeDerived(int64_t* s, int64_t totalVisitors)
{
    using CustomSlot::AverageRanking, CustomSlot::AverageTimeTaken, CustomSlot::AverageViewTime;
    // Each derived slot is overwritten from sum slots that are not themselves changed here, so
    // calling this again on the same array gives the same result.
    s[CustomSlot::AverageVisitLength] = DivRoundHalfUp64(s[CustomSlot::TotalStayLength], s[CustomSlot::Visitors]);
    // Rates are kept in hundredths of a percent: 1 bounce among 8 visitors gives 1 * 10000 / 8 =
    // 1250, that is 12.50%.
    s[CustomSlot::BounceRate] = MulDivRoundHalfUp64(s[CustomSlot::Bounces], 10000, s[CustomSlot::Visitors]);
    s[CustomSlot::ConversionRate] = MulDivRoundHalfUp64(s[CustomSlot::Conversions], 10000, s[CustomSlot::Visitors]);
    s[AverageViewTime] = DivRoundHalfUp64(s[CustomSlot::TotalViewTime], s[CustomSlot::PageViews]);
    s[AverageTimeTaken] = DivRoundHalfUp64(s[CustomSlot::TotalTimeTaken], s[CustomSlot::Hits]);
    // The average ranking is kept in tenths: a rank sum of 7 over 2 ranks gives 35, that is 3.5.
    s[AverageRanking] = MulDivRoundHalfUp64(s[CustomSlot::RankSum], 10, s[CustomSlot::RankCount]);
    // For a subtotal the divisor is still the whole table's Visitors, so 30 shown visitors of 120
    // give 2500, a quarter of the table.
    s[CustomSlot::VisitorShare] = MulDivRoundHalfUp64(s[CustomSlot::Visitors], 10000, totalVisitors);
}

// The item of a period position in a list sorted by key: the walk goes
// forward only, as positions rise.
class PeriodCursor {
public:
    // Only a reference to the list is kept, so the list must outlive the cursor.
    explicit PeriodCursor(const CAnalyzerStrListSorter& list) : m_list(list) {}
    // Skips the items whose key lies before the position and returns the one that matches, or
    // nullptr when the period has no item. A match is not consumed: asking again for the same
    // position returns it again. With keys 3 and 5, position 3 gives the first item, 4 gives
    // nullptr and 5 the second. A position lower than an earlier one may miss its item, as m_next
    // never goes back.
    CAnalyzerStrNode* At(int64_t position)
    {
        while (m_next < m_list.GetCount() && ReadTimeKey(m_list[m_next]->key) < position)
            ++m_next;
        if (m_next < m_list.GetCount() && ReadTimeKey(m_list[m_next]->key) == position)
            return m_list[m_next];
        return nullptr;
    }
    // The item of a row: by its period in a list of periods, else by its
    // position.
    CAnalyzerStrNode* Row(int64_t position, bool byPeriod)
    {
        if (byPeriod)
            return At(position);
        // Positions outside the list give nullptr, which callers treat as a row without data.
        if (position < 0 || position >= static_cast<int64_t>(m_list.GetCount()))
            return nullptr;
        return m_list[static_cast<std::size_t>(position)];
    }

private:
    const CAnalyzerStrListSorter& m_list;
    // Index of the first item not yet passed; it is used by At only, since rows taken by plain
    // position need no memory.
    std::size_t m_next = 0;
};

} // namespace

// Adds one item's values to the sums of the whole table and, when the row is in the window, to
// those of the rows shown. It goes by the slots that are on in the plan, not by the columns chosen
// for display, so sums that a derived value needs are gathered even when they have no column.
// Slots that are off keep what they held, zero in both writers.
void CustomTableReportWriter::AddRowValues(const CAnalyzerStrNode* item, bool shownRow, int64_t* all,
                                           int64_t* shown) const
{
    const CustomTablePlan& plan = m_p.GetPlan();
    for (int i = 0; i < kCustomSlotCount; ++i) {
        if (!plan.slots[i].on)
            continue;
        const int64_t v = m_p.GetValue(item, i);
        all[i] = AddCounter(all[i], v);
        if (shownRow)
            shown[i] = AddCounter(shown[i], v);
    }
}

// Writes the table with items as rows, or with groups as heading rows and their items beneath. The
// list must match the plan: sorted by key when the listed kind is a time kind, and made of
// CCustomTableGroupedNode items when the plan is grouped. The bars asked for by inlineBars are
// dropped when there is no column to draw them from or no room for one more column.
void CustomTableReportWriter::WriteTable(CReportBuilder* b, const CAnalyzerStrListSorter& list, bool inlineBars)
{
    const CCustomReportTable& t = *m_p.GetTable();
    const CustomTablePlan& plan = m_p.GetPlan();
    const bool compact = b->IsCompactForm();
    const int64_t mainKind = t.MainData;
    // In a grouped table the outer list holds the groups, so the group kind decides how it is
    // walked and paged, while mainKind governs the rows inside each group.
    const int64_t listKind = plan.grouped ? t.GroupData : mainKind;
    const bool mainTime = IsTimeKind(mainKind);
    const bool listTime = IsTimeKind(listKind);
    const bool twoColumns = (mainKind == DataKind::StatusCode || mainKind == DataKind::WindowsErrorCode) &&
                            t.MainShowRequestReferrerColumn && !t.HideMainColumn;
    // Index of the first value column, and so also the count of leading columns. A time kind has
    // just its label (1); other kinds have a row number before the label (2); the request and
    // referrer pair needs one more (3). The last label column is thus at e - 1.
    int e = mainTime ? 1 : 2;
    if (twoColumns)
        ++e;

    constexpr int kMaxColumns = 25;
    // These three arrays run in step, one entry per column. The leading columns hold flag 0 and
    // slot -1, so code that looks up a slot must start at e.
    std::vector<std::string> header(static_cast<std::size_t>(e));
    std::vector<int64_t> flags(static_cast<std::size_t>(e), 0);
    std::vector<int> slots(static_cast<std::size_t>(e), -1);
    if (twoColumns) {
        header[static_cast<std::size_t>(e - 2)] = m_p.MakeTableText(m_p.GetMainFieldName());
        header[static_cast<std::size_t>(e - 1)] = m_p.MakeTableText("Request / Referrer");
    } else {
        header[static_cast<std::size_t>(e - 1)] = m_p.MakeTableText(m_p.GetMainFieldName());
    }
    for (int i = 0; i < kCustomSlotCount && static_cast<int>(header.size()) < kMaxColumns; ++i) {
        if (!plan.slots[i].on || (plan.slots[i].flag & t.Columns) == 0)
            continue;
        // The compact form keeps the sorted column only, except that Visitors and VisitorShare
        // bring each other along.
        if (compact && !(i == plan.sortSlot || (i == CustomSlot::VisitorShare && plan.sortSlot == CustomSlot::Visitors) ||
                         (i == CustomSlot::Visitors && plan.sortSlot == CustomSlot::VisitorShare)))
            continue;
        header.push_back(m_p.MakeTableText(NonBreakingBlanks(m_p.GetValueColumnName(plan.slots[i].flag, false))));
        flags.push_back(plan.slots[i].flag);
        slots.push_back(i);
    }

    // Sort information and the bar source.
    int64_t sortable = 0;
    // Position of the sorted column counted from 1 over the visible columns, negative when
    // SortOrder is 1, and 0 when that column is not visible. With e = 2 and three value columns of
    // which the second is hidden, p is 3 for the first and 4 for the third; sorting by the third
    // gives 4 or -4, and sortable gets bits 3 and 4.
    int sortPosition = 0;
    int barSource = -1;
    const bool sortInfo = !listTime;
    if (sortInfo) {
        const CReportItems* items = ProcessorReportItems(m_p);
        const int64_t hidden = items ? items->GetHiddenColumns(t.id, kPartTable) : 0;
        int p = e + 1;
        for (std::size_t c = static_cast<std::size_t>(e); c < header.size(); ++c) {
            // Hidden columns do not advance p, so the positions match what the reader sees and not
            // the indexes in header.
            if ((hidden & flags[c]) != 0)
                continue;
            // The guard on p keeps the shift within the 64 bits of the mask.
            if (slots[c] != CustomSlot::Country && p < 64)
                sortable |= int64_t{1} << p;
            if (slots[c] == plan.sortSlot && sortPosition == 0)
                sortPosition = t.SortOrder == 1 ? -p : p;
            ++p;
        }
        if (inlineBars) {
            for (std::size_t c = static_cast<std::size_t>(e); c < header.size(); ++c) {
                // The bar source is an index into header, unlike sortPosition, and it ignores
                // hiding. A list of periods never gets here, so it has no bars.
                if (slots[c] == plan.sortSlot) {
                    barSource = static_cast<int>(c);
                    break;
                }
            }
        }
    }
    if (barSource < 0)
        inlineBars = false;
    int64_t barMaximum = 0;
    // The bar column is one more column at the end that repeats the flag and slot of its source.
    // It must be the last one, because the cell code below recognizes it by columns - 1.
    if (inlineBars && static_cast<int>(header.size()) < kMaxColumns) {
        header.emplace_back();
        flags.push_back(flags[static_cast<std::size_t>(barSource)]);
        slots.push_back(slots[static_cast<std::size_t>(barSource)]);
        for (const CAnalyzerStrNode* item : list)
            barMaximum = std::max(barMaximum, item->sortValue);
        // With merged rows the list lacks the items that were not kept, so the largest value has
        // to take the merged maximum into account too.
        if (m_p.HasMergedRows())
            barMaximum = std::max(barMaximum, m_p.GetMergedMaxSortValue());
    } else {
        // Without this reset the last ordinary value column would be filled as if it were the bar
        // column.
        inlineBars = false;
    }
    const int columns = static_cast<int>(header.size());

    std::vector<std::string> widths(static_cast<std::size_t>(columns), "0%");
    // A plain time table shares the width evenly, rounded down: 6 columns get 16% each. In other
    // tables the label column claims the width and the value columns claim none.
    if (mainTime && !plan.grouped && columns > 2) {
        std::fill(widths.begin(), widths.end(), std::to_string(100 / columns) + "%");
    } else {
        widths[static_cast<std::size_t>(e - 1)] = "100%";
        if (twoColumns && mainKind == DataKind::WindowsErrorCode) {
            widths[static_cast<std::size_t>(e - 2)] = "50%";
            widths[static_cast<std::size_t>(e - 1)] = "50%";
        }
    }

    const std::string caption = m_p.GetItemCaption(b);
    const bool daily = plan.dailySubTable || m_p.IsDailySubProcessor();
    // The builder gets the flags of all columns, so columns must equal the size of flags; this is
    // why the bar column is added before this call.
    b->BeginTableEx(m_p.MakeTableText(t.GetCategory()), t.GetSectionTitle(b, caption, false, true, daily),
                    t.GetTableTitle(b, caption, true), t.id, kPartTable, columns, flags.data());
    if (!compact && sortInfo)
        b->SetSortInfo(sortable, sortPosition);
    if (inlineBars)
        b->SetBarColumn(barSource, barMaximum);
    b->AddRow(ReportRowTitle, header, &widths, 0);

    const int64_t rows = compact ? 12 : m_p.GetItemRowCount(t.id, kPartTable);
    const int64_t subRows = plan.grouped ? [&] {
        const CReportItems* items = ProcessorReportItems(m_p);
        return static_cast<int64_t>(items ? items->GetSubRowCount(t.id, kPartTable) : 5);
    }()
                                      : 0;
    // After a merged load the list holds only the rows kept; the count and
    // the totals are of every item.
    const int64_t itemCount = m_p.HasMergedRows() ? m_p.GetLoadedItemCount() : static_cast<int64_t>(list.GetCount());
    // The window is computed from the full item count, not from the length of the list, so that
    // paging stays right after a merged load.
    const RowWindow w = m_p.GetRowWindow(itemCount, listKind, rows, 1);
    if (!compact)
        b->SetPageInfo(static_cast<int>(w.pageCount), static_cast<int>(w.page), static_cast<int>(w.totalRows),
                       static_cast<int>(rows), static_cast<int>(rows));

    const bool showDash = w.periodRange;
    const CReportDest* webDest = m_p.profile ? m_p.profile->GetWebServerDest() : nullptr;
    // Item texts get a filter reference only in a full, ordinary table with a single label column,
    // and only if the web server destination includes detailed log data.
    const bool filters = webDest && webDest->IncludeDetailedLogData && !compact &&
                         t.iTableType == kTableTypeOrdinary && !twoColumns;
    int64_t totals[kCustomSlotCount] = {};
    int64_t shown[kCustomSlotCount] = {};
    bool cut = false;

    // Fills the cells from e on. A row without an item shows a dash in a period range and 0
    // otherwise, in the bar column as well. For an existing item the bar cell holds the plain sort
    // value, not the formatted text, on the same scale as barMaximum.
    auto valueCells = [&](std::vector<std::string>& cells, const CAnalyzerStrNode* item) {
        for (int c = e; c < columns; ++c) {
            const auto uc = static_cast<std::size_t>(c);
            if (!item)
                cells[uc] = showDash ? "-" : "0";
            else if (inlineBars && c == columns - 1)
                cells[uc] = Int64ToString(item->sortValue);
            else
                cells[uc] = m_p.FormatValue(b, m_p.GetValue(item, slots[uc]), slots[uc]);
        }
    };
    // Fills the label cells before e, but not the row number. In the two-column form the same key
    // is rendered twice, once for each column, and no filter is attached.
    auto itemCells = [&](std::vector<std::string>& cells, int64_t kind, const std::string& key, bool mainSide,
                         bool withFilter) {
        bool needs = false;
        if (twoColumns) {
            cells[static_cast<std::size_t>(e - 2)] = m_p.GetItemText(b, kind, key, true, mainSide, false, false, needs);
            cells[static_cast<std::size_t>(e - 1)] = m_p.GetItemText(b, kind, key, true, mainSide, true, false, needs);
            return;
        }
        std::string text = m_p.GetItemText(b, kind, key, true, mainSide, false, false, needs);
        // Formatting comes before KeepText, so that the reference is attached to the finished
        // text.
        if (needs)
            text = b->FormatItemText(text, true);
        if (withFilter) {
            const std::string reference = m_p.GetItemFilter(kind, key);
            if (!reference.empty())
                text = b->KeepText(text, reference);
        }
        cells[static_cast<std::size_t>(e - 1)] = text;
    };

    // For time slots the positions are period keys: a first slot of 8 with 5 rows ends at 12.
    // Otherwise they are list indexes, so 30 rows end at 29.
    int64_t lastPosition = w.timeSlots ? w.firstSlot + w.totalRows - 1 : w.totalRows - 1;
    // After a merged load the walk must stop at the end of the kept rows, and it may then never
    // leave the window. So cut is taken from the window itself: with 1000 items, 10 kept and a
    // window of 0 to 9, the walk sees no row outside, yet 9 < 999 tells that rows are left out.
    if (m_p.HasMergedRows() && !w.timeSlots) {
        lastPosition = std::min(lastPosition, static_cast<int64_t>(list.GetCount()) - 1);
        cut = w.firstRow > 0 || w.lastRow < w.totalRows - 1;
    }
    PeriodCursor cursor(list);
    std::vector<std::string> cells(static_cast<std::size_t>(columns));
    // The walk runs over the whole list and not just the window, since the totals need the items
    // outside it. Positions must rise here, as the cursor requires.
    for (int64_t pos = w.firstSlot; pos <= lastPosition; ++pos) {
        CAnalyzerStrNode* item = cursor.Row(pos, listTime);
        const bool inWindow = pos >= w.firstRow && pos <= w.lastRow;
        // Summing comes before the window test, which skips the rest of the loop for rows not
        // shown. Grouped tables have no summary rows and are not summed.
        if (!plan.grouped && item)
            AddRowValues(item, inWindow, totals, shown);
        if (!inWindow) {
            cut = true;
            continue;
        }
        // For periods the key comes from the position, so that a period without an item can still
        // be labelled.
        const std::string key = listTime ? Int64ToString(pos) : std::string(item ? item->key : "");
        std::fill(cells.begin(), cells.end(), std::string());
        if (!plan.grouped) {
            if (e >= 2 && !mainTime)
                cells[0] = Int64ToString(pos + 1);
            itemCells(cells, mainKind, key, true, filters);
            valueCells(cells, item);
            b->AddRow(ReportRowNext, cells, &widths, 0);
            continue;
        }
        bool needs = false;
        const std::string groupText = m_p.GetItemText(b, t.GroupData, key, true, false, false, false, needs);
        b->AddSolidRow(groupText, needs);
        // An empty group keeps its heading row but has no rows beneath it.
        if (!item)
            continue;
        b->ResetRowStyle();
        // This cast is valid only because a grouped plan goes with a list of grouped nodes; a list
        // built for another plan must not be passed in.
        auto* grouped = static_cast<CCustomTableGroupedNode*>(item);
        // Items of a time kind have to come out by rising key for innerCursor; other kinds follow
        // the sort order of the table.
        const CAnalyzerStrListSorter inner(grouped->subItems, mainTime, mainTime ? true : t.SortOrder != 1, true);
        const RowWindow iw = m_p.GetRowWindow(static_cast<int64_t>(inner.GetCount()), mainKind, subRows, 1);
        PeriodCursor innerCursor(inner);
        // Only the window is walked here, since nothing is summed for the rows of a group. Row
        // numbers start again at 1 in each group if the window does.
        for (int64_t ip = iw.firstRow; ip <= iw.lastRow; ++ip) {
            CAnalyzerStrNode* sub = innerCursor.Row(ip, mainTime);
            // A missing period still gets a row of dashes or zeros, while a missing item of
            // another kind has no key to show and is skipped.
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

    // The walk has summed only the kept rows, so the stored totals replace the result. This must
    // happen before the summaries, because even the subtotal's visitor share is divided by the
    // Visitors found here. The shown sums are left alone.
    if (m_p.HasMergedRows())
        std::copy(m_p.GetMergedTotals(), m_p.GetMergedTotals() + kCustomSlotCount, std::begin(totals));
    if (!plan.grouped && !compact) {
        // Writes one summary row and changes the given sums in place. The visitor total is read
        // from totals for both rows, which RecomputeDerived leaves unchanged, so the subtotal can
        // be written first.
        auto summary = [&](int64_t* sums, const char* label) {
            RecomputeDerived(sums, totals[CustomSlot::Visitors]);
            std::fill(cells.begin(), cells.end(), std::string());
            if (e >= 2 && !mainTime)
                cells[0] = "";
            cells[static_cast<std::size_t>(twoColumns ? e - 2 : e - 1)] = m_p.MakeTableText(label);
            for (int c = e; c < columns; ++c) {
                const auto uc = static_cast<std::size_t>(c);
                // The bar cell takes the sum as a plain number, like the bar cells of the rows
                // above.
                if (inlineBars && c == columns - 1)
                    cells[uc] = Int64ToString(sums[slots[uc]]);
                else if (t.IsColumnSupported(flags[uc]))
                    cells[uc] = m_p.FormatValue(b, sums[slots[uc]], slots[uc]);
                else
                    cells[uc] = slots[uc] == CustomSlot::Country ? std::string() : m_p.MakeTableText("N/A");
            }
            b->AddRow(ReportRowSummary, cells, &widths, 0);
        };
        // A subtotal is written only if some row fell outside the window; otherwise it would
        // repeat the total.
        if (cut)
            summary(shown, "Subtotal");
        summary(totals, "Total");
    }
    b->EndTable();
}

// Writes one row per group and spreads the goals over columns, each with its conversions, its rate
// or both. The list holds the groups, and the goals are looked up among the subitems of each.
// Tables of another main kind, or without a group, are left without output.
void CustomTableReportWriter::WriteGoalColumnsTable(CReportBuilder* b, const CAnalyzerStrListSorter& list)
{
    const CCustomReportTable& t = *m_p.GetTable();
    const CustomTablePlan& plan = m_p.GetPlan();
    if (t.MainData != DataKind::Goal || t.GroupData == 0)
        return;
    const bool groupTime = IsTimeKind(t.GroupData);
    const int e = groupTime ? 1 : 2;
    const std::vector<std::string> order = m_p.GetGoalColumnOrder();
    const bool convOn = plan.slots[CustomSlot::Conversions].on && (t.Columns & ValueColumn::Conversions) != 0;
    const bool rateOn = plan.slots[CustomSlot::ConversionRate].on && (t.Columns & ValueColumn::ConversionRate) != 0;

    std::vector<std::string> header(static_cast<std::size_t>(e));
    std::vector<int64_t> flags(static_cast<std::size_t>(e), 0);
    std::vector<int> slots(static_cast<std::size_t>(e), -1);
    // goal index per column (-1 for a plain value column)
    std::vector<int> goalOf(static_cast<std::size_t>(e), -1);
    header[static_cast<std::size_t>(e - 1)] =
        m_p.MakeTableText(t.CustomGroupFieldName ? t.GroupFieldName : GetDataKindHeader(t.GroupData));
    // Conversions and rates are left out of the plain columns because they appear once per goal
    // further on.
    for (int i = 0; i < kCustomSlotCount; ++i) {
        if (!plan.slots[i].on || (plan.slots[i].flag & t.Columns) == 0 || i == CustomSlot::Conversions ||
            i == CustomSlot::ConversionRate)
            continue;
        header.push_back(m_p.MakeTableText(NonBreakingBlanks(m_p.GetValueColumnName(plan.slots[i].flag, false))));
        flags.push_back(plan.slots[i].flag);
        slots.push_back(i);
        goalOf.push_back(-1);
    }
    // The goal count follows the table's setting held between 2 and 10, but never exceeds the
    // goals there are: a setting of 1 with 5 goals shows 2, and with a single goal 1.
    int64_t n = std::min<int64_t>(static_cast<int64_t>(order.size()),
                                  std::clamp<int64_t>(t.GroupedColumnItemsCount, 2, 10));
    // The builder holds a fixed number of columns: fewer goals are shown
    // rather than columns lost.
    const int perGoal = (convOn ? 1 : 0) + (rateOn ? 1 : 0);
    if (perGoal > 0) {
        // Whole goals are dropped, so conversions and rate stay together. With 5 columns free and
        // 2 per goal, room is 2 and the fifth column stays unused. If the plain columns already
        // fill the builder, the lower limit of 0 keeps n from going negative.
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
        // Both columns of a goal store the same index in goalOf, which later picks the goal's node
        // and its sum.
        if (rateOn) {
            header.push_back(m_p.MakeTableText("Rate"));
            flags.push_back(ValueColumn::ConversionRate);
            slots.push_back(CustomSlot::ConversionRate);
            goalOf.push_back(static_cast<int>(g));
        }
    }
    const int columns = static_cast<int>(header.size());
    std::vector<std::string> widths(static_cast<std::size_t>(columns), "0%");
    widths[static_cast<std::size_t>(e - 1)] = "100%";

    const std::string caption = m_p.GetItemCaption(b);
    b->BeginTableEx(m_p.MakeTableText(t.GetCategory()),
                    t.GetSectionTitle(b, caption, false, true, plan.dailySubTable || m_p.IsDailySubProcessor()),
                    t.GetTableTitle(b, caption, true), t.id, kPartTable, columns, flags.data());
    b->AddRow(ReportRowTitle, header, &widths, 0);

    const int64_t rows = m_p.GetItemRowCount(t.id, kPartTable);
    const RowWindow w = m_p.GetRowWindow(static_cast<int64_t>(list.GetCount()), t.GroupData, rows, 1);
    b->SetPageInfo(static_cast<int>(w.pageCount), static_cast<int>(w.page), static_cast<int>(w.totalRows),
                   static_cast<int>(rows), static_cast<int>(rows));

    int64_t all[kCustomSlotCount] = {};
    int64_t shown[kCustomSlotCount] = {};
    // Conversions need a sum for each goal, which the slot arrays cannot give, as they have one
    // Conversions entry for the whole table.
    std::vector<int64_t> goalAll(static_cast<std::size_t>(n), 0);
    std::vector<int64_t> goalShown(static_cast<std::size_t>(n), 0);
    const bool visitorsColumn = plan.slots[CustomSlot::Visitors].on && (t.Columns & ValueColumn::Visitors) != 0;
    const bool showDash = w.periodRange;
    bool cut = false;
    PeriodCursor cursor(list);
    std::vector<std::string> cells(static_cast<std::size_t>(columns));
    const int64_t lastPos = w.timeSlots ? w.firstSlot + w.totalRows - 1 : w.totalRows - 1;
    for (int64_t pos = w.firstSlot; pos <= lastPos; ++pos) {
        CAnalyzerStrNode* item = cursor.Row(pos, groupTime);
        const bool inWindow = pos >= w.firstRow && pos <= w.lastRow;
        std::vector<CAnalyzerStrNode*> goalNodes(static_cast<std::size_t>(n), nullptr);
        if (item) {
            // The lookup follows the same order as the header, so index g means the same goal in
            // both.
            for (int64_t g = 0; g < n; ++g)
                goalNodes[static_cast<std::size_t>(g)] = m_p.GetSubItem(item, order[static_cast<std::size_t>(g)]);
            // The group's Visitors counter is replaced by that of the first goal column. This
            // writes into the item itself, so later readers of the list see the new value, and it
            // has to come before AddRowValues and the cells below, which read it.
            if (visitorsColumn && n >= 1) {
                if (int64_t* v = GetValueSlotCounter(plan.slots, CustomSlot::Visitors, CCustomTableProcessor::DataOf(item)->counters))
                    *v = m_p.GetValue(goalNodes[0], CustomSlot::Visitors);
            }
            for (int64_t g = 0; g < n; ++g) {
                const int64_t c = m_p.GetValue(goalNodes[static_cast<std::size_t>(g)], CustomSlot::Conversions);
                goalAll[static_cast<std::size_t>(g)] = AddCounter(goalAll[static_cast<std::size_t>(g)], c);
                if (inWindow)
                    goalShown[static_cast<std::size_t>(g)] = AddCounter(goalShown[static_cast<std::size_t>(g)], c);
            }
            AddRowValues(item, inWindow, all, shown);
        }
        // Rows outside the window have already been summed above and only mark the table as cut.
        if (!inWindow) {
            cut = true;
            continue;
        }
        std::fill(cells.begin(), cells.end(), std::string());
        if (e == 2)
            cells[0] = Int64ToString(pos + 1);
        bool needs = false;
        std::string text = m_p.GetItemText(b, t.GroupData, groupTime ? Int64ToString(pos) : std::string(item->key), true,
                                       false, false, false, needs);
        cells[static_cast<std::size_t>(e - 1)] = needs ? b->FormatItemText(text, true) : text;
        for (int c = e; c < columns; ++c) {
            const auto uc = static_cast<std::size_t>(c);
            if (!item) {
                cells[uc] = showDash ? "-" : "0";
                continue;
            }
            // Goal columns read from the goal's node and plain columns from the group's item; the
            // slot alone could not tell two goals apart.
            const CAnalyzerStrNode* source = goalOf[uc] >= 0 ? goalNodes[static_cast<std::size_t>(goalOf[uc])] : item;
            cells[uc] = m_p.FormatValue(b, m_p.GetValue(source, slots[uc]), slots[uc]);
        }
        b->AddRow(ReportRowNext, cells, &widths, 0);
    }

    // Writes one summary row from the slot sums and the matching goal sums; the two must cover the
    // same rows, or the rates would mix shown and total figures.
    auto summary = [&](int64_t* sums, const std::vector<int64_t>& goalSums, const char* label) {
        RecomputeDerived(sums, all[CustomSlot::Visitors]);
        std::fill(cells.begin(), cells.end(), std::string());
        cells[static_cast<std::size_t>(e - 1)] = m_p.MakeTableText(label);
        for (int c = e; c < columns; ++c) {
            const auto uc = static_cast<std::size_t>(c);
            if (goalOf[uc] >= 0) {
                const int64_t conversions = goalSums[static_cast<std::size_t>(goalOf[uc])];
                // A goal's rate is recomputed from its summed conversions and the visitors of the
                // same row: 5 conversions for 40 visitors give 1250, that is 12.50%. Adding up the
                // rates of the rows would not give this.
                cells[uc] = slots[uc] == CustomSlot::Conversions
                                ? m_p.FormatValue(b, conversions, CustomSlot::Conversions)
                                : m_p.FormatValue(b, MulDivRoundHalfUp64(conversions, 10000, sums[CustomSlot::Visitors]),
                                              CustomSlot::ConversionRate);
            } else if (t.IsColumnSupported(flags[uc])) {
                cells[uc] = m_p.FormatValue(b, sums[slots[uc]], slots[uc]);
            } else {
                cells[uc] = m_p.MakeTableText("N/A");
            }
        }
        b->AddRow(ReportRowSummary, cells, &widths, 0);
    };
    if (cut)
        summary(shown, goalShown, "Subtotal");
    summary(all, goalAll, "Total");
    b->EndTable();
}
