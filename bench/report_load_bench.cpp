// Load time and memory of every report table of an analysis cache for one
// report range: the processors a report of the global defaults makes load the
// range one after another and write into a builder that keeps nothing. One
// line per table: seconds, node memory the table held, rows held, title.
//
//   report_load_bench CACHE_FILE FROM TO [report|plain|merged|threads=N]
//
// FROM and TO are times (seconds since 1970) of the first and last day of the
// range. "report" (the default) loads as a report does; "plain" loads every
// key of the range, as reports did before they kept only the rows they show;
// "merged" merges the day blocks of every table that allows it, however few.
// "threads=N" loads as a report does, the whole set at once on N threads as
// a report of the multithreaded mode does: one line, the seconds in all.
//
// A cache to measure: run tools/analyze_profile --logs LOG --name NAME with
// XDG_DATA_HOME set; the cache is "Norvale Lite/LogCache/NAME.cache" below it.

#include "analysis/ReportGeneration.h"
#include "processors/AnalysisCache.h"
#include "processors/CustomTableProcessor.h"
#include "processors/DataProcLink.h"
#include "processors/HostProcessor.h"
#include "processors/ProcessorSet.h"
#include "report/ReportBuilder.h"
#include "settings/Options.h"
#include "settings/Profile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Keeps nothing of what the tables write.
class NullBuilder : public CReportBuilder {
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: report_load_bench CACHE_FILE FROM TO [report|plain|merged]\n");
        return 2;
    }
    const std::string path = argv[1];
    const time_t from = std::strtoll(argv[2], nullptr, 10);
    const time_t to = std::strtoll(argv[3], nullptr, 10);
    const bool plain = argc > 4 && std::strcmp(argv[4], "plain") == 0;
    const bool merged = argc > 4 && std::strcmp(argv[4], "merged") == 0;
    const int threads = argc > 4 && std::strncmp(argv[4], "threads=", 8) == 0 ? std::atoi(argv[4] + 8) : 0;

    g_options.Load();
    CProfile profile;
    profile.Name = "bench";
    profile.Options = &g_options;
    // The link map outlives the processors that publish into it.
    CDataProcLink links;
    auto sets = MakeReportProcessorSets(profile, g_options, true);
    CAnalysisCache cache;
    if (!cache.Open(path, kCacheReadOnly)) {
        std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), cache.GetLastErrorText().c_str());
        return 1;
    }
    NullBuilder builder;
    double total = 0;
    for (auto& set : sets) {
        set->linkMap = &links;
        set->Prepare();
        set->PublishLinks();
        if (threads > 0) {
            set->boundedReportLoad = true;
            set->reportLoadThreads = threads;
            const auto start = std::chrono::steady_clock::now();
            const bool ok = set->LoadAndWriteReport(&cache, from, to, &builder).IsDone();
            total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!ok)
                std::printf("the load failed\n");
            continue;
        }
        for (std::size_t i = 0; i < set->GetMemberCount(); ++i) {
            CDataProcessor* member = set->GetMember(i);
            member->boundedReportLoad = !plain;
            if (merged)
                member->mergedLoadFromBytes = 0;
            const auto start = std::chrono::steady_clock::now();
            const bool ok = member->LoadAndWriteReport(&cache, from, to, &builder).IsDone();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            total += seconds;
            std::string title = "General Statistics";
            std::size_t rows = 0;
            if (auto* table = dynamic_cast<CCustomTableProcessor*>(member)) {
                title = table->GetTable() ? table->GetTable()->Title : "?";
                rows = table->GetWholeList().itemCount;
            } else if (auto* hosts = dynamic_cast<CHostProcessor*>(member)) {
                title = "Hosts";
                rows = hosts->GetWholeList().itemCount;
            }
            std::printf("%8.3f s %10lld KB %8zu rows  %s%s\n", seconds,
                        static_cast<long long>(member->GetMemoryUsed() / 1024), rows, title.c_str(),
                        ok ? "" : "  (failed)");
        }
    }
    std::printf("%8.3f s in all\n", total);
    sets.clear();
    cache.Close();
    return 0;
}
