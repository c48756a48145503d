#pragma once

// The two dialogs of one report item and of all report items, without
// widgets: which controls an item offers, what they load, what OK stores.

#include "settings/ReportItems.h"
#include "ui/logic/Prompt.h"

#include <cstdint>
#include <string>
#include <vector>

class COptions;

// A value column as the column lists show it: its name and the index of its
// flag's bit.
struct ReportColumnEntry {
    std::string name;
    int bit = 0;
    // -1 for the "Default" entry of the base-column list.
    int64_t Flag() const { return bit < 0 || bit > 62 ? -1 : int64_t{1} << bit; }
};

// Value columns whose flag is in the mask, in the order of the value-column
// table.
std::vector<ReportColumnEntry> ReportColumnsInMask(int64_t mask);

// Kinds with a row count, with a sub-row count.
bool ReportKindHasRows(int32_t kind);
bool ReportKindHasSubRows(int32_t kind);
// The accepted row counts of a kind.
struct ReportRowRange {
    int32_t low = 1;
    int32_t high = 10000;
};
ReportRowRange ReportRowRangeOfKind(int32_t kind);

// What the item dialog shows for an item.
struct ReportItemLayout {
    std::string caption;          // "Chart Properties" / "Table Properties"
    std::string nameLabel;        // "Chart name:" / "Table name:"
    std::string notice;           // empty: the notice is hidden
    bool showCounts = false;      // the number-of-items group
    bool showSecondLine = false;  // the sub-row line
    std::string firstPrefix;      // "Show top" or "Show last"
    std::string firstSuffix;      // "items", "search engines", "groups"
    std::string secondSuffix;     // "phrases per search engine", "items per group"
    bool showColumns = false;
    bool dataBox = false;         // "Custom Data to Show" instead of "Custom Columns to Show"
    bool showBase = false;
    std::string baseExplanation;
};
ReportItemLayout ComputeReportItemLayout(const CReportItemSettings& item);

// The controls of the item dialog.
struct ReportItemForm {
    bool customCount = false;
    std::string rowsText;
    std::string subRowsText;
    bool customColumns = false;
    std::vector<ReportColumnEntry> columns;
    std::vector<bool> columnTicked;
    // "Default" (bit -1) first, then the sortable columns.
    std::vector<ReportColumnEntry> baseEntries;
    // Row of baseEntries; -1 when no entry is selected.
    int baseRow = -1;
};
ReportItemForm LoadReportItemForm(const CReportItemSettings& item, const COptions* options);

// Which control refused the data: "rows" or "subRows"; empty when stored.
struct ReportFormProblem {
    std::string field;
    PromptRequest prompt;
    bool Ok() const { return field.empty(); }
};
// The framework's range message for a number edit.
PromptRequest RangePrompt(int64_t low, int64_t high);
// Stores the controls into the item; on a refusal nothing is stored.
ReportFormProblem SaveReportItemForm(const ReportItemForm& form, CReportItemSettings& item);

// The "Change Report Items" dialog: the named value columns (none of the
// General Statistics rows).
std::vector<ReportColumnEntry> ChangeReportItemsColumns();
struct ChangeReportItemsLabels {
    bool listEnabled = false;
    bool showBoth = false;   // "Columns to Show/Hide"
    bool showShow = false;   // "Columns to Show"
    bool showHide = false;   // "Columns to Hide"
};
ChangeReportItemsLabels ComputeChangeReportItemsLabels(int action);
// Ticks of the list for a mask, and the mask of ticks (32-bit).
std::vector<bool> ChangeReportItemsTicks(const std::vector<ReportColumnEntry>& columns, int32_t mask);
int32_t ChangeReportItemsMask(const std::vector<ReportColumnEntry>& columns, const std::vector<bool>& ticked);
