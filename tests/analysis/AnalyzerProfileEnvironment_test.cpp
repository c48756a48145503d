/*
 * Checks how a profile and the program's options turn into what an analysis asks for: log paths,
 * reader settings, cache signatures, time ranges, filters and processor sets. The tests fill a
 * CProfile, build a ProfileAnalyzerEnvironment over it and a COptions, and then query that object
 * or pass its address to a CAnalyzer together with its GetSettings(). A changed profile gets a new
 * environment here, while the ignore switches of the options are flipped under a living one. Tests
 * that add rules, lists or stored entries use a COptions of their own instead of the shared
 * g_options.
 */
#include "analysis/AnalyzerProfileEnvironment.h"

#include "analysis/Analyzer.h"
#include "foundation/FileUtils.h"
#include "processors/HostProcessor.h"
#include "processors/ProcessorSet.h"
#include "processors/SummaryProcessor.h"
#include "settings/BuiltinTables.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "settings/Referrer.h"
#include "settings/SearchEngines.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <set>

#include <string>
#include <vector>

TEST(ProfileAnalyzerEnvironment, PathTextOfOneOrSeveralSources)
{
    CProfile profile;
    profile.MainLogSource.FilePath = "/logs/a.log;/logs/b.log";
    EXPECT_EQ(ProfileAnalyzerEnvironment::BuildLogPathText(profile), "/logs/a.log;/logs/b.log");

    // From here the list in LogSources counts and the path of MainLogSource no longer appears in
    // the text.
    profile.MainLogSource.Source = CLogSource::Multiple;
    profile.LogSources.resize(3);
    profile.LogSources[0].FilePath = "/one/*.log";
    profile.LogSources[1].FilePath = "/two/*.log";
    // A disabled source drops out of the text but keeps its place in the numbering: the third
    // source is still written as 3, not 2.
    profile.LogSources[1].SourceEnabled = false;
    profile.LogSources[2].FilePath = "/three/*.log";
    profile.LogSources[2].LogFormat.Format = CLogFormat::IIS;
    // Each source is written as path, \x02, number, with \x01 between sources. The literal is
    // split after \x02 because a hex escape takes in all hex digits that follow, so "\x021" would
    // be read as one character code.
    EXPECT_EQ(ProfileAnalyzerEnvironment::BuildLogPathText(profile),
              "/one/*.log\x02" "1\x01/three/*.log\x02" "3");

    ProfileAnalyzerEnvironment env(profile, g_options);
    // Source numbers count from 1, so 3 asks for LogSources[2], the one set to IIS.
    EXPECT_EQ(env.GetReaderSettings(3).format, static_cast<int>(CLogFormat::IIS));
    EXPECT_EQ(env.GetReaderSettings(9).format, 0);  // no such source: automatic
}

TEST(ProfileAnalyzerEnvironment, ServerNamesOfListedSources)
{
    CProfile profile;
    profile.LoadBalancedLogs = true;
    profile.MainLogSource.ServerName = "main";
    profile.LogSources.resize(2);
    profile.LogSources[0].ServerName = "alpha";
    profile.LogSources[1].ServerName = "beta";
    struct Case {
        int32_t type;
        int32_t source;
        const char* server;
    };
    // With two listed sources the numbers 1 and 2 are valid; 0 and 3 lie just outside and give an
    // empty name. A LocalFile profile gives an empty name too: neither the list nor the "main" of
    // MainLogSource is used.
    const Case cases[] = {
        {CLogSource::Multiple, 1, "alpha"}, {CLogSource::Multiple, 2, "beta"},
        {CLogSource::Multiple, 0, ""},      {CLogSource::Multiple, 3, ""},
        {CLogSource::LocalFile, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        profile.MainLogSource.Source = c.type;
        // Built anew for each case, after the source type has been set in the profile.
        ProfileAnalyzerEnvironment env(profile, g_options);
        EXPECT_TRUE(env.LoadBalancedLogs());
        EXPECT_EQ(env.GetServerName(c.source), c.server);
    }
}

TEST(ProfileAnalyzerEnvironment, SettingsOfTheProfileDecide)
{
    CProfile profile;
    profile.TrackingCode = true;
    profile.TrackerImage = "/t.gif";
    // Makes the profile's own AnalysisSettings count, so that the value set on the next line
    // reaches GetSettings() although the environment is built with g_options.
    profile.CustomAnalysisSettings = true;
    profile.AnalysisSettings.SpidersAsVisitors = 1;
    ProfileAnalyzerEnvironment env(profile, g_options);
    EXPECT_TRUE(env.GetSettings().spidersAsVisitors);
    EXPECT_TRUE(env.GetSettings().trackingCode);
    EXPECT_TRUE(env.IsTrackerImageRequest("/t.gif"));
    EXPECT_FALSE(env.IsTrackerImageRequest("/other.gif"));

    std::string first, second;
    env.BuildSettingsSignature(first, second);
    // The first signature has already been taken, so the two strings differ by this one setting.
    // The difference matters because a cache whose first signature no longer matches is discarded
    // and its statistics are built again.
    profile.AnalysisSettings.SpidersAsVisitors = 2;
    ProfileAnalyzerEnvironment changed(profile, g_options);
    std::string changedFirst, changedSecond;
    changed.BuildSettingsSignature(changedFirst, changedSecond);
    EXPECT_NE(first, changedFirst);
    EXPECT_NE(first.find("EngineVersion=7.1"), std::string::npos);
}

TEST(ProfileAnalyzerEnvironment, AProfileRunsOverItsLogs)
{
    nvltest::TempDir dir;
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "10.0.0." + std::to_string(i % 3 + 1) +
                " - - [12/Dec/2026:10:00:" + (i < 10 ? "0" : "") + std::to_string(i) +
                " +0000] \"GET /p.html HTTP/1.1\" 200 10 \"-\" \"Agent\"\n";
    ASSERT_TRUE(nvltest::WriteFileBytes(dir / "x.log", text));
    CProfile profile;
    profile.Path = dir / "site.pfl";
    profile.MainLogSource.FilePath = dir / "*.log";
    ProfileAnalyzerEnvironment env(profile, g_options);
    // The cache takes its name from the profile file: site.pfl becomes site.db in the
    // AnalysisCache folder.
    EXPECT_NE(env.GetCachePath().find("AnalysisCache/site.db"), std::string::npos);
    CAnalyzer analyzer(&env, env.GetSettings());
    analyzer.Run();
    std::string message, title, help;
    // Run() returns no result, so a failure would show up as text here; an empty message means the
    // run ended without an error.
    analyzer.GetError(message, title, help);
    EXPECT_EQ(message, "");
    EXPECT_EQ(analyzer.GetHitsAccepted(), 20);
    EXPECT_EQ(analyzer.GetVisitsCounted(), 3);
}

TEST(ProfileAnalyzerEnvironment, ReferenceDataOfTheOptionsServesTheFilters)
{
    COptions options(COptions::DeferPreparation{});
    options.SpiderRules.AddRuleLine("crawler=Some Crawler");
    options.BrowserRules.AddRuleLine("firefox=Firefox%VersionSep%121");
    CProfile profile;
    ProfileAnalyzerEnvironment env(profile, options);
    // The rule text is found inside the agent string whatever its letter case: "crawler" matches
    // the middle of "A Crawler/1.0".
    EXPECT_EQ(env.LookupAgent(FilterEnvironment::SpiderRules, "A Crawler/1.0"), "Some Crawler");
    // The marker splits name from version. With true it becomes a space and the version stays;
    // with false the text is cut at the marker, leaving "Firefox".
    EXPECT_EQ(env.ApplyVersionSep("Firefox%VersionSep%121", true), "Firefox 121");
    EXPECT_EQ(env.ApplyVersionSep("Firefox%VersionSep%121", false), "Firefox");
    EXPECT_EQ(env.MakePrefetcherName(""), "Prefetcher");

    // The rule tables are part of the second signature.
    std::string before = ProfileAnalyzerEnvironment::BuildReferenceSignature(options);
    // The signature is built from the options alone, so one more rule line must change it without
    // any environment being involved.
    options.SpiderRules.AddRuleLine("spider=Another");
    EXPECT_NE(ProfileAnalyzerEnvironment::BuildReferenceSignature(options), before);
    EXPECT_NE(before.find("[Spiders]"), std::string::npos);
}

TEST(ProfileAnalyzerEnvironment, IgnoreListsDropHitsWhileSwitchedOn)
{
    COptions options(COptions::DeferPreparation{});
    options.IgnoreList.AddHost("10.0.0.*");
    options.IgnoreList.AddReferrer("http://spam.example/*");
    CProfile profile;
    profile.Options = &options;
    ProfileAnalyzerEnvironment env(profile, options);
    FilterHitFields hit;
    hit.host = "resolved.example";
    // The first octet sits in the lowest byte: 0x0A is 10, two zero bytes follow, and 0x05 in the
    // highest byte is the last octet.
    hit.clientIPv4 = 0x0500000A;  // 10.0.0.5
    EXPECT_FALSE(env.IsHitIgnored(hit));  // switches off
    // Switched on after the environment was built: IsHitIgnored must look at the options at the
    // time of the call, not at a state kept from construction.
    options.IgnoreHostsOn = true;
    EXPECT_TRUE(env.IsHitIgnored(hit));   // by its address
    // Without the address only the host name is left, and "resolved.example" does not match
    // 10.0.0.*. This shows that the hit before was dropped by its address.
    hit.clientIPv4 = 0;
    EXPECT_FALSE(env.IsHitIgnored(hit));
    // Matches the referrer pattern, whose * covers "page?x=1", yet the hit passes until the
    // referrer switch is on as well: each list has its own switch.
    hit.referrer = "http://spam.example/page?x=1";
    EXPECT_FALSE(env.IsHitIgnored(hit));
    options.IgnoreReferrersOn = true;
    EXPECT_TRUE(env.IsHitIgnored(hit));
}

TEST(ProfileAnalyzerEnvironment, ReaderTakesStoredHostNamesWhenTheProfileResolvesThem)
{
    COptions options(COptions::DeferPreparation{});
    options.DnsNames.Add(0x0500000A, "client.example");
    CProfile profile;
    {
        ProfileAnalyzerEnvironment env(profile, options);
        // A null source tells the reader that there are no stored names to take; a name in
        // DnsNames is not enough while DNSLookup is off.
        EXPECT_EQ(env.GetReaderSettings(0).hostNames, nullptr);
    }
    profile.DNSLookup = true;
    ProfileAnalyzerEnvironment env(profile, options);
    HostNameSource* names = env.GetReaderSettings(0).hostNames;
    ASSERT_NE(names, nullptr);
    // Room for seven characters and the closing zero, so the 14 characters of "client.example" are
    // cut to "client." and the lookup still succeeds.
    char out[8];
    ASSERT_TRUE(names->LookupHostName(0x0500000A, out, sizeof out));
    EXPECT_STREQ(out, "client.");  // cut to the room given
    EXPECT_FALSE(names->LookupHostName(0x0600000A, out, sizeof out));
}

TEST(ProfileAnalyzerEnvironment, DownloadedCopiesKeepTheirEntriesUnderTheRemoteName)
{
    nvltest::TempDir dir;
    COptions options(COptions::DeferPreparation{});
    options.Downloads.SetLogCacheFolder(dir.Path());
    // Asked for after SetLogCacheFolder, since the folder lies under the one set there. File names
    // are appended to it directly, so it has to end with a separator.
    const std::string copies = options.Downloads.GetFolder();
    ASSERT_TRUE(CreateFolderPath(copies));
    ASSERT_TRUE(nvltest::WriteFileBytes(copies + "copy1.log",
                                        "10.0.0.1 - - [12/Dec/2026:10:00:00 +0000] \"GET / HTTP/1.1\" 200 5 \"-\" \"A\"\n"));
    // Ties the bare name of the local copy to the remote log it came from; the lookups below go
    // through this entry in both directions.
    ASSERT_TRUE(options.Downloads.AddEntry("copy1.log", "ftp://logs.example/access.log", "sig"));

    CProfile profile;
    profile.Path = dir / "p.pfl";
    profile.MainLogSource.FilePath = copies + "*.log";
    ProfileAnalyzerEnvironment env(profile, options);
    EXPECT_EQ(env.GetDownloadRemoteName(copies + "copy1.log"), "ftp://logs.example/access.log");
    // The same file name in another folder is an ordinary log: the folder has to match as well as
    // the name.
    EXPECT_EQ(env.GetDownloadRemoteName(dir / "copy1.log"), "");  // not in the copies folder
    EXPECT_EQ(env.LocateDownloadedLog("ftp://logs.example/access.log"), copies + "copy1.log");

    CAnalyzer analyzer(&env, env.GetSettings());
    analyzer.Run();
    AnalyzedLogFields fields;
    // The mask of the profile names the local copies, but the entry in the analysed-log list is
    // found under the remote name.
    ASSERT_TRUE(GetAnalyzedLogEntry(analyzer.GetAnalyzedLogs(), "ftp://logs.example/access.log", fields));
    EXPECT_TRUE(fields.downloaded);
    EXPECT_TRUE(fields.complete);
    EXPECT_EQ(analyzer.GetHitsAccepted(), 1);
}

TEST(ProfileAnalyzerEnvironment, TimeRangeCacheSkipsLogsOutsideTheRange)
{
    nvltest::TempDir dir;
    COptions options(COptions::DeferPreparation{});
    options.TimeRangeCacheOn = true;
    options.TimeRanges.SetLogCacheFolder(dir.Path());
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += "10.0.0.1 - - [12/Dec/2026:10:00:0" + std::to_string(i) + " +0000] \"GET / HTTP/1.1\" 200 5 \"-\" \"A\"\n";
    ASSERT_TRUE(nvltest::WriteFileBytes(dir / "a.log", text));

    CProfile profile;
    profile.Path = dir / "p.pfl";
    profile.MainLogSource.FilePath = dir / "a.log";
    profile.CacheAnalysisResults = false;  // every run starts without analysed logs
    // Each call builds a new environment and analyzer, so it takes up the time range the profile
    // holds at that moment. The options are shared by the calls, and with them the hit times
    // recorded by the first run. The line count goes out through the parameter, the entry of the
    // log through the return value.
    auto run = [&](int64_t& lines) {
        ProfileAnalyzerEnvironment env(profile, options);
        CAnalyzer analyzer(&env, env.GetSettings());
        analyzer.Run();
        lines = analyzer.GetLinesRead();
        AnalyzedLogFields fields;
        EXPECT_TRUE(GetAnalyzedLogEntry(analyzer.GetAnalyzedLogs(), (dir / "a.log").c_str(), fields));
        return fields;
    };
    int64_t lines = 0;
    run(lines);
    EXPECT_EQ(lines, 10);  // read once: its hit times are recorded

    profile.TimeRange = TimeRangeCustom;
    // The whole of January 2020: the end is the last second of the 31st, one less than 1580515200.
    profile.CustomStart = 1577836800;  // 2020
    profile.CustomEnd = 1580515199;
    AnalyzedLogFields skipped = run(lines);
    EXPECT_EQ(lines, 0);  // known to lie outside: not opened
    EXPECT_TRUE(skipped.complete);
    // The log counts as complete although no line of it was taken, and its resume line stays at
    // the start.
    EXPECT_EQ(skipped.resumeLine, 0);

    profile.CustomStart = 1796083200;  // December 2026
    profile.CustomEnd = 1798761599;
    // The recorded times, all on 12 December, now fall inside the range, so the log is opened and
    // read from its first line.
    run(lines);
    EXPECT_EQ(lines, 10);
}

TEST(ProfileAnalyzerEnvironment, ProcessorSetsOfTheReportsTables)
{
    COptions options(COptions::DeferPreparation{});
    ASSERT_TRUE(LoadBuiltinReportTables(options.ReportTables, &options));
    // The order matters: the tables are loaded first, then registered as report items, and only
    // then are processor sets made from them.
    options.ReportItems.RegisterTables(options.ReportTables);
    CProfile profile;
    profile.Options = &options;
    ProfileAnalyzerEnvironment env(profile, options);
    EXPECT_TRUE(env.CountsUniqueIPs());
    std::vector<std::unique_ptr<CProcessorSet>> sets = env.CreateProcessorSets(false);
    ASSERT_EQ(sets.size(), 2u);
    // Every shown table has a processor; General Statistics brings Hosts
    // into its own set, right after it; every member counts in an arena of
    // its own, so that the memory held does not depend on the dealing.
    std::size_t summarySets = 0;
    std::size_t members = 0;
    // Shared by both sets, so an arena used twice is noticed even when its two members sit in
    // different sets.
    std::set<const CAnalyzerMemoryManager*> arenas;
    for (const auto& set : sets) {
        ASSERT_GT(set->GetMemberCount(), 0u);
        members += set->GetMemberCount();
        for (std::size_t i = 0; i < set->GetMemberCount(); ++i) {
            EXPECT_NE(set->GetMember(i)->GetMemoryManager(), set->GetMemoryManager());
            // insert() reports false in second when the arena is already known, which would mean
            // two members share it.
            EXPECT_TRUE(arenas.insert(set->GetMember(i)->GetMemoryManager()).second);
            if (dynamic_cast<CSummaryProcessor*>(set->GetMember(i))) {
                ++summarySets;
                // Ends the test before GetMember(i + 1) could reach past the last member.
                ASSERT_LT(i + 1, set->GetMemberCount());
                EXPECT_NE(dynamic_cast<CHostProcessor*>(set->GetMember(i + 1)), nullptr);
            }
        }
    }
    EXPECT_EQ(summarySets, 1u);
    std::size_t shownTables = 0;
    for (const CCustomReportTable& table : options.ReportTables) {
        bool t = false, c = false, d = false;
        // Fills the three flags with the parts of the table that are shown; one of them is enough
        // for the table to need a processor.
        table.GetReportParts(profile, t, c, d, false);
        if (table.iTableType == kTableTypeOrdinary && (t || c || d))
            ++shownTables;
    }
    // Equality also rules out duplicates: a Hosts processor made once for General Statistics and
    // again for its own table would make the members outnumber the tables.
    EXPECT_EQ(members, shownTables);

    // The analyzer keeps only the sets that write something.
    CAnalyzer analyzer(&env, env.GetSettings());
    analyzer.CreateProcessors(false);
    ASSERT_EQ(analyzer.GetProcessorSets().size(), 2u);
    EXPECT_GT(analyzer.GetProcessorSets()[0]->GetReportItemCount(), 0);

    // Without host reporting General Statistics stands alone: no Hosts
    // processor is made when the Hosts table is not shown by itself.
    options.DisableHostReporting = true;
    ProfileAnalyzerEnvironment noHosts(profile, options);
    EXPECT_FALSE(noHosts.CountsUniqueIPs());
    CAnalyzer second(&noHosts, noHosts.GetSettings());
    second.CreateProcessors(false);
    ASSERT_EQ(second.GetProcessorSets().size(), 2u);
    for (const auto& kept : second.GetProcessorSets()) {
        // The cast is unchecked and relies on the kept sets being the CProcessorSet objects that
        // CreateProcessorSets made.
        auto* set = static_cast<CProcessorSet*>(kept.get());
        for (std::size_t i = 0; i < set->GetMemberCount(); ++i)
            EXPECT_EQ(dynamic_cast<CHostProcessor*>(set->GetMember(i)), nullptr);
    }
}

TEST(ProfileAnalyzerEnvironment, RelativeTimeRangesFollowTheProfilesClock)
{
    // 2026-12-14 20:00:00 UTC: already 06:00 on the 15th ten hours east,
    // still 12:00 on the 14th eight hours west.
    const int64_t now = 1797278400;
    const int64_t dec14 = 1797206400;
    const int64_t dec15 = dec14 + 86400;
    struct Case {
        double hoursEast;
        int32_t kind;
        int64_t start;
        int64_t end;
    };
    // The limits are in the profile's clock and are not turned back into UTC. Ten hours east, now
    // plus 36000 is 1797314400, which is 21600 seconds into dec15, so today starts at dec15 itself
    // and not at dec15 - 36000. Eight hours west, now minus 28800 is 43200 seconds into dec14. The
    // end is the last second that still belongs to the day.
    const Case cases[] = {
        {0, TimeRangeToday, dec14, dec15 - 1},
        {10, TimeRangeToday, dec15, dec15 + 86399},
        {-8, TimeRangeToday, dec14, dec15 - 1},
        {10, TimeRangeYesterday, dec14, dec15 - 1},
        {-8, TimeRangeYesterday, dec14 - 86400, dec14 - 1},
    };
    for (const Case& c : cases) {
        CProfile profile;
        profile.CustomAnalysisSettings = true;
        profile.AnalysisSettings.TimeZoneMode = 2;
        profile.AnalysisSettings.CustomTimeOffset = c.hoursEast;
        profile.TimeRange = c.kind;
        ProfileAnalyzerEnvironment env(profile, g_options);
        int64_t start = 0, end = 0;
        // Starts as true so that the check below proves the call cleared it.
        bool all = true;
        env.GetTimeRange(now, start, end, all);
        EXPECT_FALSE(all);
        EXPECT_EQ(start, c.start) << c.hoursEast << " " << c.kind;
        EXPECT_EQ(end, c.end) << c.hoursEast << " " << c.kind;
    }
}

TEST(ProfileAnalyzerEnvironment, SearchAnswersKeptPerReferrerMatchTheEngineList)
{
    // Every test case has a data folder of its own: the shipped rule files
    // are loaded from there.
    COptions options;
    options.Load();
    ASSERT_GT(options.SearchEngines.GetCount(), 50u);
    CProfile profile;
    ProfileAnalyzerEnvironment env(profile, options);
    // A search with a phrase, a page that is no search, a quoted phrase with escapes, a search
    // address without a phrase parameter, and an empty referrer.
    const std::vector<std::string> referrers = {
        "https://www.bing.com/search?q=access+logs",
        "https://example.org/links.html",
        "https://www.google.com/search?q=%22log+analyzer%22&hl=en",
        "https://www.bing.com/search?form=x",
        "",
    };
    // What the engine list itself says of a referrer.
    auto expected = [&](const std::string& referrer, std::string& engine, std::string& phrase) {
        std::string phraseText;
        const CSearchEngineNode* node = options.FindSearchEngine(referrer, phraseText);
        if (!node)
            return false;
        // Set before the phrase is looked for: a referrer of a known engine without a phrase
        // returns false but still names the engine.
        engine = node->name;
        phrase.clear();
        return ExtractSearchPhrase(phraseText, *node, phrase) && !phrase.empty();
    };
    // Interleaved asks, and enough other referrers in between that the
    // kept answers start again more than once.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 5000; ++i) {
            // Marker texts that show whether a referrer of no engine leaves the caller's string
            // alone.
            std::string engine = "unchanged", phrase = "unchanged";
            EXPECT_FALSE(env.FindSearch("https://site" + std::to_string(i) + ".example/", engine, phrase));
            EXPECT_EQ(engine, "unchanged");
            // Lets i = 0, 997, 1994, 2991, 3988 and 4985 through, so the fixed referrers are asked
            // six times a round with nearly a thousand others between.
            if (i % 997 != 0)
                continue;
            for (const std::string& referrer : referrers) {
                SCOPED_TRACE(referrer);
                std::string wantEngine, wantPhrase, engine, phrase;
                const bool want = expected(referrer, wantEngine, wantPhrase);
                EXPECT_EQ(env.FindSearch(referrer, engine, phrase), want);
                // Compared also when no phrase is expected, because a kept answer has to bring
                // back the engine name in that case too.
                EXPECT_EQ(engine, wantEngine);
                if (want) {
                    EXPECT_EQ(phrase, wantPhrase);
                }
            }
        }
    }
    // Fixed texts at the end, since the comparisons above would also pass if the engine list and
    // the kept answers were wrong in the same way. The + of the query comes out as a space.
    std::string engine, phrase;
    ASSERT_TRUE(env.FindSearch(referrers[0], engine, phrase));
    EXPECT_EQ(engine, "Bing");
    EXPECT_EQ(phrase, "access logs");
}
