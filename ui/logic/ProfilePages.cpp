/*
 * Checks what was typed into the profile pages and turns it into stored values or a refusal. A
 * validator tests its fields in a fixed order and returns on the first bad one through
 * MakePageError, so one message goes with one field; a default-constructed PageError means the
 * page passed. The numeric parsers hand back their message in an out parameter, and the port,
 * offset and count checks pass it on as the refusal text. Time ranges rest on plain calendar
 * arithmetic with no time zone. Clearing the cache is the one part that asks the user and deletes
 * files.
 */
#include "ui/logic/ProfilePages.h"

#include "analysis/LogReader.h"
#include "foundation/FileUtils.h"
#include "foundation/TextUtils.h"
#include "platform/StagedFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

#include <unistd.h>

// The field must not be empty, because PageError::Failed() tests only that; with an empty one the
// refusal would count as an accepted page.
PageError MakePageError(const std::string& field, const std::string& text)
{
    PageError error;
    error.field = field;
    error.prompt.text = text;
    error.prompt.icon = PromptIcon::Warning;
    error.prompt.buttons = PromptButtons::Ok;
    return error;
}

namespace {

// Blanks alone count as no entry, so a field holding three spaces is refused like an empty one.
bool Blank(const std::string& text)
{
    return TrimCopy(text).empty();
}

std::string NumberText(double value)
{
    // Whole values lose their decimals, so the bound 24.0 reads "24" while 0.5 stays "0.5". The
    // 1e15 limit keeps the cast to int64_t within range.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<int64_t>(value));
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the string is built up to the end it reports.
    return std::string(buffer, result.ptr);
}

} // namespace

// ---- numbers ----

std::optional<int64_t> ParseIntegerField(const std::string& text, int64_t low, int64_t high, std::string& message)
{
    const std::string trimmed = TrimCopy(text);
    int64_t value = 0;
    const char* first = trimmed.data();
    const char* last = first + trimmed.size();
    // from_chars takes a minus sign but neither a plus sign nor leading blanks, hence the trim and
    // this skip.
    if (first != last && *first == '+')
        ++first;
    const auto result = std::from_chars(first, last, value);
    // The whole text must be used up: "12.5" stops at the point and "80x" at the x, and both are
    // refused as no integer.
    if (trimmed.empty() || result.ec != std::errc() || result.ptr != last) {
        // A number too large for the type is still a number out of range.
        if (result.ec == std::errc::result_out_of_range && result.ptr == last) {
            message = IntegerRangeMessage(low, high);
            return std::nullopt;
        }
        message = "Enter an integer.";
        return std::nullopt;
    }
    // With the port bounds 1 to 65535, "70000" parses and is refused here, while
    // "99999999999999999999" overflows int64_t and gets the same message above.
    if (value < low || value > high) {
        message = IntegerRangeMessage(low, high);
        return std::nullopt;
    }
    message.clear();
    return value;
}

std::optional<double> ParseNumberField(const std::string& text, double low, double high, std::string& message)
{
    const std::string trimmed = TrimCopy(text);
    double value = 0;
    const char* first = trimmed.data();
    const char* last = first + trimmed.size();
    if (first != last && *first == '+')
        ++first;
    // The fixed format takes no exponent, so "1e3" stops at the e and is refused. The decimal sign
    // is a dot in every locale; "2,5" stops at the comma.
    const auto result = std::from_chars(first, last, value, std::chars_format::fixed);
    // from_chars also reads "inf" and "nan", which the finiteness test turns away. A number too
    // large for a double gets this plain message, not the range message ParseIntegerField would
    // give.
    if (trimmed.empty() || result.ec != std::errc() || result.ptr != last || !std::isfinite(value)) {
        message = "Enter a number.";
        return std::nullopt;
    }
    if (value < low || value > high) {
        message = "Enter a number between " + NumberText(low) + " and " + NumberText(high) + ".";
        return std::nullopt;
    }
    message.clear();
    return value;
}

// ---- sorted lists ----

int SortedInsertRow(const std::vector<std::string>& rows, const std::string& text)
{
    int row = 0;
    for (const std::string& existing : rows) {
        // Stopping at the first greater row, not at an equal one, puts a text after its equals:
        // "beta" goes to row 2 of "alpha", "Beta", "gamma". The rows must already be in this
        // order.
        if (CompareNoCaseAscii(existing.c_str(), text.c_str()) > 0)
            break;
        ++row;
    }
    return row;
}

// ---- general page ----

PageError ValidateGeneralPage(const std::string& name, const std::string& domain, const std::string& indexPage)
{
    if (Blank(name))
        return MakePageError("name", "Please enter profile name");
    if (Blank(domain))
        return MakePageError("domain", "Please enter domain name");
    if (Blank(indexPage))
        return MakePageError("indexPage", "Please enter index page name");
    return PageError();
}

bool ClearCacheEnabled(bool cacheTicked, const std::string& cachePath)
{
    return cacheTicked && !cachePath.empty();
}

bool ClearAnalysisCache(const std::string& cachePath, void* owner)
{
    const std::string title = "Cache";
    std::error_code ec;
    // symlink_status looks at the entry itself, so a link whose target is gone still counts as
    // existing. An error while looking leads to the same message as a missing file.
    const bool exists = !cachePath.empty() &&
                        std::filesystem::symlink_status(std::filesystem::path(cachePath), ec).type() !=
                            std::filesystem::file_type::not_found &&
                        !ec;
    if (!exists) {
        ShowMessage(owner, title, "There are no cached analysis results for this profile.", PromptIcon::Information);
        return false;
    }
    PromptRequest ask;
    ask.title = title;
    ask.text = "Do you wish to remove cached analysis results for this profile?"
               "\n\nNote: if this profile is published on the web server, profile data on the server will be "
               "removed as well.";
    ask.icon = PromptIcon::Question;
    ask.buttons = PromptButtons::YesNo;
    ask.defaultButton = PromptAnswer::No;
    // Any answer but Yes ends here with nothing deleted. The silent prompt service answers No, so
    // without an installed service the cache stays.
    if (GetPromptService().Ask(ask, owner) != PromptAnswer::Yes)
        return false;
    // Nothing is deleted through a link planted in the cache folder's place.
    const int folder = OpenFolderNoFollow(GetFileFolder(cachePath));
    if (folder < 0) {
        ShowMessage(owner, title, "Cannot clear cache for this profile.", PromptIcon::Warning);
        return false;
    }
    ::close(folder);
    // The database first; its journals only once it is gone, so a failure
    // never leaves a database without the journal it needs to recover.
    bool removed = std::filesystem::remove(std::filesystem::path(cachePath), ec) && !ec;
    // remove() gives false for a file that is already gone, so a database that vanished while the
    // question was open is reported as a failure.
    if (removed) {
        for (const char* suffix : {"-journal", "-wal", "-shm"}) {
            std::error_code journalError;
            std::filesystem::remove(std::filesystem::path(cachePath + suffix), journalError);
            // A journal that does not exist sets no error, so only a real failure to delete one
            // turns the result to false. The database is already gone by then.
            if (journalError)
                removed = false;
        }
    }
    if (removed)
        ShowMessage(owner, title, "Cached analysis results for this profile removed successfully.",
                    PromptIcon::Information);
    else
        ShowMessage(owner, title, "Cannot clear cache for this profile.", PromptIcon::Warning);
    return removed;
}

// ---- analysis settings ----

bool QueryParametersEnabled(int queryMode)
{
    // The label below splits the modes differently: mode 3 gets the exclude wording although its
    // box is disabled.
    return queryMode == 2 || queryMode == 4;
}

std::string QueryParametersLabel(int queryMode)
{
    return (queryMode == 3 || queryMode == 4) ? "Parameters to exclude:" : "Parameters to include:";
}

PageError ValidateFilesAnalysisPage(int queryMode, const std::string& parameters)
{
    // The text is checked only where the box is enabled, so a blank one passes in the other modes.
    if (QueryParametersEnabled(queryMode) && Blank(parameters))
        return MakePageError("queryParameters", "Please enter parameters");
    return PageError();
}

PageError ValidateTimeDateAnalysisPage(const std::string& offsetText, const std::string& dateFormat, double& offset)
{
    std::string message;
    const std::optional<double> value = ParseNumberField(offsetText, -24.0, 24.0, message);
    if (!value)
        return MakePageError("timeOffset", message);
    if (Blank(dateFormat))
        return MakePageError("dateFormat", "Please enter date format");
    // Only the presence of the lower-case letters is tested, not their order: "dd/mm/yyyy" passes,
    // since "yyyy" contains "yy", and "DD/MM/YY" does not.
    if (dateFormat.find('d') == std::string::npos || dateFormat.find('m') == std::string::npos ||
        dateFormat.find("yy") == std::string::npos)
        return MakePageError("dateFormat", "Invalid date format");
    // Written last, so a refusal over the date format leaves the caller's offset as it was.
    offset = *value;
    return PageError();
}

// ---- log files page ----

std::vector<std::string> LogLocationItems(bool entryMode)
{
    std::vector<std::string> items = {"Local file", "FTP", "HTTP"};
    if (!entryMode)
        items.emplace_back("Multiple");
    return items;
}

PageError ValidateLogFilesPage(LogFilesInput& input)
{
    // A reference into the input, so the port and server name changed below reach the caller's
    // record.
    CLogSource& source = input.source;
    // Only the fields of the chosen location are checked; texts typed for the others stay in the
    // record as they are.
    switch (source.Source) {
    case CLogSource::LocalFile:
        if (Blank(source.FilePath))
            return MakePageError("filePath", "Please enter log file name");
        break;
    case CLogSource::FTP: {
        if (Blank(source.FTPPath))
            return MakePageError("ftpPath", "Please enter log file path");
        if (Blank(source.FTPServer))
            return MakePageError("ftpServer", "Please enter FTP server");
        std::string message;
        const std::optional<int64_t> port = ParseIntegerField(input.portText, 1, 65535, message);
        if (!port)
            return MakePageError("ftpPort", message);
        // The cast loses nothing, as the parser has already held the port to 1 to 65535.
        source.FTPPort = static_cast<int32_t>(*port);
        break;
    }
    case CLogSource::HTTP:
        if (Blank(source.HTTPPath))
            return MakePageError("httpPath", "Please enter log file URL");
        break;
    case CLogSource::Multiple: {
        // Counts ticked rows, not listed ones: with three sources and one tick, a load-balanced
        // page is refused and a plain one accepted.
        const auto enabled = std::count(input.listChecks.begin(), input.listChecks.end(), true);
        if (input.loadBalanced && enabled < 2)
            return MakePageError("sourceList", "You need to specify at least two log locations to analyze log "
                                               "files from load balanced servers.");
        if (!input.loadBalanced && enabled < 1)
            return MakePageError("sourceList", "Please specify at least one log location");
        break;
    }
    default:
        break;
    }
    // Runs for every location. The name is demanded only when all three flags are set; otherwise a
    // ticked box with a blank name passes.
    if (input.entryMode && input.loadBalancedEntry && input.serverNameTicked && Blank(source.ServerName))
        return MakePageError("serverName", "Please enter load balanced server name");
    if (!input.serverNameTicked)
        source.ServerName.clear();
    return PageError();
}

std::string LogFilesInitialFocus(int location)
{
    // The names match the fields that ValidateLogFilesPage reports. A location without a case
    // falls back to the file path, as a local file does.
    switch (location) {
    case CLogSource::FTP: return "ftpPath";
    case CLogSource::HTTP: return "httpPath";
    case CLogSource::Multiple: return "sourceList";
    default: return "filePath";
    }
}

std::string LogBrowseFolder(const std::string& typedPath)
{
    // The first mask the analysis would read: "#" leaves a mask out, "@"
    // asks for its sub-folders too.
    std::string_view rest = typedPath;
    std::string path;
    while (path.empty() && !rest.empty()) {
        const std::size_t end = rest.find(';');
        std::string mask = TrimCopy(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (mask.empty() || mask[0] == '#')
            continue;
        if (mask[0] == '@')
            mask = TrimCopy(std::string_view(mask).substr(1));
        path = mask;
    }
    if (path.empty() || path[0] != '/')
        return std::string();
    // Tested before the last name is cut off, since a typed folder would otherwise be taken for a
    // file name and its parent opened.
    if (FolderExists(path))
        return AddBackslash(path);
    const std::string folder = GetFileFolder(path);
    return FolderExists(folder) ? folder : std::string();
}

// ---- Apache log format ----

namespace {
const char kSampleHost[] = "www.example.com";
}

std::vector<std::string> ApacheFormatItems()
{
    // GetSampleLine takes subtype 0 as Auto and 1 as Combined, which are also the first two rows
    // here.
    return {"Auto", "Combined", "Common", "Domain + Combined", "GoDaddy", "Custom"};
}

std::string GetSampleFieldValue(int32_t fieldCode, bool domainFlag)
{
    // Only codes 2 and 19 use this prefix; code 11 gives the host whatever the flag says.
    const std::string host = domainFlag ? kSampleHost : "";
    switch (fieldCode) {
    case 1:
    case 22: return "192.0.2.15";
    case 2: return "\"" + host + "/features.htm\"";
    case 3: return "user";
    case 4: return "200";
    case 5: return "3782";
    case 6: return "\"http://www.example.org/links.htm\"";
    case 7: return "\"Mozilla/5.0 (Windows NT 6.1; WOW64; rv:19.0) Gecko/20100101 Firefox/19.0\"";
    case 8: return "[27/Mar/2013:10:18:25 -0400]";
    case 10: return "GET";
    case 11: return kSampleHost;
    case 12: return "\"?from=help\"";
    case 17: return "0";
    case 18: return "3000";
    case 19: return "\"GET " + host + "/features.htm?from=help HTTP/1.1\"";
    case 20: return "HTTP/1.1";
    case 21: return "80";
    case 27: return "198.51.100.7";
    // The dash keeps the field's place in the sample line when a code has no sample of its own.
    default: return "-";
    }
}

std::string GetSampleLine(const CLogFormat& format)
{
    if (format.Format != CLogFormat::Apache)
        return std::string();
    bool domainFlag = false;
    std::string text;
    int32_t separator = 0;
    if (format.FormatSubType == 0) {
        // "Auto" shows what it most often finds: the Combined format.
        CLogFormat combined = format;
        // The change is made on a copy, so the caller's format stays on Auto. Clearing the flag
        // afterwards keeps the host out of the sample URLs.
        combined.FormatSubType = 1;
        combined.GetApacheFormat(domainFlag, text, separator);
        domainFlag = false;
    } else {
        format.GetApacheFormat(domainFlag, text, separator);
    }
    std::string line;
    for (const int32_t code : ParseLogFormatString(text)) {
        if (!line.empty())
            line += ' ';
        line += GetSampleFieldValue(code, domainFlag);
    }
    return line;
}

PageError ValidateApacheFormatPage(const CLogFormat& format)
{
    // The format string matters for the custom subtype alone; the others pass whatever it holds.
    if (format.FormatSubType == CLogFormat::CustomSubType && Blank(format.CustomFormat))
        return MakePageError("formatString", "Please enter format string");
    return PageError();
}

// ---- time range page ----

const std::vector<TimeRangeEntry>& TimeRangeEntries()
{
    // Built once, on the first call, so the returned reference stays valid. Kinds do not follow
    // the row order (row 5 is kind 7, row 6 is kind 5), so convert through this table, not by
    // arithmetic. ValidateTimeRangePage finds the specified range by its position, so that entry
    // has to stay in row 1.
    static const std::vector<TimeRangeEntry> entries = {
        {"All activity", 0, 0, ""},
        {"Specified time range", 1, 0, ""},
        {"Today", 2, 0, ""},
        {"Yesterday", 3, 0, ""},
        {"Last <n> hours", 4, 1000, "hours"},
        {"Last <n> full days", 7, 1000, "full days"},
        {"This week", 5, 0, ""},
        {"Last week", 6, 0, ""},
        {"Last <n> full weeks", 15, 1000, "full weeks"},
        {"This month", 8, 0, ""},
        {"Last month", 9, 0, ""},
        {"Last <n> full months", 16, 100, "full months"},
        {"This quarter", 11, 0, ""},
        {"Last quarter", 12, 0, ""},
        {"Last <n> full quarters", 17, 100, "full quarters"},
        {"This year", 13, 0, ""},
        {"Last year", 14, 0, ""},
        {"Last <n> full years", 18, 10, "full years"},
    };
    return entries;
}

int TimeRangeRowOfKind(int32_t kind)
{
    const auto& entries = TimeRangeEntries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].kind == kind)
            return static_cast<int>(i);
    return -1;
}

int32_t TimeRangeMaxCount(int32_t kind)
{
    const int row = TimeRangeRowOfKind(kind);
    // The row is tested before it serves as an index. Kind 10 has no row and gives 0, which
    // ValidateTimeRangePage takes as having no count.
    return row < 0 ? 0 : TimeRangeEntries()[static_cast<std::size_t>(row)].maxCount;
}

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end.
    y -= m <= 2 ? 1 : 0;
    // Integer division truncates toward zero; taking off 399 first makes it round down for
    // negative years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day within the March-based year, from 0: 27 March gives (153 * 0 + 2) / 5 + 27 - 1 = 26.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days, and 719468 moves the origin to 1970-01-01. For 27 March
    // 2013, era 5 and doe 4774 give 730485 + 4774 - 719468 = 15791.
    return era * 146097 + doe - 719468;
}

bool ValidCivil(const CivilDateTime& v)
{
    if (v.month < 1 || v.month > 12 || v.day < 1 || v.hour < 0 || v.hour > 23 || v.minute < 0 || v.minute > 59 ||
        v.second < 0 || v.second > 59)
        return false;
    // The month indexes this table, so the range test above has to come first.
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Century years are leap only when divisible by 400: 2000 has a 29 February, 1900 does not.
    const bool leap = (v.year % 4 == 0 && v.year % 100 != 0) || v.year % 400 == 0;
    const int days = kDays[v.month - 1] + (v.month == 2 && leap ? 1 : 0);
    return v.day <= days;
}

} // namespace

std::optional<int64_t> CivilToTime(const CivilDateTime& value)
{
    if (!ValidCivil(value))
        return std::nullopt;
    const int64_t time = DaysFromCivil(value.year, value.month, value.day) * 86400 + value.hour * 3600 +
                         value.minute * 60 + value.second;
    // Dates before 1970 come out negative. The last moment accepted is 2038-01-19 03:14:07.
    if (time < 0 || time > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return time;
}

CivilDateTime TimeToCivil(int64_t time)
{
    int64_t days = time / 86400;
    int64_t rest = time % 86400;
    // Division truncates toward zero, so -1 gives day 0 and rest -1. The correction makes that day
    // -1 and rest 86399, the last second of 1969-12-31.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Inverse of DaysFromCivil.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. For day 15791, doe is 4774 and yoe is (4774
    // - 3) / 365 = 13, which leaves doy 4774 - 4748 = 26, again 27 March.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    CivilDateTime out;
    out.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March: 0 to 9 are March to December, 10 and 11 are January and
    // February. Those two belong to the next calendar year, hence the year added below.
    out.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    out.year = static_cast<int>(yoe + era * 400 + (out.month <= 2 ? 1 : 0));
    out.hour = static_cast<int>(rest / 3600);
    out.minute = static_cast<int>(rest % 3600 / 60);
    out.second = static_cast<int>(rest % 60);
    return out;
}

PageError ValidateTimeRangePage(const TimeRangeInput& input, TimeRangePageValues& values)
{
    const auto& entries = TimeRangeEntries();
    // A stored kind that has no row (no selection) is kept as it is.
    int32_t kind = values.kind;
    if (input.row >= 0 && static_cast<std::size_t>(input.row) < entries.size())
        kind = entries[static_cast<std::size_t>(input.row)].kind;
    if (kind == TimeRangeEntries()[1].kind) {
        auto dayOf = [](const CivilDateTime& date) {
            // The date value supplies only the day and the time value only the clock, so a time
            // carried by the date is removed before the two are added.
            CivilDateTime midnight = date;
            midnight.hour = midnight.minute = midnight.second = 0;
            return CivilToTime(midnight);
        };
        auto timeOfDay = [](const CivilDateTime& time) {
            return int64_t{time.hour} * 3600 + time.minute * 60 + time.second;
        };
        const std::optional<int64_t> from = dayOf(input.fromDate);
        if (!from)
            return MakePageError("fromDate", "Please enter valid date");
        const std::optional<int64_t> to = dayOf(input.toDate);
        if (!to)
            return MakePageError("toDate", "Please enter valid date");
        const int64_t start = *from + timeOfDay(input.fromTime);
        const int64_t end = *to + timeOfDay(input.toTime);
        // An equal start and end is accepted.
        if (end < start)
            return MakePageError("fromDate", "Start time cannot be greater than end time");
        // Stored only after both dates pass. This kind has no count, so nothing below can still
        // refuse the page, and a refusal leaves the values untouched.
        values.start = start;
        values.end = end;
    }
    const int32_t maxCount = TimeRangeMaxCount(kind);
    // Kinds without a count leave values.count alone, whatever the count text holds. Kind 18
    // accepts 1 to 10, so "11" is refused with the range message.
    if (maxCount > 0) {
        std::string message;
        const std::optional<int64_t> count = ParseIntegerField(input.countText, 1, maxCount, message);
        if (!count)
            return MakePageError("count", message);
        values.count = static_cast<int32_t>(*count);
    }
    values.kind = kind;
    return PageError();
}

// ---- tracking ----

void LandingPageChecks(const CLandingPage& page, bool& fileTicked, bool& queryTicked)
{
    fileTicked = !Blank(page.FileMask);
    queryTicked = !Blank(page.ParameterName);
    // ValidateLandingPage refuses a page with neither box ticked, so one is preset.
    if (!fileTicked && !queryTicked)
        queryTicked = true;
}

PageError ValidateLandingPage(LandingPageInput& input)
{
    CLandingPage& page = input.page;
    if (input.fileTicked && Blank(page.FileMask))
        return MakePageError("fileMask", "Please enter file name");
    if (input.queryTicked && Blank(page.ParameterName))
        return MakePageError("parameterName", "Please enter query parameter name");
    if (!input.fileTicked)
        page.FileMask.clear();
    // The parameter value has no tick of its own and goes together with the name.
    if (!input.queryTicked) {
        page.ParameterName.clear();
        page.ParameterValue.clear();
    }
    page.FileMask = TrimCopy(page.FileMask);
    page.ParameterName = TrimCopy(page.ParameterName);
    page.ParameterValue = TrimCopy(page.ParameterValue);
    // Both are empty here only when neither box is ticked, as a ticked box with a blank text was
    // refused above.
    if (page.FileMask.empty() && page.ParameterName.empty())
        return MakePageError(input.fileTicked ? "fileMask" : "parameterName",
                             "Please enter file name and/or query parameter name");
    return PageError();
}

std::vector<std::string> UniqueEngineNames(const std::vector<std::string>& names)
{
    std::vector<std::string> out;
    // Names are compared exactly, so "Alpha" and "alpha" both stay. The first occurrence fixes the
    // position.
    for (const std::string& name : names)
        if (std::find(out.begin(), out.end(), name) == out.end())
            out.push_back(name);
    return out;
}

int EngineRow(const std::vector<std::string>& rows, const std::string& engine)
{
    if (rows.empty())
        return -1;
    const std::string wanted = LowerAsciiCopy(engine);
    // Only the start of a row is compared, so a stored "alpha" picks "Alpha Images" even if an
    // exact "Alpha" follows. An empty engine matches at once and gives row 0.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (LowerAsciiCopy(rows[i]).compare(0, wanted.size(), wanted) == 0)
            return static_cast<int>(i);
    return 0;
}

PageError ValidateGoal(const CConversionGoal& goal)
{
    // The name is tested first, so a goal with both texts blank gets the name message.
    if (Blank(goal.Name))
        return MakePageError("goalName", "Please enter goal name");
    if (Blank(goal.FileMask))
        return MakePageError("fileMask", "Please enter file name");
    return PageError();
}
