// Writes the report of a given access log for the browser test: the log is
// analysed as a profile of the global defaults, the way the program's own
// Analyze command does it, into one report of the log's whole period in the
// given folder (the data folder is the one of XDG_DATA_HOME).
//
//   make_real_log_report <output folder> <access log>

#include "analysis/ProfileAnalysis.h"
#include "platform/DocumentOpener.h"
#include "settings/Options.h"
#include "settings/Profile.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_real_log_report <output folder> <access log>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    COptions options;
    options.Load();
    CProfile profile;
    profile.Name = "Real log";
    profile.Path = folder + "Real log.pfl";
    profile.MainLogSource.Source = CLogSource::LocalFile;
    profile.MainLogSource.FilePath = argv[2];
    profile.MainReportDest.Type = CReportDest::Folder;
    profile.MainReportDest.OutputFolder = folder + "Report/";
    // The report is checked, not shown: nothing is opened.
    struct NoOpener : CDocumentOpener {
        OpenResult Open(const std::string&) override { return OpenResult::Ok; }
        OpenResult OpenWith(const std::string&, const std::string&) override { return OpenResult::Ok; }
    } opener;
    const ProfileAnalysisResult result = AnalyzeProfile(profile, options, &opener);
    if (result.outcome != AnalysisOutcome::Succeeded || result.reportPath.empty()) {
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
