#pragma once

// The report destination page without widgets: its choices, which controls
// each destination type shows, how paths follow a change of format, what
// OK refuses, and the list of destinations of "Multiple".

#include "settings/ProfileRecords.h"
#include "ui/logic/ReportItemLogic.h"

#include <string>
#include <vector>

class COptions;

struct ReportChoice {
    std::string text;
    int value = 0;
};
// "Local drive", "FTP", "E-mail", "Web server" (while allowed), "Multiple"
// (not in a nested page).
std::vector<ReportChoice> ReportDestinationChoices(bool webServerAllowed, bool nested);
std::vector<ReportChoice> ReportFormatChoices();
// The row of the value; 0 when no row has it.
int ReportChoiceRow(const std::vector<ReportChoice>& choices, int value);

// Which controls a destination type and format show.
struct ReportDestVisibility {
    bool localPath = false;        // folder or file edit with "Browse..."
    bool ftp = false;              // FTP text with "Edit..."
    bool email = false;            // "To:", "Custom mail contents", its "Customize..."
    bool folderLabel = false;      // "Folder:"
    bool fileLabel = false;        // "File:"
    bool removeOld = false;
    bool vavav = false;
    bool format = false;           // "Format:", its combo, "Custom..."
    bool list = false;             // destination list and its buttons
    bool webServer = false;        // users, "Manage...", dashboard, detailed log data
    bool chartPeriod = false;
};
ReportDestVisibility ComputeReportDestVisibility(int type, int format, bool nested);

// "ftp://" + server + "/" (unless the path begins with "/") + path; empty
// unless both are set.
std::string ReportFtpText(const std::string& server, const std::string& path);

// The path up to and including its last '/' (or '\'); "" without one.
std::string ReportFolderPart(const std::string& path);
// The local path and the FTP path after the format changes.
void ApplyReportFormatChange(int oldFormat, int newFormat, std::string& localPath, std::string& ftpPath);
// The local path a blank folder edit gets when the type becomes "Local
// drive": the data folder's Report folder, or Report.<ext> in it.
std::string DefaultReportPath(int format);
// The save-file filter of a report file: "PDF Files (*.pdf)" and all files,
// as Qt filter lines separated by ";;".
std::string ReportFileFilter(const std::string& extension);
// A chosen file without an extension gets the report's.
std::string CompleteReportFileName(const std::string& path, const std::string& extension);

// What OK stores and checks; field "path", "ftp", "email" or "list" when
// refused.
struct ReportDestForm {
    int type = CReportDest::Folder;
    int format = CReportFormat::HTML;
    std::string localPath;
    std::string ftpText;
    std::string email;
    std::vector<bool> listChecks;
};
ReportFormProblem ValidateReportDestForm(const ReportDestForm& form);

// "Users who can access this profile: " + the count.
std::string ReportUsersText(int count);

// The destinations of "Multiple" with a selected row.
class CReportDestListModel {
public:
    std::vector<CReportDest> dests;
    int selected = -1;

    // "Web server" is offered for a new destination only while no listed one
    // publishes there.
    bool OfferWebServerForAdd() const;
    // Appends an enabled destination and selects it.
    void Add(const CReportDest& dest);
    void Replace(const CReportDest& dest);
    void DeleteSelected();
    void MoveUp();
    void MoveDown();
    void CheckAll(bool enabled);
    void InvertAll();
    bool AnyEnabled() const;
    bool HasSelection() const { return selected >= 0 && selected < static_cast<int>(dests.size()); }
};

// A fresh listed destination (local folder, HTML, enabled) with the global
// mail and dashboard defaults.
CReportDest MakeNewReportDest(const COptions& options);
// Puts the global mail and dashboard defaults into a destination whose own
// switches are off, as the editors show it.
void ApplyReportDestDefaults(CReportDest& dest, const COptions& options);
