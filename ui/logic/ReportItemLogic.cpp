/*
 * Translates the settings of a report item into what a properties form shows and back, and does
 * the same for a column mask and a list of ticks. The item's kind decides whether row counts apply
 * and in which range, while its hideable and sortable masks decide which columns are listed. In
 * the settings -1 stands for "not chosen", and loading and saving both keep that apart from an
 * explicit value. Ticked columns are the visible ones, so the stored hidden mask is the reverse of
 * the ticks.
 */
#include "ui/logic/ReportItemLogic.h"

#include "foundation/TextUtils.h"
#include "settings/ValueColumns.h"

#include <bit>
#include <charconv>

namespace {

// A flag with a single bit gives its position, so 8 gives 3. The cast is needed because
// countr_zero accepts only unsigned types; a flag of 0 would give 64.
int BitIndex(int64_t flag)
{
    return std::countr_zero(static_cast<uint64_t>(flag));
}

// A whole number with optional blanks around it; false for anything else.
bool ParseWholeNumber(const std::string& text, int64_t& value)
{
    const std::string trimmed = TrimCopy(text);
    if (trimmed.empty())
        return false;
    const char* first = trimmed.data();
    const char* last = first + trimmed.size();
    // from_chars does not accept a leading plus sign, so it is skipped here.
    if (*first == '+')
        ++first;
    const auto result = std::from_chars(first, last, value);
    // Reaching the end rejects input such as "12abc", and a number too large for 64 bits fails
    // through ec. The value may have been written even when the result is false.
    return result.ec == std::errc() && result.ptr == last;
}

// Kinds 6 to 10 are charts; the grouped tables numbered above them are
// tables and are named so.
bool IsChartKind(int32_t kind)
{
    return kind > 5 && kind < ReportItemGroupedTable;
}

} // namespace

std::vector<ReportColumnEntry> ReportColumnsInMask(int64_t mask)
{
    // The entries come in the order of ValueColumns, not by bit position.
    std::vector<ReportColumnEntry> out;
    for (const ValueColumnInfo& column : ValueColumns())
        if ((column.flag & mask) != 0)
            out.push_back({column.name, BitIndex(column.flag)});
    return out;
}

bool ReportKindHasRows(int32_t kind)
{
    switch (kind) {
    case 0: case 1: case 2: case 4: case 8: case 9: case 10: case 11: case 12: case 13:
        return true;
    default:
        return false;
    }
}

bool ReportKindHasSubRows(int32_t kind)
{
    // Each of these kinds also has rows; loading and saving rely on it, as they look at the second
    // count only inside the branch for the first.
    return kind == 4 || kind == 11 || kind == 12 || kind == 13;
}

ReportRowRange ReportRowRangeOfKind(int32_t kind)
{
    if (kind == 8)
        return {2, 10};
    if (kind == 9 || kind == 10)
        return {1, 10};
    // This also answers for kinds without a row count, so callers test ReportKindHasRows first.
    return {1, 10000};
}

ReportItemLayout ComputeReportItemLayout(const CReportItemSettings& item)
{
    ReportItemLayout layout;
    const bool chart = IsChartKind(item.kind);
    layout.caption = chart ? "Chart Properties" : "Table Properties";
    layout.nameLabel = chart ? "Chart name:" : "Table name:";
    // The notice is meant for a form that would otherwise be blank: no counts, no hideable columns
    // and no base column to choose.
    const bool noCounts = !ReportKindHasRows(item.kind);
    if (noCounts && item.hideableColumns == 0 && item.sortableColumns == 0)
        layout.notice = chart ? "There are no properties available for this chart."
                              : "There are no properties available for this table.";
    layout.showCounts = !noCounts;
    layout.firstPrefix = (item.kind == 1 || item.kind == 2) ? "Show last" : "Show top";
    if (item.kind == 4) {
        layout.showSecondLine = true;
        layout.firstSuffix = "search engines";
        layout.secondSuffix = "phrases per search engine";
    } else if (item.kind >= 11 && item.kind <= 13) {
        layout.showSecondLine = true;
        layout.firstSuffix = "groups";
        layout.secondSuffix = "items per group";
    } else {
        layout.firstSuffix = "items";
    }
    layout.showColumns = item.hideableColumns != 0;
    layout.dataBox = item.kind == ReportItemSummary;
    layout.showBase = item.sortableColumns != 0;
    if (layout.showBase) {
        // Bit 0 of the sortable mask takes precedence over the kind. A mask of 5 gives the first
        // text for any kind; a mask of 6 gives the second for kinds 11 to 13 and the third for the
        // rest.
        if ((item.sortableColumns & 1) != 0)
            layout.baseExplanation = "Data from the base column is used in the associated charts.";
        else if (item.kind >= 11 && item.kind <= 13)
            layout.baseExplanation = "Data from the base column is used to sort the table.";
        else
            layout.baseExplanation =
                "Data from the base column is used to sort the table and is also shown in the associated charts.";
    }
    return layout;
}

ReportItemForm LoadReportItemForm(const CReportItemSettings& item, const COptions* options)
{
    ReportItemForm form;
    if (ReportKindHasRows(item.kind)) {
        // The texts are filled even when no count was chosen, using the getters that take the
        // options, so the form has a number to show. Only rows decides customCount, which fits
        // saving, where both counts are set or unset together.
        form.customCount = item.rows != -1;
        form.rowsText = std::to_string(item.GetRowCount(options));
        if (ReportKindHasSubRows(item.kind))
            form.subRowsText = std::to_string(item.GetSubRowCount(options));
    }
    if (item.hideableColumns != 0) {
        form.customColumns = item.hiddenColumns != -1;
        form.columns = ReportColumnsInMask(item.hideableColumns);
        // The ticks run parallel to form.columns. The customColumns test must come first, because
        // an unset mask of -1 contains every flag and would untick them all. With hideable 6 and
        // hidden 2, bit 1 is unticked and bit 2 ticked.
        for (const ReportColumnEntry& column : form.columns)
            form.columnTicked.push_back(!(form.customColumns && (item.hiddenColumns & column.Flag()) != 0));
    }
    if (item.sortableColumns != 0) {
        // Row 0 has no real column behind it, which is why the search below starts at row 1.
        form.baseEntries.push_back({"Default", -1});
        for (const ReportColumnEntry& column : ReportColumnsInMask(item.sortableColumns))
            form.baseEntries.push_back(column);
        if (item.sortColumn == -1) {
            form.baseRow = 0;
        } else {
            for (std::size_t i = 1; i < form.baseEntries.size(); ++i)
                if (form.baseEntries[i].Flag() == item.sortColumn)
                    form.baseRow = static_cast<int>(i);
        }
    }
    return form;
}

PromptRequest RangePrompt(int64_t low, int64_t high)
{
    PromptRequest prompt;
    prompt.title = "Item Properties";
    prompt.text = IntegerRangeMessage(low, high);
    prompt.icon = PromptIcon::Warning;
    return prompt;
}

ReportFormProblem SaveReportItemForm(const ReportItemForm& form, CReportItemSettings& item)
{
    ReportFormProblem problem;
    // Both counts are collected in locals and stored only after the checks, so a refused form
    // leaves the item unchanged. Without a custom count both end up as -1.
    int32_t rows = -1;
    int32_t subRows = -1;
    if (ReportKindHasRows(item.kind) && form.customCount) {
        const ReportRowRange range = ReportRowRangeOfKind(item.kind);
        int64_t value = 0;
        // The range is checked on the 64-bit value, so the later narrowing to 32 bits cannot cut
        // anything off.
        if (!ParseWholeNumber(form.rowsText, value) || value < range.low || value > range.high)
            return {"rows", RangePrompt(range.low, range.high)};
        rows = static_cast<int32_t>(value);
        if (ReportKindHasSubRows(item.kind)) {
            if (!ParseWholeNumber(form.subRowsText, value) || value < 1 || value > 10000)
                return {"subRows", RangePrompt(1, 10000)};
            subRows = static_cast<int32_t>(value);
        }
    }
    item.rows = rows;
    item.subRows = subRows;

    // General Statistics rows lie above bit 31: the shifts are 64-bit.
    item.hiddenColumns = -1;
    if (item.hideableColumns != 0 && form.customColumns) {
        int64_t hidden = 0;
        // A column without a matching tick counts as unticked and is hidden. If all are ticked the
        // result is 0, which is stored as a custom choice and is not the same as -1.
        for (std::size_t i = 0; i < form.columns.size(); ++i)
            if (i >= form.columnTicked.size() || !form.columnTicked[i])
                hidden |= form.columns[i].Flag();
        item.hiddenColumns = hidden;
    }

    // No selection, or "Default", leaves the choice unset.
    item.sortColumn = -1;
    if (item.sortableColumns != 0 && form.baseRow > 0 && form.baseRow < static_cast<int>(form.baseEntries.size()))
        item.sortColumn = form.baseEntries[form.baseRow].Flag();
    return problem;
}

std::vector<ReportColumnEntry> ChangeReportItemsColumns()
{
    std::vector<ReportColumnEntry> out;
    // The value columns of the tables, not the General Statistics rows,
    // whose flags lie above the last of them.
    for (const ValueColumnInfo& column : ValueColumns())
        if (column.name[0] != '\0' && column.flag <= ValueColumn::AverageRanking)
            out.push_back({column.name, BitIndex(column.flag)});
    return out;
}

ChangeReportItemsLabels ComputeChangeReportItemsLabels(int action)
{
    ChangeReportItemsLabels labels;
    labels.listEnabled = action == 3 || action == 4;
    labels.showShow = action == 3;
    labels.showHide = action == 4;
    labels.showBoth = !labels.listEnabled;
    return labels;
}

std::vector<bool> ChangeReportItemsTicks(const std::vector<ReportColumnEntry>& columns, int32_t mask)
{
    std::vector<bool> ticks;
    // The bit test comes before the shift because shifting a 32-bit value by 32 or more is
    // undefined. Working unsigned lets bit 31 of a negative mask be read like the others: mask 5
    // ticks bits 0 and 2.
    for (const ReportColumnEntry& column : columns)
        ticks.push_back(column.bit < 32 && (static_cast<uint32_t>(mask) & (uint32_t{1} << column.bit)) != 0);
    return ticks;
}

int32_t ChangeReportItemsMask(const std::vector<ReportColumnEntry>& columns, const std::vector<bool>& ticked)
{
    uint32_t mask = 0;
    // The loop ends with the shorter list, so columns without a tick entry are left out. Ticked
    // bits 0 and 2 give 5, the reverse of ChangeReportItemsTicks.
    for (std::size_t i = 0; i < columns.size() && i < ticked.size(); ++i)
        if (ticked[i] && columns[i].bit < 32)
            mask |= uint32_t{1} << columns[i].bit;
    // With bit 31 ticked the returned number is negative, and converting it back to unsigned
    // restores the same bits.
    return static_cast<int32_t>(mask);
}
