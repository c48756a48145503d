// Writes a real report for the browser test: a generated combined log over
// two months and a new year is analysed with a profile that asks for
// reports of additional time ranges, and the report is written into the
// given folder (the data folder is the one of XDG_DATA_HOME). A language
// name writes the report in that report language.
//
// With --log the given log is analysed instead, and the report also shows a
// table with groups (browsers by operating system) and the goal tables of
// two goals.
//
//   make_analysis_report <output folder> [language]
//   make_analysis_report <output folder> --log <log file>

#include "analysis/Analyzer.h"
#include "analysis/AnalyzerEnvironment.h"
#include "analysis/ProfileAnalysis.h"
#include "analysis/ReportGeneration.h"
#include "platform/DocumentOpener.h"
#include "processors/ProcessorSet.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "settings/ReportItems.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <string>

namespace {

struct NoOpener : CDocumentOpener {
    OpenResult Open(const std::string&) override { return OpenResult::Ok; }
    OpenResult OpenWith(const std::string&, const std::string&) override { return OpenResult::Ok; }
};

void WriteLog(const std::string& path, int lines)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* const paths[] = {"/", "/index.html", "/about.html", "/img/logo.png", "/missing.html"};
    static const int statuses[] = {200, 200, 200, 304, 404};
    std::mt19937 rng(11);
    std::ofstream out(path, std::ios::binary);
    int64_t t = 1765324800;  // 10 December 2025
    for (int i = 0; i < lines; ++i) {
        t += static_cast<int64_t>(rng() % 3600);
        const time_t tt = static_cast<time_t>(t);
        struct tm parts {};
        gmtime_r(&tt, &parts);
        char line[400];
        std::snprintf(line, sizeof line,
                      "10.0.%u.%u - - [%02d/%s/%04d:%02d:%02d:%02d +0000] \"GET %s HTTP/1.1\" %d %u \"-\" "
                      "\"Mozilla/5.0 (X11; Linux x86_64) Firefox/121.0\"\n",
                      static_cast<unsigned>(rng() % 4), 1 + static_cast<unsigned>(rng() % 50), parts.tm_mday,
                      months[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec,
                      paths[rng() % 5], statuses[rng() % 5], static_cast<unsigned>(rng() % 50000));
        out << line;
    }
}

} // namespace

// Browsers by operating system, a built-in table with groups that the
// default report contents leave out.
constexpr const char* kBrowsersByOsTable = "F0FD6714-5742-43D5-90DB-F0F866B969DF";

int main(int argc, char** argv)
{
    const bool givenLog = argc == 4 && std::string(argv[2]) == "--log";
    if (argc != 2 && (argc != 3 || std::string(argv[2]) == "--log") && !givenLog) {
        std::fprintf(stderr, "usage: make_analysis_report <output folder> [language | --log <log file>]\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    const std::string log = givenLog ? std::string(argv[3]) : folder + "access.log";
    if (!givenLog)
        WriteLog(log, 1500);
    COptions options;
    options.Load();
    CProfile profile;
    profile.Name = "Browser check";
    profile.AdditionalTimeRanges = true;
    profile.MainReportDest.Type = CReportDest::Folder;
    profile.MainReportDest.OutputFolder = folder + "Report/";
    if (argc == 3) {
        profile.MainReportDest.Format.CustomGeneral = true;
        profile.MainReportDest.Format.Language = argv[2];
    }
    if (givenLog) {
        profile.TrackPaidSearchAndGoals = true;
        for (const auto& [name, mask] : {std::pair<const char*, const char*>{"Downloads", "*.tar.gz *.zip *.deb *.pdf"},
                                         {"Feeds", "*.xml *.rss"}}) {
            CConversionGoal goal;
            goal.Name = name;
            goal.FileMask = mask;
            profile.Goals.push_back(goal);
        }
        profile.CustomReportContents = true;
        profile.ReportItems.CopyFrom(options.ReportItems);
        profile.ReportItems.SetShown(kBrowsersByOsTable, kPartTable, true);
        // The program's own analysis: agent rules, places and goals as a
        // user's profile gets them.
        profile.Options = &options;
        profile.Path = folder + "Browser check.pfl";
        profile.MainLogSource.FilePath = log;
        NoOpener opener;
        const ProfileAnalysisResult result = AnalyzeProfile(profile, options, &opener);
        if (!result.errorMessage.empty() || result.reportPath.empty()) {
            std::fprintf(stderr, "analysis failed: %s\n", result.errorMessage.c_str());
            return 1;
        }
        std::printf("%s\n", result.reportPath.c_str());
        // The font caches that the charts' texts filled are freed, so that a
        // leak checker sees only what the report code leaves.
        cairo_debug_reset_static_data();
        FcFini();
        return 0;
    }
    NoOpener opener;
    CReportGenerator generator(profile, options, &opener);
    BasicAnalyzerEnvironment env;
    env.logPathText = log;
    env.cachePath = folder + "cache.db";
    env.makeProcessorSets = [&](bool singleList) { return MakeReportProcessorSets(profile, options, singleList); };
    env.makeReports = [&](CAnalyzer& analyzer) { return generator.MakeAndOpenReports(analyzer); };
    CAnalyzer analyzer(&env, AnalyzerSettings::FromOptions(options));
    analyzer.Run();
    std::string message, title, topic;
    analyzer.GetError(message, title, topic);
    if (!message.empty() || analyzer.GetReportPath().empty()) {
        std::fprintf(stderr, "analysis failed: %s\n", message.c_str());
        return 1;
    }
    std::printf("%s\n", analyzer.GetReportPath().c_str());
    return 0;
}
