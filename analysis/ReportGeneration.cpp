#include "analysis/ReportGeneration.h"

#include "processors/AnalysisCache.h"
#include "platform/CacheLockFile.h"
#include "analysis/Analyzer.h"
#include "analysis/ReportDelivery.h"
#include "foundation/FileUtils.h"
#include "platform/DocumentOpener.h"
#include "processors/ProcessorFactory.h"
#include "processors/ProcessorSet.h"
#include "report/CSVReportBuilder.h"
#include "report/HTMLReportBuilder.h"
#include "settings/CustomReportTable.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "settings/TableTitles.h"
#include "settings/WebServerSettings.h"

#include <unistd.h>

#include <chrono>
#include <exception>

namespace {

const char* const kReportTitle = "Report";
const char* const kAnalysisTitle = "Analysis";

// Ends the report step when the run rebuilds a damaged cache and makes the
// report again; not an error, so no handler of errors takes it.
struct CacheRebuildPending {};

// A cache found damaged goes, whatever part of it the damage is in. The run
// that makes the report rebuilds it from the logs at once when it can;
// otherwise the error says that it was damaged and that the next analysis
// rebuilds it.
void DamagedCache(CReportRunObserver& observer, const std::string& cachePath, std::string message, const char* title)
{
    if (CAnalysisCache::DeleteCacheFile(cachePath)) {
        if (observer.RebuildDamagedCache())
            throw CacheRebuildPending();
        message += std::string("\n\n") + CAnalysisCache::kDamagedCacheNote;
    }
    observer.Fail(message, title, "");
}

bool HostReporting(const CProfile& profile, const COptions& options)
{
    if (profile.CustomAnalysisSettings && profile.AnalysisSettings.HostReporting > 0)
        return profile.AnalysisSettings.HostReporting != 2;
    return !options.DisableHostReporting;
}

bool HasProcessor(const CCustomReportTable& table)
{
    return CreateDataProcessor(nullptr, &table, false, true, std::string()) != nullptr;
}

// Which parts of a table the report shows; only tables that have a
// processor, since no other table can fill its page.
void ReportParts(const CProfile& profile, const COptions& options, const CCustomReportTable& table, bool& showTable,
                 bool& chart, bool& dailyChart)
{
    showTable = chart = dailyChart = false;
    if (!table.Enabled || table.iTableType != kTableTypeOrdinary || !HasProcessor(table))
        return;
    // A profile with report contents of its own chooses its tables.
    const CReportItems& items = profile.CustomReportContents ? profile.ReportItems : options.ReportItems;
    showTable = items.IsVisible(table.id, kPartTable);
    chart = table.Chart && items.IsVisible(table.id, kPartChart);
    dailyChart = table.DailyChart && table.GroupData == 0 && !IsTimeDataKind(table.MainData) &&
                 items.IsVisible(table.id, kPartDailyChart);
}

} // namespace

std::string UnwrittenFormatMessage(int32_t format)
{
    const char* name = format == CReportFormat::PDF ? "PDF" : "Vavav Evoduri";
    return std::string("Cannot write the ") + name +
           " report: this version writes HTML and CSV reports only. Choose HTML or CSV as the report format.";
}

namespace {

int64_t DayStart(int64_t time)
{
    return time / 86400 * 86400;
}

} // namespace

ReportRun DescribeReportRun(const CAnalyzer& analyzer)
{
    ReportRun run;
    run.cachePath = analyzer.GetCachePath();
    run.holdsCacheLock = analyzer.HoldsCacheLock();
    run.firstHitTime = analyzer.GetFirstHitTime();
    run.lastHitTime = analyzer.GetLastHitTime();
    run.proxyLog = analyzer.IsProxyLog();
    run.loadThreads = analyzer.IsMultithreaded() ? analyzer.WorkerSetCount() : 1;
    return run;
}

void CAnalyzerReportObserver::SetProgress(const std::string& text, int percent, bool force)
{
    m_analyzer.SetProgress(text, percent, force);
}

bool CAnalyzerReportObserver::IsCancelled() const
{
    return m_analyzer.IsCancelled();
}

bool CAnalyzerReportObserver::IsPageFile(const std::string& url) const
{
    return m_analyzer.IsPageFile(url);
}

void CAnalyzerReportObserver::SetReportStepTexts(const std::string& reportKind, const std::string& suffix)
{
    m_analyzer.SetReportStepTexts(reportKind, suffix);
}

std::string CAnalyzerReportObserver::ReportStepName() const
{
    return m_analyzer.ReportStepName();
}

void CAnalyzerReportObserver::SetReportStep(int32_t total, int32_t base)
{
    // The name of a save step is no part of the report step's texts.
    m_analyzer.SetStepName(std::string());
    m_analyzer.SetStep(StepReport, total, base);
}

void CAnalyzerReportObserver::SetReportStepProgress(int32_t done)
{
    m_analyzer.SetStepProgress(done);
}

void CAnalyzerReportObserver::Fail(const std::string& message, const std::string& title, const std::string& helpTopic)
{
    m_analyzer.SetError(message, title, helpTopic);
    m_analyzer.CancelFlag().store(true);
}

bool CAnalyzerReportObserver::ReadCacheHeader(CAnalysisCache& cache, ReportRun& run)
{
    if (!m_analyzer.ReadCacheHeader(cache, false, nullptr))
        return false;
    run.firstHitTime = m_analyzer.GetFirstHitTime();
    run.lastHitTime = m_analyzer.GetLastHitTime();
    run.proxyLog = m_analyzer.IsProxyLog();
    return true;
}

std::vector<std::unique_ptr<CDataProcessor>>& CAnalyzerReportObserver::CreateReportProcessors()
{
    m_analyzer.CreateProcessors(true);
    return m_analyzer.GetProcessorSets();
}

void CAnalyzerReportObserver::DeleteReportProcessors()
{
    m_analyzer.DeleteProcessorSets();
}

bool CAnalyzerReportObserver::RebuildDamagedCache()
{
    return m_analyzer.RequestCacheRebuild();
}

void CAnalyzerReportObserver::ReportWritten()
{
    m_analyzer.SetReportWritten();
}

std::vector<std::unique_ptr<CProcessorSet>> MakeReportProcessorSets(const CProfile& profile, COptions& options,
                                                                    bool singleList, std::size_t setCount)
{
    const bool hostReporting = HostReporting(profile, options);
    std::vector<ProcessorCandidate> candidates;
    bool summaryTaken = false;
    bool hostsTaken = false;
    for (const CCustomReportTable& table : options.ReportTables) {
        bool t = false, c = false, d = false;
        ReportParts(profile, options, table, t, c, d);
        if (!t && !c && !d)
            continue;
        ProcessorCandidate candidate;
        candidate.table = &table;
        candidate.id = table.id;
        if (table.id == kSummaryTableId && hostReporting) {
            candidate.requiredIds.push_back(kHostsTableId);
            summaryTaken = true;
        }
        hostsTaken = hostsTaken || table.id == kHostsTableId;
        candidates.push_back(std::move(candidate));
    }
    // The Hosts processor provides "Unique IPs" even when its own table is
    // not shown.
    if (summaryTaken && !hostsTaken) {
        for (const CCustomReportTable& table : options.ReportTables) {
            if (table.id == kHostsTableId) {
                candidates.push_back({&table, table.id, {}});
                break;
            }
        }
    }
    auto sets = DealProcessorSets(
        std::move(candidates), singleList,
        [](CAnalyzerMemoryManager* arena, const CCustomReportTable* table, bool single) {
            return CreateDataProcessor(arena, table, false, single, std::string());
        },
        setCount);
    for (auto& set : sets) {
        set->options = &options;
        // Processors only read the profile.
        set->profile = const_cast<CProfile*>(&profile);
    }
    return sets;
}

CReportGenerator::CReportGenerator(const CProfile& profile, COptions& options, CDocumentOpener* opener)
    : m_profile(profile), m_options(options), m_opener(opener)
{
}

std::string CReportGenerator::MakeAndOpenReports(CAnalyzer& analyzer)
{
    CAnalyzerReportObserver observer(analyzer);
    return MakeAndOpenReports(DescribeReportRun(analyzer), observer);
}

std::string CReportGenerator::MakeAndOpenReports(const ReportRun& run, CReportRunObserver& observer)
{
    notices.clear();
    if (run.firstHitTime == 0 && run.lastHitTime == 0) {
        observer.Fail(
             "The analyzed log files don't contain any information, which can be analyzed by the program.\n\n"
             "Click Help to read more about this issue.",
             kAnalysisTitle, kNoDataHelpTopic);
        return std::string();
    }
    if (m_profile.MainReportDest.Type == CReportDest::Multiple)
        CollectReportFormats();
    std::string path;
    bool ordinary = false;
    try {
        CreateReports(run, observer, path, ordinary);
    } catch (const CacheRebuildPending&) {
        // Nothing of this report counts: the run makes it again from the
        // rebuilt cache.
        writtenReports.clear();
        notices.clear();
        return std::string();
    } catch (const std::exception& error) {
        observer.Fail(error.what(), kReportTitle, "");
        return std::string();
    }
    // A cancelled run did not finish its report: whatever the path holds is
    // not this run's report.
    if (observer.IsCancelled())
        return std::string();
    // A report that wrote nothing (a format without a builder) has nothing to open.
    const bool written = !path.empty() && (FileExists(path) || FolderExists(path));
    // From here on the user has the report: a cancel while it is opened
    // (a launcher that takes its time) does not undo the run.
    if (written)
        observer.ReportWritten();
    const bool webServer = m_profile.GetWebServerDest() != nullptr;
    if (webServer)
        notices.push_back(WebServerNotice());
    if (m_profile.ShowGeneratedReport) {
        std::string target = written ? path : std::string();
        bool open = written;
        if (webServer) {
            bool otherDest = false;
            if (m_profile.MainReportDest.Type == CReportDest::Multiple)
                for (const CReportDest& dest : m_profile.ReportDests)
                    otherDest = otherDest || (dest.Enabled && dest.Type != CReportDest::WebServer);
            if (!otherDest) {
                observer.SetProgress("Opening report...", 100, true);
                bool running = false;
                target = GetProfileReportUrl(m_profile, running);
                if (!running) {
                    // Nothing of this run failed: the server that would show
                    // the report is not there.
                    notices.push_back("Cannot open the report as the web server is stopped");
                    return written ? path : std::string();
                }
                ordinary = true;
                open = !target.empty();
            }
        }
        if (open) {
            observer.SetProgress("Opening report...", 100, true);
            if (!observer.IsCancelled())
                OpenReport(target, ordinary);
        }
    } else if (written) {
        // Nothing is opened: the user is told where the report is, unless a
        // notice of what was not delivered already names it.
        bool named = false;
        for (const std::string& notice : notices)
            named = named || notice.find(path) != std::string::npos;
        if (!named)
            notices.push_back("The report was written to " + path);
    }
    return written ? path : std::string();
}

void CReportGenerator::BuildReport(const ReportRun& facts, CReportRunObserver& observer, const CReportFormat& format,
                                   const std::string& path)
{
    observer.SetReportStep(0, 0);
    observer.SetReportStepProgress(0);
    // The cache's header confirms the hit times and the proxy-log flag.
    ReportRun run = facts;
    const std::string cachePath = run.cachePath;
    const std::string lockFile = CAnalysisCache::GetLockFileName(cachePath);
    // A lock file left by a writer that died is removed; one that another
    // writer still holds keeps the report away from a cache being written.
    // The analysis that writes this report holds it itself.
    if (cachePath.empty() || (!run.holdsCacheLock && !CacheLockFile::RemoveStale(lockFile))) {
        observer.Fail("Cannot open cache file " + cachePath, kAnalysisTitle, "");
        return;
    }
    CAnalysisCache cache;
    if (!cache.Open(cachePath, kCacheReadOnly)) {
        std::string message = "Cannot open cache file " + cachePath;
        if (!cache.GetLastErrorText().empty())
            message += "\n\n" + CAnalysisCache::CauseFor(cache.GetLastErrorText(), cachePath);
        // A cache that the storage refuses (damaged, or not a cache at all)
        // goes, as one whose statistics are damaged: the next analysis
        // rebuilds it from the logs rather than failing here every time.
        if (cache.LastErrorMeansDamage())
            DamagedCache(observer, cachePath, message, kAnalysisTitle);
        else
            observer.Fail(message, kAnalysisTitle, "");
        return;
    }
    if (!observer.ReadCacheHeader(cache, run)) {
        observer.Fail("Cannot load data from cache file " + cachePath, kAnalysisTitle, "");
        cache.Close();
        CAnalysisCache::DeleteCacheFile(cachePath);
        return;
    }
    // HTML and CSV have writers; any other format is refused by name rather
    // than ending as a success with nothing written.
    const bool csv = format.Format == CReportFormat::CSV;
    if (format.Format != CReportFormat::HTML && !csv) {
        cache.Close();
        observer.Fail(UnwrittenFormatMessage(format.Format), kReportTitle, "");
        return;
    }

    std::vector<SubTimeRangeInfo> ranges;
    bool split = false;
    if (!csv && m_profile.AdditionalTimeRanges && format.GetEffectiveStyle(m_options).Layout == 0) {
        BuildTimeRanges(run.firstHitTime, run.lastHitTime, nullptr, ranges);
        split = ranges.size() > 1;
    }
    if (!split) {
        ranges.clear();
        ranges.push_back({run.firstHitTime, run.lastHitTime, "", ""});
    }
    const int64_t generationTime =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();

    std::vector<std::string> rangeNames;
    ReportCategoryList contents;
    int32_t perPeriodTotal = 0;
    int32_t done = 0;
    for (std::size_t i = 0; i < ranges.size() && !observer.IsCancelled(); ++i) {
        const SubTimeRangeInfo& range = ranges[i];
        const int64_t dayFrom = DayStart(range.start);
        const int64_t dayTo = DayStart(range.end);
        std::unique_ptr<CReportBuilder> builder;
        CHTMLReportBuilder* html = nullptr;
        try {
            if (csv) {
                builder = std::make_unique<CCSVReportBuilder>();
            } else {
                auto made = std::make_unique<CHTMLReportBuilder>();
                html = made.get();
                builder = std::move(made);
                html->DeleteOldFilesOn = m_profile.MainReportDest.RemoveOldFiles;
            }
            builder->SetOptions(&m_options);
            builder->SetProfile(&m_profile);
            builder->SetAnalyzerLink(&observer);
            builder->SetReportFormat(&format);
            // The viewer-format file has no writer here: the report must not
            // link a file that is never written.
            if (html)
                html->SetClickOverlay(false);
            builder->PeriodStart = range.start;
            builder->PeriodEnd = range.end;
            builder->GenerationTime = generationTime;
            builder->ProxyLog = run.proxyLog;
            builder->ChartPeriod = m_profile.PeriodCharts ? m_profile.ChartPeriod : 1;
            if (i > 0 && range.title.size() != 4)
                builder->ChartPeriod = 1;
            if (split) {
                if (i == 0) {
                    std::vector<SubTimeRangeInfo> titled;
                    BuildTimeRanges(run.firstHitTime, run.lastHitTime, builder.get(), titled);
                    rangeNames.clear();
                    for (const SubTimeRangeInfo& r : titled)
                        rangeNames.push_back(r.title + '\x01' + r.id);
                }
                html->SplitByPeriod = true;
                html->LaterPeriod = i > 0;
                html->PeriodIndex = static_cast<int>(i);
                html->PeriodList = &rangeNames;
            }
            if (i == 0) {
                builder->BeginReport(path);
            } else {
                html->BeginPeriodReport(AddBackslash(path), range.id);
                html->ApplyContents(contents);
            }
        } catch (const std::exception& error) {
            observer.Fail(error.what(), kReportTitle, "");
            break;
        }
        if (observer.IsCancelled())
            break;

        bool failed = false;
        std::vector<std::unique_ptr<CDataProcessor>>* made = nullptr;
        try {
            made = &observer.CreateReportProcessors();
        } catch (const std::exception& error) {
            observer.Fail(error.what(), kReportTitle, "");
            break;
        }
        auto& sets = *made;
        if (i == 0) {
            perPeriodTotal = 0;
            for (auto& set : sets)
                if (set->GetBuilderKind() == builder->GetBuilderKind())
                    perPeriodTotal += set->SetReportRange(&cache, dayFrom, dayTo);
            observer.SetReportStep(perPeriodTotal * static_cast<int32_t>(ranges.size()), 0);
        }
        for (std::size_t s = 0; s < sets.size(); ++s) {
            if (observer.IsCancelled())
                break;
            CDataProcessor& set = *sets[s];
            if (set.GetBuilderKind() != builder->GetBuilderKind())
                continue;
            const int32_t weight = set.SetReportRange(&cache, dayFrom, dayTo);
            observer.SetReportStep(perPeriodTotal * static_cast<int32_t>(ranges.size()), done);
            // A report keeps only the rows it shows where a table allows it.
            set.boundedReportLoad = true;
            set.reportLoadThreads = run.loadThreads;
            const CacheResult loaded = set.LoadAndWriteReport(&cache, dayFrom, dayTo, builder.get());
            if (!loaded.IsDone()) {
                // A cancelled load wrote nothing of the report and is no failure.
                if (loaded.IsCancelled())
                    break;
                std::string message = "Cannot load data from cache file " + cachePath;
                if (!loaded.Message().empty())
                    message += "\n\n" + loaded.Message();
                if (loaded.IsDamaged()) {
                    cache.Close();
                    observer.DeleteReportProcessors();
                    DamagedCache(observer, cachePath, message, kReportTitle);
                } else {
                    observer.Fail(message, kReportTitle, "");
                }
                failed = true;
                break;
            }
            done += weight;
            sets[s].reset();
        }
        observer.DeleteReportProcessors();
        if (failed)
            break;
        done = static_cast<int32_t>(i + 1) * perPeriodTotal;
        observer.SetReportStep(perPeriodTotal * static_cast<int32_t>(ranges.size()), 0);
        observer.SetReportStepProgress(done);
        if (observer.IsCancelled())
            break;
        try {
            if (builder->IsLargeReport() && !split)
                observer.SetProgress("Saving " + observer.ReportStepName() + "...", 100, true);
            builder->EndReport();
        } catch (const std::exception& error) {
            observer.Fail(error.what(), kReportTitle, "");
            break;
        }
        if (split && i == 0 && !observer.IsCancelled())
            html->CopyContentsTo(contents);
    }
    if (cache.IsOpen())
        cache.Close();
}
