/*
 * Holds the settings of one analysis profile: moves them between memory and an INI file, derives
 * names and paths from them, and answers questions about single hits. Load and SaveAs go through
 * Read and Write, which pass the sections to paired methods that use the same keys. Write has a
 * full form for the profile file and a reduced one that serves as the signature of an analysis.
 * Storage names and cache paths start from Path, which a load or a successful save sets. The hit
 * methods combine the profile's fields with the options object it points to, which may be null.
 */
#include "settings/Profile.h"

#include "foundation/FileUtils.h"
#include "foundation/HtmlUtils.h"
#include "foundation/Globals.h"
#include "foundation/IniFile.h"
#include "foundation/Sha1.h"
#include "foundation/Scramble.h"
#include "foundation/TextUtils.h"
#include "foundation/Wildcard.h"
#include "settings/DataFolder.h"
#include "settings/Options.h"
#include "settings/Referrer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Byte limit for URL paths. AppendIndexFile inserts nothing that would bring a path to this size,
// while NormalizePageUrl inserts its slash and then cuts back to 2047 bytes.
constexpr size_t kPathBufferSize = 2048;

const char kLogs[] = "Logs";
const char kTimeRange[] = "TimeRange";
const char kAnalysis[] = "Analysis";
const char kLandingPages[] = "LandingPages";
const char kGoals[] = "Goals";
const char kTrackedFiles[] = "TrackedFiles";
const char kReport[] = "Report";
const char kReportDestinations[] = "ReportDestinations";

// Texts of the sections this system adds to the profile file are stored with
// backslash escapes, so that every character survives the line-oriented
// format: line breaks, tabs, blanks at either end and backslashes.
std::string EscapeText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case ' ':
            // Only a blank in first or last position is escaped: " a b " becomes "\sa b\s". A text
            // of one blank is both first and last and becomes "\s".
            out += (i == 0 || i + 1 == text.size()) ? "\\s" : " ";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

// Undoes EscapeText. An unknown escape yields the character after the backslash, which is also how
// a doubled backslash becomes a single one; a lone backslash at the very end is kept.
std::string UnescapeText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 's':
            out += ' ';
            break;
        default:
            out += text[i];
            break;
        }
    }
    return out;
}

// Values stored here must be read with GetText, and values stored with a bare SetValue must be
// read with a bare GetValue. Mixing the two would leave escapes in the text or interpret
// backslashes that were never escaped.
void PutText(CIniFile& ini, const char* section, const std::string& key, const std::string& value)
{
    ini.SetValue(section, key, EscapeText(value), true);
}

void PutInt(CIniFile& ini, const char* section, const std::string& key, int64_t value)
{
    ini.SetValueI64(section, key, value, true);
}

void PutBool(CIniFile& ini, const char* section, const std::string& key, bool value)
{
    ini.SetValueI(section, key, value ? 1 : 0, true);
}

// Seventeen significant digits are enough for an IEEE double to read back as exactly the same
// value, so an offset does not drift over repeated saves.
void PutDouble(CIniFile& ini, const char* section, const std::string& key, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    ini.SetValue(section, key, buffer, true);
}

bool Has(const CIniFile& ini, const char* section, const std::string& key)
{
    return ini.FindValue(ini.FindKey(section), key) >= 0;
}

// Readers: an absent key leaves the field as it is.
void GetText(const CIniFile& ini, const char* section, const std::string& key, std::string& value)
{
    if (Has(ini, section, key))
        value = UnescapeText(ini.GetValue(section, key));
}

void GetInt(const CIniFile& ini, const char* section, const std::string& key, int32_t& value)
{
    if (Has(ini, section, key))
        value = ini.GetValueI(section, key, value);
}

void GetInt64(const CIniFile& ini, const char* section, const std::string& key, int64_t& value)
{
    if (Has(ini, section, key))
        value = ini.GetValueI64(section, key, value);
}

void GetBool(const CIniFile& ini, const char* section, const std::string& key, bool& value)
{
    if (Has(ini, section, key))
        value = ini.GetValueI(section, key, value ? 1 : 0) > 0;
}

// Hours of a time offset: a value that is not a number or lies beyond a day
// is refused (it would make the offset in seconds undefined).
void GetHours(const CIniFile& ini, const char* section, const std::string& key, double& value)
{
    if (!Has(ini, section, key))
        return;
    const std::string text = ini.GetValue(section, key);
    char* end = nullptr;
    // strtod stops at the first character it cannot use, so "5.5h" gives 5.5, while a text without
    // a leading number leaves end at the start and is refused. It also accepts "nan" and "inf",
    // which the finite test rejects. The bounds themselves are taken: 24 is valid, 24.5 is not.
    const double parsed = std::strtod(text.c_str(), &end);
    if (end != text.c_str() && std::isfinite(parsed) && parsed >= -24.0 && parsed <= 24.0)
        value = parsed;
}

// A list count from the file: absent gives -1 (leave the list), values
// outside 0..kMaxListCount give 0.
int32_t GetCount(const CIniFile& ini, const char* section)
{
    // Absence is kept apart from 0 because the callers treat them differently: without a Count the
    // existing list stays, while Count=0 empties it.
    if (!Has(ini, section, "Count"))
        return -1;
    const int32_t count = ini.GetValueI(section, "Count", 0);
    return count < 0 || count > CProfile::kMaxListCount ? 0 : count;
}

std::string Suffix(size_t index)
{
    return std::to_string(index);
}

// End of the path part of a URL path: its first '?' or '#'.
size_t PathPartEnd(std::string_view path)
{
    // Gives the text length when there is neither, so the result serves as a length or insert
    // position without a check: "/a.htm?x#y" and "/a.htm" both give 6, and "?x" gives 0.
    size_t end = 0;
    while (end < path.size() && path[end] != '?' && path[end] != '#')
        ++end;
    return end;
}

} // namespace

// Points at the global options without owning them; CopyFrom may later put another profile's
// pointer here. The report items are registered at once so that Read finds items to apply the
// stored choices to.
CProfile::CProfile()
    : Options(&g_options)
{
    // Reports of a new profile go to the data folder's Report folder unless
    // the user chooses another one.
    MainReportDest.OutputFolder = GetAppDataFolder("Report");
    RegisterReportItems();
}

CProfile::~CProfile() = default;

// ---------------------------------------------------------------- files

void CProfile::Load(const std::string& path)
{
    CIniFile ini(path);
    ini.ReadFile();
    Read(ini);
    Path = path;
    FileSignature = GetFileSignature(path);
}

// Two policies meet here. Name, index file, domain and the keys read for a log source fall back to
// a fixed default when absent; the own settings, destinations and filters keep what the object
// already holds. To get a state that depends on the file alone, read into a newly constructed
// profile.
void CProfile::Read(const CIniFile& ini)
{
    Name = ini.GetValue("Profile", "Name", "Profile");
    IndexFile = ini.GetValue("General", "IndexFile", "index.htm");
    // A placeholder of the reserved example domain.
    Domain = ini.GetValue("General", "Domain", "www.example.com");
    ReplaceAll(Domain, "http://", "");
    Domain = TrimCopy(Domain);
    while (!Domain.empty() && Domain.back() == '/')
        Domain.pop_back();

    // The main source comes first because its kind decides whether the listed sources are read at
    // all.
    ReadLogSource(ini, kLogs, "", MainLogSource);
    if (MainLogSource.Source == CLogSource::Multiple) {
        // Must be known before the loop, since ReadLogSource takes a ServerName only while this
        // flag is set.
        LoadBalancedLogs = ini.GetValueI(kLogs, "LoadBalancedLogs", 0) > 0;
        int32_t count = ini.GetValueI(kLogs, "LogSourceCount", 0);
        if (count < 0 || count > kMaxListCount)
            count = 0;
        // New objects replace the old list, so fields that ReadLogSource leaves alone, such as the
        // FTP fields of an HTTP source, start from their defaults.
        LogSources.assign(static_cast<size_t>(count), CLogSource());
        for (size_t i = 0; i < LogSources.size(); ++i)
            ReadLogSource(ini, kLogs, Suffix(i), LogSources[i]);
    }

    ReadOwnSettings(ini);
    ReadFilters(ini);
    ReadReportItems(ini);

    // Path macros of the main source and the main destination.
    const std::string appPath = RemoveBackslash(GetProgramSubFolder(""));
    // The trailing separator is removed because the text after a macro brings its own, as in
    // "%AppDataPath%/Logs". The replacement changes the fields themselves, so a later save writes
    // the expanded folder.
    const std::string appDataPath = RemoveBackslash(GetAppDataFolder(""));
    for (std::string* text : {&MainLogSource.FilePath, &MainReportDest.OutputFolder}) {
        ReplaceAll(*text, "%AppPath%", appPath);
        ReplaceAll(*text, "%AppDataPath%", appDataPath);
    }
}

void CProfile::ReadLogSource(const CIniFile& ini, const std::string& section, const std::string& suffix,
                             CLogSource& source) const
{
    // The kind is read first because it selects which of the other keys are looked at; fields of
    // the other kinds stay untouched. A listed source adds its index to each key, so the one with
    // index 2 reads "Source2" and "FTPPath2".
    source.Source = ini.GetValueI(section, "Source" + suffix, 0);
    if (!suffix.empty())
        source.SourceEnabled = ini.GetValueI(section, "SourceEnabled" + suffix, 1) > 0;
    switch (source.Source) {
    case CLogSource::HTTP:
        source.HTTPPath = ini.GetValue(section, "HTTPPath" + suffix, "");
        source.HTTPUserName = ini.GetValue(section, "HTTPUserName" + suffix, "");
        source.HTTPPassword =
            UnscramblePassword(ini.GetValue(section, "HTTPPassword" + suffix, ""), g_passwordScrambleKey);
        break;
    case CLogSource::FTP:
        source.FTPPath = ini.GetValue(section, "FTPPath" + suffix, "");
        source.FTPServer = ini.GetValue(section, "FTPServer" + suffix, "");
        source.FTPUserName = ini.GetValue(section, "FTPUserName" + suffix, "");
        source.FTPPassword =
            UnscramblePassword(ini.GetValue(section, "FTPPassword" + suffix, ""), g_passwordScrambleKey);
        source.FTPPassiveMode = ini.GetValueI(section, "FTPPassiveMode" + suffix, 0) > 0;
        source.FTPPort = ini.GetValueI(section, "FTPPort" + suffix, 21);
        break;
    case CLogSource::LocalFile: {
        // The main path was once kept in [Profile] Path.
        const std::string oldPath = suffix.empty() ? ini.GetValue("Profile", "Path", "") : std::string();
        source.FilePath = !oldPath.empty() ? oldPath : ini.GetValue(section, "FilePath" + suffix, "");
        break;
    }
    default:
        break;
    }
    if (LoadBalancedLogs)
        source.ServerName = ini.GetValue(section, "ServerName" + suffix, "");

    CLogFormat& format = source.LogFormat;
    format.Format = ini.GetValueI(section, "LogFormat-Format" + suffix, 0);
    // The format details nest: a subtype only for Apache, and the custom text, its separator and
    // the domain switch only for the custom subtype. WriteLogSource nests its keys in the same
    // way, so the two must be changed together.
    if (format.Format == CLogFormat::Apache) {
        format.FormatSubType = ini.GetValueI(section, "LogFormat-FormatSubType" + suffix, 1);
        if (format.FormatSubType == CLogFormat::CustomSubType) {
            format.CustomFormat = ini.GetValue(section, "LogFormat-CustomFormat" + suffix, "");
            format.FileNameIncludesDomain =
                ini.GetValueI(section, "LogFormat-FileNameIncludesDomain" + suffix, 0) > 0;
            format.FieldSeparator = ini.GetValueI(section, "LogFormat-FieldSeparator" + suffix, 0);
        }
    }
}

// Fills the INI object from the profile alone, as no ReadFile comes before Write. Path and the
// signature change only once the file is written, so after a failure the profile still refers to
// its former file.
bool CProfile::SaveAs(const std::string& path)
{
    CIniFile ini(path);
    // The file holds scrambled passwords.
    ini.SetOwnerOnly(true);
    Write(ini, true);
    if (!ini.WriteFile())
        return false;
    Path = path;
    FileSignature = GetFileSignature(path);
    return true;
}

// Saves under the first free name made of baseName and a number: "Site" becomes "Site1.pfl", or
// "Site2.pfl" when that exists. On success SaveAs has set Path to the new file; on failure Path is
// unchanged.
bool CProfile::SaveAsNewFile(const std::string& baseName)
{
    // baseName is joined to the folder as plain text, so an unsuitable one has to be refused
    // before anything is created.
    if (!IsPlainFileName(baseName))
        return false;
    const std::string folder = GetAppDataFolder("Profiles");
    if (!CreateFolderPath(folder, 0700)) // the data folder and its profiles are private
        return false;
    for (int32_t n = 1; n <= kMaxListCount * 10; ++n) {
        const std::string path = folder + baseName + std::to_string(n) + ".pfl";
        // The exclusive create claims the number; the save then replaces the
        // empty placeholder atomically.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Only a name already taken moves on to the next number. Another error, such as a
            // folder without write permission, would hardly go away with a different number, so
            // the search ends.
            if (errno == EEXIST)
                continue;
            return false;
        }
        close(fd);
        if (SaveAs(path))
            return true;
        // Removes the placeholder after a failed save; otherwise it would remain as an empty
        // profile and keep its number taken.
        unlink(path.c_str());
        return false;
    }
    return false;
}

// With full set, this writes the keys that Read looks for. Without it, the profile name,
// passwords, local paths, report settings, disabled listed sources and disabled filters are left
// out, so editing those does not change the signature.
void CProfile::Write(CIniFile& ini, bool full) const
{
    if (full)
        ini.SetValue("Profile", "Name", Name, true);
    ini.SetValue("General", "IndexFile", IndexFile, true);
    ini.SetValue("General", "Domain", Domain, true);

    WriteLogSource(ini, kLogs, "", MainLogSource, full);
    if (MainLogSource.Source == CLogSource::Multiple) {
        if (full)
            ini.SetValueI(kLogs, "LogSourceCount", static_cast<int>(LogSources.size()), true);
        size_t written = 0;
        for (size_t i = 0; i < LogSources.size(); ++i) {
            if (full) {
                WriteLogSource(ini, kLogs, Suffix(i), LogSources[i], true);
            } else if (LogSources[i].SourceEnabled) {
                // Enabled sources are renumbered without gaps: of three sources with the second
                // one off, the first and third are written as 0 and 1. Adding or removing a
                // disabled source thus leaves the signature as it was, whereas the full form keeps
                // the list positions.
                WriteLogSource(ini, kLogs, Suffix(written++), LogSources[i], false);
            }
        }
        ini.SetValueI(kLogs, "LoadBalancedLogs", LoadBalancedLogs ? 1 : 0, true);
    }

    WriteOwnSettings(ini, full);
    WriteFilters(ini, full);
    WriteReportItems(ini, full);
}

void CProfile::WriteLogSource(CIniFile& ini, const std::string& section, const std::string& suffix,
                              const CLogSource& source, bool full) const
{
    ini.SetValueI(section, "Source" + suffix, source.Source, true);
    if (!suffix.empty())
        ini.SetValueI(section, "SourceEnabled" + suffix, source.SourceEnabled ? 1 : 0, true);
    switch (source.Source) {
    case CLogSource::HTTP:
        ini.SetValue(section, "HTTPPath" + suffix, source.HTTPPath, true);
        ini.SetValue(section, "HTTPUserName" + suffix, source.HTTPUserName, true);
        // The password is no part of the signature, so changing it alone does not affect that
        // form. In the full form it goes through ScramblePassword with the same key variable that
        // ReadLogSource uses to unscramble it.
        if (full)
            ini.SetValue(section, "HTTPPassword" + suffix,
                         ScramblePassword(source.HTTPPassword, g_passwordScrambleKey), true);
        break;
    case CLogSource::FTP:
        ini.SetValue(section, "FTPPath" + suffix, source.FTPPath, true);
        ini.SetValue(section, "FTPServer" + suffix, source.FTPServer, true);
        ini.SetValue(section, "FTPUserName" + suffix, source.FTPUserName, true);
        if (full)
            ini.SetValue(section, "FTPPassword" + suffix,
                         ScramblePassword(source.FTPPassword, g_passwordScrambleKey), true);
        ini.SetValueI(section, "FTPPassiveMode" + suffix, source.FTPPassiveMode ? 1 : 0, true);
        ini.SetValueI(section, "FTPPort" + suffix, source.FTPPort, true);
        break;
    case CLogSource::LocalFile:
        // The statistics depend on which files the text names, not on how it
        // spells them: the analysis compares the logs that the text it was
        // built with and this one name, so the signature holds no path.
        if (full)
            ini.SetValue(section, "FilePath" + suffix, source.FilePath, true);
        break;
    default:
        break;
    }
    if (LoadBalancedLogs)
        ini.SetValue(section, "ServerName" + suffix, source.ServerName, true);

    const CLogFormat& format = source.LogFormat;
    ini.SetValueI(section, "LogFormat-Format" + suffix, format.Format, true);
    if (format.Format == CLogFormat::Apache) {
        ini.SetValueI(section, "LogFormat-FormatSubType" + suffix, format.FormatSubType, true);
        if (format.FormatSubType == CLogFormat::CustomSubType) {
            ini.SetValue(section, "LogFormat-CustomFormat" + suffix, format.CustomFormat, true);
            ini.SetValueI(section, "LogFormat-FileNameIncludesDomain" + suffix,
                          format.FileNameIncludesDomain ? 1 : 0, true);
            ini.SetValueI(section, "LogFormat-FieldSeparator" + suffix, format.FieldSeparator, true);
        }
    }
}

// The settings beyond name, domain and log sources. What changes the
// statistics of an analysis (time range, analysis settings, tracking, goals,
// landing pages, tracked files) is part of the signature form too, so that a
// changed setting is never continued from a cache computed without it; the
// report settings are written in the full form only.
void CProfile::WriteOwnSettings(CIniFile& ini, bool full) const
{
    PutInt(ini, kTimeRange, "Kind", TimeRange);
    PutInt(ini, kTimeRange, "Count", PeriodCount);
    PutInt(ini, kTimeRange, "Start", CustomStart);
    PutInt(ini, kTimeRange, "End", CustomEnd);

    const CAnalysisSettings& a = AnalysisSettings;
    // The values below are stored even while this flag is off; it decides at use, as in
    // FormatDate, whether they count.
    PutBool(ini, kAnalysis, "CustomAnalysisSettings", CustomAnalysisSettings);
    PutInt(ini, kAnalysis, "QueryMode", a.QueryMode);
    PutText(ini, kAnalysis, "QueryParameters", a.QueryParameters);
    PutInt(ini, kAnalysis, "FileNameCase", a.FileNameCase);
    PutBool(ini, kAnalysis, "LowerCaseQueries", a.LowerCaseQueries);
    PutInt(ini, kAnalysis, "HostReporting", a.HostReporting);
    PutInt(ini, kAnalysis, "SpidersAsVisitors", a.SpidersAsVisitors);
    PutDouble(ini, kAnalysis, "CustomTimeOffset", a.CustomTimeOffset);
    PutInt(ini, kAnalysis, "TimeZoneMode", a.TimeZoneMode);
    PutInt(ini, kAnalysis, "DateFormatMode", a.DateFormatMode);
    PutInt(ini, kAnalysis, "FirstDayOfWeek", a.FirstDayOfWeek);
    PutText(ini, kAnalysis, "CustomDateFormat", a.CustomDateFormat);
    PutBool(ini, kAnalysis, "DNSLookup", DNSLookup);
    PutBool(ini, kAnalysis, "TrackingCode", TrackingCode);
    PutText(ini, kAnalysis, "TrackerImage", TrackerImage);
    PutBool(ini, kAnalysis, "TrackPaidSearchAndGoals", TrackPaidSearchAndGoals);

    // Landing pages, goals and tracked files are written with their Enabled flag in both forms,
    // not filtered as in WriteFilters. Turning one on or off therefore changes the signature, and
    // so does editing a disabled one.
    PutInt(ini, kLandingPages, "Count", static_cast<int64_t>(LandingPages.size()));
    for (size_t i = 0; i < LandingPages.size(); ++i) {
        const CLandingPage& page = LandingPages[i];
        const std::string s = Suffix(i);
        PutBool(ini, kLandingPages, "Enabled" + s, page.Enabled);
        PutText(ini, kLandingPages, "FileMask" + s, page.FileMask);
        PutText(ini, kLandingPages, "ParameterName" + s, page.ParameterName);
        PutText(ini, kLandingPages, "ParameterValue" + s, page.ParameterValue);
        PutText(ini, kLandingPages, "SearchEngine" + s, page.SearchEngine);
        PutBool(ini, kLandingPages, "FileMaskCaseSensitive" + s, page.FileMaskCaseSensitive);
        PutBool(ini, kLandingPages, "QueryCaseSensitive" + s, page.QueryCaseSensitive);
    }

    PutInt(ini, kGoals, "Count", static_cast<int64_t>(Goals.size()));
    for (size_t i = 0; i < Goals.size(); ++i) {
        const CConversionGoal& goal = Goals[i];
        const std::string s = Suffix(i);
        PutBool(ini, kGoals, "Enabled" + s, goal.Enabled);
        PutText(ini, kGoals, "Name" + s, goal.Name);
        PutText(ini, kGoals, "FileMask" + s, goal.FileMask);
        PutBool(ini, kGoals, "IncludeQuery" + s, goal.IncludeQuery);
        PutBool(ini, kGoals, "CaseSensitive" + s, goal.CaseSensitive);
    }

    PutInt(ini, kTrackedFiles, "Count", static_cast<int64_t>(TrackedFiles.size()));
    for (size_t i = 0; i < TrackedFiles.size(); ++i) {
        const std::string s = Suffix(i);
        PutBool(ini, kTrackedFiles, "Enabled" + s, TrackedFiles[i].Enabled);
        PutText(ini, kTrackedFiles, "FileMask" + s, TrackedFiles[i].FileMask);
    }

    if (!full)
        return;

    PutBool(ini, kReport, "AdditionalTimeRanges", AdditionalTimeRanges);
    PutBool(ini, kReport, "CacheAnalysisResults", CacheAnalysisResults);
    PutBool(ini, kReport, "RetrievePageTitles", RetrievePageTitles);
    PutBool(ini, kReport, "CustomReportContents", CustomReportContents);
    PutBool(ini, kReport, "ShowGeneratedReport", ShowGeneratedReport);
    PutBool(ini, kReport, "PeriodCharts", PeriodCharts);
    PutInt(ini, kReport, "ChartPeriod", ChartPeriod);

    // The main destination and the listed ones share one section and are kept apart by suffix
    // alone: "Type" belongs to the main one, "Type0" to the first listed one.
    WriteReportDest(ini, "", MainReportDest);
    PutInt(ini, kReportDestinations, "Count", static_cast<int64_t>(ReportDests.size()));
    for (size_t i = 0; i < ReportDests.size(); ++i)
        WriteReportDest(ini, Suffix(i), ReportDests[i]);
}

void CProfile::ReadOwnSettings(const CIniFile& ini)
{
    // The keys mirror WriteOwnSettings. A setting added to one method needs its counterpart in the
    // other, with the matching helper, or it is lost at the next load.
    GetInt(ini, kTimeRange, "Kind", TimeRange);
    GetInt(ini, kTimeRange, "Count", PeriodCount);
    GetInt64(ini, kTimeRange, "Start", CustomStart);
    GetInt64(ini, kTimeRange, "End", CustomEnd);

    CAnalysisSettings& a = AnalysisSettings;
    GetBool(ini, kAnalysis, "CustomAnalysisSettings", CustomAnalysisSettings);
    GetInt(ini, kAnalysis, "QueryMode", a.QueryMode);
    GetText(ini, kAnalysis, "QueryParameters", a.QueryParameters);
    GetInt(ini, kAnalysis, "FileNameCase", a.FileNameCase);
    GetBool(ini, kAnalysis, "LowerCaseQueries", a.LowerCaseQueries);
    GetInt(ini, kAnalysis, "HostReporting", a.HostReporting);
    GetInt(ini, kAnalysis, "SpidersAsVisitors", a.SpidersAsVisitors);
    GetHours(ini, kAnalysis, "CustomTimeOffset", a.CustomTimeOffset);
    GetInt(ini, kAnalysis, "TimeZoneMode", a.TimeZoneMode);
    GetInt(ini, kAnalysis, "DateFormatMode", a.DateFormatMode);
    GetInt(ini, kAnalysis, "FirstDayOfWeek", a.FirstDayOfWeek);
    GetText(ini, kAnalysis, "CustomDateFormat", a.CustomDateFormat);
    GetBool(ini, kAnalysis, "DNSLookup", DNSLookup);
    GetBool(ini, kAnalysis, "TrackingCode", TrackingCode);
    GetText(ini, kAnalysis, "TrackerImage", TrackerImage);
    GetBool(ini, kAnalysis, "TrackPaidSearchAndGoals", TrackPaidSearchAndGoals);

    if (const int32_t count = GetCount(ini, kLandingPages); count >= 0) {
        // Fresh entries take the place of the old ones, so a key missing from an entry gives the
        // default of CLandingPage and not the value of a page that was there before. Goals,
        // tracked files and destinations are handled the same way.
        LandingPages.assign(static_cast<size_t>(count), CLandingPage());
        for (size_t i = 0; i < LandingPages.size(); ++i) {
            CLandingPage& page = LandingPages[i];
            const std::string s = Suffix(i);
            GetBool(ini, kLandingPages, "Enabled" + s, page.Enabled);
            GetText(ini, kLandingPages, "FileMask" + s, page.FileMask);
            GetText(ini, kLandingPages, "ParameterName" + s, page.ParameterName);
            GetText(ini, kLandingPages, "ParameterValue" + s, page.ParameterValue);
            GetText(ini, kLandingPages, "SearchEngine" + s, page.SearchEngine);
            GetBool(ini, kLandingPages, "FileMaskCaseSensitive" + s, page.FileMaskCaseSensitive);
            GetBool(ini, kLandingPages, "QueryCaseSensitive" + s, page.QueryCaseSensitive);
        }
    }

    if (const int32_t count = GetCount(ini, kGoals); count >= 0) {
        Goals.assign(static_cast<size_t>(count), CConversionGoal());
        for (size_t i = 0; i < Goals.size(); ++i) {
            CConversionGoal& goal = Goals[i];
            const std::string s = Suffix(i);
            GetBool(ini, kGoals, "Enabled" + s, goal.Enabled);
            GetText(ini, kGoals, "Name" + s, goal.Name);
            GetText(ini, kGoals, "FileMask" + s, goal.FileMask);
            GetBool(ini, kGoals, "IncludeQuery" + s, goal.IncludeQuery);
            GetBool(ini, kGoals, "CaseSensitive" + s, goal.CaseSensitive);
        }
    }

    if (const int32_t count = GetCount(ini, kTrackedFiles); count >= 0) {
        TrackedFiles.assign(static_cast<size_t>(count), CTrackedFile());
        for (size_t i = 0; i < TrackedFiles.size(); ++i) {
            const std::string s = Suffix(i);
            GetBool(ini, kTrackedFiles, "Enabled" + s, TrackedFiles[i].Enabled);
            GetText(ini, kTrackedFiles, "FileMask" + s, TrackedFiles[i].FileMask);
        }
    }

    GetBool(ini, kReport, "AdditionalTimeRanges", AdditionalTimeRanges);
    GetBool(ini, kReport, "CacheAnalysisResults", CacheAnalysisResults);
    GetBool(ini, kReport, "RetrievePageTitles", RetrievePageTitles);
    GetBool(ini, kReport, "CustomReportContents", CustomReportContents);
    GetBool(ini, kReport, "ShowGeneratedReport", ShowGeneratedReport);
    GetBool(ini, kReport, "PeriodCharts", PeriodCharts);
    GetInt(ini, kReport, "ChartPeriod", ChartPeriod);

    // Absent keys leave the constructor's choice standing, so in a new profile a file without
    // "Folder" keeps the data folder's Report folder as the output.
    ReadReportDest(ini, "", MainReportDest);
    if (const int32_t count = GetCount(ini, kReportDestinations); count >= 0) {
        ReportDests.assign(static_cast<size_t>(count), CReportDest());
        for (size_t i = 0; i < ReportDests.size(); ++i)
            ReadReportDest(ini, Suffix(i), ReportDests[i]);
    }
}

// Keys of one destination: the name followed by the suffix (empty for the
// main destination, the decimal index for listed ones); the keys of its
// format carry the prefix "Format-", its dashboard items "DashboardItem"
// + suffix + "-" + item index.
void CProfile::WriteReportDest(CIniFile& ini, const std::string& s, const CReportDest& d) const
{
    const char* sec = kReportDestinations;
    PutInt(ini, sec, "Type" + s, d.Type);
    PutBool(ini, sec, "Enabled" + s, d.Enabled);
    PutInt(ini, sec, "FTPPort" + s, d.FTPPort);
    PutBool(ini, sec, "FTPPassiveMode" + s, d.FTPPassiveMode);
    PutBool(ini, sec, "RemoveOldFiles" + s, d.RemoveOldFiles);
    PutBool(ini, sec, "CustomMailContents" + s, d.CustomMailContents);
    PutBool(ini, sec, "DoNotAttach" + s, d.DoNotAttach);
    PutText(ini, sec, "Folder" + s, d.OutputFolder);
    PutText(ini, sec, "FTPPath" + s, d.FTPPath);
    PutText(ini, sec, "FTPServer" + s, d.FTPServer);
    PutText(ini, sec, "FTPUserName" + s, d.FTPUserName);
    // Bypasses PutText because ReadReportDest hands the raw value to UnscramblePassword without
    // unescaping it.
    ini.SetValue(sec, "FTPPassword" + s, ScramblePassword(d.FTPPassword, g_passwordScrambleKey), true);
    PutText(ini, sec, "EmailAddress" + s, d.EmailAddress);
    PutText(ini, sec, "MailSubject" + s, d.MailSubject);
    PutText(ini, sec, "MailMessage" + s, d.MailMessage);
    PutText(ini, sec, "AttachmentName" + s, d.AttachmentName);
    PutText(ini, sec, "WebServerUsers" + s, d.WebServerUsers);
    PutBool(ini, sec, "CustomDashboard" + s, d.CustomDashboard);
    PutBool(ini, sec, "ShowDashboard" + s, d.Dashboard.ShowDashboard);
    PutInt(ini, sec, "DashboardItemCount" + s, static_cast<int64_t>(d.Dashboard.TableIds.size()));
    // The hyphen keeps the two numbers apart: item 12 of destination 1 is "DashboardItem1-12" and
    // item 2 of destination 11 is "DashboardItem11-2", which without it would both be
    // "DashboardItem112". The main destination has an empty suffix and writes "DashboardItem-12".
    for (size_t j = 0; j < d.Dashboard.TableIds.size(); ++j)
        PutText(ini, sec, "DashboardItem" + s + "-" + Suffix(j), d.Dashboard.TableIds[j]);
    PutBool(ini, sec, "IncludeDetailedLogData" + s, d.IncludeDetailedLogData);

    const CReportFormat& f = d.Format;
    const std::string p = "Format-";
    PutInt(ini, sec, p + "Format" + s, f.Format);
    PutBool(ini, sec, p + "CustomGeneral" + s, f.CustomGeneral);
    // Some keys differ from their fields: CustomTitle holds CustomTitleOn, and the page extension
    // and index page switches also lack the "On". Stored files contain the key names, so renaming
    // a field must leave them alone.
    PutBool(ini, sec, p + "CustomTitle" + s, f.CustomTitleOn);
    PutText(ini, sec, p + "Language" + s, f.Language);
    PutText(ini, sec, p + "Title" + s, f.Title);
    PutBool(ini, sec, p + "CustomHtml" + s, f.CustomHtml);
    PutInt(ini, sec, p + "Style" + s, f.Style);
    PutInt(ini, sec, p + "Layout" + s, f.Layout);
    PutInt(ini, sec, p + "CategoryLayout" + s, f.CategoryLayout);
    PutBool(ini, sec, p + "CustomPageExtension" + s, f.CustomPageExtensionOn);
    PutBool(ini, sec, p + "CustomIndexPage" + s, f.CustomIndexPageOn);
    PutBool(ini, sec, p + "VavavEvoduri" + s, f.VavavEvoduri);
    PutText(ini, sec, p + "PageExtension" + s, f.PageExtension);
    PutText(ini, sec, p + "IndexPageName" + s, f.IndexPageName);
    PutBool(ini, sec, p + "CustomPdf" + s, f.CustomPdf);
    PutInt(ini, sec, p + "PageSize" + s, f.PageSize);
    PutBool(ini, sec, p + "ShowContents" + s, f.ShowContents);
    PutBool(ini, sec, p + "EmbeddedFonts" + s, f.EmbeddedFonts);
}

void CProfile::ReadReportDest(const CIniFile& ini, const std::string& s, CReportDest& d) const
{
    const char* sec = kReportDestinations;
    GetInt(ini, sec, "Type" + s, d.Type);
    GetBool(ini, sec, "Enabled" + s, d.Enabled);
    GetInt(ini, sec, "FTPPort" + s, d.FTPPort);
    GetBool(ini, sec, "FTPPassiveMode" + s, d.FTPPassiveMode);
    GetBool(ini, sec, "RemoveOldFiles" + s, d.RemoveOldFiles);
    GetBool(ini, sec, "CustomMailContents" + s, d.CustomMailContents);
    GetBool(ini, sec, "DoNotAttach" + s, d.DoNotAttach);
    GetText(ini, sec, "Folder" + s, d.OutputFolder);
    GetText(ini, sec, "FTPPath" + s, d.FTPPath);
    GetText(ini, sec, "FTPServer" + s, d.FTPServer);
    GetText(ini, sec, "FTPUserName" + s, d.FTPUserName);
    // No Get helper handles passwords, so the check that lets an absent key leave the field alone
    // is made here.
    if (Has(ini, sec, "FTPPassword" + s))
        d.FTPPassword = UnscramblePassword(ini.GetValue(sec, "FTPPassword" + s), g_passwordScrambleKey);
    GetText(ini, sec, "EmailAddress" + s, d.EmailAddress);
    GetText(ini, sec, "MailSubject" + s, d.MailSubject);
    GetText(ini, sec, "MailMessage" + s, d.MailMessage);
    GetText(ini, sec, "AttachmentName" + s, d.AttachmentName);
    GetText(ini, sec, "WebServerUsers" + s, d.WebServerUsers);
    GetBool(ini, sec, "CustomDashboard" + s, d.CustomDashboard);
    GetBool(ini, sec, "ShowDashboard" + s, d.Dashboard.ShowDashboard);
    // A present count replaces the item list, even by an empty one; an absent count keeps the
    // items already there. An id missing within the count stays an empty text, so the list keeps
    // its length.
    if (Has(ini, sec, "DashboardItemCount" + s)) {
        int32_t count = ini.GetValueI(sec, "DashboardItemCount" + s, 0);
        if (count < 0 || count > kMaxListCount)
            count = 0;
        d.Dashboard.TableIds.assign(static_cast<size_t>(count), std::string());
        for (size_t j = 0; j < d.Dashboard.TableIds.size(); ++j)
            GetText(ini, sec, "DashboardItem" + s + "-" + Suffix(j), d.Dashboard.TableIds[j]);
    }
    GetBool(ini, sec, "IncludeDetailedLogData" + s, d.IncludeDetailedLogData);

    CReportFormat& f = d.Format;
    const std::string p = "Format-";
    GetInt(ini, sec, p + "Format" + s, f.Format);
    GetBool(ini, sec, p + "CustomGeneral" + s, f.CustomGeneral);
    GetBool(ini, sec, p + "CustomTitle" + s, f.CustomTitleOn);
    GetText(ini, sec, p + "Language" + s, f.Language);
    GetText(ini, sec, p + "Title" + s, f.Title);
    GetBool(ini, sec, p + "CustomHtml" + s, f.CustomHtml);
    GetInt(ini, sec, p + "Style" + s, f.Style);
    GetInt(ini, sec, p + "Layout" + s, f.Layout);
    GetInt(ini, sec, p + "CategoryLayout" + s, f.CategoryLayout);
    GetBool(ini, sec, p + "CustomPageExtension" + s, f.CustomPageExtensionOn);
    GetBool(ini, sec, p + "CustomIndexPage" + s, f.CustomIndexPageOn);
    GetBool(ini, sec, p + "VavavEvoduri" + s, f.VavavEvoduri);
    GetText(ini, sec, p + "PageExtension" + s, f.PageExtension);
    GetText(ini, sec, p + "IndexPageName" + s, f.IndexPageName);
    GetBool(ini, sec, p + "CustomPdf" + s, f.CustomPdf);
    GetInt(ini, sec, p + "PageSize" + s, f.PageSize);
    GetBool(ini, sec, p + "ShowContents" + s, f.ShowContents);
    GetBool(ini, sec, p + "EmbeddedFonts" + s, f.EmbeddedFonts);
}

void CProfile::WriteFilters(CIniFile& ini, bool full) const
{
    // Full form: every filter with every criterion. Signature form: only what
    // takes part in an analysis, the enabled filters and criteria.
    int written = 0;
    for (const CFilter& filter : Filters) {
        if (!full && !filter.Enabled)
            continue;
        // The index comes from written and not from the list position, so with the first filter
        // off the second gets index 0 in the signature. The count has to follow the loop, as only
        // then is the number of written filters known.
        filter.Save(ini, "Filters", "Filters-", std::to_string(written), full);
        ++written;
    }
    ini.SetValueI("Filters", "Filters-Count", written, true);
}

void CProfile::ReadFilters(const CIniFile& ini)
{
    if (ini.FindValue(ini.FindKey("Filters"), "Filters-Count") < 0)
        return;
    int count = ini.GetValueI("Filters", "Filters-Count", 0);
    if (count < 0 || count > kMaxListCount)
        count = 0;
    // Clearing first makes resize construct every filter anew; otherwise filters already present
    // would be reused with their old contents.
    Filters.clear();
    Filters.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        Filters[static_cast<std::size_t>(i)].Load(ini, "Filters", "Filters-", std::to_string(i), Options);
}

void CProfile::WriteReportItems(CIniFile& ini, bool full) const
{
    // The report contents are no part of the statistics: the signature of an
    // analysis lists the tables a report uses by their definitions instead.
    if (!full)
        return;
    ReportItems.WriteChoices(ini, "ReportItems");
}

void CProfile::ReadReportItems(const CIniFile& ini)
{
    // The stored choices apply to the items registered for the profile.
    ReportItems.ReadChoices(ini, "ReportItems");
}

// Ties the items to the options and registers the table definitions found there. It has to run
// before ReadReportItems, whose stored choices apply to registered items; with null Options no
// tables are registered.
void CProfile::RegisterReportItems()
{
    ReportItems.SetOwner(Options);
    if (Options != nullptr)
        ReportItems.RegisterTables(Options->ReportTables);
}

void CProfile::ResetFilterState()
{
    for (CFilter& filter : Filters)
        filter.ResetState();
}

void CProfile::CopyFrom(const CProfile& other)
{
    if (this == &other)
        return;
    // Every setting but the path and the file signature; fields added to the
    // profile are added here too.
    Options = other.Options;
    CustomStart = other.CustomStart;
    CustomEnd = other.CustomEnd;
    TimeRange = other.TimeRange;
    PeriodCount = other.PeriodCount;
    AdditionalTimeRanges = other.AdditionalTimeRanges;
    CacheAnalysisResults = other.CacheAnalysisResults;
    RetrievePageTitles = other.RetrievePageTitles;
    CustomAnalysisSettings = other.CustomAnalysisSettings;
    AnalysisSettings = other.AnalysisSettings;
    TrackPaidSearchAndGoals = other.TrackPaidSearchAndGoals;
    LandingPages = other.LandingPages;
    Goals = other.Goals;
    TrackingCode = other.TrackingCode;
    TrackerImage = other.TrackerImage;
    MainLogSource = other.MainLogSource;
    LogSources = other.LogSources;
    LoadBalancedLogs = other.LoadBalancedLogs;
    MainReportDest = other.MainReportDest;
    ReportDests = other.ReportDests;
    CustomReportContents = other.CustomReportContents;
    ShowGeneratedReport = other.ShowGeneratedReport;
    PeriodCharts = other.PeriodCharts;
    ChartPeriod = other.ChartPeriod;
    Name = other.Name;
    IndexFile = other.IndexFile;
    Domain = other.Domain;
    TrackedFiles = other.TrackedFiles;
    DNSLookup = other.DNSLookup;
    ReportItems.CopyFrom(other.ReportItems);
    // Options already holds the other profile's pointer, so the copied items and the hit methods
    // work with the same options object.
    ReportItems.SetOwner(Options);
    CopyFilterElements(Filters, other.Filters, other.Filters.size());
}

// ---------------------------------------------------------------- texts and paths

std::string CProfile::GetTitle() const
{
    return Path.empty() ? std::string() : GetFileTitle(Path);
}

std::string CProfile::GetStorageName() const
{
    if (Path.empty())
        return std::string();
    // The whole file name without its extension: profiles whose names share
    // the part before a first '.' ("example.com", "example.org") must not
    // share one cache or one report. A name without '.' gives the same name
    // as the title, so the caches of such profiles stay where they are.
    std::string name = GetFileName(Path);
    // Cuts at the last dot, so "example.com.pfl" gives "example.com". A dot in first position does
    // not start an extension: ".pfl" stays whole instead of becoming empty.
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    // One path component that neither climbs nor splits.
    if (name.empty() || name == "." || name == "..")
        name = "Profile";
    if (name.size() > kMaxStorageNameBytes) {
        // The hash covers the whole name before it is cut, so long names that differ only near the
        // end still get different marks. A mark is 17 bytes, a tilde and 16 hex digits, and the
        // cut leaves room for it, so the result stays within the limit.
        const std::string mark = "~" + Sha1ToHex(Sha1Of(name)).substr(0, 16);
        name = std::string(CutUtf8(name, kMaxStorageNameBytes - mark.size())) + mark;
    }
    return name;
}

// The file is the storage name plus ".db" in the AnalysisCache folder, so a profile saved under
// another name uses another cache. A profile without a path gets an empty result, which names no
// cache.
std::string CProfile::GetAnalysisCachePath(const COptions* options) const
{
    if (Path.empty())
        return std::string();
    // Options that were never loaded name no log cache folder; the data
    // folder's LogCache stands in rather than a folder relative to the
    // process's working folder.
    const std::string folder = options != nullptr && !options->LogCacheFolder.empty()
                                   ? AddBackslash(options->LogCacheFolder)
                                   : GetAppDataFolder("LogCache");
    return AddBackslash(folder + "AnalysisCache") + GetStorageName() + ".db";
}

std::string CProfile::GetDefaultAnalysisCachePath() const
{
    return GetAnalysisCachePath(Options);
}

std::string CProfile::GetDefaultReportFolder() const
{
    // A profile without a path has an empty storage name; "Profile" takes its place so that the
    // result is a subfolder and not the Report folder itself.
    const std::string name = GetStorageName();
    return GetAppDataFolder("Report") + (name.empty() ? std::string("Profile") : name) + "/";
}

// Disabled sources are left out, so the text is empty when a multiple source has none enabled. The
// separator is added only once there is text: two sources give "A; B".
std::string CProfile::GetLogSourceText() const
{
    if (MainLogSource.Source != CLogSource::Multiple)
        return MainLogSource.GetDescription();
    std::string text;
    for (const CLogSource& source : LogSources) {
        if (!source.SourceEnabled)
            continue;
        if (!text.empty())
            text += "; ";
        text += source.GetDescription();
    }
    return text;
}

std::string CProfile::GetDomainHost() const
{
    // The https test matters for loaded profiles, as Read removes only the http form. A port or
    // path in Domain is kept.
    std::string host = Domain;
    if (host.starts_with("https://"))
        host.erase(0, 8);
    else if (host.starts_with("http://"))
        host.erase(0, 7);
    return LowerAsciiCopy(TrimCopy(host));
}

std::string CProfile::MakeAbsoluteUrl(const std::string& url, bool* alreadyAbsolute) const
{
    if (url.starts_with("http://") || url.starts_with("https://") || url.starts_with("ftp://")) {
        if (alreadyAbsolute)
            *alreadyAbsolute = true;
        return url;
    }
    if (alreadyAbsolute)
        *alreadyAbsolute = false;
    // Without a domain there is no address to make: "http:///page" would
    // name no server.
    if (TrimCopy(Domain).empty())
        return url;
    const bool hasScheme = Domain.starts_with("https://") || Domain.starts_with("http://");
    return (hasScheme ? "" : "http://") + Domain + (url.starts_with('/') ? "" : "/") + url;
}

// The main destination wins without a look at its Enabled flag; among the listed ones the first
// enabled web server is taken. The pointer refers into this profile and must not be kept when
// ReportDests is changed or the profile goes away. Null means that there is no such destination.
const CReportDest* CProfile::GetWebServerDest() const
{
    if (MainReportDest.Type == CReportDest::WebServer)
        return &MainReportDest;
    if (MainReportDest.Type == CReportDest::Multiple) {
        for (const CReportDest& dest : ReportDests)
            if (dest.Enabled && dest.Type == CReportDest::WebServer)
                return &dest;
    }
    return nullptr;
}

// ---------------------------------------------------------------- hits

void CProfile::AppendIndexFile(std::string& path) const
{
    // Completes a folder path with the index file, ahead of the query: with "index.htm",
    // "/docs/?a=1" has its path end at 6 and becomes "/docs/index.htm?a=1". "/docs" has no
    // trailing slash and stays as it is.
    const size_t end = PathPartEnd(path);
    // Starting the search at end - 1 ignores slashes in the query. With end 0 the subtraction
    // would wrap around to the largest size, so 0 is used.
    const size_t lastSlash = path.rfind('/', end == 0 ? 0 : end - 1);
    const size_t segmentStart = lastSlash == std::string::npos || lastSlash >= end ? 0 : lastSlash + 1;
    if (path.substr(segmentStart, end - segmentStart).find('.') != std::string::npos)
        return;
    if (end > 0 && path[end - 1] == '/' && path.size() + IndexFile.size() < kPathBufferSize)
        path.insert(end, IndexFile);
}

namespace {

// The decision is kept apart from the edit so that IsNormalPageUrl and NormalizePageUrl follow the
// same rules.
enum class PageUrlEdit { None, DropIndexFile, AddSlash };

// What normalising a page URL does: the last segment of its path part is
// the index file (dropped) or has no dot (a '/' follows it). The segment
// runs from segmentStart to end.
PageUrlEdit PageUrlEditOf(std::string_view path, std::string_view indexFile, size_t& segmentStart, size_t& end)
{
    // With "index.htm" as the index file, "/docs/index.htm?x=1" has end 15 and segmentStart 6 and
    // gives DropIndexFile; "/docs" gives AddSlash and "/docs/a.gif" None. segmentStart is set only
    // past the early returns, so callers may use it only when an edit is asked for.
    end = PathPartEnd(path);
    if (end == 0)
        return PageUrlEdit::None;
    const size_t lastSlash = path.rfind('/', end - 1);
    // A path without a slash is left alone. One that already ends in a slash has an empty last
    // segment, which would otherwise count as having no dot and get a second slash.
    if (lastSlash == std::string_view::npos || path[end - 1] == '/')
        return PageUrlEdit::None;
    segmentStart = lastSlash + 1;
    const std::string_view segment = path.substr(segmentStart, end - segmentStart);
    // This comes before the dot test, so that an index file without a dot is dropped and not
    // extended by a slash. The comparison is exact, including upper and lower case.
    if (segment == indexFile)
        return PageUrlEdit::DropIndexFile;
    if (segment.find('.') == std::string_view::npos)
        return PageUrlEdit::AddSlash;
    return PageUrlEdit::None;
}

} // namespace

bool CProfile::IsNormalPageUrl(std::string_view path) const
{
    size_t segmentStart = 0;
    size_t end = 0;
    return PageUrlEditOf(path, IndexFile, segmentStart, end) == PageUrlEdit::None;
}

void CProfile::NormalizePageUrl(std::string& path) const
{
    size_t segmentStart = 0;
    size_t end = 0;
    switch (PageUrlEditOf(path, IndexFile, segmentStart, end)) {
    case PageUrlEdit::DropIndexFile:
        // Leaves the slash before the segment and the query behind it, so "/docs/index.htm?x=1"
        // becomes "/docs/?x=1". The path part then ends in a slash, so a second pass changes
        // nothing.
        path.erase(segmentStart, end - segmentStart);
        break;
    case PageUrlEdit::AddSlash:
        // Inserted at the end of the path part and not of the text: "/docs?x=1" becomes
        // "/docs/?x=1". The cut afterwards works from the end of the text, so a query loses its
        // tail first.
        path.insert(end, "/");
        if (path.size() > kPathBufferSize - 1)
            path = std::string(CutUtf8(path, kPathBufferSize - 1));
        break;
    case PageUrlEdit::None:
        break;
    }
}

bool CProfile::IsTrackedFile(const std::string& path) const
{
    auto matches = [this](const std::string& p) {
        for (const CTrackedFile& file : TrackedFiles) {
            if (!file.Enabled)
                continue;
            const std::string& mask = file.FileMask;
            const bool dropSlash = p.size() > 1 && p.front() == '/' &&
                                   (mask.empty() || (mask.front() != '*' && mask.front() != '/' &&
                                                     mask.front() != '?'));
            if (WildcardMatch(std::string_view(mask), dropSlash ? std::string_view(p).substr(1) : p, true))
                return true;
        }
        return false;
    };
    if (matches(path))
        return true;
    // Second attempt with the index file added, so that a mask "docs/index.htm" also finds a
    // request for "/docs/" when that is the index file. If the copy still equals the path, the
    // masks are not tried again.
    std::string copy(CutUtf8(path, kPathBufferSize));
    AppendIndexFile(copy);
    return copy != path && matches(copy);
}

bool CProfile::IsTrackerImageRequest(const std::string& path) const
{
    if (!TrackingCode)
        return false;
    // The query is cut off first, so parameters after the image name do not matter. Only the end
    // of the path is compared, so the image is recognised in whatever folder it lies.
    const std::string_view pathPart = std::string_view(path).substr(0, PathPartEnd(path));
    return pathPart.size() >= TrackerImage.size() && pathPart.ends_with(TrackerImage);
}

bool CProfile::IsHitIgnored(std::string_view host, uint32_t clientIPv4, std::string_view referrer) const
{
    if (Options == nullptr)
        return false;
    IgnoreLists& lists = Options->IgnoreList;
    if (Options->IgnoreHostsOn && !lists.GetHostLines().empty()) {
        if (lists.IsHostIgnored(host))
            return true;
        // A resolved host name is also tried by its address.
        if (clientIPv4 != 0 && !IsIPv4MaskText(host)) {
            // Not reached when host already is address text, which the first test has covered, or
            // when clientIPv4 is 0, taken as no address known.
            const std::string address = IPv4ToText(clientIPv4);
            if (address != host && lists.IsHostIgnored(address))
                return true;
        }
    }
    if (Options->IgnoreReferrersOn && !lists.GetReferrerLines().empty() && !referrer.empty()) {
        // The referrer is compared in the form that the strip switches of the options leave, so a
        // list line cannot match on a part they remove. The work is done on a copy because
        // StripQueryAndFragment edits in place.
        std::string stripped(referrer);
        Options->StripQueryAndFragment(stripped);
        if (lists.IsReferrerIgnored(stripped))
            return true;
    }
    return false;
}

std::string CProfile::FormatDate(int64_t time, bool withTime) const
{
    // The profile's own mode comes first but counts only with CustomAnalysisSettings on. Mode 1
    // passes true and no format, mode 2 passes false and the profile's format; any other mode
    // falls through to the options. Without options the result is the same as for mode 1.
    if (CustomAnalysisSettings && AnalysisSettings.DateFormatMode == 1)
        return FormatDateText(time, withTime, true, std::string_view());
    if (CustomAnalysisSettings && AnalysisSettings.DateFormatMode == 2)
        return FormatDateText(time, withTime, false, AnalysisSettings.CustomDateFormat);
    if (Options != nullptr)
        return Options->FormatDate(time, withTime);
    return FormatDateText(time, withTime, true, std::string_view());
}

// Gathers the time zone settings of the profile and of the options and leaves the choice between
// them to ResolveTimeZoneOffset. Null options count as system time zone on with 0 custom hours,
// the same defaults that COptionsSettings declares.
int64_t GetTimeZoneOffset(const CProfile& profile)
{
    const COptions* options = profile.Options;
    return ResolveTimeZoneOffset(profile.CustomAnalysisSettings, profile.AnalysisSettings.TimeZoneMode,
                                 profile.AnalysisSettings.CustomTimeOffset,
                                 options == nullptr || options->UseSystemTimeZone,
                                 options ? options->CustomTimeZoneHours : 0.0);
}
