// End to end for the custom tables: a log analysed into the cache, tables
// loaded back from it, and their rows compared with an independent count of
// the same log made by awk (and, for visits, by a plain walk of the lines).

#include "processors/AnalysisCache.h"
#include "analysis/Analyzer.h"
#include "analysis/AnalyzerEnvironment.h"
#include "analysis/ReportGeneration.h"
#include "foundation/FileUtils.h"
#include "platform/DocumentOpener.h"
#include "processors/CustomTableProcessor.h"
#include "processors/ProcessorFactory.h"
#include "processors/ProcessorSet.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace {

constexpr const char* kHourTable = "A27244F7-8100-4968-BB57-695B7B42AD2E";
constexpr const char* kDailyHitsTable = "B5FA68F9-50BE-43DF-A06B-0F33F5D0AF37";
constexpr const char* kDailyVisitorsTable = "240D67E1-69B1-42D2-AF9B-BF70A03BD3C9";
constexpr const char* kStatusTable = "7F7DF5D7-A51D-48AD-96F4-8CE656F54E34";
constexpr const char* kBrowserTable = "C4EFD9CA-055B-453A-AB53-6B06ED95CEE0";
constexpr const char* kFileTypeTable = "D47E92C5-2020-47D7-9A5C-F584F12C63C7";
constexpr const char* kCountryTable = "E53169DB-B34B-4E8C-94FC-D4CE60FA544F";

struct NoOpener : CDocumentOpener {
    OpenResult Open(const std::string&) override { return OpenResult::Ok; }
    OpenResult OpenWith(const std::string&, const std::string&) override { return OpenResult::Ok; }
};

// Places come from the options' geolocation databases.
struct GeoEnvironment : BasicAnalyzerEnvironment {
    COptions* options = nullptr;
    void LookupPlace(uint32_t address, Place& place) override
    {
        IPGeoInfo info = options->GeoLookup.Lookup(address);
        place.countryCode = info.country;
        place.region = info.region;
        place.city = info.city;
        place.organization = info.organisation;
    }
    std::string ResolveCountryAlias(std::string_view code) override
    {
        std::string text(code);
        options->ResolveCountryAlias(text);
        return text;
    }
};

using Counts = std::map<std::string, int64_t>;

// awk prints "key count" lines; the script gets the fields split at blanks.
Counts CountWithAwk(const std::string& log, const std::string& program)
{
    const std::string command = "awk '" + program + "' '" + log + "'";
    Counts counts;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return counts;
    char key[256];
    long long n = 0;
    while (std::fscanf(pipe, "%255s %lld", key, &n) == 2)
        counts[key] = n;
    ::pclose(pipe);
    return counts;
}

// Status, hour and day of the common log fields: $9 status, $4 "[dd/Mon/yyyy:hh:mm:ss".
const char* const kStatusProgram = "{ n[$9]++ } END { for (k in n) print k, n[k] }";
const char* const kHourProgram = "{ split($4, t, \":\"); n[t[2] + 0]++ } END { for (k in n) print k, n[k] }";
const char* const kDateProgram =
    "{ split($4, t, \":\"); n[substr(t[1], 2)]++ } END { for (k in n) print k, n[k] }";

std::string MakeLog(int lines, int64_t start, unsigned seed)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* const paths[] = {"/a.html", "/img/logo.png", "/shop/item.php?id=4", "/doc.pdf", "/x.css"};
    static const int statuses[] = {200, 200, 200, 206, 304, 404, 500};
    static const char* const agents[] = {"Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0",
                                         "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)"};
    std::mt19937 rng(seed);
    std::string text;
    int64_t t = start;
    for (int i = 0; i < lines; ++i) {
        t += static_cast<int64_t>(rng() % 1500);
        const time_t tt = static_cast<time_t>(t);
        struct tm parts {};
        gmtime_r(&tt, &parts);
        char line[512];
        std::snprintf(line, sizeof line,
                      "10.0.%u.%u - - [%02d/%s/%04d:%02d:%02d:%02d +0000] \"GET %s HTTP/1.1\" %d 100 \"-\" \"%s\"\n",
                      static_cast<unsigned>(rng() % 2), 1 + static_cast<unsigned>(rng() % 6), parts.tm_mday,
                      months[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec,
                      paths[rng() % 5], statuses[rng() % 7], agents[rng() % 4 == 0 ? 1 : 0]);
        text += line;
    }
    return text;
}

struct CustomEndToEnd : ::testing::Test {
    nvltest::TempDir logs, out;
    COptions options;
    CProfile profile;
    NoOpener opener;
    GeoEnvironment env;
    AnalyzerSettings settings;
    std::unique_ptr<CReportGenerator> generator;

    void SetUp() override
    {
        options.Load();
        options.ReportItems.SetShown(kStatusTable, kPartTable, true);
        profile.Options = &options;
        profile.Name = "Custom tables";
        profile.MainReportDest.Type = CReportDest::Folder;
        profile.MainReportDest.OutputFolder = out / "Report/";
        profile.ReportItems.CopyFrom(options.ReportItems);
        generator = std::make_unique<CReportGenerator>(profile, options, &opener);
        env.options = &options;
        env.cachePath = out / "Cache/custom.db";
        env.agentTables[FilterEnvironment::SpiderRules] = &options.SpiderRules;
        env.agentTables[FilterEnvironment::OperatingSystemRules] = &options.OperatingSystemRules;
        env.agentTables[FilterEnvironment::BrowserRules] = &options.BrowserRules;
        env.agentTables[FilterEnvironment::DeviceTypeRules] = &options.DeviceTypeRules;
        env.makeProcessorSets = [this](bool singleList) {
            return MakeReportProcessorSets(profile, options, singleList);
        };
        env.makeReports = [this](CAnalyzer& analyzer) { return generator->MakeAndOpenReports(analyzer); };
        settings = AnalyzerSettings::FromOptions(options);
    }

    std::string Analyze(const std::string& logPath)
    {
        env.logPathText = logPath;
        CAnalyzer analyzer(&env, settings);
        analyzer.Run();
        std::string error, title, topic;
        analyzer.GetError(error, title, topic);
        return error;
    }

    // The hits (or another slot) of every row of a table over all time.
    Counts Load(const std::string& id, int slot = CustomSlot::Hits)
    {
        const CCustomReportTable* table = nullptr;
        for (const CCustomReportTable& t : options.ReportTables)
            if (t.id == id)
                table = &t;
        EXPECT_NE(table, nullptr) << id;
        if (!table)
            return {};
        auto processor = CreateDataProcessor(nullptr, table, false, true, std::string());
        auto* custom = dynamic_cast<CCustomTableProcessor*>(processor.get());
        EXPECT_NE(custom, nullptr);
        custom->options = &options;
        custom->profile = &profile;
        custom->Prepare();
        CAnalysisCache cache;
        EXPECT_TRUE(cache.Open(env.cachePath, 2));
        bool damaged = false;
        std::string error;
        EXPECT_TRUE(custom->LoadFromCache(&cache, 0, INT32_MAX, damaged, error)) << error;
        cache.Close();
        Counts counts;
        for (const CAnalyzerStrNode* item = custom->GetWholeList().First(); item; item = item->next)
            counts[item->key] = custom->GetValue(item, slot);
        return counts;
    }
};

// Time keys back to the texts awk prints.
Counts HourRows(const Counts& rows)
{
    Counts out;
    for (const auto& [key, n] : rows)
        out[std::to_string(ReadTimeKey(key))] = n;
    return out;
}

Counts DateRows(const Counts& rows)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    Counts out;
    for (const auto& [key, n] : rows) {
        const time_t t = static_cast<time_t>(ReadTimeKey(key) * 86400);
        struct tm parts {};
        gmtime_r(&t, &parts);
        char text[32];
        std::snprintf(text, sizeof text, "%02d/%s/%04d", parts.tm_mday, months[parts.tm_mon], parts.tm_year + 1900);
        out[text] = n;
    }
    return out;
}

} // namespace

TEST_F(CustomEndToEnd, GeneratedLogTablesMatchAnIndependentCount)
{
    const std::string log = logs / "access.log";
    // 10 December 2025 on, over about three weeks.
    const std::string text = MakeLog(1500, 1765324800, 11);
    std::ofstream(log, std::ios::binary) << text;
    ASSERT_EQ(Analyze(log), "");

    EXPECT_EQ(HourRows(Load(kHourTable)), CountWithAwk(log, kHourProgram));
    EXPECT_EQ(DateRows(Load(kDailyHitsTable)), CountWithAwk(log, kDateProgram));
    EXPECT_EQ(Load(kStatusTable), CountWithAwk(log, kStatusProgram));
    // Browsers: the spider's hits have no browser; versions are not shown.
    EXPECT_EQ(Load(kBrowserTable),
              CountWithAwk(log, "/Firefox/ { n++ } END { print \"Firefox\", n }"));
    // File types leave out failed requests and spiders.
    const Counts types = Load(kFileTypeTable);
    const Counts awkTypes = CountWithAwk(
        log, "/Firefox/ && $9 < 400 { split($7, p, \"?\"); k = p[1]; sub(/.*\\./, \"\", k); n[k]++ } "
             "END { for (k in n) print k, n[k] }");
    EXPECT_EQ(types, awkTypes);

    // Visitors per day: a visit is a host's run of hits with no gap above 30
    // minutes; the spider's hits are visits of their own, not visitors; a
    // visit counts on the day of its first hit.
    Counts visitors;
    {
        std::istringstream in(text);
        std::string line;
        std::map<std::string, int64_t> last;
        while (std::getline(in, line)) {
            const std::string host = line.substr(0, line.find(' '));
            if (line.find("Googlebot") != std::string::npos)
                continue;
            const std::size_t open = line.find('[');
            struct tm parts {};
            strptime(line.substr(open + 1, 20).c_str(), "%d/%b/%Y:%H:%M:%S", &parts);
            const int64_t t = timegm(&parts);
            const auto it = last.find(host);
            if (it == last.end() || t - it->second > 1800) {
                char day[16];
                std::strftime(day, sizeof day, "%d/%b/%Y", &parts);
                ++visitors[day];
            }
            last[host] = t;
        }
    }
    EXPECT_EQ(DateRows(Load(kDailyVisitorsTable, CustomSlot::Visitors)), visitors);
}

TEST_F(CustomEndToEnd, RealLogTablesMatchAnIndependentCount)
{
    const char* shared = std::getenv("NVL_TEST_SHARED_DIR");
    const std::string log = std::string(shared ? shared : NVL_TEST_SHARED_DIR) + "/testlogs/apache_logs";
    if (!FileExists(log))
        GTEST_SKIP() << "no " << log;
    // Real lookups: the geolocation database the options find by default.
    options.PrepareCachesForAnalysis();
    const bool geo = options.GeoLookup.HasSource();
    int64_t located = 0;
    ASSERT_EQ(Analyze(log), "");
    EXPECT_EQ(HourRows(Load(kHourTable)), CountWithAwk(log, kHourProgram));
    EXPECT_EQ(DateRows(Load(kDailyHitsTable)), CountWithAwk(log, kDateProgram));
    EXPECT_EQ(Load(kStatusTable), CountWithAwk(log, kStatusProgram));
    const Counts countries = Load(kCountryTable, CustomSlot::Hits);
    int64_t total = 0;
    for (const auto& [key, n] : countries) {
        total += n;
        if (key != std::string(kPlaceholderKey))
            located += n;
    }
    if (geo) {
        ASSERT_GT(total, 0);
        // Most addresses of a real log lie in a known country.
        EXPECT_GT(located * 10, total * 9) << located << " of " << total;
        std::printf("countries: %lld of %lld hits located\n", static_cast<long long>(located),
                    static_cast<long long>(total));
    }
}
