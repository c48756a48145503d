#pragma once

// A report as comma-separated values: one file per table in the report
// folder, plus "index.csv" listing every table with its category, section,
// title and file. Fields are quoted as RFC 4180 asks (CR LF line ends, a
// field with a comma, quote or line break in double quotes, quotes doubled),
// texts are UTF-8 and numbers carry no group separators, so that a
// spreadsheet or a script reads the values back as numbers.

#include "report/ReportBuilder.h"

#include <string>
#include <vector>

class CCSVReportBuilder : public CReportBuilder {
public:
    // One written table.
    struct Table {
        std::string category, section, title, id, fileName;
        std::vector<std::vector<std::string>> rows;
    };

    void BeginReport(const std::string& reportPath) override;
    void EndReport() override;
    void BeginTableEx(const std::string& category, const std::string& section, const std::string& title,
                      const std::string& tableId, const std::string& itemKind, int columnCount,
                      const int64_t* columnFlags) override;
    void AddRow(int kind, const std::vector<std::string>& cells, const std::vector<std::string>* secondCells,
                int option) override;
    void AddSolidRow(const std::string& text, bool escape) override;
    void EndTable() override;
    void SetSortInfo(int64_t, int) override {}
    void SetPageInfo(int, int, int, int, int) override {}
    void SetBarColumn(int column, int64_t maximum) override;

    // Plain texts: no markup, no separators.
    std::string FormatNumber(int64_t value) override;
    std::string FormatItemText(const std::string& text, bool escape) override;
    std::string GetOption(const std::string& name) override;

    // One CSV record (without its line end).
    static std::string CsvRecord(const std::vector<std::string>& fields);
    // A cell's text as plain text: the builder-form markup that processors
    // may still hand over (non-breaking blanks, line breaks, links, entities)
    // turned back into text.
    static std::string PlainText(const std::string& text);

    const std::vector<Table>& GetTables() const { return m_tables; }
    const std::string& GetFolder() const { return m_folder; }

private:
    std::string m_folder;
    std::vector<Table> m_tables;
    bool m_inTable = false;
    int m_bar = -1;
};
