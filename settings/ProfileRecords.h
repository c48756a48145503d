#pragma once

// The small value records a profile is assembled from: report formats and
// destinations, analysis settings, landing pages, goals and tracked files.
// Log sources and formats live in LogSource.h. Every record is a plain value
// (copied field by field, no locks); fields that the editor sets together with
// a switch start at 0 so that a record never holds an undefined value.

#include "settings/DashboardSettings.h"
#include "settings/LogSource.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class COptions;
class CProfile;

// The effective HTML settings of a report format.
struct ReportStyleInfo {
    int32_t Style = 0;
    int32_t Layout = 0;
    int32_t CategoryLayout = 0;
    // Two spare flags, always 0.
    bool Spare1 = false;
    bool Spare2 = false;
    bool VavavEvoduri = false;
    std::string PageExtension;
    std::string IndexPageName;

    bool operator==(const ReportStyleInfo&) const = default;
};

// True when all fields are equal (texts compared exactly).
bool CompareReportStyleInfo(const ReportStyleInfo& a, const ReportStyleInfo& b);

// The effective PDF settings of a report format.
struct ReportPdfSettings {
    int32_t PageSize = 0;
    bool ShowContents = false;
    bool EmbeddedFonts = false;

    bool operator==(const ReportPdfSettings&) const = default;
};

// The output format of a report destination.
class CReportFormat {
public:
    enum Kind : int32_t { HTML = 0, PDF = 1, CSV = 2 };
    // A style choice or page size of this value means "the global option".
    static constexpr int32_t UseGlobal = -1;

    int32_t Format = HTML;
    // Language and title below apply.
    bool CustomGeneral = false;
    // The title below replaces the global title.
    bool CustomTitleOn = false;
    // Name of a language file.
    std::string Language;
    std::string Title;
    // The HTML values below apply.
    bool CustomHtml = false;
    // 0 "Standard", 1 "Wide", -1 global.
    int32_t Style = 0;
    // 0 "Multi-page", 1 "Single-page", -1 global.
    int32_t Layout = 0;
    int32_t CategoryLayout = 0;
    bool CustomPageExtensionOn = false;
    bool CustomIndexPageOn = false;
    // Also write the file for the report viewer program (the Report page's
    // "Also create a file for the report viewer program").
    bool VavavEvoduri = false;
    std::string PageExtension;
    // Index page name without extension.
    std::string IndexPageName;
    // The PDF values below apply.
    bool CustomPdf = false;
    // 0 "Letter", 1 "A4", -1 global.
    int32_t PageSize = 0;
    bool ShowContents = false;
    bool EmbeddedFonts = false;

    void CopyFrom(const CReportFormat& other) { *this = other; }
    void CopyTo(CReportFormat& other) const { other = *this; }

    std::string GetEffectiveTitle(const COptions& options) const;
    std::string GetEffectiveLanguage(const COptions& options) const;
    ReportStyleInfo GetEffectiveStyle(const COptions& options) const;
    ReportPdfSettings GetEffectivePdfSettings(const COptions& options) const;
    // True when both formats produce the same report.
    bool IsEquivalent(const COptions& options, const CReportFormat& other) const;
    // "pdf", "csv", or empty for HTML.
    std::string GetFileExtension() const;
    // "Report.pdf", "Report.csv", or empty for HTML.
    std::string GetReportFileName() const;
    // Trims texts and turns off the settings the format does not use.
    void Normalize();

    bool operator==(const CReportFormat&) const = default;
};

// Returns its argument unchanged (the report driver passes the folder through it).
std::string CopyCString(const std::string& text);

// One report destination.
class CReportDest {
public:
    enum Kind : int32_t { Folder = 0, FTP = 1, Email = 2, Multiple = 3, WebServer = 4 };

    CReportFormat Format;
    int32_t Type = Folder;
    int32_t FTPPort = 21;
    // A listed destination is used.
    bool Enabled = true;
    bool FTPPassiveMode = false;
    // "Remove old report files from the specified folder".
    bool RemoveOldFiles = true;
    // Subject, message and attachment below apply.
    bool CustomMailContents = false;
    // Send the e-mail for notification only.
    bool DoNotAttach = false;
    // Output folder (absolute or relative; may hold %AppPath% and %AppDataPath%).
    std::string OutputFolder;
    std::string FTPPath;
    std::string FTPServer;
    std::string FTPUserName;
    // Plain in memory, scrambled in the profile file.
    std::string FTPPassword;
    std::string EmailAddress;
    std::string MailSubject;
    // Multi-line text.
    std::string MailMessage;
    // Attachment name without extension.
    std::string AttachmentName;
    // Blank-separated names of the web-server users that may view the profile.
    std::string WebServerUsers;
    bool CustomDashboard = false;
    CDashboardSettings Dashboard;
    // "Include detailed log data" of web-server destinations.
    bool IncludeDetailedLogData = true;

    void CopyFrom(const CReportDest& other)
    {
        if (this != &other)
            *this = other;
    }
    // Keeps only what the destination type uses (texts trimmed, passwords as typed).
    void Normalize();
    // Text shown for the destination in lists.
    std::string GetDescription() const;

    bool operator==(const CReportDest&) const = default;
};

// Per-profile analysis settings; they apply while the profile's custom
// analysis switch is on.
class CAnalysisSettings {
public:
    // 0 global option, 1 include all, 2 include specified, 3 exclude all, 4 exclude specified.
    int32_t QueryMode = 0;
    // Blank-separated parameter names of modes 2 and 4.
    std::string QueryParameters;
    // 0 global option, 1 keep unchanged, 2 convert to lower case.
    int32_t FileNameCase = 0;
    bool LowerCaseQueries = false;
    // 0 global option, 1 enabled, 2 disabled.
    int32_t HostReporting = 0;
    // 0 global option, 1 yes, 2 no.
    int32_t SpidersAsVisitors = 0;
    // Hours east of UTC used by time-zone mode 2.
    double CustomTimeOffset = 0.0;
    // 0 global option, 1 system time zone, 2 custom offset.
    int32_t TimeZoneMode = 0;
    // 0 global option, 1 system short date format, 2 custom date format.
    int32_t DateFormatMode = 0;
    // 0 global option, 1 Sunday, 2 Monday.
    int32_t FirstDayOfWeek = 0;
    std::string CustomDateFormat = "mm/dd/yyyy";

    void CopyFrom(const CAnalysisSettings& other) { *this = other; }

    bool operator==(const CAnalysisSettings&) const = default;
};

// One paid-search landing page rule.
class CLandingPage {
public:
    bool Enabled = true;
    std::string FileMask;
    std::string ParameterName;
    std::string ParameterValue;
    std::string SearchEngine;
    bool FileMaskCaseSensitive = false;
    bool QueryCaseSensitive = false;

    // For example "/ads/*?src=ppc; Engine".
    std::string GetDescription() const;
    // 0: the rule is not about this search engine (or names neither a file
    // mask nor a parameter); 1: it is, but the page does not match (organic);
    // 2: the page matches (paid search). The path is cut at its first '?'.
    int Match(std::string_view searchEngine, const CProfile* profile, std::string_view path,
              std::string_view query, int hitClass) const;

    bool operator==(const CLandingPage&) const = default;
};

// One conversion goal.
class CConversionGoal {
public:
    bool Enabled = true;
    std::string Name;
    // Blank-separated masks and macros.
    std::string FileMask;
    bool IncludeQuery = false;
    bool CaseSensitive = false;

    std::string GetName() const { return Name; }

    bool operator==(const CConversionGoal&) const = default;
};

// One tracked file.
class CTrackedFile {
public:
    bool Enabled = false;
    std::string FileMask;

    bool operator==(const CTrackedFile&) const = default;
};
