// The reader of a profile's log file: its settings come from the profile,
// the profile's options and the log source's format.

#include "analysis/LogReader.h"
#include "analysis/LogText.h"
#include "settings/DnsCache.h"
#include "settings/LogSource.h"
#include "settings/Options.h"
#include "settings/Profile.h"

namespace {

// Host names of the options' DNS cache.
class DnsCacheHostNames final : public HostNameSource {
public:
    explicit DnsCacheHostNames(const DNSCache& cache) : m_cache(cache) {}
    bool LookupHostName(uint32_t address, char* out, size_t size) override
    {
        const std::string name = m_cache.Lookup(address);
        if (name.empty())
            return false;
        logtext::CopyField(out, size, name.data(), name.size());
        return true;
    }

private:
    const DNSCache& m_cache;
};

LogReaderSettings SettingsOfProfile(const CProfile* profile, const CLogFormat* format)
{
    if (profile)
        return MakeLogReaderSettings(*profile, format);
    LogReaderSettings settings;
    SetLogReaderFormat(settings, format);
    return settings;
}

} // namespace

LogReaderSettings MakeLogReaderSettings(const CProfile& profile, const CLogFormat* format)
{
    LogReaderSettings settings;
    SetLogReaderFormat(settings, format);
    const COptionsSettings defaults;
    const COptionsSettings& options = profile.Options ? static_cast<const COptionsSettings&>(*profile.Options) : defaults;
    SetLogReaderOptions(settings, options, profile.CustomAnalysisSettings, profile.AnalysisSettings);
    settings.timeZoneOffset = GetTimeZoneOffset(profile);
    settings.trackingCode = profile.TrackingCode;
    settings.trackerImagePath = profile.TrackerImage;
    return settings;
}

CLogReader::CLogReader(const CProfile* profile, const CLogFormat* format, bool resolveHostNames, bool noRangeTest,
                       time_t rangeStart, time_t rangeEnd)
    : CLogReader(SettingsOfProfile(profile, format), noRangeTest, rangeStart, rangeEnd)
{
    if (resolveHostNames && profile && profile->Options) {
        m_ownHostNames = std::make_unique<DnsCacheHostNames>(profile->Options->DnsNames);
        m_settings.hostNames = m_ownHostNames.get();
    }
}

