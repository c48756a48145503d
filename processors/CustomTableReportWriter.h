#pragma once

// The table part of a custom table's report, written through the report
// builder from the sorted whole-range list: the value table (rank, item and
// value columns, group rows, the subtotal of the rows shown and the total)
// or the goals-in-columns form of a goal table. It reads the table through
// the processor's public face: the plan, the cell texts and values, the row
// windows and what a merged load kept of all items.

#include <cstdint>

class CAnalyzerStrListSorter;
class CAnalyzerStrNode;
class CCustomTableProcessor;
class CReportBuilder;

class CustomTableReportWriter {
public:
    explicit CustomTableReportWriter(CCustomTableProcessor& table) : m_p(table) {}

    void WriteTable(CReportBuilder* b, const CAnalyzerStrListSorter& list, bool inlineBars);
    void WriteGoalColumnsTable(CReportBuilder* b, const CAnalyzerStrListSorter& list);

private:
    // Adds the item's value of every slot on to the sums of all rows, and
    // to those of the rows shown when it is one.
    void AddRowValues(const CAnalyzerStrNode* item, bool shownRow, int64_t* all, int64_t* shown) const;

    CCustomTableProcessor& m_p;
};
