// The cost of the analysis's reading thread alone: a log is read through the
// log reader of a profile of the global defaults (as `analyze_profile --logs`
// runs it), each hit classified and added to the visit map, and each visit
// finished, with no processor set behind it. Every phase is timed on its own
// so that the parser's share and the visit map's show apart. Prints one line
// of tab-separated name=value fields per pass (best of RUNS).
//
//   reading_thread LOG [RUNS] [read|visits]
//
// The last argument runs one pass only (for an instruction count under
// valgrind --tool=cachegrind, say).
// Data folder as for analyze_profile (XDG_DATA_HOME); nothing is written.

#include "analysis/Analyzer.h"
#include "analysis/AnalyzerProfileEnvironment.h"
#include "analysis/LogReader.h"
#include "foundation/FileUtils.h"
#include "processors/LogHit.h"
#include "settings/DataFolder.h"
#include "settings/Options.h"
#include "settings/Profile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Pass {
    double seconds = 0;
    int64_t lines = 0;
    int64_t hits = 0;
    int64_t visits = 0;
};

// Reads every line; with an analyzer, every hit goes through it and the
// visits left open at the end are closed.
Pass Run(ProfileAnalyzerEnvironment& env, const std::string& path, bool analyze)
{
    AnalyzerSettings settings = env.GetSettings();
    // The map never refuses a hit for memory here: no save would follow.
    settings.visitMemoryLimit = int64_t(1) << 40;
    settings.multithreaded = false;
    CAnalyzer analyzer(&env, settings);
    CLogReader reader(env.GetReaderSettings(0), true, 0, 0);
    auto hit = std::make_unique<LogHit>();
    Pass pass;
    const auto start = std::chrono::steady_clock::now();
    reader.Open(path, std::string(), 0);
    int percent = 0;
    bool eof = false;
    for (;;) {
        const bool isHit = reader.ReadNextHit(percent, pass.lines, *hit, eof);
        if (eof)
            break;
        if (!isHit)
            continue;
        ++pass.hits;
        if (analyze)
            analyzer.ProcessHit(*hit);
    }
    if (analyze)
        analyzer.GetUserMap().FlushAll();
    reader.Close();
    pass.seconds = Seconds(start);
    pass.visits = analyzer.GetVisitsCounted();
    return pass;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: reading_thread LOG [RUNS] [read|visits]\n");
        return 2;
    }
    const std::string path = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string only = argc > 3 ? argv[3] : "";
    if (!FileExists(path)) {
        std::fprintf(stderr, "reading_thread: no file %s\n", path.c_str());
        return 1;
    }
    g_options.Load();
    CProfile profile;
    profile.Name = "reading_thread";
    profile.Path = AddBackslash(GetAppDataFolder("Profiles")) + profile.Name + ".pfl";
    profile.MainLogSource.Source = CLogSource::LocalFile;
    profile.MainLogSource.FilePath = path;
    ProfileAnalyzerEnvironment env(profile, g_options);

    for (const bool analyze : {false, true}) {
        if ((only == "read" && analyze) || (only == "visits" && !analyze))
            continue;
        Pass best;
        for (int i = 0; i < runs; ++i) {
            const Pass pass = Run(env, path, analyze);
            if (i == 0 || pass.seconds < best.seconds)
                best = pass;
        }
        std::printf("pass=%s\tlines=%lld\thits=%lld\tvisits=%lld\tseconds=%.3f\tlines_per_s=%.0f\n",
                    analyze ? "read+visits" : "read", static_cast<long long>(best.lines),
                    static_cast<long long>(best.hits), static_cast<long long>(best.visits), best.seconds,
                    best.seconds > 0 ? best.lines / best.seconds : 0.0);
    }
    return 0;
}
