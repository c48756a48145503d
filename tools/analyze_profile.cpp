// Headless driver of one analysis: the same entry point that the Analyze
// command uses, with the data folder of XDG_DATA_HOME. Progress goes to
// stderr: one redrawn line on a terminal, else one line per step. What was
// written where and not delivered (FTP, e-mail, the report web server, PDF,
// the Vavav Evoduri format), and what the run tells about its logs that is
// no error (a rotated log it recognised), go to stderr as "note:" lines. At
// the end one line of tab-separated fields goes to stdout:
//   status= lines= hits= visits= seconds= peak_rss_kb= saves= report=
//   rejected= rejected_why= warnings= error= notes= directives=
//   out_of_range= filtered= counted_before=
// (lines, hits: what this run read and counted, not the report's totals;
// rejected: lines rejected as faulty, rejected_why their reasons; warnings:
// logs skipped, or read only up to damage; notes: the notes above; several
// joined by " | ";
// directives: directive and comment lines; out_of_range: lines outside the
// profile's time range; filtered: hits the profile's filters left out;
// counted_before: hits of a log read whole that an earlier run counted, a
// log edited since).
// lines = hits + rejected + directives + out_of_range + filtered +
// counted_before. Control
// bytes (of a log's name, say) are written out as \xHH; report= is the
// report's path with only that done to it (the folder of a TITLE with a tab
// holds the tab itself, shown as \x09). A run whose report
// was written is ok whatever it did not deliver. The exit code is 0 only for
// status=ok.
//
//   analyze_profile PROFILE.pfl [--name TITLE] [--threads]
//   analyze_profile --logs PATHTEXT [--name TITLE] [--threads]
//
// The second form names the logs directly (masks separated by ';') and runs
// a profile of the global defaults. TITLE titles the report and names the
// report folder (and, in the second form, the cache). --threads counts the
// statistics on worker threads, one per processor set (the multithreaded
// mode); cache and report are the same as without it.

#include "analysis/ConsoleProgress.h"
#include "analysis/ProfileAnalysis.h"
#include "foundation/FileUtils.h"
#include "platform/DocumentOpener.h"
#include "settings/DataFolder.h"
#include "settings/Options.h"
#include "settings/Profile.h"

#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The driver runs without a desktop (scripts, CI): the report's path goes to
// stdout as report=, and no browser is started for it.
class ReportNotOpened : public CDocumentOpener {
public:
    OpenResult Open(const std::string&) override { return OpenResult::Ok; }
    OpenResult OpenWith(const std::string&, const std::string&) override { return OpenResult::Ok; }
};

const char* OutcomeText(AnalysisOutcome outcome)
{
    switch (outcome) {
    case AnalysisOutcome::Succeeded: return "ok";
    case AnalysisOutcome::Cancelled: return "cancelled";
    default: return "error";
    }
}

// Tabs and line breaks would break the one-line result, other control bytes
// the terminal. A message's paragraphs (the file, then the cause) are joined
// by ": " unless the first ends a sentence.
std::string OneLine(const std::string& text)
{
    std::string line;
    bool breakPending = false;
    for (const char c : text) {
        if (c == '\t' || c == '\n' || c == '\r') {
            breakPending = !line.empty();
            continue;
        }
        if (breakPending) {
            const char last = line.back();
            if (last != '.' && last != ':' && last != '!' && last != '?')
                line += ':';
            line += ' ';
            breakPending = false;
        }
        line += c;
    }
    return CConsoleProgress::Escape(line);
}

std::string JoinWarnings(const std::vector<std::string>& warnings)
{
    std::string text;
    for (const std::string& warning : warnings)
        text += (text.empty() ? "" : " | ") + OneLine(warning);
    return text;
}

long PeakRssKb()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int Usage()
{
    std::fprintf(stderr, "usage: analyze_profile PROFILE.pfl [--name TITLE] [--threads]\n"
                         "       analyze_profile --logs PATHTEXT [--name TITLE] [--threads]\n");
    return 2;
}

void PrintResult(const ProfileAnalysisResult& end, double seconds)
{
    std::string notes;
    for (const std::string& note : end.notices) {
        std::fprintf(stderr, "note: %s\n", OneLine(note).c_str());
        notes += (notes.empty() ? "" : " | ") + OneLine(note);
    }
    std::printf("status=%s\tlines=%lld\thits=%lld\tvisits=%lld\tseconds=%.3f\tpeak_rss_kb=%ld\tsaves=%d\treport=%s\t"
                "rejected=%lld\trejected_why=%s\twarnings=%s\terror=%s\tnotes=%s\tdirectives=%lld\t"
                "out_of_range=%lld\tfiltered=%lld\tcounted_before=%lld\n",
                OutcomeText(end.outcome), static_cast<long long>(end.lines), static_cast<long long>(end.hits),
                static_cast<long long>(end.visits), seconds, PeakRssKb(), end.saves,
                CConsoleProgress::Escape(end.reportPath).c_str(),
                static_cast<long long>(end.rejected.Total()), DescribeLineRejects(end.rejected).c_str(),
                JoinWarnings(end.warnings).c_str(),
                OneLine(CConsoleProgress::CommandLineMessage(end.errorMessage)).c_str(), notes.c_str(),
                static_cast<long long>(end.rejected.directives), static_cast<long long>(end.rejected.outsideRange),
                static_cast<long long>(end.rejected.filtered), static_cast<long long>(end.rejected.countedBefore));
}

int TerminalWidth()
{
    struct winsize size {};
    return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Under a limit on file size (ulimit -f) a write fails with EFBIG and the
    // run ends with its result line, instead of death by SIGXFSZ.
    std::signal(SIGXFSZ, SIG_IGN);
    std::string logs;
    std::string title = "analyze_profile";
    std::string profilePath;
    bool named = false;
    bool threads = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0)
            threads = true;
        else if (std::strcmp(argv[i], "--logs") == 0 && i + 1 < argc)
            logs = argv[++i];
        else if (std::strcmp(argv[i], "--name") == 0 && i + 1 < argc) {
            title = argv[++i];
            named = true;
        } else if (argv[i][0] != '-' && profilePath.empty())
            profilePath = argv[i];
        else
            return Usage();
    }
    if (profilePath.empty() == logs.empty())
        return Usage();
    // The title names the cache file and the report folder: a name with a
    // separator or a leading dot would put them elsewhere.
    if (!IsPlainFileName(title)) {
        std::fprintf(stderr, "analyze_profile: --name must be a plain file name: %s\n",
                     CConsoleProgress::Escape(title).c_str());
        return 2;
    }
    // The cache's files are named after the title with up to 15 bytes more;
    // a longer title would make a profile whose later runs all fail.
    if (title.size() > CProfile::kMaxStorageNameBytes) {
        std::fprintf(stderr,
                     "analyze_profile: --name is too long (%zu bytes, at most %zu): the file names made from it "
                     "would not fit the file system\n",
                     title.size(), CProfile::kMaxStorageNameBytes);
        return 2;
    }

    const auto start = std::chrono::steady_clock::now();
    g_options.Load();
    CProfile profile;
    if (!profilePath.empty()) {
        if (!FileExists(profilePath)) {
            ProfileAnalysisResult end;
            end.errorMessage = "Cannot open profile " + profilePath;
            PrintResult(end, 0);
            return 1;
        }
        profile.Load(profilePath);
        if (named)
            profile.Name = title;
    } else {
        // A profile that is never saved: its path only names the cache.
        profile.Name = title;
        profile.Path = AddBackslash(GetAppDataFolder("Profiles")) + title + ".pfl";
        profile.MainLogSource.Source = CLogSource::LocalFile;
        profile.MainLogSource.FilePath = logs;
    }
    // The report goes where the profile sends it; without a folder of its
    // own it goes into the data folder's Report/<title>/.
    if (profilePath.empty() || profile.MainReportDest.OutputFolder.empty()) {
        profile.MainReportDest.Type = CReportDest::Folder;
        profile.MainReportDest.OutputFolder = AddBackslash(GetAppDataFolder("Report")) + title + "/";
    }

    const bool terminal = isatty(STDERR_FILENO) == 1;
    CConsoleProgress progress(stderr, terminal, terminal ? TerminalWidth() : 0);
    ReportNotOpened notOpened;
    const ProfileAnalysisResult end = AnalyzeProfile(
        profile, g_options, &notOpened,
        [&](const AnalysisSnapshot& now) { progress.Show(now.caption, now.text); }, threads);
    progress.Finish();
    PrintResult(end, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return end.outcome == AnalysisOutcome::Succeeded ? 0 : 1;
}
