#pragma once

// The sink into which every report is written. The analyzer creates one
// builder per report (per period of a split report); the statistics
// processors write their tables and charts into it. The text services they
// use for every word, date, number, size, URL and click path they show come
// from CReportTexts, from which the builder derives.

#include "report/ReportTexts.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class CChart;
class COptions;
class CProfile;
class CReportFormat;

// A failure of a report, carrying the message shown to the user
// ("Cannot create file " + path, ...).
class CReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Row kinds of AddRow and WriteRow.
enum ReportRowKind : int {
    ReportRowTitle = 1,
    ReportRowSummary = 2,
    ReportRow1 = 3,
    ReportRow2 = 4,
    ReportRowNext = 5,
};

// The most cells a row holds: the hidden-column mask has one bit per column.
inline constexpr int kReportMaxColumns = 32;

class CReportBuilder : public CReportTexts {
public:
    CReportBuilder();
    ~CReportBuilder() override;

    // ---- rows, tables and charts ----
    virtual void ResetRowStyle();
    virtual void FinishChart();
    virtual CChart* AddChart(const std::string& category, const std::string& section, const std::string& title,
                             const std::string& tableId, const std::string& itemKind, int chartType,
                             const std::string& text);
    virtual void AddSolidRow(const std::string& text, bool escape);
    // cells holds one text per column of the table (column count of
    // BeginTableEx); secondCells, when given, one companion text per column.
    virtual void AddRow(int kind, const std::vector<std::string>& cells, const std::vector<std::string>* secondCells,
                        int option);
    virtual void EndTable();
    // columnFlags, when given, holds columnCount value-column flags.
    virtual void BeginTable(const std::string& category, const std::string& section, const std::string& title,
                            const std::string& tableId, const std::string& itemKind, int columnCount,
                            const int64_t* columnFlags);
    virtual void BeginTableEx(const std::string& category, const std::string& section, const std::string& title,
                              const std::string& tableId, const std::string& itemKind, int columnCount,
                              const int64_t* columnFlags);

    // ---- report ----
    virtual void EndReport();
    virtual void BeginReport(const std::string& reportPath);

    // ---- settings ----
    // The global options (not owned); SetReportFormat reads the global
    // defaults of the report format from them, SetProfile needs them.
    virtual void SetOptions(COptions* options);
    // The profile of the report (not owned): with the options set before,
    // the builder reads the profile and the options through a
    // CSettingsReportEnvironment of its own.
    virtual void SetProfile(const CProfile* profile);
    // The profile and options as an environment (not owned; may be null);
    // replaces what SetProfile set up.
    virtual void SetEnvironment(const CReportEnvironment* environment);
    // The running analysis as a link (not owned; null outside an analysis).
    virtual void SetAnalyzerLink(CReportAnalyzerLink* analyzer);
    virtual void SetProgressText(const std::string& text, int percent, bool force);
    virtual bool IsCancelled();
    // Takes the effective settings of the report format (with the global
    // options set before) and passes them to ApplyReportFormat.
    virtual void SetReportFormat(const CReportFormat* format);
    // The effective settings of the report format: language and title here,
    // the HTML values in the HTML builder.
    virtual void ApplyReportFormat(const ReportFormatValues& format);
    virtual bool IsLargeReport();
    // Of the table being written: the columns its rows can be sorted by (bit
    // n for column n, 1-based) and the sorted one (negative when descending,
    // 0 for none).
    virtual void SetSortInfo(int64_t sortableColumns, int sortColumn);
    // Of the table being written: its pages of rows, the items it has, the
    // rows it shows and the rows the report item asks for.
    virtual void SetPageInfo(int pageCount, int pageIndex, int itemCount, int itemsPerPage, int itemRowCount);
    virtual void SetBarColumn(int column, int64_t maximum);
    // After AddChart of a custom table: whether a map chart was asked for
    // and whether one was drawn (DrawsMaps).
    virtual void OnChartAdded(bool mapAsked, bool mapDrawn);
    virtual std::string GetOption(const std::string& name);

    // A processor writes only into a builder of its own kind.
    virtual bool GetBuilderKind();
    // Whether the builder draws map charts: country and state tables then
    // get a map besides their ordinary chart.
    virtual bool DrawsMaps();
    bool IsCompactForm() override;
    virtual void SetCompactForm(bool on);
    virtual void SetAllItems(bool on);

    virtual void WriteSolidRow(const std::string& text, bool escape);
    virtual void WriteRow(int kind, const std::vector<std::string>& cells, const std::vector<std::string>* secondCells,
                          int option);
    virtual void WriteTableHeader(const std::string& category, const std::string& section, const std::string& title,
                                  const std::string& tableId, const std::string& itemKind);

    // ---- state the analyzer fills before BeginReport ----
    int64_t PeriodStart = 0;
    int64_t PeriodEnd = 0;
    int64_t GenerationTime = 0;
    int32_t ChartPeriod = 1;

    const std::string& GetTitle() const { return m_title; }

protected:
    bool m_compactForm = false;
    bool m_allItems = false;
    COptions* m_options = nullptr;
    const CProfile* m_profile = nullptr;
    // Made by SetProfile over the settings.
    std::unique_ptr<CReportEnvironment> m_ownedEnvironment;
    CReportAnalyzerLink* m_analyzer = nullptr;
    std::string m_title;
    int m_rowStyle = ReportRow1;
    int m_visibleColumnCount = 0;
    int m_columnCount = 0;
    uint32_t m_hiddenColumns = 0;
};
