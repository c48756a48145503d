// Headless driver of one analysis: the same session and engine that the
// Analyze command uses, with the data folder of XDG_DATA_HOME. Progress lines
// go to stderr; at the end one line of tab-separated fields goes to stdout:
//   status= lines= hits= visits= seconds= peak_rss_kb= saves= report= error=
// The exit code is 0 only for status=ok.
//
//   analyze_profile PROFILE.pfl
//   analyze_profile --logs PATHTEXT [--name TITLE]
//
// The second form names the logs directly (masks separated by ';') and runs
// with the global defaults, under the cache name TITLE.

#include "analysis/AnalysisSession.h"
#include "analysis/Analyzer.h"
#include "analysis/AnalyzerProfileEnvironment.h"
#include "analysis/ReportGeneration.h"
#include "foundation/FileUtils.h"
#include "platform/DocumentOpener.h"
#include "processors/ProcessorSet.h"
#include "settings/DataFolder.h"
#include "settings/Options.h"
#include "settings/Profile.h"

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

class WaitingClient : public CAnalysisSessionClient {
public:
    void OnSessionChanged() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_changed = true;
        m_wake.notify_one();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_wake.wait_for(lock, std::chrono::milliseconds(500), [&] { return m_changed; });
        m_changed = false;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_changed = false;
};

const char* StatusText(AnalysisStatus status)
{
    switch (status) {
    case AnalysisStatus::Ok: return "ok";
    case AnalysisStatus::Cancelled: return "cancelled";
    default: return "error";
    }
}

// Tabs and line breaks would break the one-line result.
std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

long PeakRssKb()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The driver prints where the report is and never opens it.
class NoOpener : public CDocumentOpener {
public:
    OpenResult Open(const std::string&) override { return OpenResult::Ok; }
    OpenResult OpenWith(const std::string&, const std::string&) override { return OpenResult::Ok; }
};

int Usage()
{
    std::fprintf(stderr, "usage: analyze_profile PROFILE.pfl\n       analyze_profile --logs PATHTEXT [--name TITLE]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string logs;
    std::string title = "analyze_profile";
    std::string profilePath;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--logs") == 0 && i + 1 < argc)
            logs = argv[++i];
        else if (std::strcmp(argv[i], "--name") == 0 && i + 1 < argc)
            title = argv[++i];
        else if (argv[i][0] != '-' && profilePath.empty())
            profilePath = argv[i];
        else
            return Usage();
    }
    if (profilePath.empty() == logs.empty())
        return Usage();

    const auto start = std::chrono::steady_clock::now();
    AnalysisSnapshot end;
    g_options.Load();
    // Everything the analysis reads of the profile and the options is taken
    // here, on this thread, before the analysis thread starts.
    CProfile profile;
    std::unique_ptr<BasicAnalyzerEnvironment> env;
    AnalyzerSettings settings;
    if (!profilePath.empty()) {
        if (!FileExists(profilePath)) {
            end.status = AnalysisStatus::Error;
            end.errorMessage = "Cannot open profile " + profilePath;
        } else {
            profile.Load(profilePath);
            auto profileEnv = std::make_unique<ProfileAnalyzerEnvironment>(profile, g_options);
            settings = profileEnv->GetSettings();
            env = std::move(profileEnv);
        }
    } else {
        env = std::make_unique<BasicAnalyzerEnvironment>();
        env->logPathText = logs;
        const std::string cacheFolder =
            g_options.LogCacheFolder.empty() ? GetAppDataFolder("LogCache") : AddBackslash(g_options.LogCacheFolder);
        env->cachePath = cacheFolder + "AnalysisCache/" + title + ".db";
        settings = AnalyzerSettings::FromOptions(g_options);
    }
    NoOpener opener;
    std::unique_ptr<CReportGenerator> reports;
    if (env) {
        // The report goes where the profile sends it; the second form writes
        // into the data folder's Report/<title>/.
        if (profilePath.empty() || profile.MainReportDest.OutputFolder.empty()) {
            profile.MainReportDest.Type = CReportDest::Folder;
            profile.MainReportDest.OutputFolder = AddBackslash(GetAppDataFolder("Report")) + title + "/";
        }
        reports = std::make_unique<CReportGenerator>(profile, g_options, &opener);
        env->makeProcessorSets = [&](bool singleList) { return MakeReportProcessorSets(profile, g_options, singleList); };
        env->makeReports = [&](CAnalyzer& analyzer) { return reports->MakeAndOpenReports(analyzer); };
        g_options.PrepareCachesForAnalysis();
        WaitingClient client;
        CAnalysisSession session(&client);
        session.Start([&](std::atomic<bool>& cancel) {
            return std::make_unique<CAnalyzer>(env.get(), settings, &cancel);
        });
        std::string lastLine;
        while (!session.IsFinished()) {
            client.Wait();
            const AnalysisSnapshot now = session.TakeSnapshot();
            std::string line = now.caption + ": " + now.text;
            if (line != lastLine) {
                std::fprintf(stderr, "%s\n", line.c_str());
                lastLine = line;
            }
        }
        session.Join();
        end = session.TakeSnapshot();
        g_options.FinishCachesAfterAnalysis();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string report = end.reportPath;
    std::printf("status=%s\tlines=%lld\thits=%lld\tvisits=%lld\tseconds=%.3f\tpeak_rss_kb=%ld\tsaves=%d\treport=%s\terror=%s\n",
                StatusText(end.status), static_cast<long long>(end.lines), static_cast<long long>(end.hits),
                static_cast<long long>(end.visits), seconds, PeakRssKb(), end.saves, OneLine(report).c_str(),
                end.status == AnalysisStatus::Error ? OneLine(end.errorMessage).c_str() : "");
    return end.status == AnalysisStatus::Ok ? 0 : 1;
}
