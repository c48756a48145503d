#pragma once

// The sink into which every report is written. The analyzer creates one
// builder per report (per period of a split report); the statistics
// processors write their tables and charts into it and use its text services
// for every word, date, number, size, URL and click path they show, so that
// one report language and one pair of separators govern the whole report.

#include "report/ReportEnvironment.h"
#include "settings/TableTitles.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class CChart;
class COptions;
class CProfile;
class CReportFormat;
class LanguageTable;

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

class CReportBuilder : public CReportTextSource {
public:
    CReportBuilder();
    ~CReportBuilder() override;
    CReportBuilder(const CReportBuilder&) = delete;
    CReportBuilder& operator=(const CReportBuilder&) = delete;

    // ---- row, table and chart operations ----
    virtual void ResetRowStyle();
    virtual void ReservedTextSink(const std::string& text);
    virtual void ReservedHook();
    virtual void FinishChart();
    virtual CChart* AddChartFromStrings(const std::string& category, const std::string& section,
                                        const std::string& title, const std::string& tableId,
                                        const std::string& itemKind, int chartType, const std::string& text);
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
    virtual void SetLanguage(const std::string& name);
    // Copies the table's entries; true when the copy holds entries.
    virtual bool SetLanguageTable(const CReportLanguage* table);
    bool SetLanguageTable(const LanguageTable* table);
    virtual bool IsLargeReport();
    virtual void SetSortInfo(int64_t sortableColumns, int sortColumn);
    virtual void SetPageInfo(int pageCount, int pageIndex, int itemCount, int itemsPerPage, int extra);
    virtual void SetBarColumn(int column, int64_t maximum);
    virtual void OnChartAdded(int a, int b, int c, int d, int e);
    virtual std::string GetOption(const std::string& name);

    // ---- translation ----
    virtual std::string TranslateText(const std::string& section, const std::string& text);
    virtual std::string TranslateKey(const std::string& section, const std::string& key, const std::string& def);
    std::string TranslateReportText(const std::string& text) override;
    virtual std::string TranslateReportText2(const std::string& text);
    virtual std::string TranslateReportKey(const std::string& key, const std::string& def);

    // ---- dates, numbers, URLs ----
    virtual std::string FormatTime(int64_t time, const std::string& pattern, bool gmt);
    virtual std::string FormatLocalTime(int64_t time, const std::string& pattern);
    virtual std::string FormatGmtTime(int64_t time, const std::string& pattern);
    virtual std::string FormatDate(int64_t time, bool withTime);
    virtual std::string FormatClickPathText(const std::string& path);
    virtual std::string FormatReferrer(const std::string& referrer, int a, int b, const std::string* display);
    virtual std::string FormatUrl(const std::string& url, bool withTitle, bool titleFirst, int ignored);
    virtual std::string FormatText(const std::string& text);
    virtual std::string FormatUrlText(const std::string& text);
    virtual std::string FormatTitleOrText(const std::string& text, const std::string& title);
    virtual std::string FormatTitleOrText2(const std::string& text, const std::string& title);
    virtual std::string KeepText(const std::string& text, const std::string& other);
    virtual std::string FormatItemText(const std::string& text, bool escape);
    virtual std::string GetItemName(const std::string& text);
    virtual std::string GetItemDisplayText(const std::string& text);
    virtual std::string StripLiteralMark(const std::string& text);
    virtual std::string FormatSize(int64_t bytes);
    virtual std::string FormatNumber(int64_t value);
    virtual std::string FormatDecimal(double value, int decimals);

    virtual bool GetBuilderKind();
    virtual bool IsReservedA();
    virtual bool IsReservedB();
    bool IsCompactForm() override;
    // The same switch under the name the analysis uses for it.
    virtual bool IsFullList() { return m_compactForm; }
    virtual void SetCompactForm(bool on);
    virtual bool IsAllItems();
    virtual void SetAllItems(bool on);
    virtual std::string MakeFileName(const std::string& text);

    virtual void WriteSolidRow(const std::string& text, bool escape);
    virtual void WriteRow(int kind, const std::vector<std::string>& cells, const std::vector<std::string>* secondCells,
                          int option);
    virtual void WriteTableHeader(const std::string& category, const std::string& section, const std::string& title,
                                  const std::string& tableId, const std::string& itemKind);
    virtual std::string FormatClickPath(const std::string& path, std::size_t maxLength);

    // ---- state the analyzer fills before BeginReport ----
    int64_t PeriodStart = 0;
    int64_t PeriodEnd = 0;
    int64_t GenerationTime = 0;
    bool ProxyLog = false;
    bool LowerCasedPaths = false;
    int32_t ChartPeriod = 1;

    char GetDecimalSeparator() const { return m_decimalSeparator; }
    char GetThousandSeparator() const { return m_thousandSeparator; }
    const std::string& GetTitle() const { return m_title; }
    const std::string& GetLanguageName() const { return m_languageName; }
    bool IsLanguageLoaded() const { return m_languageLoaded; }
    const CReportEnvironment* GetEnvironment() const { return m_environment; }
    const CProfile* GetProfile() const { return m_profile; }
    COptions* GetOptions() const { return m_options; }

protected:
    bool m_compactForm = false;
    bool m_allItems = false;
    char m_decimalSeparator = '.';
    char m_thousandSeparator = ',';
    const CReportEnvironment* m_environment = nullptr;
    COptions* m_options = nullptr;
    const CProfile* m_profile = nullptr;
    // Made by SetProfile over the settings.
    std::unique_ptr<CReportEnvironment> m_ownedEnvironment;
    CReportAnalyzerLink* m_analyzer = nullptr;
    std::unique_ptr<CReportLanguage> m_language;
    std::string m_title;
    std::string m_languageName;
    bool m_languageLoaded = false;
    int m_rowStyle = ReportRow1;
    int m_visibleColumnCount = 0;
    int m_columnCount = 0;
    uint32_t m_hiddenColumns = 0;
};
