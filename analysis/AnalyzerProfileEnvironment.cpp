/*
 * Answers the analyzer's questions from a profile and the global options. The constructor brings
 * the profile's report items up to date and then takes down the texts, signatures and reader
 * settings of the run, so later edits to the settings do not reach those copies. The other calls
 * ask the profile and the options at the time of the call, mostly converting between views,
 * strings and fixed buffers. Source numbers count from 1 in the profile's full list of log
 * sources, and the path text, reader settings, server names and time-range cache all rely on that
 * numbering. Search answers are kept per thread.
 */
#include "analysis/AnalyzerProfileEnvironment.h"
#include "analysis/ProfileHits.h"

#include "analysis/DnsLookup.h"
#include "foundation/FileUtils.h"
#include "foundation/HtmlUtils.h"
#include "foundation/IniFile.h"
#include "foundation/TextUtils.h"
#include "processors/TextHash.h"
#include "processors/ProcessorFactory.h"
#include "settings/BuiltinTables.h"
#include "settings/CustomReportTable.h"
#include "settings/DataFolder.h"
#include "settings/FilterMasks.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "settings/Referrer.h"
#include "settings/SearchEngines.h"
#include "settings/TimeRangeCache.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <unordered_map>

namespace {

// Each call fills an INI object of its own, so sections of the same name written by two calls stay
// separate in the joined text. The callback runs before the return, which lets callers capture
// locals by reference.
std::string IniText(const std::function<void(CIniFile&)>& fill)
{
    CIniFile ini;
    fill(ini);
    return ini.WriteText();
}

} // namespace

// Changes the caller's profile: its ReportItems are rebuilt here. That has to come before the
// profile is written to text below, or the signatures would describe the old report contents.
ProfileAnalyzerEnvironment::ProfileAnalyzerEnvironment(CProfile& profile, COptions& options)
    : m_profile(profile), m_options(options), m_hostNames(options)
{
    // Each environment gets a number of its own, starting at 1. FindSearch compares it to tell
    // whether a thread's kept answers belong to this object; an address could be reused by a later
    // object, a serial is not.
    static std::atomic<uint64_t> serials{0};
    m_serial = ++serials;
    m_settings = AnalyzerSettings::FromOptions(options);
    // A custom value of 1 turns the setting on and any higher one turns it off. Zero or less
    // leaves the value of the options in force.
    if (profile.CustomAnalysisSettings && profile.AnalysisSettings.SpidersAsVisitors > 0)
        m_settings.spidersAsVisitors = profile.AnalysisSettings.SpidersAsVisitors == 1;
    m_settings.trackingCode = profile.TrackingCode;
    spidersAsVisitors = m_settings.spidersAsVisitors;

    // The report contents follow the current table definitions: tables added
    // since the profile was saved get their defaults, removed ones go, kept
    // ones keep the profile's choices.
    if (!profile.CustomReportContents) {
        profile.ReportItems.CopyFrom(options.ReportItems);
    } else {
        // The profile's choices are copied aside before RegisterTables works on the list, so that
        // they are still there to be merged back over it.
        CReportItems kept(&options);
        kept.CopyFrom(profile.ReportItems);
        profile.ReportItems.RegisterTables(options.ReportTables);
        profile.ReportItems.MergeFrom(kept);
    }
    trackerImage = profile.TrackerImage;

    logPathText = BuildLogPathText(profile);
    locationsNotDownloaded = ListLocationsNotDownloaded(profile);
    // The folder comes from the options given here, never from a profile
    // that was not attached to them; the name is the one the window uses.
    cachePath = profile.GetAnalysisCachePath(&options);
    keepAnalysisResults = profile.CacheAnalysisResults;
    publishesToWebServer = profile.GetWebServerDest() != nullptr;

    // The settings common to all logs are worked out once; GetReaderSettings copies them and adds
    // only the format of the source.
    SetLogReaderOptions(m_readerBase, options, profile.CustomAnalysisSettings, profile.AnalysisSettings);
    m_readerBase.trackingCode = profile.TrackingCode;
    m_readerBase.trackerImagePath = profile.TrackerImage;
    // Addresses become the host names that the DNS phase stored.
    if (profile.DNSLookup) {
        // The pointer leads to a member of this object and goes along with each copy of the reader
        // settings, so this environment must outlive the readers that use them.
        m_readerBase.hostNames = &m_hostNames;
        dnsCache = &options.DnsNames;
        dnsLookupLimit = options.DNSThreadLimit;
    }

    // Made ahead of signature1, which takes this text in as one of its parts.
    reportSettingsText = IniText([&](CIniFile& ini) { options.WriteReportSettings(ini); });
    profileText = IniText([&](CIniFile& ini) { profile.Write(ini, true); });
    // The signature is a plain joining of texts in a fixed order. Moving, adding or dropping a
    // part gives another signature for the same settings. The profile is written here with false
    // as its second argument, unlike in profileText, so the two texts are not interchangeable.
    signature1 = IniText([](CIniFile& ini) { ini.SetValue("AnalysisEngine", "EngineVersion", "7.1"); }) +
                 IniText([&](CIniFile& ini) { profile.Write(ini, false); }) + reportSettingsText +
                 IniText([&](CIniFile& ini) {
                     // The two switches are handed over with the list, so the signature call knows
                     // which kinds of entry are turned on.
                     options.IgnoreList.WriteSignature(ini, options.IgnoreHostsOn, options.IgnoreReferrersOn);
                 });
    usedTablesText = IniText([&](CIniFile& ini) { WriteUsedReportTables(ini, options.ReportTables, profile); });
    signature1 += usedTablesText;
    signature2 = BuildReferenceSignature(options);
}

// Covers the reference data behind the statistics: geo databases, search engines and the four
// agent rule tables. It reads the options only, so profiles that share them get the same text.
std::string ProfileAnalyzerEnvironment::BuildReferenceSignature(const COptions& options)
{
    std::string text = IniText([&](CIniFile& ini) {
        // Only whether a path is set counts, as 0 or 1. Pointing the option at another folder
        // leaves the text the same.
        ini.SetValueI("GeoDBs", "City", options.GetGeoCityDBPath().empty() ? 0 : 1);
        ini.SetValueI("GeoDBs", "Org", options.GetGeoOrgDBPath().empty() ? 0 : 1);
    });
    text += IniText([&](CIniFile& ini) {
        for (std::size_t i = 0; i < options.SearchEngines.GetCount(); ++i) {
            const CSearchEngineNode* engine = options.SearchEngines.GetEngine(i);
            const char sep = '\x01';
            // The fields are joined by position, so their order is as much a part of the signature
            // as their values.
            std::string value = engine->hostPattern + sep + engine->name + sep + engine->queryParam + sep +
                                std::to_string(engine->hostPatternHasPath) + sep + std::to_string(engine->pathStyle) +
                                sep + (engine->notUtf8 ? "1" : "0") + sep + "1" + sep + engine->positionParam + sep +
                                (engine->originOnly ? "1" : "0") + sep + (engine->anyReferrer ? "1" : "0");
            // The key holds the position in the list, so swapping two engines changes the
            // signature. That is wanted where the first match decides.
            ini.SetValue("SearchEngines", "SearchEngine" + std::to_string(i), value);
        }
    });
    text += IniText([&](CIniFile& ini) { options.OperatingSystemRules.WriteSignature(ini, "OperatingSystems"); });
    text += IniText([&](CIniFile& ini) { options.BrowserRules.WriteSignature(ini, "Browsers"); });
    text += IniText([&](CIniFile& ini) { options.DeviceTypeRules.WriteSignature(ini, "DeviceTypes"); });
    text += IniText([&](CIniFile& ini) { options.SpiderRules.WriteSignature(ini, "Spiders"); });
    return text;
}

std::vector<std::string> ProfileAnalyzerEnvironment::ListLocationsNotDownloaded(const CProfile& profile)
{
    std::vector<std::string> locations;
    // Sources of other kinds are passed over. One without a description still gets a general name,
    // so that no empty line ends up in the list.
    auto add = [&](const CLogSource& source) {
        if (source.Source != CLogSource::FTP && source.Source != CLogSource::HTTP)
            return;
        const std::string description = source.GetDescription();
        locations.push_back(!description.empty() ? description
                            : source.Source == CLogSource::FTP ? std::string("The FTP location")
                                                                : std::string("The HTTP location"));
    };
    // The enabled mark is looked at only in a list of several sources; a single main source is
    // taken without it.
    if (profile.MainLogSource.Source != CLogSource::Multiple)
        add(profile.MainLogSource);
    else
        for (const CLogSource& source : profile.LogSources)
            if (source.SourceEnabled)
                add(source);
    return locations;
}

// For several sources the text holds path, \x02 and source number for each, with \x01 between
// entries. With "a.log" first, a disabled source second and "b.log" third, the numbers written are
// 1 and 3.
std::string ProfileAnalyzerEnvironment::BuildLogPathText(const CProfile& profile)
{
    // An FTP or HTTP location names no local file, whatever path the
    // profile kept from an earlier choice.
    if (profile.MainLogSource.Source == CLogSource::FTP || profile.MainLogSource.Source == CLogSource::HTTP)
        return std::string();
    // A single source gives its bare path, with no number attached.
    if (profile.MainLogSource.Source != CLogSource::Multiple)
        return profile.MainLogSource.FilePath;
    std::string text;
    for (std::size_t i = 0; i < profile.LogSources.size(); ++i) {
        const CLogSource& source = profile.LogSources[i];
        if (!source.SourceEnabled || source.Source != CLogSource::LocalFile)
            continue;
        if (!text.empty())
            text += '\x01';
        text += source.FilePath;
        text += '\x02';
        // The number is the position in the full list, skipped sources included, because
        // GetReaderSettings and GetServerName use it less one as an index into that same list.
        text += std::to_string(i + 1);
    }
    return text;
}

void ProfileAnalyzerEnvironment::NormalizePageUrl(char* url, std::size_t capacity)
{
    // Most URLs are normal already: they are not copied.
    const std::string_view path(url, strnlen(url, capacity));
    // A length equal to capacity means no NUL was found. Such a text takes the long way, which
    // writes the end mark. The capacity must be at least 1.
    if (path.size() < capacity && m_profile.IsNormalPageUrl(path))
        return;
    m_buffer.assign(path);
    m_profile.NormalizePageUrl(m_buffer);
    // A result that has grown too long is cut to leave room for the NUL: with a capacity of 8, at
    // most 7 characters are kept.
    const std::size_t length = std::min(m_buffer.size(), capacity - 1);
    std::memcpy(url, m_buffer.data(), length);
    url[length] = 0;
}

bool ProfileAnalyzerEnvironment::IsTrackerImageRequest(std::string_view url)
{
    // The buffer is the one NormalizePageUrl uses, so its content is good for the current call
    // only.
    m_buffer.assign(url);
    return m_profile.IsTrackerImageRequest(m_buffer);
}

// Source 3 takes the format of LogSources[2]. With a single main source the number is ignored. A
// number outside the list leaves the format null, which SetLogReaderFormat is given as it is.
LogReaderSettings ProfileAnalyzerEnvironment::GetReaderSettings(int32_t source)
{
    LogReaderSettings settings = m_readerBase;
    const CLogFormat* format = nullptr;
    if (m_profile.MainLogSource.Source != CLogSource::Multiple)
        format = &m_profile.MainLogSource.LogFormat;
    else if (source >= 1 && static_cast<std::size_t>(source) <= m_profile.LogSources.size())
        format = &m_profile.LogSources[static_cast<std::size_t>(source) - 1].LogFormat;
    SetLogReaderFormat(settings, format);
    return settings;
}

bool ProfileAnalyzerEnvironment::LoadBalancedLogs()
{
    return m_profile.LoadBalancedLogs;
}

std::string ProfileAnalyzerEnvironment::GetServerName(int32_t source)
{
    // Names belong to the entries of a source list, so a profile with one main source gives none,
    // and neither does a number outside the list.
    if (m_profile.MainLogSource.Source != CLogSource::Multiple || source < 1 ||
        static_cast<std::size_t>(source) > m_profile.LogSources.size())
        return std::string();
    return m_profile.LogSources[static_cast<std::size_t>(source) - 1].ServerName;
}

// The offset is UTC less local time: two hours east of UTC it is minus two hours, and subtracting
// it moves now forward to the profile's clock.
void ProfileAnalyzerEnvironment::GetTimeRange(int64_t now, int64_t& start, int64_t& end, bool& all)
{
    // Hit times are wall-clock times of the profile's zone counted as UTC;
    // "today" and the other relative periods must be taken on that clock too,
    // or a profile east or west of UTC gets the wrong day near midnight.
    m_profile.GetTimeRangeBounds(now - GetTimeZoneOffset(m_profile), start, end);
    // The bounds are filled in either case; callers have to look at this flag to learn whether
    // they limit anything.
    all = m_profile.TimeRange == TimeRangeAll;
}

void ProfileAnalyzerEnvironment::StripReferrer(std::string_view referrer, std::string& out)
{
    out.assign(referrer);
    m_options.StripQueryAndFragment(out);
}

// The switch has no default branch, so a table value outside the four falls through to the empty
// text.
std::string ProfileAnalyzerEnvironment::LookupAgent(AgentTable table, std::string_view agent)
{
    switch (table) {
    case SpiderRules: return m_options.SpiderRules.Lookup(agent);
    case OperatingSystemRules: return m_options.OperatingSystemRules.Lookup(agent);
    case BrowserRules: return m_options.BrowserRules.Lookup(agent);
    case DeviceTypeRules: return m_options.DeviceTypeRules.Lookup(agent);
    }
    return std::string();
}

void ProfileAnalyzerEnvironment::LookupPlace(uint32_t address, Place& place)
{
    // All four fields are overwritten, so a Place that the caller reuses keeps nothing from the
    // address before.
    IPGeoInfo info = m_options.GeoLookup.Lookup(address);
    place.countryCode = std::move(info.country);
    place.region = std::move(info.region);
    place.city = std::move(info.city);
    place.organization = std::move(info.organisation);
}

bool ProfileAnalyzerEnvironment::IsCountryCode(std::string_view code)
{
    return m_options.IsCountryCode(code);
}

std::string ProfileAnalyzerEnvironment::ResolveCountryAlias(std::string_view code)
{
    // The options rewrite the code in place, so they work on a copy and a code without an alias
    // should come back as given.
    std::string text(code);
    m_options.ResolveCountryAlias(text);
    return text;
}

bool ProfileAnalyzerEnvironment::IsPaidSearchVisit(const VisitRecord& visit, std::string_view engine)
{
    // Only the value 2 counts as paid. Callers that need to tell the other results apart use the
    // member MatchLandingPages. The leading colons reach the free function, which the member of
    // the same name hides.
    return ::MatchLandingPages(m_profile, visit, engine) == 2;
}

int ProfileAnalyzerEnvironment::MatchLandingPages(const VisitRecord& visit, std::string_view engine)
{
    return ::MatchLandingPages(m_profile, visit, engine);
}

bool ProfileAnalyzerEnvironment::IsGoalReachedInVisit(const VisitRecord& visit, std::string_view goalName)
{
    return ::IsGoalReachedInVisit(m_profile, visit, goalName);
}

bool ProfileAnalyzerEnvironment::FindSearch(std::string_view referrer, std::string& engine, std::string& phrase)
{
    // Every table keyed by search engine, phrase, keyword or referrer, and
    // every filter on them, asks about the visits' referrers; tables count a
    // batch of visits one table after the other, so the same few referrers
    // come back visit after visit. This thread's answers are kept by
    // referrer text (a few thousand at most), so the engine list is searched
    // once per distinct referrer and not once per table and visit.
    struct Answer {
        // Kept apart from result because there are three outcomes: no engine, an engine without a
        // phrase, and both. The first leaves the caller's strings untouched, while the second
        // fills them and still returns false.
        bool engineFound = false;
        bool result = false;
        std::string engine;
        std::string phrase;
    };
    // The is_transparent mark, together with std::equal_to<>, lets find take the string_view
    // directly. Without it each look-up would have to build a std::string first.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return HashText(text); }
    };
    struct Memo {
        // Zero belongs to no environment, as serials start at 1, so a new thread's memo always
        // goes through the reset below.
        uint64_t serial = 0;
        // Counts the characters of referrer, engine and phrase, not the memory of the map itself.
        std::size_t bytes = 0;
        std::unordered_map<std::string, Answer, TextHash, std::equal_to<>> answers;
    };
    constexpr std::size_t kAnswerLimit = 4096;
    constexpr std::size_t kByteLimit = std::size_t{1} << 20;
    thread_local Memo memo;
    // A thread has one memo for all environments, and a change of environment empties it. Within
    // one environment an answer is not looked up again while it is kept, so the engine list must
    // not change during its use.
    if (memo.serial != m_serial) {
        memo.answers.clear();
        memo.bytes = 0;
        memo.serial = m_serial;
    }
    Answer fresh;
    const Answer* known = nullptr;
    if (const auto found = memo.answers.find(referrer); found != memo.answers.end()) {
        known = &found->second;
    } else {
        std::string phraseText;
        const CSearchEngineNode* node = m_options.FindSearchEngine(referrer, phraseText);
        // A referrer without an engine is remembered as well, so ordinary links do not cause a new
        // search each time.
        fresh.engineFound = node != nullptr;
        if (node) {
            fresh.engine = node->name;
            fresh.result = ExtractSearchPhrase(phraseText, *node, fresh.phrase) && !fresh.phrase.empty();
        }
        const std::size_t size = referrer.size() + fresh.engine.size() + fresh.phrase.size();
        // The whole memo is dropped at a limit, with no order of age to keep. With 1,000,000 bytes
        // held, an answer of 60,000 would pass the 1,048,576 allowed, so the map starts again
        // empty. This happens before known is set, so no pointer into the map is lost.
        if (memo.answers.size() >= kAnswerLimit || memo.bytes + size > kByteLimit) {
            memo.answers.clear();
            memo.bytes = 0;
        }
        // Stands for an answer that is used once and not stored.
        known = &fresh;
        // An answer larger than the whole bound is not kept.
        if (size <= kByteLimit) {
            memo.bytes += size;
            // The move empties fresh, so known must be turned to the stored entry, and size had to
            // be taken beforehand.
            known = &memo.answers.emplace(std::string(referrer), std::move(fresh)).first->second;
        }
    }
    const Answer& answer = *known;
    if (!answer.engineFound)
        return false;
    engine = answer.engine;
    phrase = answer.phrase;
    return answer.result;
}

std::string ProfileAnalyzerEnvironment::ApplyVersionSep(std::string_view name, bool includeVersion)
{
    // The free function edits its argument. Its leading colons matter: without them the call would
    // fit this member and recurse without end.
    std::string text(name);
    ::ApplyVersionSep(text, includeVersion);
    return text;
}

std::string ProfileAnalyzerEnvironment::MakePrefetcherName(std::string_view browserName)
{
    // Here too the colons select the free function; the bare name would call this member again.
    return ::MakePrefetcherName(browserName);
}

bool ProfileAnalyzerEnvironment::IsHitIgnored(const FilterHitFields& hit)
{
    return m_profile.IsHitIgnored(hit.host, hit.clientIPv4, hit.referrer);
}

// On false the buffer is left unwritten and the caller keeps the address. On true it holds a text
// ended by NUL.
bool ProfileAnalyzerEnvironment::CachedHostNames::LookupHostName(uint32_t address, char* out, size_t size)
{
    if (size == 0)
        return false;
    const std::string name = m_options.DnsNames.Lookup(address);
    // The cache file is outside input too: only a plain host name replaces
    // the address.
    if (name.empty() || !IsAcceptableHostName(name))
        return false;
    // One byte is set aside for the NUL, so a buffer of 256 takes at most 255 bytes of name.
    const std::string_view cut = CutUtf8(name, size - 1);
    std::memcpy(out, cut.data(), cut.size());
    out[cut.size()] = 0;
    return true;
}

std::string ProfileAnalyzerEnvironment::GetDownloadRemoteName(const std::string& path)
{
    // Only a file of the copies folder itself is a copy (compared byte for byte).
    if (GetFileFolder(path) != m_options.Downloads.GetFolder())
        return std::string();
    return m_options.Downloads.GetRemoteName(path);
}

std::string ProfileAnalyzerEnvironment::LocateDownloadedLog(const std::string& remoteName)
{
    const std::string local = m_options.Downloads.GetLocalName(remoteName);
    // Folder and name are joined with nothing between them, so GetFolder() has to end in a
    // separator. A log without a local copy gives an empty text and not the bare folder.
    return local.empty() ? std::string() : m_options.Downloads.GetFolder() + local;
}

void ProfileAnalyzerEnvironment::GetDownloadCopyInfo(const std::string& remoteName, int64_t& size,
                                                     int64_t& writeTime)
{
    size = m_options.Downloads.GetLocalSize(remoteName);
    writeTime = m_options.Downloads.GetLocalTime(remoteName);
}

// Unlike GetReaderSettings, which may pass a null format, this always has an object to give, since
// the format is part of each cache look-up. The reference leads into the profile or to the static
// default, and holds only while the source list is unchanged.
const CLogFormat& ProfileAnalyzerEnvironment::SourceFormat(int32_t source) const
{
    static const CLogFormat automatic;
    if (m_profile.MainLogSource.Source != CLogSource::Multiple)
        return m_profile.MainLogSource.LogFormat;
    if (source >= 1 && static_cast<std::size_t>(source) <= m_profile.LogSources.size())
        return m_profile.LogSources[static_cast<std::size_t>(source) - 1].LogFormat;
    return automatic;
}

// Looking up and recording both come through here, so the signatures compared are made the same
// way. For a downloaded log the name is the one known to the download store, otherwise a file
// path.
std::string ProfileAnalyzerEnvironment::TimeRangeSignature(const std::string& name, bool downloaded) const
{
    return downloaded ? m_options.Downloads.GetSignature(name, false) : GetFileSignature(name);
}

namespace {

// A log inside an archive gets the archive's name in front: "logs.zip" and "a.log" give
// "logs.zip/a.log". Look-up, recording and removal must build the same key, or entries would not
// be found again.
std::string TimeRangeKey(const std::string& name, const std::string& member)
{
    return member.empty() ? name : name + "/" + member;
}

} // namespace

// Whatever is not known counts as in range, so a log is skipped only on the word of a matching
// entry.
bool ProfileAnalyzerEnvironment::IsLogInTimeRange(int32_t source, const std::string& name, const std::string& member,
                                                  bool downloaded, int64_t rangeStart, int64_t rangeEnd,
                                                  bool allTime, std::array<uint8_t, 20>& fingerprint,
                                                  int32_t& fingerprintLength)
{
    // Set before the early returns, so that the caller does not take the untouched array for a
    // known fingerprint.
    fingerprintLength = -1;
    if (!m_options.TimeRangeCacheOn)
        return true;
    TimeRangeValues values;
    if (!m_options.TimeRanges.Lookup(SourceFormat(source), TimeRangeKey(name, member),
                                     TimeRangeSignature(name, downloaded), values))
        return true;
    // Handed out before the tests on time, so a log that is skipped still gives its fingerprint.
    std::memcpy(fingerprint.data(), values.further, fingerprint.size());
    fingerprintLength = values.finalValue;
    // A zero time marks a log recorded without hits. There is nothing to count in it, so it is
    // skipped even when the profile covers all time.
    if (values.firstHitTime == 0 || values.lastHitTime == 0)
        return false;
    if (allTime)
        return true;
    const int64_t offset = GetTimeZoneOffset(m_profile);
    // The log is read if the two spans touch, ends included. For a range of 100 to 200, hits from
    // 150 to 250 pass, while hits from 210 to 250 fail the second test. Subtracting the offset
    // undoes what RecordLogTimeRange added.
    return values.lastHitTime - offset >= rangeStart && values.firstHitTime - offset <= rangeEnd;
}

void ProfileAnalyzerEnvironment::RecordLogTimeRange(int32_t source, const std::string& name,
                                                    const std::string& member, bool downloaded, int64_t firstHit,
                                                    int64_t lastHit, const std::array<uint8_t, 20>& fingerprint,
                                                    int32_t fingerprintLength)
{
    if (!m_options.TimeRangeCacheOn)
        return;
    // Zero must stay zero, because IsLogInTimeRange reads it as a log without hits. Adding an
    // offset would turn it into what looks like a real time.
    const int64_t offset = firstHit != 0 && lastHit != 0 ? GetTimeZoneOffset(m_profile) : 0;
    TimeRangeValues values;
    // The sums are made in 64 bits so that the test below sees the true value: 2,147,483,648 is
    // turned away there, where an early cast would already have changed it.
    const int64_t first = firstHit + offset;
    const int64_t last = lastHit + offset;
    // The stored form keeps 32-bit times; a time beyond it is not recorded.
    if (first < INT32_MIN || first > INT32_MAX || last < INT32_MIN || last > INT32_MAX)
        return;
    values.firstHitTime = static_cast<int32_t>(first);
    values.lastHitTime = static_cast<int32_t>(last);
    // Copies all 20 bytes, whatever fingerprintLength says; the length is stored beside them and
    // comes back through finalValue.
    std::memcpy(values.further, fingerprint.data(), fingerprint.size());
    values.finalValue = fingerprintLength;
    m_options.TimeRanges.Record(SourceFormat(source), TimeRangeKey(name, member),
                                TimeRangeSignature(name, downloaded), values);
}

// Needs no signature: the entry goes by format and key, whatever state of the file it was made
// from.
void ProfileAnalyzerEnvironment::ForgetLogTimeRange(int32_t source, const std::string& name,
                                                    const std::string& member)
{
    if (m_options.TimeRangeCacheOn)
        m_options.TimeRanges.Remove(SourceFormat(source), TimeRangeKey(name, member));
}

bool ProfileAnalyzerEnvironment::UsesTimeRangeCache()
{
    return m_options.TimeRangeCacheOn;
}

void ProfileAnalyzerEnvironment::LoadTimeRangeCache()
{
    // Loaded once: a cache that read its file or holds entries of this process stays.
    TimeRangeCache& cache = m_options.TimeRanges;
    if (m_options.TimeRangeCacheOn && cache.GetFileSignature().empty() && cache.GetCount() == 0)
        cache.Load();
}

std::vector<CFilter>& ProfileAnalyzerEnvironment::GetFilters()
{
    // This is the profile's own list and not a copy, so what the caller changes in it is changed
    // in the profile.
    return m_profile.Filters;
}

bool ProfileAnalyzerEnvironment::MatchFiles(std::string_view path, std::string_view masks, bool caseSensitive,
                                            bool includeQuery, std::string_view query, int hitClass)
{
    return MatchFileMasksWithQuery(&m_profile, path, masks, caseSensitive, includeQuery, query, hitClass);
}

// A custom HostReporting above zero decides alone, and only 2 turns the count off. Zero or less
// hands the question to the global option.
bool ProfileAnalyzerEnvironment::CountsUniqueIPs() const
{
    if (m_profile.CustomAnalysisSettings && m_profile.AnalysisSettings.HostReporting > 0)
        return m_profile.AnalysisSettings.HostReporting != 2;
    return !m_options.DisableHostReporting;
}

// Works in three steps: collect the tables the report uses, add those they depend on, then deal
// them all into sets. The candidates hold pointers into the options' table list, which therefore
// must not be changed meanwhile.
std::vector<std::unique_ptr<CProcessorSet>> ProfileAnalyzerEnvironment::CreateProcessorSets(bool singleList)
{
    const std::vector<CCustomReportTable>& tables = m_options.ReportTables;
    const bool uniqueIPs = CountsUniqueIPs();
    auto requiredIds = [&](const CCustomReportTable& table) {
        std::vector<std::string> ids;
        // Only the built-in summary table has a dependency, and only while unique IPs are counted;
        // other tables get an empty list.
        if (table.Hardcoded && table.id == kSummaryTableId && uniqueIPs)
            ids.emplace_back(kHostsTableId);
        return ids;
    };
    std::vector<ProcessorCandidate> candidates;
    auto isCandidate = [&](const std::string& id) {
        for (const ProcessorCandidate& c : candidates)
            if (c.id == id)
                return true;
        return false;
    };
    for (const CCustomReportTable& table : tables) {
        if (table.iTableType != kTableTypeOrdinary)
            continue;
        bool shown = false, chart = false, daily = false;
        table.GetReportParts(m_profile, shown, chart, daily, false);
        // One use is enough. A table that appears only as a chart or by day still needs its data
        // counted.
        if (shown || chart || daily)
            candidates.push_back(ProcessorCandidate{&table, table.id, requiredIds(table)});
    }
    // Tables that a candidate requires come along, also when the report does
    // not show them (Hosts for the unique IPs of General Statistics).
    for (bool added = !candidates.empty(); added;) {
        // Passes are repeated until one adds nothing, so a table that was itself brought in can
        // bring in others.
        added = false;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            // Copied, not referenced: push_back below may move the candidates to new storage and
            // leave a reference dangling.
            const std::vector<std::string> required = candidates[i].requiredIds;
            for (const std::string& id : required) {
                for (const CCustomReportTable& table : tables) {
                    // The duplicate test keeps a table from being counted twice, and it also ends
                    // the loop, since each table can be added once at most.
                    if (table.id == id && table.iTableType == kTableTypeOrdinary && !isCandidate(id)) {
                        candidates.push_back(ProcessorCandidate{&table, table.id, requiredIds(table)});
                        added = true;
                    }
                }
            }
        }
    }
    // The analyzer has to call SetProcessorSetCount before this point, as the number of sets is
    // read here.
    return DealProcessorSets(
        std::move(candidates), singleList,
        [](CAnalyzerMemoryManager* arena, const CCustomReportTable* table, bool single) {
            return CreateDataProcessor(arena, table, false, single, std::string());
        },
        GetProcessorSetCount());
}
