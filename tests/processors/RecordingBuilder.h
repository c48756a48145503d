#pragma once

// A report builder that records the tables written into it, with cells as
// the processors passed them (translatable texts keep their mark).

#include "report/ReportBuilder.h"

#include <string>
#include <vector>

namespace proctest {

struct RecordedRow {
    int kind = 0;  // 0 for a solid row
    std::vector<std::string> cells;
    bool withWidths = false;
};

struct RecordedTable {
    std::string category, section, title, id, item;
    int columns = 0;
    std::vector<RecordedRow> rows;
};

class RecordingBuilder : public CReportBuilder {
public:
    void BeginTable(const std::string& category, const std::string& section, const std::string& title,
                    const std::string& tableId, const std::string& itemKind, int columnCount,
                    const int64_t*) override
    {
        tables.push_back({category, section, title, tableId, itemKind, columnCount, {}});
    }
    void AddSolidRow(const std::string& text, bool) override { tables.back().rows.push_back({0, {text}, false}); }
    void AddRow(int kind, const std::vector<std::string>& cells, const std::vector<std::string>* widths,
                int) override
    {
        tables.back().rows.push_back({kind, cells, widths != nullptr});
    }
    void EndTable() override { ++ended; }
    std::string FormatNumber(int64_t value) override { return std::to_string(value); }
    std::string FormatItemText(const std::string& text, bool) override { return text; }

    // The value cell of the row whose label is the (translatable) text.
    std::string Value(const std::string& label) const
    {
        for (const RecordedTable& table : tables)
            for (const RecordedRow& row : table.rows)
                if (row.cells.size() == 2 && row.cells[0] == label + '\x05')
                    return row.cells[1];
        return "<none>";
    }

    std::vector<RecordedTable> tables;
    int ended = 0;
};

} // namespace proctest
