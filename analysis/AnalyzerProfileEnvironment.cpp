#include "analysis/AnalyzerProfileEnvironment.h"

#include "foundation/IniFile.h"
#include "settings/DataFolder.h"
#include "settings/Options.h"
#include "settings/Profile.h"

#include <cstring>

namespace {

std::string IniText(const std::function<void(CIniFile&)>& fill)
{
    CIniFile ini;
    fill(ini);
    return ini.WriteText();
}

} // namespace

ProfileAnalyzerEnvironment::ProfileAnalyzerEnvironment(const CProfile& profile, const COptions& options)
    : m_profile(profile)
{
    m_settings = AnalyzerSettings::FromOptions(options);
    if (profile.CustomAnalysisSettings && profile.AnalysisSettings.SpidersAsVisitors > 0)
        m_settings.spidersAsVisitors = profile.AnalysisSettings.SpidersAsVisitors == 1;
    m_settings.trackingCode = profile.TrackingCode;
    spidersAsVisitors = m_settings.spidersAsVisitors;
    trackerImage = profile.TrackerImage;

    logPathText = BuildLogPathText(profile);
    // Options that were never loaded name no log cache folder; the data
    // folder's LogCache stands in rather than a folder at the root.
    cachePath = options.LogCacheFolder.empty() || profile.Path.empty()
                    ? (profile.Path.empty() ? std::string()
                                            : GetAppDataFolder("LogCache") + "AnalysisCache/" + profile.GetTitle() + ".db")
                    : profile.GetDefaultAnalysisCachePath();
    keepAnalysisResults = profile.CacheAnalysisResults;
    publishesToWebServer = profile.GetWebServerDest() != nullptr;

    SetLogReaderOptions(m_readerBase, options, profile.CustomAnalysisSettings, profile.AnalysisSettings);
    m_readerBase.trackingCode = profile.TrackingCode;
    m_readerBase.trackerImagePath = profile.TrackerImage;

    reportSettingsText = IniText([&](CIniFile& ini) { options.WriteReportSettings(ini); });
    profileText = IniText([&](CIniFile& ini) { profile.Write(ini, true); });
    signature1 = IniText([](CIniFile& ini) { ini.SetValue("AnalysisEngine", "EngineVersion", "7.1"); }) +
                 IniText([&](CIniFile& ini) { profile.Write(ini, false); }) + reportSettingsText;
    // The reference data that also decides the statistics (search engines,
    // rule tables, geolocation databases) joins the second signature once the
    // options hold it.
    signature2.clear();
}

std::string ProfileAnalyzerEnvironment::BuildLogPathText(const CProfile& profile)
{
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
        text += std::to_string(i + 1);
    }
    return text;
}

void ProfileAnalyzerEnvironment::NormalizePageUrl(char* url, std::size_t capacity)
{
    m_buffer.assign(url, strnlen(url, capacity));
    m_profile.NormalizePageUrl(m_buffer);
    const std::size_t length = std::min(m_buffer.size(), capacity - 1);
    std::memcpy(url, m_buffer.data(), length);
    url[length] = 0;
}

bool ProfileAnalyzerEnvironment::IsTrackerImageRequest(std::string_view url)
{
    m_buffer.assign(url);
    return m_profile.IsTrackerImageRequest(m_buffer);
}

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

void ProfileAnalyzerEnvironment::GetTimeRange(int64_t now, int64_t& start, int64_t& end, bool& all)
{
    m_profile.GetTimeRangeBounds(now, start, end);
    all = m_profile.TimeRange == TimeRangeAll;
}
