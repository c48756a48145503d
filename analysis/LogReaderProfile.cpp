// The reader of a profile's log file: its settings come from the profile,
// the profile's options and the log source's format.

#include "analysis/LogReader.h"
#include "analysis/DnsLookup.h"
#include "analysis/LogText.h"
#include "settings/DnsCache.h"
#include "settings/LogSource.h"
#include "settings/Options.h"
#include "settings/Profile.h"

namespace {

LogReaderSettings SettingsOfProfile(const CProfile* profile, const CLogFormat* format)
{
    if (profile)
        return MakeLogReaderSettings(*profile, format);
    LogReaderSettings settings;
    SetLogReaderFormat(settings, format);
    return settings;
}

} // namespace

// The format is applied to the settings before the options in both paths, and a null profile gets
// the format alone.
LogReaderSettings MakeLogReaderSettings(const CProfile& profile, const CLogFormat* format)
{
    LogReaderSettings settings;
    SetLogReaderFormat(settings, format);
    const COptionsSettings defaults;
    // The cast gives both branches the same type, so the reference binds to the profile's own
    // options or to the local defaults without a copy. The defaults must therefore be declared
    // before it and live as long.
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
    // The delegated constructor has already filled m_settings, so the host name source can be put
    // in afterwards. m_settings holds a plain pointer while m_ownHostNames owns the object, so the
    // two must be replaced together.
    if (resolveHostNames && profile && profile->Options) {
        m_ownHostNames = std::make_unique<DnsCacheHostNameSource>(profile->Options->DnsNames);
        m_settings.hostNames = m_ownHostNames.get();
    }
}

