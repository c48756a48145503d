#pragma once

// The HTML report builder: turns what the statistics processors write into a
// set of HTML pages filled from the report template, with tables and inline
// bar cells, a contents tree script, a contents page and an index page (the
// multi-page layout), or one page (the single-page layout).

#include "report/CachedReportBuilder.h"
#include "report/ReportTemplate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "report/ReportFile.h"

class CExtChart;
class CReportFile;

class CHTMLReportBuilder : public CCachedReportBuilder {
public:
    CHTMLReportBuilder();
    ~CHTMLReportBuilder() override;

    // ---- report ----
    void BeginReport(const std::string& folderPath) override;
    // A second or later period of a split report: the period prefix, then BeginReport.
    void BeginPeriodReport(const std::string& folderPath, const std::string& periodId);
    void EndReport() override;
    void SetPeriodPrefix(const std::string& id);
    std::string GetPeriodPrefix() const;
    void ApplyReportFormat(const ReportFormatValues& format) override;

    // Copies the used categories and sections (no items) into the list.
    void CopyContentsTo(ReportCategoryList& list);
    // Selects every category and section of the list and marks both used.
    void ApplyContents(const ReportCategoryList& list);
    void RegisterFile(const std::string& path);
    bool IsFileRegistered(const std::string& path) const;

    // Deletes the old pages, charts and period scripts of a files folder
    // (a folder that is a link is left alone); with a builder, the files it
    // wrote for the current report are kept.
    static void DeleteOldFiles(const std::string& folder, const std::string& pageExtension,
                               const CHTMLReportBuilder* keepWrittenBy = nullptr);
    // The page extension (with its leading '.') and the index page name that
    // a report of these format values is written with: names that are not
    // safe as parts of file names and links fall back to ".htm" and "index".
    static std::string SafePageExtension(const std::string& pageExtension);
    static std::string SafeIndexPageName(const std::string& indexPageName);

    // ---- items, tables and texts ----
    void SelectItem(const std::string& category, const std::string& section, const std::string& itemId) override;
    void AddRow(int kind, const std::vector<std::string>& cells, const std::vector<std::string>* widths,
                int option) override;
    void EndTable() override;
    void SetBarColumn(int column, int64_t maximum) override;
    void BeginTableEx(const std::string& category, const std::string& section, const std::string& title,
                      const std::string& tableId, const std::string& itemKind, int columnCount,
                      const int64_t* columnFlags) override;
    void SetSortInfo(int64_t sortableColumns, int sortColumn) override;
    void SetPageInfo(int pageCount, int pageIndex, int itemCount, int itemsPerPage, int itemRowCount) override;
    void WriteSolidRow(const std::string& text, bool escape) override;
    void WriteRow(int kind, const std::vector<std::string>& cells, const std::vector<std::string>* widths,
                  int option) override;
    void WriteTableHeader(const std::string& category, const std::string& section, const std::string& title,
                          const std::string& tableId, const std::string& itemKind) override;
    std::string GetOption(const std::string& name) override;
    std::string FormatClickPathText(const std::string& path) override;
    std::string FormatReferrer(const std::string& referrer, const std::string* display) override;
    std::string FormatUrl(const std::string& url, bool withTitle, bool titleFirst) override;
    std::string FormatItemText(const std::string& text, bool escape) override;
    std::string FormatNumber(int64_t value) override;

    // ---- charts ----
    // Appends the chart's image reference to the report item and returns
    // the chart to fill; the builder owns it.
    CChart* AddChart(const std::string& category, const std::string& section, const std::string& title,
                     const std::string& tableId, const std::string& itemKind, int chartType,
                     const std::string& dateFormat) override;
    // Draws the current chart, unless it has no point, saves it as a PNG
    // file and deletes it.
    void FinishChart() override;
    // The chart size of this report: the template's sizes, or their defaults
    // when the template gives none or one beyond kMaxChartSide.
    int GetChartWidth() const;
    int GetChartHeight() const;
    static constexpr int kMaxChartSide = 4096;

    // ---- tree writers ----
    void BeginCategory(ReportCategoryNode& category) override;
    void EndCategory(ReportCategoryNode& category) override;
    void BeginSection(ReportSectionNode& section) override;
    void EndSection(ReportSectionNode& section) override;
    void WriteItemText(ReportCategoryNode& category, const std::string& text) override;

    // ---- pages ----
    void LoadTemplate();
    // Copies the listed template files (first period only) and takes their
    // names in every period.
    void CopyTemplateFiles(bool copy);
    void WriteReportHeader();
    void WriteReportFooter();
    void WriteContentsScript();
    void WriteContentsPage();
    void WriteIndexPage();
    std::string WriteDatePicker(const std::string& pageName);
    void WriteClickOverlayPage(const std::string& path);

    // The powered-by text of a report contents number.
    static const char* GetPoweredAltText(int64_t reportContentsNum);

    // ---- state ----
    bool DeleteOldFilesOn = false;
    bool SplitByPeriod = false;
    bool LaterPeriod = false;
    int PeriodIndex = 0;
    // One entry per period: title, 0x01, id. Owned by the analyzer.
    const std::vector<std::string>* PeriodList = nullptr;
    // The web page of the report viewer program linked from the Vavav Evoduri
    // page; without one its name is shown as plain text.
    std::string ViewerPageUrl;
    std::string ViewerDisplayName = "NVLRViewer";

    const std::string& GetIndexPageName() const { return m_indexPageName; }
    const std::string& GetPageExtension() const { return m_pageExtension; }
    int GetStyle() const { return m_style; }
    int GetLayout() const { return m_layout; }
    int GetCategoryLayout() const { return m_categoryLayout; }
    bool GetClickOverlay() const { return m_clickOverlay; }
    void SetClickOverlay(bool on) { m_clickOverlay = on; }
    const std::string& GetLinkPrefix() const { return m_linkPrefix; }

    // A name base + n + ext (n empty, then 2, 3, ...) whose full path under
    // the files prefix has not been written yet.
    std::string MakeUniqueFileName(const std::string& base, const std::string& ext);

protected:
    // The filled Header of a page.
    enum class HeaderKind { CategoryPage, SinglePage, ClickOverlay };
    std::string FillHeader(HeaderKind kind, const std::string& categoryTitle, const std::string& datePicker);
    std::string GetCharset();
    std::string GetMarkOfTheWeb() const;
    CReportFile& OutputFor(ReportCategoryNode* category);
    bool IsMultiPage() const { return m_layout == 0; }

    std::string m_indexPageName = "index";
    std::string m_pageExtension = ".htm";
    int m_style = 0;
    int m_layout = 0;
    int m_categoryLayout = 1;
    bool m_clickOverlay = false;
    std::string m_periodPrefix;
    std::string m_reportFolder;
    std::string m_filesFolder;
    std::string m_filesPrefix;
    std::string m_linkPrefix;
    std::unordered_set<std::string> m_writtenFiles;
    std::unique_ptr<CReportFile> m_singleFile;
    // The pages of the report being written; put in place together at its end.
    CReportFileBatch m_batch;
    ReportTemplate m_template;
    int m_barColumn = -1;
    int64_t m_barMaximum = 0;
    // Of the table being written: the columns that hold values (by column
    // index), the sorted column (1-based among the shown columns, negative
    // when ascending, 0 for none), and how many of how many rows it shows.
    uint32_t m_valueColumns = 0;
    int m_sortColumn = 0;
    int64_t m_tableItemCount = 0;
    int64_t m_tableRowsShown = 0;
    // The value-column marks of the cells handed to WriteRow.
    std::vector<bool> m_valueCells;
    bool m_widthsWritten = false;
    // BeginReport succeeded and EndReport has not run yet.
    bool m_begun = false;
    // The chart between AddChart and FinishChart, its size and its file.
    std::unique_ptr<CExtChart> m_currentChart;
    int m_currentChartWidth = 600;
    int m_currentChartHeight = 300;
    std::string m_currentChartFile;
};
