#pragma once

// The settings pages of a report destination without widgets: report
// format, FTP location, mail contents, dashboard tables and the users of the
// report web server.

#include "settings/ProfileRecords.h"
#include "ui/logic/ReportItemLogic.h"

#include <string>
#include <vector>

class CCustomReportTable;
class COptions;
class CWebServerSettings;

// Not empty after trimming and none of / \ . ? * : (page extensions, index
// page and attachment names, which the program completes itself).
bool IsValidBareName(const std::string& name);

// ---- report format ----
// "Default", "English", then every installed language not listed yet
// (exact comparison).
std::vector<std::string> BuildFormatLanguageList(const std::vector<std::string>& installed);

struct ReportFormatForm {
    int format = CReportFormat::HTML;
    bool customGeneral = false;
    std::vector<std::string> languages;
    int languageRow = 0;
    bool customTitle = false;
    std::string title;
    bool customHtml = false;
    int styleRow = 0;           // "Default", "Standard", "Wide"
    int layoutRow = 0;          // "Default", "Multi-page", "Single-page"
    int categoryLayoutRow = 0;
    bool customExtension = false;
    std::string extension;
    bool customIndex = false;
    std::string indexName;
    bool customPdf = false;
    int pageSizeRow = 0;        // "Default", "Letter", "A4"
    bool showContents = false;
    bool embeddedFonts = false;
};
ReportFormatForm LoadReportFormatForm(const CReportFormat& format, const COptions& options,
                                      const std::vector<std::string>& installed);

// Which controls are enabled.
struct ReportFormatEnabling {
    bool language = false;      // "Language:", its list, "Custom report title:"
    bool title = false;
    bool html = false;
    bool extension = false;
    bool indexName = false;
    bool pdf = false;
};
ReportFormatEnabling ComputeReportFormatEnabling(const ReportFormatForm& form);

// Stores the controls into the format in the order of the page; the field
// is "title", "extension" or "indexName" when refused. Fields stored before
// the refusal stay stored, as the page keeps showing them.
ReportFormProblem SaveReportFormatForm(const ReportFormatForm& form, CReportFormat& format);

// ---- FTP location ----
struct ReportFtpForm {
    std::string path;
    std::string server;
    std::string userName;
    std::string password;
    std::string portText = "21";
    bool passive = false;
    bool folderOutput = true;
};
std::string ReportFtpHint(bool folderOutput);
// Checks port, path and server; field "port", "path" or "server" on refusal.
ReportFormProblem ValidateReportFtpForm(const ReportFtpForm& form, int32_t& port);

// ---- mail contents ----
// Refuses an attachment name that is not a bare name, whatever the
// do-not-attach box says (field "attachment").
ReportFormProblem ValidateMailContents(const std::string& attachmentName);

// ---- web-server users ----
struct ServerUserRow {
    std::string text;
    bool ticked = false;
    bool enabled = true;
};
std::vector<ServerUserRow> LoadServerUserRows(const CWebServerSettings& settings, const std::string& userList);
// The names of ticked rows of users without access to every profile, as the
// settings spell them, separated by single blanks.
std::string SaveServerUserRows(const CWebServerSettings& settings, const std::vector<bool>& ticked);

// ---- dashboard ----
// Enabled, one table per report (not per file or goal), not grouped, and a
// table shown, or a chart of time data or of chart type 1.
bool CanShowInDashboard(const CCustomReportTable& table);

// The list of the dashboard page: ids and titles row by row.
class CDashboardListModel {
public:
    explicit CDashboardListModel(const std::vector<CCustomReportTable>& tables) : m_tables(tables) {}

    bool showDashboard = true;
    std::vector<std::string> ids;
    std::vector<std::string> titles;
    int selected = -1;

    // Keeps the ids of tables that can be shown, in order, with their titles;
    // selects the first row.
    void Load(bool show, const std::vector<std::string>& tableIds);
    // Appends a table not listed yet and selects it; false when listed or unknown.
    bool Add(const std::string& id);
    // Removes the selected row; the first row is then selected.
    void DeleteSelected();
    void MoveUp();
    void MoveDown();
    bool CanEditSelection() const { return selected >= 0 && selected < static_cast<int>(ids.size()); }

private:
    const CCustomReportTable* Find(const std::string& id) const;
    const std::vector<CCustomReportTable>& m_tables;
};

// The item tree of "Add...": categories with the tables that can be shown.
struct DashboardItemCategory {
    std::string text;
    // Each table's title and its index into the id list.
    std::vector<std::pair<std::string, int>> tables;
};
struct DashboardItemTree {
    std::vector<DashboardItemCategory> categories;
    // Entry 0 is empty (a category node's data).
    std::vector<std::string> ids;
};
DashboardItemTree BuildDashboardItemTree(const std::vector<CCustomReportTable>& tables);
// The chosen id of a selected node's data (-1: nothing selected); field
// "tree" with "Please select an item" when it names no table.
ReportFormProblem ChooseDashboardItem(const DashboardItemTree& tree, int data, std::string& id);
