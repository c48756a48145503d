#pragma once

// The analyzer's environment for a profile: filters, log sources, time range,
// cache path, reader settings, settings signatures and the processor sets of
// the report's tables come from CProfile and the global options. The settings
// are taken (and the profile's report contents brought up to date) when the
// environment is built, on the caller's thread, before the analysis thread
// starts. The rule tables, search engines, domains and geolocation are the
// options' own; paid search visits are those that land on the profile's
// landing pages.

#include "analysis/AnalyzerEnvironment.h"

class CProfile;
class COptions;

class ProfileAnalyzerEnvironment : public BasicAnalyzerEnvironment {
public:
    ProfileAnalyzerEnvironment(CProfile& profile, COptions& options);
    ProfileAnalyzerEnvironment(const ProfileAnalyzerEnvironment&) = delete;
    ProfileAnalyzerEnvironment& operator=(const ProfileAnalyzerEnvironment&) = delete;

    // The run settings of the profile (its own analysis settings, else the options').
    const AnalyzerSettings& GetSettings() const { return m_settings; }

    std::vector<CFilter>& GetFilters() override;
    bool MatchFiles(std::string_view path, std::string_view masks, bool caseSensitive, bool includeQuery,
                    std::string_view query, int hitClass) override;
    std::vector<std::unique_ptr<CProcessorSet>> CreateProcessorSets(bool singleList) override;
    // Unique IPs are counted (host reporting enabled): General Statistics then
    // needs the Hosts table.
    bool CountsUniqueIPs() const;
    COptions* GetOptions() override { return &m_options; }
    CProfile* GetProfile() override { return &m_profile; }
    void NormalizePageUrl(char* url, std::size_t capacity) override;
    bool IsTrackerImageRequest(std::string_view url) override;
    LogReaderSettings GetReaderSettings(int32_t source) override;
    bool LoadBalancedLogs() override;
    std::string GetServerName(int32_t source) override;
    void GetTimeRange(int64_t now, int64_t& start, int64_t& end, bool& allTime) override;

    // Local copies in the options' download cache.
    std::string GetDownloadRemoteName(const std::string& path) override;
    std::string LocateDownloadedLog(const std::string& remoteName) override;
    void GetDownloadCopyInfo(const std::string& remoteName, int64_t& size, int64_t& writeTime) override;

    // The options' time-range cache, while it is switched on.
    bool UsesTimeRangeCache() override;
    void LoadTimeRangeCache() override;
    bool IsLogInTimeRange(int32_t source, const std::string& name, const std::string& member, bool downloaded,
                          int64_t rangeStart, int64_t rangeEnd, bool allTime, std::array<uint8_t, 20>& fingerprint,
                          int32_t& fingerprintLength) override;
    void RecordLogTimeRange(int32_t source, const std::string& name, const std::string& member, bool downloaded,
                            int64_t firstHit, int64_t lastHit, const std::array<uint8_t, 20>& fingerprint,
                            int32_t fingerprintLength) override;
    void ForgetLogTimeRange(int32_t source, const std::string& name, const std::string& member) override;

    // The global ignore lists, while their switches are on.
    bool IsHitIgnored(const FilterHitFields& hit) override;
    void StripReferrer(std::string_view referrer, std::string& out) override;
    std::string LookupAgent(AgentTable table, std::string_view agent) override;
    void LookupPlace(uint32_t address, Place& place) override;
    bool IsCountryCode(std::string_view code) override;
    std::string ResolveCountryAlias(std::string_view code) override;
    // A visit is paid search when it landed on one of the profile's landing
    // pages for its search engine.
    bool IsPaidSearchVisit(const VisitRecord& visit, std::string_view engine) override;
    int MatchLandingPages(const VisitRecord& visit, std::string_view engine) override;
    bool IsGoalReachedInVisit(const VisitRecord& visit, std::string_view goalName) override;
    bool FindSearch(std::string_view referrer, std::string& engine, std::string& phrase) override;
    std::string ApplyVersionSep(std::string_view name, bool includeVersion) override;
    std::string MakePrefetcherName(std::string_view browserName) override;

    // The second settings signature: geolocation databases, search engines
    // and the four rule tables of the options.
    static std::string BuildReferenceSignature(const COptions& options);

    // The path text of the profile's logs: the main source's masks, or for a
    // profile of several sources every enabled listed local source followed
    // by the byte 0x02 and its number, the sources separated by the byte 0x01.
    static std::string BuildLogPathText(const CProfile& profile);
    // The descriptions of the profile's enabled FTP and HTTP locations, which
    // this version does not download.
    static std::vector<std::string> ListLocationsNotDownloaded(const CProfile& profile);

private:
    const CLogFormat& SourceFormat(int32_t source) const;
    std::string TimeRangeSignature(const std::string& name, bool downloaded) const;

    // Stored host names of the options' DNS cache for the log reader.
    class CachedHostNames : public HostNameSource {
    public:
        explicit CachedHostNames(COptions& options) : m_options(options) {}
        bool LookupHostName(uint32_t address, char* out, size_t size) override;

    private:
        COptions& m_options;
    };

    CProfile& m_profile;
    COptions& m_options;
    AnalyzerSettings m_settings;
    LogReaderSettings m_readerBase;
    CachedHostNames m_hostNames;
    // Reused for every hit, so that URL normalisation allocates nothing.
    std::string m_buffer;
    // Tells this environment's remembered search answers from those of an
    // earlier one that lived at the same address.
    uint64_t m_serial = 0;
};
