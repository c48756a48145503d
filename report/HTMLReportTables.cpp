/*
 * Turns the rows of a table into HTML and appends it to the current report item. BeginTableEx
 * clears the state of the previous table, so sort and page information must be set after it, and
 * the bar column after WriteTableHeader, which switches the bar off. AddRow drops hidden columns
 * and puts the bar cell in its place, then WriteRow fills the cell and row templates. EndTable
 * closes the table and uses the page information for a note below it.
 */
#include "report/HTMLReportBuilder.h"

#include "foundation/HtmlUtils.h"
#include "foundation/TextUtils.h"
#include "report/ReportText.h"
#include "settings/TableTitles.h"

#include <algorithm>

namespace {

// A cell whose text starts with this mark is an inline bar cell; the decimal
// value after it is the row's value.
constexpr std::string_view kChartBarMark = "\x01" "Chart" "\x01";

// Only these rows draw a bar. In the others, such as title and summary rows, the cell before the
// bar spans its column.
bool IsDataRow(int kind)
{
    return kind == ReportRow1 || kind == ReportRow2 || kind == ReportRowNext;
}

} // namespace

void CHTMLReportBuilder::WriteTableHeader(const std::string& category, const std::string& section,
                                          const std::string& title, const std::string& tableId,
                                          const std::string& itemKind)
{
    // The first alternating row starts with style 1, and the next row written carries the column
    // widths.
    m_rowStyle = ReportRow1;
    m_widthsWritten = false;
    m_barColumn = -1;
    SelectItem(category, section, MakeItemId(tableId, itemKind));
    const std::string tableTitle = EscapeHtml(MakeValidUtf8(GetItemDisplayText(title)));
    const std::string columns = Int64ToString(m_visibleColumnCount);
    AppendText(FillPlaceholders(m_template.Text(ReportTemplate::TableHeader),
                                {{"%TableTitle%", tableTitle}, {"%ColumnCount%", columns}}));
}

void CHTMLReportBuilder::BeginTableEx(const std::string& category, const std::string& section,
                                      const std::string& title, const std::string& tableId,
                                      const std::string& itemKind, int columnCount, const int64_t* columnFlags)
{
    // This state is set before the base class is called, so that anything it writes already sees
    // the values of the new table.
    m_valueColumns = 0;
    m_sortColumn = 0;
    m_tableItemCount = 0;
    m_tableRowsShown = 0;
    if (columnFlags != nullptr) {
        // Bit i stands for column i, so the flags 0, 1, 1 give the mask 6. A shift of 1u is
        // defined only below 32, so kReportMaxColumns must not exceed that.
        for (int i = 0; i < std::min(columnCount, kReportMaxColumns); ++i)
            if (columnFlags[i] != 0) m_valueColumns |= 1u << i;
    }
    CCachedReportBuilder::BeginTableEx(category, section, title, tableId, itemKind, columnCount, columnFlags);
}

void CHTMLReportBuilder::SetSortInfo(int64_t, int sortColumn)
{
    m_sortColumn = sortColumn;
}

// The number of items per page is taken as the number of rows shown. EndTable compares it with the
// item count.
void CHTMLReportBuilder::SetPageInfo(int, int, int itemCount, int itemsPerPage, int)
{
    m_tableItemCount = itemCount;
    m_tableRowsShown = itemsPerPage;
}

// The column counts from 0 and includes hidden columns, as in AddRow. A negative one means no bar.
void CHTMLReportBuilder::SetBarColumn(int column, int64_t maximum)
{
    m_barColumn = column;
    m_barMaximum = maximum;
}

void CHTMLReportBuilder::AddRow(int kind, const std::vector<std::string>& cells, const std::vector<std::string>* widths,
                                int option)
{
    const int last = m_columnCount - 1;
    // A row with fewer cells than columns is filled up with empty ones, so the later columns keep
    // their places.
    auto cellAt = [](const std::vector<std::string>& list, int i) {
        return static_cast<std::size_t>(i) < list.size() ? list[static_cast<std::size_t>(i)] : std::string();
    };
    // The bar shows the value of the last column in place of that column; it
    // needs a bar column before the last one and a last column that is shown.
    const bool bar = m_barColumn >= 0 && m_barColumn < last && ((m_hiddenColumns >> last) & 1u) == 0;
    std::vector<std::string> taken;
    std::vector<std::string> takenWidths;
    std::vector<bool> values;
    // With 4 columns, none hidden, and the bar at column 1, the cells come out as 0, 1, the bar
    // with the value of column 3, then 2. The bar replaces the last column, so the number of cells
    // still matches the column count given to the templates. The value marks and widths grow in
    // step with the cells, because WriteRow matches them by index.
    for (int i = 0; i < m_columnCount && i < kReportMaxColumns; ++i) {
        if (bar && i == last) continue;
        if ((m_hiddenColumns >> i) & 1u) continue;
        taken.push_back(cellAt(cells, i));
        values.push_back(((m_valueColumns >> i) & 1u) != 0);
        if (widths != nullptr) takenWidths.push_back(cellAt(*widths, i));
        if (bar && i == m_barColumn) {
            taken.push_back(std::string(kChartBarMark) + cellAt(cells, last));
            values.push_back(false);
            if (widths != nullptr) takenWidths.push_back("0%");
        }
    }
    m_valueCells = std::move(values);
    WriteRow(kind, taken, widths != nullptr ? &takenWidths : nullptr, option);
    // Cleared so that a later direct call of WriteRow does not take over the marks of this row.
    m_valueCells.clear();
}

void CHTMLReportBuilder::WriteRow(int kind, const std::vector<std::string>& cells,
                                  const std::vector<std::string>* widths, int option)
{
    const bool escape = option != 0;
    // The cells actually handed over are walked, whatever the column count says.
    const std::size_t n = cells.size();
    // The value n means that there is no bar cell. The search runs only with a bar column set, so
    // in other tables a text that begins with the mark stays text.
    std::size_t barIndex = n;
    if (m_barColumn >= 0) {
        for (std::size_t i = 0; i < n; ++i) {
            if (std::string_view(cells[i]).starts_with(kChartBarMark)) {
                barIndex = i;
                break;
            }
        }
    }
    // Only the first row of a table carries widths. If none are given, they follow from the text
    // lengths: cells of 3, 5 and 12 bytes get 15%, 25% and 60%. A row of empty cells has length 0,
    // which is raised to 1 to avoid a division by zero.
    const bool firstRow = !m_widthsWritten;
    int64_t totalLength = 0;
    if (firstRow && widths == nullptr) {
        for (const std::string& cell : cells) totalLength += static_cast<int64_t>(cell.size());
        if (totalLength == 0) totalLength = 1;
    }

    std::string rowCells;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& cell = cells[i];
        std::string span;
        if (barIndex < n && i + 1 == barIndex && !IsDataRow(kind)) span = " colspan=\"2\"";
        std::string widthParam = span;
        if (firstRow) {
            if (widths == nullptr) {
                const int64_t percent = static_cast<int64_t>(cell.size()) * 100 / totalLength;
                widthParam = " width=\"" + Int64ToString(percent) + "%\"" + span;
            } else {
                const std::string width = i < widths->size() ? (*widths)[i] : std::string();
                widthParam = " width=\"" + EscapeHtml(MakeValidUtf8(width)) + "\"" + span;
            }
        }
        if (i == barIndex) {
            if (!IsDataRow(kind)) continue; // the previous cell spans the bar's column
            // The bar width and the maximum are at least 1, and the value is held between 0 and
            // the maximum, so neither a zero maximum nor a negative value can break the division
            // or the widths.
            const int64_t full = std::max<int64_t>(1, m_template.Number(ReportTemplate::TableChartBarWidth));
            const int64_t maximum = std::max<int64_t>(1, m_barMaximum);
            const int64_t value = std::clamp<int64_t>(ParseInt64(std::string_view(cell).substr(kChartBarMark.size())),
                                                      0, maximum);
            // value <= maximum, so the quotient is at most full - 1; the
            // product is taken in 128 bits so that it cannot overflow.
            __extension__ using Wide = __int128;
            // The filled part is at least 1 wide, and both parts always add up to the full width.
            // With a width of 100 and a maximum of 50, the value 25 gives 99 * 25 / 50 = 49, so 50
            // filled and 50 empty. The value 0 gives 1 and 99, and the value 50 gives 100 and 0.
            const auto filled = static_cast<int64_t>(static_cast<Wide>(full - 1) * value / maximum);
            rowCells += FillPlaceholders(m_template.Text(ReportTemplate::TableChartBarCell),
                                         {{"%CellWidthParam%", widthParam},
                                          {"%FullBarWidth%", Int64ToString(full)},
                                          {"%FilledBarWidth%", Int64ToString(filled + 1)},
                                          {"%EmptyBarWidth%", Int64ToString(full - filled - 1)}});
            continue;
        }
        // Header cells are column headers; value columns are aligned by the
        // style sheet and the sorted column is marked.
        const bool header = kind == ReportRowTitle;
        const bool value = i < m_valueCells.size() && m_valueCells[i];
        // A sort column of -2 marks the cell with index 1 as ascending, and 2 marks the same cell
        // as descending. Only the header cell says the direction.
        const bool sorted = m_sortColumn != 0 && static_cast<std::size_t>(m_sortColumn < 0 ? -m_sortColumn : m_sortColumn) == i + 1;
        std::string classes;
        if (value) classes += "num";
        if (sorted) classes += classes.empty() ? "sorted" : " sorted";
        std::string cellClass = classes.empty() ? std::string() : " class=\"" + classes + "\"";
        if (header && sorted) cellClass += m_sortColumn < 0 ? " aria-sort=\"ascending\"" : " aria-sort=\"descending\"";
        rowCells += FillPlaceholders(m_template.Text(ReportTemplate::TableCell),
                                     {{"%Text%", FormatItemText(cell, escape)},
                                      {"%CellWidthParam%", widthParam},
                                      {"%CellTag%", header ? "th" : "td"},
                                      {"%CellScope%", header ? " scope=\"col\"" : ""},
                                      {"%CellClass%", cellClass}});
    }
    m_widthsWritten = true;

    int section = ReportTemplate::TableRow1;
    switch (kind) {
    case ReportRowTitle: section = ReportTemplate::TableTitleRow; break;
    case ReportRowSummary: section = ReportTemplate::TableSummaryRow; break;
    case ReportRow2: section = ReportTemplate::TableRow2; break;
    // Only this kind switches the style for the next row, so a summary row or a row with a fixed
    // style does not disturb the alternation.
    case ReportRowNext:
        section = m_rowStyle == ReportRow1 ? ReportTemplate::TableRow1 : ReportTemplate::TableRow2;
        m_rowStyle = m_rowStyle == ReportRow1 ? ReportRow2 : ReportRow1;
        break;
    default: break;
    }
    AppendText(FillPlaceholders(m_template.Text(section), {{"%Cells%", rowCells}}));
    // Titles and sums alone do not count as data, so a table with no other row is not marked used
    // here.
    if (kind != ReportRowTitle && kind != ReportRowSummary) MarkCurrentItemUsed();
}

// The one cell spans all visible columns. Unlike a data row, it does not mark the item as used.
void CHTMLReportBuilder::WriteSolidRow(const std::string& text, bool escape)
{
    AppendText(FillPlaceholders(m_template.Text(ReportTemplate::TableSolidRow),
                                {{"%Text%", FormatItemText(text, escape)},
                                 {"%ColumnCount%", Int64ToString(m_visibleColumnCount)}}));
}

void CHTMLReportBuilder::EndTable()
{
    // A table cut to its first rows says so, below the table.
    std::string note;
    // With 10 rows shown of 250 the note appears. It does not if all rows fit or no page size was
    // given. The text is escaped before the numbers go in, and the note is built before the counts
    // are cleared for the next table.
    if (m_tableRowsShown > 0 && m_tableItemCount > m_tableRowsShown) {
        const std::string text = EscapeHtml(MakeValidUtf8(TranslateReportText("Showing %1 of %2 rows")));
        note = "<p class=\"table-note\">" +
               ReplaceMacro(ReplaceMacro(text, "%1", FormatNumber(m_tableRowsShown)), "%2",
                            FormatNumber(m_tableItemCount)) +
               "</p>\n";
    }
    m_tableItemCount = 0;
    m_tableRowsShown = 0;
    AppendText(m_template.Text(ReportTemplate::TableFooter));
    if (!note.empty()) AppendText(note);
}
