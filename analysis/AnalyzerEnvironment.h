#pragma once

// What the analyzer needs of the analysed profile and of the global options,
// beyond the plain settings it copies at construction. A profile-backed
// implementation answers from CProfile and COptions; BasicAnalyzerEnvironment
// answers from its own fields (tests, benchmarks, the headless driver).

#include "processors/FilterEvaluation.h"
#include "analysis/LogReader.h"
#include "processors/ProcessorHost.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class CAgentRuleTable;
class DNSCache;
class HostNameResolver;
class COptions;
class CAnalyzer;
class CProcessorSet;
class CProfile;

class CAnalyzerEnvironment : public FilterEnvironment {
public:
    // The profile's filters, in list order.
    virtual std::vector<CFilter>& GetFilters() = 0;
    // Rewrites a request path in place as the profile normalises page URLs
    // (index file cut, a last segment without extension gets '/'); capacity
    // is the size of the array, NUL included.
    virtual void NormalizePageUrl(char* url, std::size_t capacity) = 0;
    // The path names the profile's tracking image.
    virtual bool IsTrackerImageRequest(std::string_view url) = 0;

    // ---- downloaded logs ----
    // The remote name of a local copy of a downloaded log; empty for any
    // other file (its entries are kept under its path).
    virtual std::string GetDownloadRemoteName(const std::string& /*path*/) { return std::string(); }
    // The local copy of a downloaded log; empty when there is none.
    virtual std::string LocateDownloadedLog(const std::string& /*remoteName*/) { return std::string(); }
    // Size and last-write time (Windows file time) of a downloaded log's copy.
    virtual void GetDownloadCopyInfo(const std::string& /*remoteName*/, int64_t& size, int64_t& writeTime)
    {
        size = -1;
        writeTime = 0;
    }

    // ---- the time-range cache (logs known to lie outside the time range) ----
    virtual bool UsesTimeRangeCache() { return false; }
    // Loads the cache when it is used and was not loaded yet (at the start of a run).
    virtual void LoadTimeRangeCache() {}
    // True when the log is to be read. A known fingerprint of the log is
    // given back (length -1 when none is known).
    virtual bool IsLogInTimeRange(int32_t /*source*/, const std::string& /*name*/, const std::string& /*member*/,
                                  bool /*downloaded*/, int64_t /*rangeStart*/, int64_t /*rangeEnd*/,
                                  bool /*allTime*/, std::array<uint8_t, 20>& /*fingerprint*/,
                                  int32_t& fingerprintLength)
    {
        fingerprintLength = -1;
        return true;
    }
    // Records the hit times of a log read from its first line.
    virtual void RecordLogTimeRange(int32_t /*source*/, const std::string& /*name*/, const std::string& /*member*/,
                                    bool /*downloaded*/, int64_t /*firstHit*/, int64_t /*lastHit*/,
                                    const std::array<uint8_t, 20>& /*fingerprint*/, int32_t /*fingerprintLength*/)
    {
    }
    // Forgets a log read from a resume line (its first hits were not seen).
    virtual void ForgetLogTimeRange(int32_t /*source*/, const std::string& /*name*/, const std::string& /*member*/)
    {
    }

    // ---- host names ----
    // The DNS cache that a lookup phase fills before each log is read (the
    // reader settings then name the same cache as their host-name source);
    // null when host names are not resolved.
    virtual DNSCache* GetDnsLookupCache() { return nullptr; }
    // Most lookups under way at once.
    virtual int32_t GetDnsLookupLimit() { return 50; }
    // The resolver of the lookups; null: the system's.
    virtual HostNameResolver* GetHostNameResolver() { return nullptr; }

    // ---- what one run needs of the profile and the options ----
    // The objects handed to the processors; null where there are none.
    virtual COptions* GetOptions() { return nullptr; }
    virtual CProfile* GetProfile() { return nullptr; }
    // The text that names the profile's logs (sources, masks).
    virtual std::string GetLogPathText() = 0;
    // The profile's FTP and HTTP log locations, which this version does not
    // download (their descriptions); none are in the path text.
    virtual std::vector<std::string> GetLocationsNotDownloaded() { return {}; }
    // Reader settings for the logs of a listed source (0: no source number).
    virtual LogReaderSettings GetReaderSettings(int32_t source) = 0;
    // The logs of the sources are those of one site's servers, to be read
    // together in time order.
    virtual bool LoadBalancedLogs() { return false; }
    // The server name of a listed source, given to hits whose log has none;
    // empty for none.
    virtual std::string GetServerName(int32_t /*source*/) { return std::string(); }
    // The profile's time range at `now`; allTime when it has none.
    virtual void GetTimeRange(int64_t now, int64_t& start, int64_t& end, bool& allTime) = 0;
    // The analysis cache file of the profile.
    virtual std::string GetCachePath() = 0;
    // False: the profile keeps no analysis results between runs.
    virtual bool KeepAnalysisResults() = 0;
    // A destination publishes to the report web server (which reads the cache).
    virtual bool PublishesToWebServer() = 0;
    // The two texts of every setting that changes what the statistics hold.
    virtual void BuildSettingsSignature(std::string& signature1, std::string& signature2) = 0;
    // The profile's whole settings text, the report settings text of the
    // options and the text of the report tables the profile uses.
    virtual std::string GetProfileText() = 0;
    virtual std::string GetReportSettingsText() = 0;
    virtual std::string GetUsedTablesText() = 0;
    // The processor sets of the profile's report tables, not yet prepared,
    // dealt into GetProcessorSetCount() sets (fewer for fewer tables).
    virtual std::vector<std::unique_ptr<CProcessorSet>> CreateProcessorSets(bool singleList) = 0;
    // Builds and opens the reports from the cache; throws a text on failure.
    // Gives the path of the report's index page, or empty.
    virtual std::string MakeAndOpenReports(CAnalyzer& analyzer) = 0;

    // Set by the analyzer before it asks for the sets: two, or one per
    // worker thread. The sets save the same whatever their count.
    void SetProcessorSetCount(std::size_t count) { m_processorSetCount = count; }
    std::size_t GetProcessorSetCount() const { return m_processorSetCount; }

private:
    std::size_t m_processorSetCount = 2;
};

// An environment that answers from its own fields. Rule tables are optional
// (none: no agent is classified); the other look-ups use the maps below.
class BasicAnalyzerEnvironment : public CAnalyzerEnvironment {
public:
    BasicAnalyzerEnvironment();
    ~BasicAnalyzerEnvironment() override;

    std::vector<CFilter> filters;
    bool spidersAsVisitors = false;
    // Index file names tried at the end of a path that ends in '/'.
    std::vector<std::string> indexFiles = {"index.html", "index.htm", "default.htm"};
    std::string trackerImage = "/nvl_tracker.gif";
    bool stripReferrerQuery = false;
    bool stripReferrerFragment = true;
    // Rule tables by FilterEnvironment::AgentTable; null entries classify nothing.
    CAgentRuleTable* agentTables[4] = {nullptr, nullptr, nullptr, nullptr};
    std::map<uint32_t, Place> places;
    std::set<std::string> countryCodes;
    std::map<std::string, std::string> countryAliases;
    // Hosts whose hits the ignore list drops (exact, lower case).
    std::set<std::string> ignoredHosts;
    struct SearchEngine {
        std::string hostMask;   // wildcard over the referrer's host
        std::string name;
        std::string parameter;  // query parameter that holds the phrase
    };
    std::vector<SearchEngine> searchEngines;
    // File masks of paid landing pages: a visit whose first page matches is paid.
    std::string paidLandingPages;

    std::string logPathText;
    std::vector<std::string> locationsNotDownloaded;
    LogReaderSettings readerSettings;
    bool loadBalancedLogs = false;
    // Server names by source number.
    std::map<int32_t, std::string> serverNames;
    // The lookup phase runs while dnsCache is set.
    DNSCache* dnsCache = nullptr;
    int32_t dnsLookupLimit = 50;
    HostNameResolver* hostNameResolver = nullptr;
    int64_t rangeStart = 0;
    int64_t rangeEnd = 0;
    bool allTime = true;
    std::string cachePath;
    bool keepAnalysisResults = true;
    bool publishesToWebServer = false;
    std::string signature1 = "[AnalysisEngine]\r\nEngineVersion=7.1\r\n";
    std::string signature2;
    std::string profileText;
    std::string reportSettingsText;
    std::string usedTablesText;
    // Makes the processor sets of a run; none when empty.
    std::function<std::vector<std::unique_ptr<CProcessorSet>>(bool singleList)> makeProcessorSets;
    // Called for the reports; none when empty.
    std::function<std::string(CAnalyzer&)> makeReports;

    std::vector<CFilter>& GetFilters() override { return filters; }
    std::string GetLogPathText() override { return logPathText; }
    std::vector<std::string> GetLocationsNotDownloaded() override { return locationsNotDownloaded; }
    DNSCache* GetDnsLookupCache() override { return dnsCache; }
    int32_t GetDnsLookupLimit() override { return dnsLookupLimit; }
    HostNameResolver* GetHostNameResolver() override { return hostNameResolver; }
    LogReaderSettings GetReaderSettings(int32_t) override { return readerSettings; }
    bool LoadBalancedLogs() override { return loadBalancedLogs; }
    std::string GetServerName(int32_t source) override
    {
        const auto found = serverNames.find(source);
        return found == serverNames.end() ? std::string() : found->second;
    }
    void GetTimeRange(int64_t, int64_t& start, int64_t& end, bool& all) override
    {
        start = rangeStart;
        end = rangeEnd;
        all = allTime;
    }
    std::string GetCachePath() override { return cachePath; }
    bool KeepAnalysisResults() override { return keepAnalysisResults; }
    bool PublishesToWebServer() override { return publishesToWebServer; }
    void BuildSettingsSignature(std::string& s1, std::string& s2) override
    {
        s1 = signature1;
        s2 = signature2;
    }
    std::string GetProfileText() override { return profileText; }
    std::string GetReportSettingsText() override { return reportSettingsText; }
    std::string GetUsedTablesText() override { return usedTablesText; }
    std::vector<std::unique_ptr<CProcessorSet>> CreateProcessorSets(bool singleList) override;
    std::string MakeAndOpenReports(CAnalyzer& analyzer) override;
    void NormalizePageUrl(char* url, std::size_t capacity) override;
    bool IsTrackerImageRequest(std::string_view url) override;

    bool SpidersAsVisitors() const override { return spidersAsVisitors; }
    bool IsHitIgnored(const FilterHitFields& hit) override;
    bool MatchFiles(std::string_view path, std::string_view masks, bool caseSensitive, bool includeQuery,
                    std::string_view query, int hitClass) override;
    void StripReferrer(std::string_view referrer, std::string& out) override;
    std::string LookupAgent(AgentTable table, std::string_view agent) override;
    void LookupPlace(uint32_t address, Place& place) override;
    bool IsCountryCode(std::string_view code) override;
    std::string ResolveCountryAlias(std::string_view code) override;
    bool FindSearch(std::string_view referrer, std::string& engine, std::string& phrase) override;
    bool IsPaidSearchVisit(const VisitRecord& visit, std::string_view engine) override;
    std::string ApplyVersionSep(std::string_view name, bool includeVersion) override;
    std::string MakePrefetcherName(std::string_view browserName) override;

private:
    std::string m_pathBuffer;
};
