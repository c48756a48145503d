#pragma once

// The rules of the profile pages (general, log files, Apache format, time
// range, tracking, goals, landing pages and the analysis settings), kept
// apart from their widgets: what a page accepts, which message a bad value
// gets and which field then takes the focus, which controls are enabled.

#include "ui/logic/Prompt.h"
#include "settings/LogSource.h"
#include "settings/ProfileRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A refused page: the message to show and the object name of the field that
// takes the focus. An empty field name means the page is accepted.
struct PageError {
    std::string field;
    PromptRequest prompt;
    bool Failed() const { return !field.empty(); }
};
PageError MakePageError(const std::string& field, const std::string& text);

// ---- numbers typed into line edits ----
// A whole number in [low, high]; otherwise the message "Enter an integer."
// (no number) or "Enter an integer between low and high.".
std::optional<int64_t> ParseIntegerField(const std::string& text, int64_t low, int64_t high, std::string& message);
// A real number in [low, high]: "Enter a number." or "Enter a number between
// low and high.". The text is read without regard to the process locale.
std::optional<double> ParseNumberField(const std::string& text, double low, double high, std::string& message);

// ---- sorted check lists ----
// The row at which a text goes into a list sorted ignoring ASCII case, after
// the rows with an equal text.
int SortedInsertRow(const std::vector<std::string>& rows, const std::string& text);

// ---- general page ----
PageError ValidateGeneralPage(const std::string& name, const std::string& domain, const std::string& indexPage);
// "Clear Cache" is offered for a cached, saved profile only.
bool ClearCacheEnabled(bool cacheTicked, const std::string& cachePath);
// The whole "Clear Cache" dialogue: tells when there is nothing to remove,
// asks before removing and reports the outcome. The cache database goes
// together with SQLite's journal files beside it. True when it was removed.
bool ClearAnalysisCache(const std::string& cachePath, void* owner);

// ---- analysis settings pages ----
// The parameter box, its label and hint serve "Include specified" and
// "Exclude specified" only.
bool QueryParametersEnabled(int queryMode);
std::string QueryParametersLabel(int queryMode);
PageError ValidateFilesAnalysisPage(int queryMode, const std::string& parameters);
// Reads the offset text and checks the custom date format (always, whatever
// the date-format mode). The offset is stored on success.
PageError ValidateTimeDateAnalysisPage(const std::string& offsetText, const std::string& dateFormat,
                                       double& offset);

// ---- log files page ----
struct LogFilesInput {
    CLogSource source;             // the fields as typed
    std::string portText;          // the FTP port box
    std::vector<bool> listChecks;  // one per listed source (location "Multiple")
    bool loadBalanced = false;     // "Analyze log files from load balanced servers"
    bool entryMode = false;
    bool loadBalancedEntry = false;
    bool serverNameTicked = false; // "Load balanced server name:"
};
// The location choices: "Local file", "FTP", "HTTP" and, except for an entry
// of a list (whose own nested list would be lost), "Multiple".
std::vector<std::string> LogLocationItems(bool entryMode);
// Checks the typed values; on success the port is stored and the server name
// emptied when its box is not ticked.
PageError ValidateLogFilesPage(LogFilesInput& input);
// The control that takes the focus first for a location.
std::string LogFilesInitialFocus(int location);
// The folder "Browse..." opens in: the folder of the local path typed (of
// its first name when it lists several), or the path itself when it names
// a folder, so long as that folder exists; empty (the file dialog's own
// start) for an empty, relative or unknown path.
std::string LogBrowseFolder(const std::string& typedPath);

// ---- Apache log format ----
std::vector<std::string> ApacheFormatItems();
// One sample value of a log field code; with the domain flag the URL carries
// the sample host.
std::string GetSampleFieldValue(int32_t fieldCode, bool domainFlag);
// The sample line of an Apache format; empty for other formats.
std::string GetSampleLine(const CLogFormat& format);
PageError ValidateApacheFormatPage(const CLogFormat& format);

// ---- time range page ----
struct TimeRangeEntry {
    const char* text;
    int32_t kind;
    int32_t maxCount;  // 0: the kind has no count
    const char* unit;
};
const std::vector<TimeRangeEntry>& TimeRangeEntries();
// The row of a kind in the list; -1 for a kind without one (such as 10).
int TimeRangeRowOfKind(int32_t kind);
// Upper bound of the count of a kind; 0 when it has none.
int32_t TimeRangeMaxCount(int32_t kind);

struct CivilDateTime {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
};
// A wall-clock moment stored as if UTC, both ways, never through the
// process's time zone. Times before 1970 or past the 32-bit limit give none.
std::optional<int64_t> CivilToTime(const CivilDateTime& value);
CivilDateTime TimeToCivil(int64_t time);

struct TimeRangeInput {
    int row = -1;  // the selected list row; -1 none
    CivilDateTime fromDate, fromTime, toDate, toTime;
    std::string countText;
};
struct TimeRangePageValues {
    int32_t kind = 0;
    int64_t start = 0, end = 0;
    int32_t count = 1;
};
// Reads the page into the values (which keep what the page does not set).
// Without a selected row the stored kind stays.
PageError ValidateTimeRangePage(const TimeRangeInput& input, TimeRangePageValues& values);

// ---- tracking, landing pages and goals ----
struct LandingPageInput {
    CLandingPage page;  // texts as typed
    bool fileTicked = false;
    bool queryTicked = false;
};
// The boxes a landing page opens with: each part is ticked when it holds a
// name; with neither, the query parameter is.
void LandingPageChecks(const CLandingPage& page, bool& fileTicked, bool& queryTicked);
// Checks the entry; on success the record holds trimmed texts, the unticked
// part emptied.
PageError ValidateLandingPage(LandingPageInput& input);
// The search engine names of the list, each once, in file order.
std::vector<std::string> UniqueEngineNames(const std::vector<std::string>& names);
// The first row beginning with the stored engine (ignoring ASCII case); row 0
// when none does; -1 for an empty list.
int EngineRow(const std::vector<std::string>& rows, const std::string& engine);
PageError ValidateGoal(const CConversionGoal& goal);
