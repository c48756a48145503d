// The rows of every built-in table, pinned byte for byte. A generated pair of
// logs (one W3C, one NCSA combined, two load-balanced servers) is analysed
// with a profile that tracks goals, a tracked file and the tracking image,
// countries and organisations come from the test geolocation databases, and
// every definition of the built-in tables (the goal and tracked-file ones
// once per goal and file) is counted, saved, loaded back and written into
// the recording builder. The dump must equal tests/data/builtin_tables.golden.
//
// A change that is meant to change the report rewrites the golden file:
//   NVL_UPDATE_GOLDEN=1 build/asan/bin/test_processors --gtest_filter='BuiltinTablesGolden.*'
// and the diff of the golden file shows what changed.

#include "analysis/Analyzer.h"
#include "analysis/AnalyzerProfileEnvironment.h"
#include "foundation/FileUtils.h"
#include "processors/AnalysisCache.h"
#include "processors/ProcessorFactory.h"
#include "processors/ProcessorSet.h"
#include "processors/RecordingBuilder.h"
#include "settings/CustomReportTable.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "settings/ReportItems.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

namespace {

const char* const kGoldenPath = NVL_TEST_SOURCE_DIR "/tests/data/builtin_tables.golden";

// Visitors: addresses of the test geolocation databases (London, Milton,
// Houston, Paris, Munich, a city in China, an address with a continent only)
// and one private address.
const char* const kAddresses[] = {"81.2.69.160", "216.160.83.56", "12.81.92.7", "89.160.20.112",
                                  "2.2.2.9",     "175.16.199.3",  "67.43.156.1", "10.1.2.3"};

// Agents with their spaces as W3C writes them ('+').
const char* const kAgents[] = {
    "Mozilla/5.0+(X11;+Linux+x86_64;+rv:121.0)+Gecko/20100101+Firefox/121.0",
    "Mozilla/5.0+(Windows+NT+10.0;+Win64;+x64)+AppleWebKit/537.36+(KHTML,+like+Gecko)+Chrome/120.0.0.0+Safari/537.36",
    "Mozilla/5.0+(Windows+NT+10.0;+Win64;+x64)+AppleWebKit/537.36+(KHTML,+like+Gecko)+Chrome/120.0.0.0+Safari/537.36+Edg/120.0.2210.91",
    "Mozilla/4.0+(compatible;+MSIE+8.0;+Windows+NT+6.1;+Trident/4.0)",
    "Opera/9.80+(Windows+NT+6.1;+U;+en)+Presto/2.12.388+Version/12.16",
    "Mozilla/5.0+(iPhone;+CPU+iPhone+OS+17_2+like+Mac+OS+X)+AppleWebKit/605.1.15+(KHTML,+like+Gecko)+Version/17.2+Mobile/15E148+Safari/604.1",
    "Mozilla/5.0+(Macintosh;+Intel+Mac+OS+X+10_15_7)+AppleWebKit/537.36+(KHTML,+like+Gecko)+Chrome/119.0.0.0+Safari/537.36+OPR/105.0.0.0",
};
const char* const kSpiderAgent = "Mozilla/5.0+(compatible;+Googlebot/2.1;++http://www.google.com/bot.html)";

const char* const kReferrers[] = {
    "-",
    "http://www.google.com/search?q=blue+widgets",
    "https://www.bing.com/search?q=cheap+blue+widgets&form=QBLH",
    "http://www.example.org/links/widgets.html",
    "https://search.yahoo.com/search?p=widget+shop",
    "http://news.example.net/article?id=7",
};

const char* const kUsers[] = {"-", "-", "alice", "-", "bob", "-", "-", "carol"};
const char* const kDomains[] = {"www.widgets.test", "shop.widgets.test", "widgets.test"};

struct Request {
    const char* path;
    const char* query;  // "-" for none
    int status;
    int bytes;
};

// A visit walks a few of these, starting at a place given by the visitor.
const Request kRequests[] = {
    {"/index.html", "-", 200, 5120},
    {"/img/logo.png", "-", 200, 2048},
    {"/css/site.css", "-", 304, 0},
    {"/products/widget.html", "-", 200, 8192},
    {"/nvl_tracker.gif", "screensize=1920x1080&colordepth=24&lang=en-US&fl=32.0.0", 200, 43},
    {"/products/", "-", 200, 3000},
    {"/search.php", "q=red+widget&page=2", 200, 4000},
    {"/files/setup.zip", "-", 200, 1048576},
    {"/signup/form.html", "-", 200, 6000},
    {"/signup/done.html", "-", 200, 1500},
    {"/missing.html", "-", 404, 512},
    {"/private/report.pdf", "-", 401, 300},
    {"/cgi-bin/broken.cgi", "-", 500, 100},
    {"/old-page.htm", "-", 301, 0},
    {"/nvl_tracker.gif", "screensize=1366x768&colordepth=32&lang=de&fl=0", 200, 43},
    {"/docs/manual.pdf", "-", 206, 65536},
    {"/forbidden/", "-", 403, 200},
};
constexpr int kRequestCount = static_cast<int>(sizeof kRequests / sizeof kRequests[0]);

std::string Unplus(std::string text)
{
    for (char& c : text)
        if (c == '+')
            c = ' ';
    return text;
}

// Two logs of the same site over six weeks: the W3C log of server one and
// the NCSA combined log of server two, each its visitors' own share.
void MakeLogs(const std::string& w3cPath, const std::string& ncsaPath)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::ostringstream w3c, ncsa;
    w3c << "#Software: Microsoft Internet Information Services 10.0\n#Version: 1.0\n#Date: 2024-02-20 00:00:00\n"
           "#Fields: date time s-ip cs-method cs-uri-stem cs-uri-query s-port cs-username c-ip cs(User-Agent) "
           "cs(Referer) cs-host sc-status sc-substatus sc-win32-status sc-bytes time-taken\n";
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    const int64_t start = 1708387200;  // 2024-02-20 00:00:00 UTC
    for (int visit = 0; visit < 160; ++visit) {
        const int visitor = static_cast<int>(next(8));
        const bool spider = next(9) == 0;
        const bool toW3c = visit % 2 == 0;
        int64_t t = start + visit * 23000 + next(3600);
        const char* agent = spider ? kSpiderAgent : kAgents[(visitor + visit / 40) % 7];
        const char* referrer = kReferrers[next(6)];
        const char* user = kUsers[visitor];
        const char* domain = kDomains[visitor % 3];
        const int hits = 1 + static_cast<int>(next(6));
        int place = static_cast<int>(next(static_cast<uint32_t>(kRequestCount)));
        for (int h = 0; h < hits; ++h) {
            const Request& r = kRequests[place];
            place = (place + 1 + static_cast<int>(next(3))) % kRequestCount;
            const time_t tt = static_cast<time_t>(t);
            struct tm parts {};
            gmtime_r(&tt, &parts);
            char line[1024];
            if (toW3c) {
                std::snprintf(line, sizeof line,
                              "%04d-%02d-%02d %02d:%02d:%02d 192.0.2.1 GET %s %s 80 %s %s %s %s %s %d 0 %d %d %d\n",
                              parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
                              parts.tm_sec, r.path, r.query, user, kAddresses[visitor], agent, h == 0 ? referrer : "-",
                              domain, r.status, r.status == 500 ? 64 : 0, r.bytes, 15 + 7 * h + visitor);
                w3c << line;
            } else {
                std::string url = r.path;
                if (std::string(r.query) != "-")
                    url += std::string("?") + r.query;
                std::snprintf(line, sizeof line,
                              "%s - %s [%02d/%s/%04d:%02d:%02d:%02d +0000] \"GET %s HTTP/1.1\" %d %d \"%s\" \"%s\"\n",
                              kAddresses[visitor], user, parts.tm_mday, months[parts.tm_mon], parts.tm_year + 1900,
                              parts.tm_hour, parts.tm_min, parts.tm_sec, url.c_str(), r.status, r.bytes,
                              h == 0 ? Unplus(referrer).c_str() : "-", Unplus(agent).c_str());
                ncsa << line;
            }
            t += 20 + static_cast<int64_t>(next(240));
        }
    }
    std::ofstream(w3cPath) << w3c.str();
    std::ofstream(ncsaPath) << ncsa.str();
}

// Every table definition, the goal and tracked-file ones once per goal and
// tracked file, in one set so that General Statistics finds Hosts.
std::unique_ptr<CProcessorSet> AllTables(COptions& options, CProfile& profile, bool singleList)
{
    auto set = std::make_unique<CProcessorSet>(singleList);
    CAnalyzerMemoryManager* arena = singleList ? nullptr : set->GetMemoryManager();
    for (const CCustomReportTable& table : options.ReportTables) {
        std::vector<std::string> names{std::string()};
        if (table.iTableType == kTableTypeGoal) {
            names.clear();
            for (const CConversionGoal& goal : profile.Goals)
                names.push_back(goal.Name);
        } else if (table.iTableType == kTableTypeTrackedFile) {
            names.clear();
            for (const CTrackedFile& file : profile.TrackedFiles)
                names.push_back(file.FileMask);
        }
        for (const std::string& name : names)
            if (auto processor = CreateDataProcessor(arena, &table, false, singleList, name))
                set->AddMember(std::move(processor));
    }
    set->options = &options;
    set->profile = &profile;
    return set;
}

// Control bytes (the translation mark among them) as \xNN, one row a line.
std::string Escape(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || c == '\\') {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", c);
            out += code;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Tables and charts in the order they were written: the log holds the
// charts, with a mark where each table begins.
class GoldenRecorder : public proctest::Recorder {
public:
    void BeginTable(const std::string& category, const std::string& section, const std::string& title,
                    const std::string& id, const std::string& item, int columns, const int64_t* flags) override
    {
        log.push_back(kTableMark + std::to_string(tables.size()));
        Recorder::BeginTable(category, section, title, id, item, columns, flags);
    }
    CChart* AddChart(const std::string& category, const std::string& section, const std::string& title,
                     const std::string& id, const std::string& item, int type, const std::string& text) override
    {
        chartIds.push_back(id);
        return Recorder::AddChart(category, section, title, id, item, type, text);
    }
    static constexpr const char* kTableMark = "\x01table ";
    std::vector<std::string> chartIds;
};

std::string Dump(const GoldenRecorder& b)
{
    std::string out;
    const std::string mark = GoldenRecorder::kTableMark;
    for (const std::string& entry : b.log) {
        if (entry.rfind(mark, 0) != 0) {
            out += Escape(entry) + "\n";
            continue;
        }
        const proctest::RecordedTable& table = b.tables[std::stoul(entry.substr(mark.size()))];
        out += "== " + Escape(table.title) + " [" + Escape(table.category) + " / " + Escape(table.section) + "] id=" +
               table.id + " item=" + Escape(table.item) + " columns=" + std::to_string(table.columns) + "\n";
        for (const proctest::RecordedRow& row : table.rows) {
            out += std::to_string(row.kind) + (row.withWidths ? "w" : "") + ":";
            for (const std::string& cell : row.cells)
                out += " | " + Escape(cell);
            out += "\n";
        }
    }
    return out;
}

class GoldenEnvironment : public ProfileAnalyzerEnvironment {
public:
    GoldenEnvironment(CProfile& profile, COptions& options)
        : ProfileAnalyzerEnvironment(profile, options), m_profile(profile), m_options(options)
    {
    }
    std::vector<std::unique_ptr<CProcessorSet>> CreateProcessorSets(bool singleList) override
    {
        std::vector<std::unique_ptr<CProcessorSet>> sets;
        sets.push_back(AllTables(m_options, m_profile, singleList));
        return sets;
    }

private:
    CProfile& m_profile;
    COptions& m_options;
};

} // namespace

TEST(BuiltinTablesGolden, EveryBuiltinTableOfAGeneratedLog)
{
    nvltest::TempDir dir;
    const std::string w3cLog = dir / "server1.log";
    const std::string ncsaLog = dir / "server2.log";
    MakeLogs(w3cLog, ncsaLog);

    COptions options;
    options.Load();
    // Every table of the report shows, the ones hidden by default too.
    for (const CCustomReportTable& table : options.ReportTables)
        options.ReportItems.SetShown(table.id, kPartTable, true);
    options.GeoIPCityDatabase = std::string(NVL_TEST_SOURCE_DIR) + "/tests/data/geoip/TestCity.mmdb";
    options.GeoIPOrgDatabase = std::string(NVL_TEST_SOURCE_DIR) + "/tests/data/geoip/TestOrg.mmdb";
    options.OrganisationLookups = true;

    CProfile profile;
    profile.Options = &options;
    profile.Name = "Golden";
    profile.Path = dir / "Golden.pfl";
    profile.ReportItems.CopyFrom(options.ReportItems);
    profile.TrackPaidSearchAndGoals = true;
    profile.TrackingCode = true;
    CConversionGoal signup;
    signup.Name = "Signup";
    signup.FileMask = "/signup/done.html";
    CConversionGoal download;
    download.Name = "Download";
    download.FileMask = "/files/*.zip";
    profile.Goals = {signup, download};
    CTrackedFile tracked;
    tracked.Enabled = true;
    tracked.FileMask = "/files/setup.zip";
    profile.TrackedFiles = {tracked};
    profile.LoadBalancedLogs = true;
    profile.MainLogSource.Source = CLogSource::Multiple;
    CLogSource one, two;
    one.FilePath = w3cLog;
    one.ServerName = "web1";
    two.FilePath = ncsaLog;
    two.ServerName = "web2";
    profile.LogSources = {one, two};

    options.PrepareCachesForAnalysis();
    GoldenRecorder builder;
    std::string reportError;
    {
        GoldenEnvironment env(profile, options);
        env.makeReports = [&](CAnalyzer& analyzer) {
            CAnalysisCache cache;
            if (!cache.Open(analyzer.GetCachePath(), kCacheReadOnly)) {
                reportError = "cannot open " + analyzer.GetCachePath();
                return std::string();
            }
            builder.SetOptions(&options);
            builder.SetProfile(&profile);
            builder.PeriodStart = analyzer.GetFirstHitTime();
            builder.PeriodEnd = analyzer.GetLastHitTime();
            builder.GenerationTime = 1710000000;
            // As the report step does: fresh sets of single lists, prepared
            // and linked by the analyzer, each loaded and written in turn.
            analyzer.CreateProcessors(true);
            const time_t from = analyzer.GetFirstHitTime() / 86400 * 86400;
            const time_t to = analyzer.GetLastHitTime() / 86400 * 86400;
            for (auto& set : analyzer.GetProcessorSets()) {
                set->SetReportRange(&cache, from, to);
                set->boundedReportLoad = true;
                const CacheResult loaded = set->LoadAndWriteReport(&cache, from, to, &builder);
                if (!loaded.IsDone())
                    reportError = loaded.Message().empty() ? "load failed" : loaded.Message();
            }
            analyzer.DeleteProcessorSets();
            cache.Close();
            return std::string();
        };
        CAnalyzer analyzer(&env, env.GetSettings());
        analyzer.Run();
        std::string error, title, topic;
        analyzer.GetError(error, title, topic);
        ASSERT_EQ(error, "");
    }
    options.FinishCachesAfterAnalysis();
    ASSERT_EQ(reportError, "");

    // The fixture reaches every definition that has a processor: each one
    // wrote a chart or a table with an item row between header and total.
    // US states stay empty: no region name is known to the geolocation, so
    // no address gets a state.
    for (const CCustomReportTable& table : options.ReportTables) {
        if (!CreateDataProcessor(nullptr, &table, false, true, std::string()) || table.MainData == DataKind::State)
            continue;
        bool written = std::find(builder.chartIds.begin(), builder.chartIds.end(), table.id) != builder.chartIds.end();
        for (const proctest::RecordedTable& recorded : builder.tables)
            written = written || (recorded.id == table.id && recorded.rows.size() > 2);
        EXPECT_TRUE(written) << table.Title;
    }

    const std::string dump = Dump(builder);
    if (std::getenv("NVL_UPDATE_GOLDEN")) {
        std::ofstream(kGoldenPath, std::ios::binary) << dump;
        GTEST_SKIP() << "rewrote " << kGoldenPath;
    }
    std::ifstream in(kGoldenPath, std::ios::binary);
    ASSERT_TRUE(in.good()) << "no golden file " << kGoldenPath << " (NVL_UPDATE_GOLDEN=1 writes it)";
    std::ostringstream golden;
    golden << in.rdbuf();
    // On a difference the new dump goes beside the test program, to diff.
    if (golden.str() != dump) {
        std::ofstream(std::string(NVL_TEST_BIN_DIR) + "/builtin_tables.actual", std::ios::binary) << dump;
        FAIL() << "the built-in tables differ from " << kGoldenPath << "; the new dump is "
               << NVL_TEST_BIN_DIR << "/builtin_tables.actual";
    }
}
