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

void Fail(CAnalyzer& analyzer, const std::string& message, const char* title, const std::string& topic = "")
{
    analyzer.SetError(message, title, topic);
    analyzer.CancelFlag().store(true);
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

// The analysis as the report builders see it.
class AnalyzerReportLink : public CReportAnalyzerLink {
public:
    explicit AnalyzerReportLink(CAnalyzer& analyzer) : m_analyzer(analyzer) {}
    void SetProgress(const std::string& text, int percent, bool force) override
    {
        m_analyzer.SetProgress(text, percent, force);
    }
    bool IsCancelled() const override { return m_analyzer.IsCancelled(); }
    bool IsPageFile(const std::string& url) const override { return m_analyzer.IsPageFile(url); }

private:
    CAnalyzer& m_analyzer;
};

} // namespace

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
    notices.clear();
    if (analyzer.firstHitTime == 0 && analyzer.lastHitTime == 0) {
        Fail(analyzer,
             "The analyzed log files don't contain any information, which can be analyzed by the program.\n\n"
             "Click Help to read more about this issue.",
             kAnalysisTitle, "nodata.htm");
        return std::string();
    }
    if (m_profile.MainReportDest.Type == CReportDest::Multiple)
        CollectReportFormats();
    std::string path;
    bool ordinary = false;
    try {
        CreateReports(analyzer, path, ordinary);
    } catch (const std::exception& error) {
        Fail(analyzer, error.what(), kReportTitle);
        return std::string();
    }
    // A cancelled run did not finish its report: whatever the path holds is
    // not this run's report.
    if (analyzer.IsCancelled())
        return std::string();
    // A report that wrote nothing (a format without a builder) has nothing to open.
    const bool written = !path.empty() && (FileExists(path) || FolderExists(path));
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
                analyzer.SetProgress("Opening report...", 100, true);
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
            analyzer.SetProgress("Opening report...", 100, true);
            if (!analyzer.IsCancelled())
                OpenReport(target, ordinary);
        }
    }
    return written ? path : std::string();
}

void CReportGenerator::BuildReport(CAnalyzer& analyzer, const CReportFormat& format, const std::string& path)
{
    analyzer.stepName.clear();
    analyzer.SetStep(StepReport, 0, 0);
    analyzer.SetStepProgress(0);
    const std::string cachePath = analyzer.cachePath;
    const std::string lockFile = CAnalysisCache::GetLockFileName(cachePath);
    // A lock file left by a writer that died is removed; one that another
    // writer still holds keeps the report away from a cache being written.
    // The analysis that writes this report holds it itself.
    if (cachePath.empty() || (!analyzer.HoldsCacheLock() && !CacheLockFile::RemoveStale(lockFile))) {
        Fail(analyzer, "Cannot open cache file " + cachePath, kAnalysisTitle);
        return;
    }
    CAnalysisCache cache;
    if (!cache.Open(cachePath, kCacheReadOnly)) {
        std::string message = "Cannot open cache file " + cachePath;
        if (!cache.GetLastErrorText().empty())
            message += "\n\n" + cache.GetLastErrorText();
        // A cache that the storage refuses (damaged, or not a cache at all)
        // goes, as one whose statistics are damaged: the next analysis
        // rebuilds it from the logs rather than failing here every time.
        if (cache.LastErrorMeansDamage() && CAnalysisCache::DeleteCacheFile(cachePath))
            message += std::string("\n\n") + CAnalysisCache::kDamagedCacheNote;
        Fail(analyzer, message, kAnalysisTitle);
        return;
    }
    if (!analyzer.ReadCacheHeader(cache, false, nullptr)) {
        Fail(analyzer, "Cannot load data from cache file " + cachePath, kAnalysisTitle);
        cache.Close();
        CAnalysisCache::DeleteCacheFile(cachePath);
        return;
    }
    // HTML and CSV have writers; any other format is refused by name rather
    // than ending as a success with nothing written.
    const bool csv = format.Format == CReportFormat::CSV;
    if (format.Format != CReportFormat::HTML && !csv) {
        cache.Close();
        Fail(analyzer, UnwrittenFormatMessage(format.Format), kReportTitle);
        return;
    }

    std::vector<SubTimeRangeInfo> ranges;
    bool split = false;
    if (!csv && m_profile.AdditionalTimeRanges && format.GetEffectiveStyle(m_options).Layout == 0) {
        BuildTimeRanges(analyzer.firstHitTime, analyzer.lastHitTime, nullptr, ranges);
        split = ranges.size() > 1;
    }
    if (!split) {
        ranges.clear();
        ranges.push_back({analyzer.firstHitTime, analyzer.lastHitTime, "", ""});
    }
    const int64_t generationTime =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();

    std::vector<std::string> rangeNames;
    ReportCategoryList contents;
    AnalyzerReportLink link(analyzer);
    int32_t perPeriodTotal = 0;
    int32_t done = 0;
    for (std::size_t i = 0; i < ranges.size() && !analyzer.IsCancelled(); ++i) {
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
            builder->SetAnalyzerLink(&link);
            builder->SetReportFormat(&format);
            // The viewer-format file has no writer here: the report must not
            // link a file that is never written.
            if (html)
                html->SetClickOverlay(false);
            builder->PeriodStart = range.start;
            builder->PeriodEnd = range.end;
            builder->GenerationTime = generationTime;
            builder->ProxyLog = analyzer.isaTmgSeen;
            builder->LowerCasedPaths = analyzer.urlPathsLowerCased;
            builder->ChartPeriod = m_profile.PeriodCharts ? m_profile.ChartPeriod : 1;
            if (i > 0 && range.title.size() != 4)
                builder->ChartPeriod = 1;
            if (split) {
                if (i == 0) {
                    std::vector<SubTimeRangeInfo> titled;
                    BuildTimeRanges(analyzer.firstHitTime, analyzer.lastHitTime, builder.get(), titled);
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
            Fail(analyzer, error.what(), kReportTitle);
            break;
        }
        if (analyzer.IsCancelled())
            break;

        bool failed = false;
        try {
            analyzer.CreateProcessors(true);
        } catch (const std::exception& error) {
            Fail(analyzer, error.what(), kReportTitle);
            break;
        }
        auto& sets = analyzer.GetProcessorSets();
        if (i == 0) {
            perPeriodTotal = 0;
            for (auto& set : sets)
                if (set->GetBuilderKind() == builder->GetBuilderKind())
                    perPeriodTotal += set->SetReportRange(&cache, dayFrom, dayTo);
            analyzer.SetStep(StepReport, perPeriodTotal * static_cast<int32_t>(ranges.size()), 0);
        }
        for (std::size_t s = 0; s < sets.size(); ++s) {
            if (analyzer.IsCancelled())
                break;
            CDataProcessor& set = *sets[s];
            if (set.GetBuilderKind() != builder->GetBuilderKind())
                continue;
            const int32_t weight = set.SetReportRange(&cache, dayFrom, dayTo);
            analyzer.SetStep(StepReport, perPeriodTotal * static_cast<int32_t>(ranges.size()), done);
            bool damaged = false;
            std::string error;
            // A report keeps only the rows it shows where a table allows it.
            set.boundedReportLoad = true;
            if (!set.LoadAndWriteReport(&cache, dayFrom, dayTo, builder.get(), damaged, error)) {
                // A cancelled load wrote nothing of the report and is no failure.
                if (analyzer.IsCancelled() && !damaged && error.empty())
                    break;
                if (damaged) {
                    cache.Close();
                    CAnalysisCache::DeleteCacheFile(cachePath);
                }
                std::string message = "Cannot load data from cache file " + cachePath;
                if (!error.empty())
                    message += "\n\n" + error;
                Fail(analyzer, message, kReportTitle);
                failed = true;
                break;
            }
            done += weight;
            sets[s].reset();
        }
        analyzer.DeleteProcessorSets();
        if (failed)
            break;
        done = static_cast<int32_t>(i + 1) * perPeriodTotal;
        analyzer.SetStep(StepReport, perPeriodTotal * static_cast<int32_t>(ranges.size()), 0);
        analyzer.SetStepProgress(done);
        if (analyzer.IsCancelled())
            break;
        try {
            if (builder->IsLargeReport() && !split)
                analyzer.SetProgress("Saving " + analyzer.stepReportKind +
                                         (analyzer.stepReportKind.empty() ? "" : " ") + "report" +
                                         analyzer.stepSuffix + "...",
                                     100, true);
            builder->EndReport();
        } catch (const std::exception& error) {
            Fail(analyzer, error.what(), kReportTitle);
            break;
        }
        if (split && i == 0 && !analyzer.IsCancelled())
            html->CopyContentsTo(contents);
    }
    if (cache.IsOpen())
        cache.Close();
}
