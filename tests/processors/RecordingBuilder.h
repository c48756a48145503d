/*
 * Test doubles that take the place of real report output, so a test can run a report and then look
 * up what was written. BeginTable opens an entry in tables, later rows go into the newest entry,
 * and Value searches the entries by label. Recorder adds a text log that it shares with the chart
 * it hands out, so chart calls and sort, page and bar settings form one sequence. BeginTable has
 * to come before a row, and FinishChart ends the life of the current chart.
 */
#pragma once

// A report builder that records the tables written into it, with cells as
// the processors passed them (translatable texts keep their mark).

#include "report/Chart.h"
#include "report/ReportBuilder.h"

#include <cstdio>
#include <memory>

#include <string>
#include <vector>

namespace proctest {

struct RecordedRow {
    int kind = 0;  // 0 for a solid row
    std::vector<std::string> cells;
    // Says only whether a widths vector was passed; the widths themselves are not kept.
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
        // Aggregate initialisation: the values must stay in the order of RecordedTable's members,
        // and two swapped strings would still compile.
        tables.push_back({category, section, title, tableId, itemKind, columnCount, {}});
    }
    // Rows go to the table begun last; with no table begun, back() on the empty vector is
    // undefined.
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
        // The oldest table is searched first and the first match wins, so a test that writes a
        // second report clears tables before asking again. Rows without exactly two cells are
        // passed over, and the fallback text tells a missing row from an empty value.
        for (const RecordedTable& table : tables)
            for (const RecordedRow& row : table.rows)
                if (row.cells.size() == 2 && row.cells[0] == label + '\x05')
                    return row.cells[1];
        return "<none>";
    }

    std::vector<RecordedTable> tables;
    int ended = 0;
};

// Logs what a chart writer gives its chart.
class LogChart : public CChart {
public:
    // Holds a reference, so the log must outlive the chart's calls.
    explicit LogChart(std::vector<std::string>& log) : m_log(log) {}
    void SetOptions(const std::string& x, const std::string& y, int kind, bool legend, bool, int truncate) override
    {
        // The last three values have no separator: kind 2, legend on and truncate 30 give "2130".
        m_log.push_back("options " + x + "|" + y + "|" + std::to_string(kind) + std::to_string(legend) +
                        std::to_string(truncate));
    }
    void AddSeries(const std::string& title, COLORREF) override { m_log.push_back("series " + title); }
    void AddPoint(double x, double y, const std::string& label, COLORREF) override
    {
        // With %.17g a double survives unchanged and takes at most 24 characters, so the longest
        // text is 6 + 24 + 1 + 24 + 1 = 56 plus the NUL. The label has no such bound and is
        // appended as a string.
        char text[64];
        std::snprintf(text, sizeof text, "point %.17g %.17g ", x, y);
        m_log.push_back(text + label);
        ++m_points;
    }
    bool IsEmpty() override { return m_points == 0; }

private:
    std::vector<std::string>& m_log;
    int m_points = 0;
};

// Records everything a table or chart writer hands over, in order.
class Recorder : public proctest::RecordingBuilder {
public:
    CChart* AddChart(const std::string&, const std::string&, const std::string& title, const std::string&,
                     const std::string& item, int type, const std::string&) override
    {
        log.push_back("chart " + title + " " + item + " " + std::to_string(type));
        // The builder owns the chart, so the returned pointer is valid until FinishChart or the
        // next AddChart. The entries outlast the chart because the log belongs to the builder.
        m_chart = std::make_unique<LogChart>(log);
        ++charts;
        return m_chart.get();
    }
    void FinishChart() override { m_chart.reset(); }
    int charts = 0;
    std::unique_ptr<LogChart> m_chart;
    void BeginTableEx(const std::string& category, const std::string& section, const std::string& title,
                      const std::string& id, const std::string& item, int columns, const int64_t* flags) override
    {
        // The table lands in tables like any other and leaves no entry in the log.
        BeginTable(category, section, title, id, item, columns, flags);
    }
    void SetSortInfo(int64_t mask, int position) override { log.push_back(std::to_string(mask) + "/" + std::to_string(position)); }
    void SetPageInfo(int pages, int page, int items, int rows, int itemRows) override
    {
        log.push_back(std::to_string(pages) + " " + std::to_string(page) + " " + std::to_string(items) + " " +
                      std::to_string(rows) + " " + std::to_string(itemRows));
    }
    void SetBarColumn(int column, int64_t maximum) override
    {
        log.push_back("bar " + std::to_string(column) + " " + std::to_string(maximum));
    }
    // Options other than this one read as an empty string; a test sets bars before the writer
    // runs.
    std::string GetOption(const std::string& name) override { return name == "InlineTableBarCharts" ? bars : ""; }
    std::vector<std::string> log;
    std::string bars = "0";
};

} // namespace proctest
